#pragma once

#include <QString>

#include <exception>
#include <functional>

namespace zf {

// No exception may cross Qt's event loop. Every handler the program connects
// runs through Guarded(); what escapes it goes to the one handler for
// unhandled errors, which reports it and ends the program.
void RunGuarded(const std::function<void()>& handler);

template <typename F> auto Guarded(F handler)
{
    return [handler = std::move(handler)](auto&&...) { RunGuarded(handler); };
}

// Reports an error that no code handled: shows its message, then ends the
// program with a failure status.
void HandleUnhandledError(std::exception_ptr error);

// The text shown for an unhandled error.
QString UnhandledErrorText(std::exception_ptr error);

// Tests replace how the program ends; the default exits the event loop with 1.
using ExitHook = std::function<void(int)>;
ExitHook SetExitHook(ExitHook hook);

} // namespace zf
