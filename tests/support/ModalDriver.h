#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

namespace zf::test {

// Closes a modal window that a test left open, so that the test fails
// instead of hanging.
inline void CloseLeftOpen(QWidget* modal, const char* why)
{
    ADD_FAILURE() << why;
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->done(QDialog::Rejected);
    else
        modal->close();
}

// Runs a call that shows a window modally (an editor's entry operation, an
// action of the main window) and acts on that window once it is shown: the
// action gets the active modal window and must close it, through its buttons
// or keys, before it returns. Gives the call's result.
template <typename Call> auto RunModal(const std::function<void(QWidget*)>& action, Call call)
{
    bool shown = false;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            ADD_FAILURE() << "no modal window is shown";
            return;
        }
        shown = true;
        action(modal);
        if (QApplication::activeModalWidget() == modal && modal->isVisible())
            CloseLeftOpen(modal, "the modal window was left open");
    });
    timer.start();
    if constexpr (std::is_void_v<decltype(call())>) {
        call();
        timer.stop();
        EXPECT_TRUE(shown) << "the call returned without showing a modal window";
    } else {
        auto result = call();
        timer.stop();
        EXPECT_TRUE(shown) << "the call returned without showing a modal window";
        return result;
    }
}

// Runs a call that must not show any modal window; one that is shown anyway
// is closed and fails the test.
template <typename Call> void ExpectNoModal(Call call)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            CloseLeftOpen(modal, "a modal window was shown");
    });
    timer.start();
    call();
    timer.stop();
}

} // namespace zf::test
