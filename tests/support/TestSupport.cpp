#include "support/TestSupport.h"

#include <QAccessible>
#include <QFile>
#include <QTabBar>
#include <QWidget>

#include <sqlite3.h>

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

} // namespace zf::test
