#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>

// The About window: program name, version, author, the maker's web link and
// a donation picture. One shared window; OK only hides it.
class winAbout : public QWidget {
    Q_OBJECT
public:
    static winAbout* Instance();
    static winAbout* ExistingInstance();
    winAbout();

    QLabel* lblName() const { return mName; }
    QLabel* lblVersion() const { return mVersion; }
    QLabel* lblAuthor() const { return mAuthor; }
    QLabel* lblWebLink() const { return mWebLink; }
    QLabel* imgDonate() const { return mDonate; }
    QPushButton* btnLicense() const { return mLicense; }
    QPushButton* Button1() const { return mOK; }

    void lblWebLink_MouseUp();
    void imgDonate_MouseUp();
    void btnLicense_Pressed();
    void Button1_Pressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Event_Opening();

    QLabel* mName;
    QLabel* mVersion;
    QLabel* mAuthor;
    QLabel* mWebLink;
    QLabel* mDonate;
    QPushButton* mLicense;
    QPushButton* mOK;
};
