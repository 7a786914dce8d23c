/*
 * Turns an exception that escapes a handler into a message and a request to end with status 1.
 * RunGuarded catches it, and HandleUnhandledError reports it and then calls the exit hook.
 */
#include "platform/Guard.h"

#include "platform/Dialogs.h"
#include "platform/Errors.h"

#include <QCoreApplication>

#include <cstdio>

namespace zf {

namespace {

ExitHook& CurrentExitHook()
{
    static ExitHook hook = [](int code) { QCoreApplication::exit(code); };
    return hook;
}

} // namespace

ExitHook SetExitHook(ExitHook hook)
{
    ExitHook previous = CurrentExitHook();
    CurrentExitHook() = std::move(hook);
    return previous;
}

QString UnhandledErrorText(std::exception_ptr error)
{
    try {
        // Rethrowing is the way to reach the exception's type; the pointer must not be null.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QStringLiteral("An unexpected error occurred: ") + ErrorMessage(e);
    } catch (...) {
        return QStringLiteral("An unexpected error occurred.");
    }
}

void HandleUnhandledError(std::exception_ptr error)
{
    const QString text = UnhandledErrorText(error);
    try {
        if (QCoreApplication::instance())
            Dialogs::MessageBox(text);
        else
            fprintf(stderr, "%s\n", qPrintable(text));
    } catch (...) {
        // Reporting must not fail in turn; the program ends either way.
    }
    // Stands after the try block, so that the hook runs even when showing the message threw.
    CurrentExitHook()(1);
}

void RunGuarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (...) {
        HandleUnhandledError(std::current_exception());
    }
}

} // namespace zf
