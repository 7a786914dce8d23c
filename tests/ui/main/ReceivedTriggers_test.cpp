// A fablary received from elsewhere may hold triggers, which this program
// never makes; saving a record through the main window runs none of them.
#include "support/MainWindowFixture.h"
#include "support/ModalDriver.h"
#include "support/Watchdog.h"
#include "ui/editors/winWorldEditor.h"

#include <sqlite3.h>

using namespace zf;
using namespace zf::test;

namespace {

// Each test builds a file, lets a second connection plant triggers in it, and then loads it into
// the window. The saves go through the real editor dialog, and the results are read back with SQL
// over the window's own connection.
class ReceivedTriggersTest : public MainWindowTest {
protected:
    // Opens, through Load Fablary, a fablary with one world and two
    // characters to which another program, on its own connection, added
    // `triggers`.
    void OpenReceived(const QString& name, const char* triggers)
    {
        const QString path = PathFor(name + ".Fablary");
        {
            // The inner scope ends this handle before the second connection opens the same file,
            // so the triggers are added to a finished fablary that this handle no longer holds.
            StoryDatabase db = NewDatabase(path);
            InitializeDatabaseSchema(db);
            ExecRaw(db,
                "INSERT INTO Worlds (ID, Name) VALUES (1, 'Arda');"
                "INSERT INTO Characters (Name, Home_World_ID) VALUES ('Ann', 1), ('Bob', NULL);");
        }
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
        char* error = nullptr;
        const int rc = sqlite3_exec(other, triggers, nullptr, nullptr, &error);
        // The connection is closed before the result is checked, so a failed assertion does not
        // leave the file open. The error text is a separate allocation and stays readable until
        // sqlite3_free.
        sqlite3_close(other);
        ASSERT_EQ(rc, SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        // The path is queued first because LoadDataFile takes its answer from this list when it
        // asks for a file.
        Dialogs().openPaths.push_back(path);
        window->LoadDataFile();
        ASSERT_NE(window->Database(), nullptr) << Dialogs().messages.join(" | ").toStdString();
    }

    // Saves the world editor that the action opens under the given name.
    void SaveWorld(const QString& name, void (winMain::*action)())
    {
        winMain* const w = window;
        // The first function acts on the dialog while the second is still inside the call that
        // opened it, so the save has finished when RunModal returns.
        RunModal(
            [&](QWidget* modal) {
                auto* editor = qobject_cast<winWorldEditor*>(modal);
                ASSERT_NE(editor, nullptr);
                editor->txtName()->SetText(name);
                editor->btnSave()->click();
            },
            [w, action] { (w->*action)(); });
    }
    QString Dump(const char* sql) { return Scalar(window->Database(), sql); }
};

TEST_F(ReceivedTriggersTest, SavingAWorldRunsNoneOfTheFilesTriggers)
{
    const struct {
        const char* name;
        const char* triggers;
    } cases[] = {
        { "deleting every character",
            "CREATE TRIGGER WipeOnAdd AFTER INSERT ON Worlds BEGIN DELETE FROM Characters; END;"
            "CREATE TRIGGER WipeOnEdit AFTER UPDATE ON Worlds BEGIN DELETE FROM Characters; END;" },
        { "never ending",
            "CREATE TRIGGER EndlessOnAdd AFTER INSERT ON Worlds BEGIN "
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n; END;"
            "CREATE TRIGGER EndlessOnEdit AFTER UPDATE ON Worlds BEGIN "
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) FROM n; END;" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case name doubles as the file name, which gives each set of triggers its own
        // fablary.
        OpenReceived(c.name, c.triggers);
        window->tabSections()->setCurrentIndex(0);
        {
            // Stops a trigger that never ends, so that the test fails rather than hangs.
            Watchdog watchdog(window->Database()->Handle(), std::chrono::seconds(30));
            SaveWorld("Second", &winMain::btnAdd_Pressed);
            // The edit needs world 1 selected. Its row depends on how the list is sorted, so it is
            // found by its tag, the record ID.
            for (int row = 0; row < window->lstWorlds()->RowCount(); ++row)
                if (window->lstWorlds()->RowTagAt(row) == 1)
                    window->lstWorlds()->SetSelectedRowIndex(row);
            // The add above would fire the AFTER INSERT trigger and this edit the AFTER UPDATE
            // one, so both kinds are covered.
            SaveWorld("First", &winMain::btnEdit_Pressed);
            watchdog.Release();
            EXPECT_FALSE(watchdog.Fired()) << "a save did not return";
        }
        EXPECT_TRUE(Dialogs().messages.isEmpty()) << Dialogs().messages.join(" | ").toStdString();
        // The inner query fixes the order: world 1 was renamed from Arda to First, and the added
        // world follows it.
        EXPECT_EQ(
            Dump("SELECT group_concat(Name) FROM (SELECT Name FROM Worlds ORDER BY ID)"), "First,Second");
        EXPECT_EQ(
            Dump("SELECT group_concat(Name) FROM (SELECT Name FROM Characters ORDER BY ID)"), "Ann,Bob");
        // The triggers are still stored: saving leaves them unrun but does not drop them from the
        // file.
        EXPECT_EQ(Dump("SELECT count(*) FROM sqlite_schema WHERE type = 'trigger'"), "2");
    }
}

} // namespace
