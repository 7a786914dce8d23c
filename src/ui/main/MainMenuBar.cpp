/*
 * Builds the menu bar as a tree of named items and hands out one shared instance. Instance creates
 * the bar on demand and runs Constructor, which adds the three menus in turn. Each menu is
 * described by a table of rows that BuildMenu turns into items, attaching them to the menu it has
 * just put on the bar.
 */
#include "ui/main/MainMenuBar.h"

#include <stdexcept>

namespace {

// One line of a menu table. Rows that leave out the last value get quit = false; only FileQuit
// sets it, which makes BuildMenu create an item of the Quit kind.
struct MenuItemRow {
    const char* name;
    const char* caption;
    const char* shortcut; // null: a separator, never given one
    bool quit = false;
};

std::shared_ptr<MainMenuBar>& SharedInstance()
{
    static std::shared_ptr<MainMenuBar> instance;
    return instance;
}

// Adds the menu to the bar before its items, because each item finds its parent by looking the
// menu's name up there. A failed lookup throws, and the exception passes through Constructor to
// the caller of Instance.
void BuildMenu(MainMenuBar& bar, const char* name, const char* caption, bool visible,
    std::initializer_list<MenuItemRow> items)
{
    auto menu = std::make_shared<zf::MenuItem>();
    menu->Name = QString::fromLatin1(name);
    menu->AutoEnabled = true;
    menu->Text = QString::fromLatin1(caption);
    menu->Visible = visible;
    menu->SetShortcut(QString());
    bar.AddMenu(menu);

    for (const MenuItemRow& row : items) {
        auto item
            = std::make_shared<zf::MenuItem>(row.quit ? zf::MenuItem::Kind::Quit : zf::MenuItem::Kind::Plain);
        item->Name = QString::fromLatin1(row.name);
        item->AutoEnabled = true;
        item->Text = QString::fromLatin1(row.caption);
        item->Visible = true;
        // An empty string is not null: "New Fablary" still has its shortcut set, to an empty one,
        // while a separator's is left untouched.
        if (row.shortcut)
            item->SetShortcut(QString::fromLatin1(row.shortcut));
        auto parent = bar.Child(menu->Name);
        if (!parent)
            throw std::runtime_error("menu not found on the bar");
        parent->AddMenu(item);
    }
}

} // namespace

std::shared_ptr<MainMenuBar> MainMenuBar::Instance()
{
    auto& instance = SharedInstance();
    if (!instance) {
        auto bar = std::make_shared<MainMenuBar>();
        bar->Constructor();
        // Stored only once Constructor has returned, so an exception during the build leaves the
        // shared pointer null.
        instance = bar;
    }
    return instance;
}

void MainMenuBar::Constructor()
{
    // The order of these calls is the order in which the menus are added to the bar: File, Edit,
    // Help.
    Untitled0();
    Untitled1();
    Untitled2();
}

void MainMenuBar::Untitled0()
{
    BuildMenu(*this, "FileMenu", "&File", true,
        {
            { "FileNewFablary", "New Fablary", "" },
            { "FileLoadFablary", "Load Fablary", "" },
            { "FileSeparator1", "-", nullptr },
            { "FileExportToWord", "Export To Word...", "" },
            { "FileExportToPDF", "Export To PDF...", "" },
            { "FileExportToExcel", "Export To Excel...", "" },
            { "UntitledSeparator", "-", nullptr },
            { "FileQuit", "&Quit", "Ctrl+Q", true },
        });
}

void MainMenuBar::Untitled1()
{
    // The false hides the menu, yet its items are built and can still be found by name.
    BuildMenu(*this, "EditMenu", "&Edit", false,
        {
            { "EditUndo", "&Undo", "Ctrl+Z" },
            { "EditSeparator1", "-", nullptr },
            { "EditCut", "Cu&t", "Ctrl+X" },
            { "EditCopy", "&Copy", "Ctrl+C" },
            { "EditPaste", "&Paste", "Ctrl+V" },
            { "EditClear", "&Delete", "" },
            { "EditSeparator2", "-", nullptr },
            { "EditSelectAll", "Select &All", "Ctrl+A" },
        });
}

void MainMenuBar::Untitled2()
{
    // This separator's name differs from the File menu's "UntitledSeparator", which keeps the two
    // apart when items are looked up by name.
    BuildMenu(*this, "HelpMenu", "&Help", true,
        {
            { "HelpDocumentation", "Documentation", "" },
            { "UntitledSeparator0", "-", nullptr },
            { "HelpAbout", "About", "" },
            { "HelpLicenseAgreement", "License Agreement", "" },
        });
}
