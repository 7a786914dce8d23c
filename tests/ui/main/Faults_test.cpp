#include "data/Schema.h"
#include "platform/Controls.h"
#include "support/HeldLock.h"
#include "support/MainWindowFixture.h"
#include "support/ModalDriver.h"

#include <QFile>

#include <cstdio>

#include <sqlite3.h>

using namespace zf;
using namespace zf::test;

namespace {

// What happens to a save when the file changes under the open fablary.
class FaultsTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        path = PathFor("story.Fablary");
        Dialogs().savePaths.push_back(path);
        window->NewDataFile();
        ASSERT_NE(window->Database(), nullptr);
        window->tabSections()->setCurrentIndex(0);
    }

    // Presses New in Worlds, types a name and presses Save; `then` runs with
    // the editor still open after that first Save.
    void AddWorld(const QString& name, const std::function<void(QWidget*)>& then)
    {
        RunModal(
            [&](QWidget* editor) {
                editor->findChild<TextField*>("txtName")->SetText(name);
                editor->findChild<QPushButton*>("btnSave")->click();
                then(editor);
            },
            [&] { window->btnAdd_Pressed(); });
    }

    QString path;
};

TEST_F(FaultsTest, SavingIntoADeletedOrMovedFileIsRefusedAndTheInputKept)
{
    for (bool rename : { false, true }) {
        SCOPED_TRACE(rename ? "renamed" : "deleted");
        Dialogs().messages.clear();
        if (rename)
            ASSERT_TRUE(QFile::rename(path, path + ".moved"));
        else
            ASSERT_TRUE(QFile::remove(path));
        AddWorld("Arda", [&](QWidget* editor) {
            EXPECT_TRUE(editor->isVisible()); // a failed save keeps the window open
            EXPECT_EQ(editor->findChild<TextField*>("txtName")->Text(), "Arda");
            editor->findChild<QPushButton*>("btnCancel")->click();
        });
        ASSERT_EQ(Dialogs().messages.size(), 1);
        EXPECT_TRUE(Dialogs().messages[0].startsWith("Unable to save world: "))
            << Dialogs().messages[0].toStdString();
        // Reopen a fresh copy for the next round.
        Dialogs().savePaths.push_back(path);
        window->NewDataFile();
    }
}

TEST_F(FaultsTest, AWriteLockHeldElsewhereFailsTheSaveUntilReleased)
{
    // The save fails the same whether it waits for the lock or not; not
    // waiting keeps the test quick.
    window->Database()->ExecuteSQL(QStringLiteral("PRAGMA busy_timeout = 0"));
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    AddWorld("Arda", [&](QWidget* editor) {
        EXPECT_TRUE(editor->isVisible());
        ASSERT_EQ(Dialogs().messages, QStringList { "Unable to save world: database is locked" });
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        editor->findChild<QPushButton*>("btnSave")->click(); // the same input, saved now
        EXPECT_FALSE(editor->isVisible());
    });
    sqlite3_close(other);
    EXPECT_EQ(Scalar(window->Database(), "SELECT group_concat(Name) FROM Worlds"), "Arda");
    EXPECT_EQ(window->lstWorlds()->RowCount(), 1);
}

// View/Edit while another program holds the file locked: the editor reads
// nothing, so it must not open, or a Save after the lock is gone would write
// its empty fields over the record.
class LockedFileTest : public MainWindowTest { };

TEST_F(LockedFileTest, ViewEditOnALockedFileOpensNoEditorAndLeavesTheWindowAsItWas)
{
    OpenFablary("INSERT INTO Worlds (ID, Name) VALUES (1, 'Arda');"
                "INSERT INTO Locations (ID, World_ID, Name, Geography, Climate, Culture_Notes) "
                "VALUES (1, 1, 'Vale', 'hills', 'mild', 'old songs');");
    window->tabSections()->setCurrentIndex(1);
    window->lstLocations()->SetSelectedRowIndex(0);
    const QString status = window->lblStatus()->text();
    const auto stored = [&] {
        return Scalar(window->Database(),
            "SELECT quote(World_ID) || '|' || Name || '|' || Geography || '|' || Climate || '|' || "
            "Culture_Notes "
            "FROM Locations WHERE ID = 1");
    };
    {
        HeldLock lock(window->Database(), PathFor("story.Fablary"));
        ExpectNoModal([&] { window->btnEdit_Pressed(); });
    }
    EXPECT_EQ(Dialogs().messages,
        (QStringList {
            "Unable to load location: database is locked", "Unable to load worlds: database is locked" }));
    EXPECT_EQ(stored(), "1|Vale|hills|mild|old songs");
    EXPECT_EQ(window->lblStatus()->text(), status);
    ASSERT_EQ(window->lstLocations()->RowCount(), 1);
    EXPECT_EQ(window->lstLocations()->CellTextAt(0, 0), "Vale");
    EXPECT_EQ(window->lstLocations()->SelectedRowIndex(), 0);
    EXPECT_TRUE(window->btnEdit()->isEnabled());
}

// A fablary received in WAL mode is switched out of it when loaded, so a
// save into its file after the file went away fails as for any other.
TEST_F(FaultsTest, AFablaryLoadedInWalModeRefusesASaveAfterItsFileWentAway)
{
    enum class Fate { Deleted, Moved, Replaced };
    const struct {
        const char* name;
        Fate fate;
    } cases[] = { { "deleted", Fate::Deleted }, { "moved", Fate::Moved }, { "replaced", Fate::Replaced } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString wal = PathFor(QString("wal-%1.Fablary").arg(c.name));
        {
            auto db = NewDatabase(wal);
            InitializeDatabaseSchema(db);
            ASSERT_EQ(Scalar(db, "PRAGMA journal_mode = WAL"), "wal");
        }
        Dialogs().openPaths.push_back(wal);
        window->LoadDataFile();
        ASSERT_EQ(window->DatabaseFile()->NativePath(), wal);
        Dialogs().messages.clear();

        switch (c.fate) {
        case Fate::Deleted:
            ASSERT_TRUE(QFile::remove(wal));
            break;
        case Fate::Moved:
            ASSERT_TRUE(QFile::rename(wal, wal + ".moved"));
            break;
        case Fate::Replaced: {
            const QString other = PathFor("other.Fablary");
            InitializeDatabaseSchema(NewDatabase(other));
            ASSERT_EQ(::rename(other.toUtf8().constData(), wal.toUtf8().constData()), 0);
            break;
        }
        }
        AddWorld("Arda", [&](QWidget* editor) {
            EXPECT_TRUE(editor->isVisible());
            EXPECT_EQ(editor->findChild<TextField*>("txtName")->Text(), "Arda");
            editor->findChild<QPushButton*>("btnCancel")->click();
        });
        ASSERT_EQ(Dialogs().messages.size(), 1);
        EXPECT_TRUE(Dialogs().messages[0].startsWith("Unable to save world: "))
            << Dialogs().messages[0].toStdString();
        if (c.fate == Fate::Replaced) {
            // The file now at the path is the other one, untouched by the save.
            auto now = std::make_shared<SQLiteDatabase>(wal);
            ASSERT_TRUE(now->Connect());
            EXPECT_EQ(Scalar(now, "PRAGMA integrity_check"), "ok");
            EXPECT_EQ(Scalar(now, "SELECT count(*) FROM Worlds"), "0");
        }
    }
}

} // namespace
