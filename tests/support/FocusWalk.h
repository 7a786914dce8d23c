#pragma once

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace zf::test {

// Gives `start` the focus, then presses `key` (Tab or Backtab) `presses`
// times on whichever control holds the focus, as a person at the keyboard
// does: the object names of the controls that took the focus, in turn. The
// window must be active.
inline QStringList FocusWalk(QWidget* start, Qt::Key key, int presses)
{
    start->setFocus(Qt::OtherFocusReason);
    QStringList names;
    for (int i = 0; i < presses; ++i) {
        QWidget* focused = QApplication::focusWidget();
        if (!focused)
            break;
        // Shift+Tab arrives as Backtab with Shift held, as X11 delivers it.
        QTest::keyClick(focused, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        focused = QApplication::focusWidget();
        names << (focused ? focused->objectName() : QStringLiteral("(none)"));
    }
    return names;
}

} // namespace zf::test
