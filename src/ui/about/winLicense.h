#pragma once

#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

// The licence agreement: the terms of use. One window while it is open; OK
// closes it, so the next request makes a new one.
class winLicense : public QWidget {
    Q_OBJECT
public:
    static winLicense* Instance();
    static winLicense* ExistingInstance();
    winLicense();

    QPlainTextEdit* txtTerms() const { return mTerms; }
    QPushButton* btnOK() const { return mOK; }
    void btnOK_Pressed();

    static QString TermsText();

private:
    QPlainTextEdit* mTerms;
    QPushButton* mOK;
};
