#pragma once

#include "platform/Database.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

class QTabBar;
class QWidget;

// Readable texts in failure messages (found by argument-dependent lookup on
// QString, which lives in the global namespace).
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace zf::test {

// A folder of its own for each test, removed afterwards.
class TempDirTest : public ::testing::Test {
protected:
    QString PathFor(const QString& name) const { return mDir.filePath(name); }
    QTemporaryDir mDir;
};

// Runs SQL straight through the C API, for fixtures (several statements allowed).
void ExecRaw(const StoryDatabase& db, const char* sql);

// A connected database in a new file.
StoryDatabase NewDatabase(const QString& path);

// The first column of the first row as text, or "<none>" when there is no row.
QString Scalar(const StoryDatabase& db, const QString& sql, const SqlParams& params = {});

// The caption a control shows, as a screen reader is given it: Qt's
// accessible name, which reads "&&" as "&" and drops a shortcut marker, as
// the style does when it draws the caption.
QString ShownCaption(QWidget* control);
QString ShownTabCaption(QTabBar* tabs, int index);

QByteArray ReadFile(const QString& path);
void WriteFile(const QString& path, const QByteArray& data);

} // namespace zf::test
