// The menu actions of the main window, attached to menu items by item name.
#include "ui/main/winMain.h"

#include "platform/Dialogs.h"
#include "platform/FileItem.h"
#include "ui/about/winAbout.h"
#include "ui/about/winLicense.h"
#include "ui/main/MainMenuBar.h"

#include <stdexcept>
#include <string>

using namespace zf;

namespace {

// The item of that name and kind in a menu bar, for the item accessors.
std::shared_ptr<MenuItem> ItemOfKind(
    const std::shared_ptr<MainMenuBar>& bar, const char* name, MenuItem::Kind kind)
{
    // A wrong name or kind raises std::runtime_error with the item's name in it, so the accessors
    // below never hand out a null pointer and their callers need no check of their own. The three
    // tests must keep this order: the bar is used to find the item, and the item to read its kind.
    if (!bar)
        throw std::runtime_error("the main window has no menu bar");
    std::shared_ptr<MenuItem> item = bar->Child(QString::fromLatin1(name));
    if (!item)
        throw std::runtime_error(std::string("the menu bar has no item ") + name);
    if (item->ItemKind() != kind)
        throw std::runtime_error(std::string("the menu item ") + name + " is of another kind");
    return item;
}

} // namespace

// Ties menu item names to the methods that carry them out. A name here has to be spelled exactly
// as the item's own name, since the text is the only link between the two; the compiler cannot
// notice a mismatch.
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
        // The member pointer is copied into a plain variable because C++17 does not let a lambda
        // capture a structured binding. The copy also keeps the handler independent of the table,
        // which is gone when this method returns.
        const auto method = handler;
        // The handler holds a bare pointer to the window, so it may only be called while the
        // window exists.
        mMenuView.AddHandler(QString::fromLatin1(name), [this, method] { return (this->*method)(); });
    }
}

// The lenient way to find an item: without a menu bar model the result is null rather than an
// exception, so callers have to test it. The named accessors below throw instead.
std::shared_ptr<MenuItem> winMain::MenuItemNamed(const QString& itemName) const
{
    return mMenuBarModel ? mMenuBarModel->Child(itemName) : nullptr;
}

// Like the accessors that follow, this searches the menu bar again at each call and keeps nothing,
// so it follows a menu bar that has been exchanged. It throws when the item is absent or of
// another kind.
std::shared_ptr<MenuItem> winMain::HelpMenu() const
{
    return ItemOfKind(MenuBarModel(), "HelpMenu", MenuItem::Kind::Plain);
}

std::shared_ptr<MenuItem> winMain::HelpLicenseAgreement() const
{
    return ItemOfKind(MenuBarModel(), "HelpLicenseAgreement", MenuItem::Kind::Plain);
}

std::shared_ptr<MenuItem> winMain::HelpAbout() const
{
    return ItemOfKind(MenuBarModel(), "HelpAbout", MenuItem::Kind::Plain);
}

// Separators are asked for as Plain, the same kind as ordinary commands, so the kind check does
// not tell the two apart.
std::shared_ptr<MenuItem> winMain::UntitledSeparator0() const
{
    return ItemOfKind(MenuBarModel(), "UntitledSeparator0", MenuItem::Kind::Plain);
}

std::shared_ptr<MenuItem> winMain::HelpDocumentation() const
{
    return ItemOfKind(MenuBarModel(), "HelpDocumentation", MenuItem::Kind::Plain);
}

std::shared_ptr<MenuItem> winMain::EditMenu() const
{
    return ItemOfKind(MenuBarModel(), "EditMenu", MenuItem::Kind::Plain);
}

std::shared_ptr<MenuItem> winMain::EditSelectAll() const
{
    return ItemOfKind(MenuBarModel(), "EditSelectAll", MenuItem::Kind::Plain);
}

std::shared_ptr<MenuItem> winMain::EditSeparator2() const
{
    return ItemOfKind(MenuBarModel(), "EditSeparator2", MenuItem::Kind::Plain);
}

std::shared_ptr<MenuItem> winMain::EditClear() const
{
    return ItemOfKind(MenuBarModel(), "EditClear", MenuItem::Kind::Plain);
}

std::shared_ptr<MenuItem> winMain::EditPaste() const
{
    return ItemOfKind(MenuBarModel(), "EditPaste", MenuItem::Kind::Plain);
}

std::shared_ptr<MenuItem> winMain::EditCopy() const
{
    return ItemOfKind(MenuBarModel(), "EditCopy", MenuItem::Kind::Plain);
}

std::shared_ptr<MenuItem> winMain::EditCut() const
{
    return ItemOfKind(MenuBarModel(), "EditCut", MenuItem::Kind::Plain);
}

std::shared_ptr<MenuItem> winMain::EditSeparator1() const
{
    return ItemOfKind(MenuBarModel(), "EditSeparator1", MenuItem::Kind::Plain);
}

std::shared_ptr<MenuItem> winMain::EditUndo() const
{
    return ItemOfKind(MenuBarModel(), "EditUndo", MenuItem::Kind::Plain);
}

std::shared_ptr<MenuItem> winMain::FileMenu() const
{
    return ItemOfKind(MenuBarModel(), "FileMenu", MenuItem::Kind::Plain);
}

// The one accessor that expects Kind::Quit. An item named FileQuit that was built as Plain would
// make it throw.
std::shared_ptr<MenuItem> winMain::FileQuit() const
{
    return ItemOfKind(MenuBarModel(), "FileQuit", MenuItem::Kind::Quit);
}

std::shared_ptr<MenuItem> winMain::UntitledSeparator() const
{
    return ItemOfKind(MenuBarModel(), "UntitledSeparator", MenuItem::Kind::Plain);
}

std::shared_ptr<MenuItem> winMain::FileExportToExcel() const
{
    return ItemOfKind(MenuBarModel(), "FileExportToExcel", MenuItem::Kind::Plain);
}

std::shared_ptr<MenuItem> winMain::FileExportToPDF() const
{
    return ItemOfKind(MenuBarModel(), "FileExportToPDF", MenuItem::Kind::Plain);
}

std::shared_ptr<MenuItem> winMain::FileExportToWord() const
{
    return ItemOfKind(MenuBarModel(), "FileExportToWord", MenuItem::Kind::Plain);
}

std::shared_ptr<MenuItem> winMain::FileSeparator1() const
{
    return ItemOfKind(MenuBarModel(), "FileSeparator1", MenuItem::Kind::Plain);
}

std::shared_ptr<MenuItem> winMain::FileLoadFablary() const
{
    return ItemOfKind(MenuBarModel(), "FileLoadFablary", MenuItem::Kind::Plain);
}

std::shared_ptr<MenuItem> winMain::FileNewFablary() const
{
    return ItemOfKind(MenuBarModel(), "FileNewFablary", MenuItem::Kind::Plain);
}

// The result is true whatever became of the export, so it cannot be read as a sign of success. The
// other export actions do the same.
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

// True is returned even when the user cancels the dialog or the file is refused; LoadDataFile and
// OpenFablary tell the user about failures themselves.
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

// show() alone does nothing for a window that is already visible, so raise() is needed to bring
// one hidden behind others to the front.
bool winMain::HelpAbout_Action()
{
    winAbout::Instance()->show();
    winAbout::Instance()->raise();
    return true;
}

bool winMain::HelpDocumentation_Action()
{
    // The manual is looked for in the folder that holds the executable, not in the working
    // directory, which depends on how the program was started.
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
