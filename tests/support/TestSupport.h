#pragma once

#include "platform/Database.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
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

// The stored entry links in the order they were made, each as
// "section,record>section,record", separated by spaces.
QString StoredLinks(const StoryDatabase& db);

QByteArray ReadFile(const QString& path);
void WriteFile(const QString& path, const QByteArray& data);

// Random printable ASCII text of the given length, which hardly compresses.
QString Noise(qsizetype length);

// The disk filling up: runs `child` in a forked process that may write files
// of `bytes` at most, where a write beyond fails with EFBIG as one on a full
// disk fails with ENOSPC. Gives the exit code that `child` returns (127 when
// it lets an exception out), or -1, with a failure added, when the process
// could not be run or did not exit by itself. The child works on its copy of
// the test's memory; nothing it changes reaches the test.
int ExitCodeUnderFileSizeLimit(qint64 bytes, const std::function<int()>& child);

} // namespace zf::test
