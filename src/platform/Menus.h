#pragma once

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QMenuBar;
class QMenu;
class QWidget;

namespace zf {

// One entry of a menu bar: the bar itself, a menu, an item or a separator
// (caption "-"). Items are found, and handlers attached, by their name.
class MenuItem {
public:
    enum class Kind { Plain, Quit };

    explicit MenuItem(Kind kind = Kind::Plain)
        : mKind(kind)
    {
    }
    virtual ~MenuItem() = default;

    QString Name;
    QString Text;
    bool Visible = true;
    bool AutoEnabled = false;

    void SetShortcut(const QString& shortcut) { mShortcut = shortcut; }
    // Empty when none was set; HasShortcut tells "set to empty" from "never set".
    QString Shortcut() const { return mShortcut.value_or(QString()); }
    bool HasShortcut() const { return mShortcut.has_value(); }

    Kind ItemKind() const { return mKind; }
    bool IsSeparator() const { return Text == QLatin1String("-"); }

    void AddMenu(std::shared_ptr<MenuItem> item) { mChildren.push_back(std::move(item)); }
    int Count() const { return int(mChildren.size()); }
    std::shared_ptr<MenuItem> MenuAt(int index) const { return mChildren.at(size_t(index)); }
    // The child of that name, searched through the whole tree; null when none.
    std::shared_ptr<MenuItem> Child(const QString& name) const;

private:
    Kind mKind;
    std::optional<QString> mShortcut;
    std::vector<std::shared_ptr<MenuItem>> mChildren;
};

// The Qt menu bar of one window, built from a menu tree.
class MenuBarView {
public:
    // Fills a window's QMenuBar. The quit item quits by itself.
    void Build(const MenuItem& bar, QMenuBar* target);

    // Attaches a handler to the item of that name; false when there is none.
    bool AddHandler(const QString& itemName, std::function<bool()> handler);
    QAction* Action(const QString& itemName) const;
    QMenu* Menu(const QString& menuName) const;

private:
    std::map<QString, QAction*> mActions;
    std::map<QString, QMenu*> mMenus;
};

} // namespace zf
