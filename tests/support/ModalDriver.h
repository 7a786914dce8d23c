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

// How often the drivers look for a modal window while a call runs. They poll
// rather than act once on the first turn of the event loop: a call may run
// its own event loop (a long layout, a progress step) before it shows its
// window, and a busy machine can take any time to get there.
constexpr int kModalPollMilliseconds = 5;

// Runs a call that shows a window modally (an editor's entry operation, an
// action of the main window) and acts on that window once it is shown: the
// action gets the active modal window and must close it, through its buttons
// or keys, before it returns. Gives the call's result. A modal window that was
// already shown when the call began (the caller's own) is not the one acted on.
template <typename Call> auto RunModal(const std::function<void(QWidget*)>& action, Call call)
{
    QWidget* const before = QApplication::activeModalWidget();
    bool shown = false;
    QTimer timer;
    timer.setInterval(kModalPollMilliseconds);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == before || !modal->isVisible())
            return;
        timer.stop();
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

// Runs a call that must not show any modal window; one that is shown anyway,
// at any time while the call runs, is closed and fails the test. Gives the
// call's result.
template <typename Call> auto ExpectNoModal(Call call)
{
    QWidget* const before = QApplication::activeModalWidget();
    QTimer timer;
    timer.setInterval(kModalPollMilliseconds);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != before && modal->isVisible())
            CloseLeftOpen(modal, "a modal window was shown");
    });
    timer.start();
    if constexpr (std::is_void_v<decltype(call())>) {
        call();
        timer.stop();
    } else {
        auto result = call();
        timer.stop();
        return result;
    }
}

} // namespace zf::test
