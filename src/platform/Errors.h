#pragma once

#include <QString>
#include <stdexcept>

namespace zf {

// The three kinds of error the program tells apart: a database error carrying
// SQLite's own message, a file (input/output) error, and every other run-time
// error (plain std::runtime_error).
class DatabaseException : public std::runtime_error {
public:
    explicit DatabaseException(const QString& message, int code = 0)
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

class IOException : public std::runtime_error {
public:
    explicit IOException(const QString& message)
        : std::runtime_error(message.toStdString())
        , mMessage(message)
    {
    }
    const QString& Message() const { return mMessage; }

private:
    QString mMessage;
};

// The text of any error, for messages shown to the user.
inline QString ErrorMessage(const std::exception& e)
{
    if (auto* db = dynamic_cast<const DatabaseException*>(&e))
        return db->Message();
    if (auto* io = dynamic_cast<const IOException*>(&e))
        return io->Message();
    return QString::fromUtf8(e.what());
}

} // namespace zf
