#pragma once

#include <QString>
#include <stdexcept>

namespace zf {

// Every error the program raises itself carries its text as a QString, so
// that a message shown to the user keeps every character; Code() is the
// library's own error code where there is one (SQLite's, libxlsxwriter's),
// else 0.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message, int code = 0)
        : std::runtime_error(message.toStdString())
        , mMessage(message)
        , mCode(code)
    {
    }
    const QString& Message() const { return mMessage; }
    int Code() const { return mCode; }

private:
    QString mMessage;
    int mCode;
};

// The three kinds of error the program tells apart: a database error carrying
// SQLite's own message, a file (input/output) error, and every other run-time
// error (plain std::runtime_error, or one of the document writers' errors).
class DatabaseException : public Error {
public:
    explicit DatabaseException(const QString& message, int code = 0)
        : Error(message, code)
    {
    }
};

class IOException : public Error {
public:
    explicit IOException(const QString& message)
        : Error(message)
    {
    }
};

// The text of any error, for messages shown to the user.
inline QString ErrorMessage(const std::exception& e)
{
    if (auto* error = dynamic_cast<const Error*>(&e))
        return error->Message();
    return QString::fromUtf8(e.what());
}

} // namespace zf
