#include "support/TestSupport.h"

#include <QAccessible>
#include <QFile>
#include <QRandomGenerator>
#include <QTabBar>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zf::test {

void ExecRaw(const StoryDatabase& db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db->Handle(), sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("fixture SQL failed: " + message);
    }
}

QString ShownCaption(QWidget* control)
{
    QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(control);
    return shown ? shown->text(QAccessible::Name) : QStringLiteral("<not accessible>");
}

QString ShownTabCaption(QTabBar* tabs, int index)
{
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(tabs);
    QAccessibleInterface* tab = bar ? bar->child(index) : nullptr;
    return tab ? tab->text(QAccessible::Name) : QStringLiteral("<not accessible>");
}

StoryDatabase NewDatabase(const QString& path)
{
    auto db = std::make_shared<SQLiteDatabase>(path);
    db->CreateDatabaseFile();
    return db;
}

QString Scalar(const StoryDatabase& db, const QString& sql, const SqlParams& params)
{
    auto rs = db->SelectSQL(sql, params);
    if (rs->AfterLastRow())
        return QStringLiteral("<none>");
    return rs->ColumnAt(0).StringValue();
}

QString StoredLinks(const StoryDatabase& db)
{
    return Scalar(db,
        "SELECT group_concat(Source_Section || ',' || Source_Record_ID || '>' || Target_Section || ',' "
        "|| Target_Record_ID, ' ') FROM (SELECT * FROM Entry_Links ORDER BY ID)");
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("can not read " + path.toStdString());
    return f.readAll();
}

void WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        throw std::runtime_error("can not write " + path.toStdString());
}

QString Noise(qsizetype length)
{
    auto* random = QRandomGenerator::global();
    QString text;
    text.reserve(length);
    while (text.size() < length)
        text += QChar(char16_t(0x21 + random->bounded(0x5d)));
    return text;
}

int ExitCodeUnderFileSizeLimit(qint64 bytes, const std::function<int()>& child)
{
    const pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork failed: " << std::strerror(errno);
        return -1;
    }
    if (pid == 0) {
        // Past the limit a write fails instead of ending the process.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit { rlim_t(bytes), rlim_t(bytes) };
        setrlimit(RLIMIT_FSIZE, &limit);
        int code = 127;
        try {
            code = child();
        } catch (...) {
        }
        _exit(code);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        ADD_FAILURE() << "waitpid failed: " << std::strerror(errno);
        return -1;
    }
    if (!WIFEXITED(status)) {
        ADD_FAILURE() << "the child process did not exit by itself";
        return -1;
    }
    return WEXITSTATUS(status);
}

} // namespace zf::test
