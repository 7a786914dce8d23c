/*
 * Turns a tree of menu entries into Qt menus and actions, and indexes them by name for later
 * lookup. Build copies text, shortcut and visibility once, so changing an entry afterwards does
 * not alter the bar. Handlers can be attached only after Build has filled the maps.
 */
#include "platform/Menus.h"

#include "platform/Guard.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

namespace zf {

// Depth first: a child's whole subtree is searched before its next sibling, so the first match in
// that order wins. The entry itself is not tested.
std::shared_ptr<MenuItem> MenuItem::Child(const QString& name) const
{
    for (const auto& child : mChildren) {
        if (child->Name == name)
            return child;
        if (auto found = child->Child(name))
            return found;
    }
    return nullptr;
}

void MenuBarView::Build(const MenuItem& bar, QMenuBar* target)
{
    for (int m = 0; m < bar.Count(); ++m) {
        const auto menuItem = bar.MenuAt(m);
        QMenu* menu = target->addMenu(menuItem->Text);
        menu->setObjectName(menuItem->Name);
        // Visibility goes through the menu's action, its entry in the bar; showing the QMenu
        // itself would pop it up.
        menu->menuAction()->setVisible(menuItem->Visible);
        mMenus[menuItem->Name] = menu;
        mActions[menuItem->Name] = menu->menuAction();

        for (int i = 0; i < menuItem->Count(); ++i) {
            const auto item = menuItem->MenuAt(i);
            QAction* action = nullptr;
            if (item->IsSeparator()) {
                action = menu->addSeparator();
            } else {
                action = menu->addAction(item->Text);
                if (!item->Shortcut().isEmpty()) {
                    action->setShortcut(QKeySequence(item->Shortcut()));
                    // A hidden menu's shortcuts must not take keys away from
                    // the text fields (Ctrl+C, Ctrl+V ...).
                    if (!menuItem->Visible)
                        action->setShortcutContext(Qt::WidgetShortcut);
                }
            }
            action->setObjectName(item->Name);
            action->setVisible(item->Visible);
            if (item->ItemKind() == MenuItem::Kind::Quit) {
                action->setMenuRole(QAction::QuitRole);
                QObject::connect(action, &QAction::triggered, qApp, Guarded([] {
                    QApplication::closeAllWindows();
                    QApplication::quit();
                }));
            }
            // Separators are registered too. When a name repeats, the last one built replaces the
            // earlier in the map.
            mActions[item->Name] = action;
        }
    }
}

bool MenuBarView::AddHandler(const QString& itemName, std::function<bool()> handler)
{
    QAction* action = Action(itemName);
    if (!action)
        return false;
    // Connections add up: a second handler for one name runs after the first, and on a quit item
    // after the built-in quit. The handler's result is ignored.
    QObject::connect(action, &QAction::triggered, action, Guarded([handler] { handler(); }));
    return true;
}

QAction* MenuBarView::Action(const QString& itemName) const
{
    const auto it = mActions.find(itemName);
    return it == mActions.end() ? nullptr : it->second;
}

QMenu* MenuBarView::Menu(const QString& menuName) const
{
    const auto it = mMenus.find(menuName);
    return it == mMenus.end() ? nullptr : it->second;
}

} // namespace zf
