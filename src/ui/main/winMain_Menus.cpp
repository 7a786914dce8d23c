// The menu actions of the main window, attached to menu items by item name.
#include "ui/main/winMain.h"

#include "app/App.h"
#include "platform/Dialogs.h"
#include "platform/FileItem.h"
#include "ui/about/winAbout.h"
#include "ui/about/winLicense.h"
#include "ui/main/MainMenuBar.h"

using namespace zf;

void winMain::AddMenuHandlers()
{
    const std::pair<const char*, bool (winMain::*)()> handlers[] = {
        { "FileExportToExcel", &winMain::FileExportToExcel_Action },
        { "FileExportToPDF", &winMain::FileExportToPDF_Action },
        { "FileExportToWord", &winMain::FileExportToWord_Action },
        { "FileLoadFablary", &winMain::FileLoadFablary_Action },
        { "FileNewFablary", &winMain::FileNewFablary_Action },
        { "HelpAbout", &winMain::HelpAbout_Action },
        { "HelpDocumentation", &winMain::HelpDocumentation_Action },
        { "HelpLicenseAgreement", &winMain::HelpLicenseAgreement_Action },
    };
    for (const auto& [name, handler] : handlers) {
        const auto method = handler;
        mMenuView.AddHandler(QString::fromLatin1(name), [this, method] { return (this->*method)(); });
    }
}

std::shared_ptr<MenuItem> winMain::MenuItemNamed(const QString& itemName) const
{
    return mMenuBarModel ? mMenuBarModel->Child(itemName) : nullptr;
}

bool winMain::FileExportToExcel_Action()
{
    ExportToExcel();
    return true;
}

bool winMain::FileExportToPDF_Action()
{
    ExportToPDF();
    return true;
}

bool winMain::FileExportToWord_Action()
{
    ExportToWord();
    return true;
}

bool winMain::FileLoadFablary_Action()
{
    LoadDataFile();
    return true;
}

bool winMain::FileNewFablary_Action()
{
    NewDataFile();
    return true;
}

bool winMain::HelpAbout_Action()
{
    winAbout::Instance()->show();
    winAbout::Instance()->raise();
    return true;
}

bool winMain::HelpDocumentation_Action()
{
    const FileItemRef manual = FileItem::ExecutableFile()->Parent()->Child(QStringLiteral("User.html"));
    // The manual is installed apart from the program. Without it the desktop
    // would show nothing, or an error page, and the user would not know why.
    if (!manual->Exists() || manual->IsFolder()) {
        Dialogs::MessageBox(QStringLiteral("The user manual is not installed."));
        return true;
    }
    Desktop::OpenURL(manual->URL());
    return true;
}

bool winMain::HelpLicenseAgreement_Action()
{
    winLicense::Instance()->show();
    winLicense::Instance()->raise();
    return true;
}
