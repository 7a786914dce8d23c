// The main window's accessors for the items of its menu bar.
#include "support/MainWindowFixture.h"
#include "ui/main/MainMenuBar.h"

#include <QAction>

using namespace zf;
using namespace zf::test;

namespace {

using MenuItemsTest = MainWindowTest;

// Every item of a menu tree, its menus included, depth first.
void CollectItems(const MenuItem& menu, QStringList& names)
{
    // The menu passed in is not added itself, only what lies below it. An item without children
    // has a count of 0, which ends the recursion.
    for (int i = 0; i < menu.Count(); ++i) {
        names << menu.MenuAt(i)->Name;
        CollectItems(*menu.MenuAt(i), names);
    }
}

TEST_F(MenuItemsTest, EachAccessorGivesTheItemOfItsName)
{
    using Accessor = std::shared_ptr<MenuItem> (winMain::*)() const;
    // Pairs each name with a pointer to the member function, so one loop can call them all. A new
    // menu item needs a row here, or the comparison at the end fails.
    const struct {
        const char* name;
        Accessor accessor;
    } cases[] = {
        { "HelpMenu", &winMain::HelpMenu },
        { "HelpLicenseAgreement", &winMain::HelpLicenseAgreement },
        { "HelpAbout", &winMain::HelpAbout },
        { "UntitledSeparator0", &winMain::UntitledSeparator0 },
        { "HelpDocumentation", &winMain::HelpDocumentation },
        { "EditMenu", &winMain::EditMenu },
        { "EditSelectAll", &winMain::EditSelectAll },
        { "EditSeparator2", &winMain::EditSeparator2 },
        { "EditClear", &winMain::EditClear },
        { "EditPaste", &winMain::EditPaste },
        { "EditCopy", &winMain::EditCopy },
        { "EditCut", &winMain::EditCut },
        { "EditSeparator1", &winMain::EditSeparator1 },
        { "EditUndo", &winMain::EditUndo },
        { "FileMenu", &winMain::FileMenu },
        { "FileQuit", &winMain::FileQuit },
        { "UntitledSeparator", &winMain::UntitledSeparator },
        { "FileExportToExcel", &winMain::FileExportToExcel },
        { "FileExportToPDF", &winMain::FileExportToPDF },
        { "FileExportToWord", &winMain::FileExportToWord },
        { "FileSeparator1", &winMain::FileSeparator1 },
        { "FileLoadFablary", &winMain::FileLoadFablary },
        { "FileNewFablary", &winMain::FileNewFablary },
    };
    QStringList covered;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<MenuItem> item = (window->*c.accessor)();
        ASSERT_NE(item, nullptr);
        // Compares pointers, so an equal copy would not do: the accessor and the lookup by name
        // must give the same object.
        EXPECT_EQ(item, window->MenuItemNamed(c.name));
        EXPECT_EQ(item->Name, c.name);
        // FileQuit is the one item of the Quit kind; separators and whole menus count as Plain.
        EXPECT_EQ(item->ItemKind(),
            QLatin1String(c.name) == "FileQuit" ? MenuItem::Kind::Quit : MenuItem::Kind::Plain);
        // The item the window's menu bar shows for it, where it shows one.
        if (QAction* action = window->MenuAction(c.name)) {
            // A separator's action is expected to have no text, whatever the model item holds.
            EXPECT_EQ(action->text(), item->IsSeparator() ? QString() : item->Text);
        }
        covered << c.name;
    }

    // One accessor for each item of the menu bar, no more and no fewer.
    QStringList items;
    // Yields the 3 menus and their 8, 8 and 4 items, 23 names in all, matching the rows above.
    CollectItems(*window->MenuBarModel(), items);
    items.sort();
    covered.sort();
    // Both lists are sorted because the table's order differs from the menu's. Duplicates are
    // kept, so a missing, surplus or repeated name makes them differ.
    EXPECT_EQ(covered, items);
}

} // namespace
