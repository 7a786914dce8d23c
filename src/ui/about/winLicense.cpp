/*
 * Shows the terms of use in a top-level window that lays out, centres and shows itself while it is
 * constructed, so asking for the instance is enough to open it. A shared guarded pointer holds the
 * open window. Closing deletes the window and empties that pointer, and the next request builds a
 * fresh one.
 */
#include "ui/about/winLicense.h"

#include "platform/Controls.h"
#include "platform/Guard.h"
#include "ui/about/AboutSettings.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

QPointer<winLicense>& TheInstance()
{
    // QPointer turns null by itself when the widget is destroyed. A plain pointer would still hold
    // the old address after the first close.
    static QPointer<winLicense> instance;
    return instance;
}

} // namespace

winLicense* winLicense::Instance()
{
    // Taken by reference, so that the assignment below changes the shared pointer and not a copy.
    // A window already open is returned as it is, without being raised.
    auto& instance = TheInstance();
    if (!instance)
        instance = new winLicense();
    return instance;
}

winLicense* winLicense::ExistingInstance()
{
    return TheInstance();
}

winLicense::winLicense()
    : QWidget(nullptr, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("License Agreement"));
    resize(560, 480);

    mTerms = new QPlainTextEdit(this);
    mTerms->setReadOnly(true);
    mTerms->setPlainText(TermsText());
    mOK = new QPushButton(QStringLiteral("OK"), this);
    mOK->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mTerms);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(mOK);
    layout->addLayout(buttons);

    connect(mOK, &QPushButton::clicked, this, zf::Guarded([this] { btnOK_Pressed(); }));
    zf::CentreOnMainScreen(this);
    show();
}

void winLicense::btnOK_Pressed()
{
    // WA_DeleteOnClose makes this the end of the object, so a caller must not keep the raw pointer
    // from Instance().
    close();
}

QString winLicense::TermsText()
{
    return QStringLiteral(
               "Zorvane Fablary — Terms of Use\n\n"
               "1. You may install and use this program on any number of computers that you own or use.\n\n"
               "2. Your stories are yours. Everything you keep in a fablary, and everything you export from "
               "it, belongs to you. The program sends nothing anywhere.\n\n"
               "3. You may give unchanged copies of the program to others, free of charge.\n\n"
               "4. You may not sell the program, or present it as your own work.\n\n"
               "5. The program is provided as it is, without any warranty. Keep copies of your fablaries: "
               "the "
               "authors are not liable for any loss of data or any other damage that comes from using it.\n\n"
               "6. Using the program means that you accept these terms.\n\n"
               "Web site: ")
        + QString::fromUtf8(AboutSettings::kWebSiteText) + QStringLiteral("\nSupport: ")
        + QString::fromUtf8(AboutSettings::kSupportEmail) + QStringLiteral("\n");
}
