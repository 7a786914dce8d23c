/*
 * Checks that a save SQLite reported as done outlives a SIGKILL of its process. Each run forks a
 * child on a fresh fablary; every new row ID travels through a pipe to the parent, which kills the
 * child, reopens the file and looks each ID up. An ID enters the pipe after its INSERT returned,
 * so whatever the parent read must be in the file.
 */
#include "data/Schema.h"
#include "support/TestSupport.h"

#include <csignal>
#include <random>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

using namespace zf;
using namespace zf::test;

namespace {

// A child saves records one by one and reports each save once it returned;
// the parent kills it at a random point. Every reported save must survive.
class DurabilityTest : public TempDirTest { };

[[noreturn]] void SaveUntilKilled(const QString& path, int reportFd)
{
    try {
        auto db = std::make_shared<SQLiteDatabase>(path);
        if (!db->Connect())
            _exit(2);
        db->ExecuteSQL("PRAGMA foreign_keys = ON");
        for (int i = 0;; ++i) {
            db->ExecuteSQL("INSERT INTO Characters (Name, Role, Core_Wound) VALUES (?, ?, ?)",
                { QString("Hero %1").arg(i), QString(), QString(500, QChar('x')) });
            const qint64 id = db->LastRowID();
            // Eight bytes are under PIPE_BUF, so the pipe takes an ID whole or not at all, even
            // when the kill comes here.
            if (write(reportFd, &id, sizeof id) != sizeof id)
                _exit(3);
        }
    } catch (...) {
        _exit(4);
    }
}

TEST_F(DurabilityTest, EverySaveThatReturnedSurvivesAKill)
{
    std::mt19937 rng(20261216);
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        const QString path = PathFor(QString("kill%1.Fablary").arg(run));
        InitializeDatabaseSchema(NewDatabase(path));

        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            SaveUntilKilled(path, fds[1]);
        }
        // If the parent kept this end open, the draining read below would never see end of file
        // and would block.
        close(fds[1]);
        const int killAfter = 1 + int(rng() % 60);
        std::set<qint64> reported;
        qint64 id = 0;
        while (int(reported.size()) < killAfter && read(fds[0], &id, sizeof id) == sizeof id)
            reported.insert(id);
        kill(child, SIGKILL);
        // Saves reported after the decision still returned: they count too.
        while (read(fds[0], &id, sizeof id) == sizeof id)
            reported.insert(id);
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        // A child that failed left by _exit with 2, 3 or 4, and a late kill does not change that
        // status.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;

        auto db = std::make_shared<SQLiteDatabase>(path);
        ASSERT_TRUE(db->Connect());
        EXPECT_EQ(Scalar(db, "PRAGMA integrity_check"), "ok");
        for (qint64 saved : reported)
            EXPECT_EQ(
                Scalar(db, "SELECT count(*) FROM Characters WHERE ID = ? AND Role = ''", { saved }), "1")
                << "lost save " << saved;
    }
}

} // namespace
