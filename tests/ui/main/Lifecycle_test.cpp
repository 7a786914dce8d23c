/*
 * Drives the main window through File > New Fablary and File > Load Fablary, and checks what is
 * then open, shown and left on disk. A test queues a path in the fake dialogs, triggers the menu
 * action, and reads the messages, status line, title, lists and files afterwards. Where opening
 * must fail, it compares the window's database and the file's bytes with those taken just before.
 * Failures inside SQLite itself are staged by an auto extension or a front VFS, steered by
 * file-level globals that have to be set before New runs and are cleared when the test's guards go
 * out of scope.
 */
#include "data/Schema.h"
#include "support/HeldLock.h"
#include "support/MainWindowFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

using namespace zf;
using namespace zf::test;

namespace {

// Both actions take their path from a queue in the fake dialogs, so a test names the file,
// triggers the action and can check the result on the next line. An empty path stands for a dialog
// the user cancelled.
class LifecycleTest : public MainWindowTest {
protected:
    // Creates a fablary through File > New Fablary.
    void New(const QString& path)
    {
        // Queued before the trigger, since the action asks for its path while trigger() is still
        // running. An answer pushed later would be left over for the next dialog.
        Dialogs().savePaths.push_back(path);
        window->MenuAction("FileNewFablary")->trigger();
    }
    void Load(const QString& path)
    {
        Dialogs().openPaths.push_back(path);
        window->MenuAction("FileLoadFablary")->trigger();
    }
    // Holds only if the lists agree without exception: AllListsVisible(false) means that none is
    // shown, not that some are missing. It asks isHidden(), which tells whether the list itself
    // was hidden, so a list that can't be seen because a parent isn't shown does not count as
    // hidden.
    bool AllListsVisible(bool visible)
    {
        // Sections are numbered 0 to 15. A list added as section 16 would go unchecked until this
        // bound is raised.
        for (int s = 0; s < 16; ++s)
            if (window->SectionList(s)->isHidden() == visible)
                return false;
        return true;
    }
};

TEST_F(LifecycleTest, StartsWithNoFablary)
{
    EXPECT_EQ(window->Database(), nullptr);
    EXPECT_EQ(window->CurrentSection(), 0);
    EXPECT_EQ(window->lstSidebar()->SelectedRowIndex(), 0);
    EXPECT_TRUE(AllListsVisible(false));
    for (QPushButton* b : { window->btnAdd(), window->btnStoryProfile(), window->btnEdit(),
             window->btnDelete(), window->btnLinks(), window->btnOpen() })
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    // Open is hidden here as well as disabled. Once a fablary is open it is shown, but stays
    // disabled in the first section, as the next test checks.
    EXPECT_TRUE(window->btnOpen()->isHidden());
    EXPECT_NE(window->TabMonitor(), nullptr);
    EXPECT_EQ(window->TabMonitor()->interval(), 150);
}

TEST_F(LifecycleTest, NewFablaryBecomesCurrent)
{
    const QString path = PathFor("MyFablary.Fablary");
    New(path);
    // The fake dialogs record what each dialog was asked with, so the title, suggested name and
    // filter are checked as whole lists: a second dialog would add an entry and fail the
    // comparison.
    EXPECT_EQ(Dialogs().saveTitles, QStringList { "Create Your Fablary Database" });
    EXPECT_EQ(Dialogs().saveSuggestions, QStringList { "MyFablary.Fablary" });
    EXPECT_EQ(Dialogs().saveFilters, QStringList { "Fablary" });
    EXPECT_TRUE(Dialogs().messages.isEmpty()) << Dialogs().messages.join("|").toStdString();

    ASSERT_NE(window->Database(), nullptr);
    EXPECT_EQ(window->windowTitle(), "Zorvane Fablary - MyFablary.Fablary");
    EXPECT_EQ(window->lblStatus()->text(), "Created new fablary at: " + path);
    EXPECT_TRUE(AllListsVisible(true));
    EXPECT_TRUE(window->btnAdd()->isEnabled());
    EXPECT_TRUE(window->btnStoryProfile()->isEnabled());
    // A new fablary has no row to select, so Edit stays disabled while Add and Story Profile,
    // which need no row, are enabled.
    EXPECT_FALSE(window->btnEdit()->isEnabled());
    EXPECT_FALSE(window->btnOpen()->isHidden());
    EXPECT_FALSE(window->btnOpen()->isEnabled());
    // sqlite_schema also lists sqlite_sequence, a table SQLite adds by itself once some table uses
    // AUTOINCREMENT. Allow for it when changing this number after adding a table.
    EXPECT_EQ(Scalar(window->Database(), "SELECT count(*) FROM sqlite_schema WHERE type = 'table'"), "19");
    // SQLite keeps this setting per connection, not in the file, and leaves it off by default. It
    // therefore has to be asked on the window's own connection; a second one would tell nothing
    // about it.
    EXPECT_EQ(Scalar(window->Database(), "PRAGMA foreign_keys"), "1");
}

TEST_F(LifecycleTest, CancelledDialogsChangeNothing)
{
    // A fablary is opened first so that a cancelled dialog has something to disturb: the database,
    // the status line and the title must all survive both cancels.
    New(PathFor("a.Fablary"));
    const QString status = window->lblStatus()->text();
    // Holding the database as well as comparing it keeps the old object alive, so a replacement
    // can't land at the same address and pass for it.
    const auto db = window->Database();
    New(QString());
    Load(QString());
    EXPECT_EQ(window->Database(), db);
    EXPECT_EQ(window->lblStatus()->text(), status);
    EXPECT_EQ(window->windowTitle(), "Zorvane Fablary - a.Fablary");
    EXPECT_TRUE(Dialogs().messages.isEmpty());
}

// New on a path that already holds a fablary opens that file instead of starting over. The single
// row, Arda, shows that the records were neither wiped nor doubled.
TEST_F(LifecycleTest, NewOnAnExistingFablaryKeepsItsRecords)
{
    const QString path = PathFor("kept.Fablary");
    {
        // Made in a block of its own so that this connection is gone before New opens the file.
        auto db = NewDatabase(path);
        InitializeDatabaseSchema(db);
        ExecRaw(db, "INSERT INTO Worlds (Name) VALUES ('Arda')");
    }
    New(path);
    EXPECT_EQ(window->lstWorlds()->RowCount(), 1);
    EXPECT_EQ(window->lstWorlds()->CellTextAt(0, 0), "Arda");
}

TEST_F(LifecycleTest, LoadReplacesTheOpenFablaryAndUpgradesOldFiles)
{
    New(PathFor("first.Fablary"));
    const QString old = PathFor("old.Fablary");
    {
        auto db = NewDatabase(old);
        // This file has three tables, with no Culture_Notes in Locations and nothing after Role in
        // Characters. Loading has to supply the missing tables and columns before the lists can be
        // read.
        ExecRaw(db,
            "CREATE TABLE Worlds (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT NOT NULL, "
            "System_Or_Galaxy TEXT, Lore_Summary TEXT);"
            "CREATE TABLE Locations (ID INTEGER PRIMARY KEY AUTOINCREMENT, World_ID INTEGER, "
            "Name TEXT NOT NULL, Geography TEXT, Climate TEXT);"
            "CREATE TABLE Characters (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT NOT NULL, Role TEXT);"
            "INSERT INTO Characters (Name, Role) VALUES ('Ann', 'Hero');");
    }
    Load(old);
    EXPECT_EQ(Dialogs().openTitles, QStringList { "Load a Fablary Database" });
    EXPECT_EQ(Dialogs().openFilters, QStringList { "Fablary" });
    EXPECT_TRUE(Dialogs().messages.isEmpty()) << Dialogs().messages.join("|").toStdString();
    EXPECT_EQ(window->windowTitle(), "Zorvane Fablary - old.Fablary");
    EXPECT_EQ(window->lblStatus()->text(), "Loaded fablary: " + old);
    ASSERT_EQ(window->lstCharacters()->RowCount(), 1);
    EXPECT_EQ(window->lstCharacters()->CellTextAt(0, 1), "Hero");
    // The old Characters table ends at Role, so nothing is stored for Ann in the third column. It
    // must show as empty text, not make the list fail.
    EXPECT_EQ(window->lstCharacters()->CellTextAt(0, 2), "");

    // Opening the open file again reloads it.
    Load(old);
    EXPECT_EQ(window->lstCharacters()->RowCount(), 1);
    EXPECT_EQ(window->lblStatus()->text(), "Loaded fablary: " + old);
}

// Four files that can't be opened, tried while a good fablary is open. Each gives exactly one
// message, leaves the good fablary current and leaves the file's bytes as they were.
TEST_F(LifecycleTest, BadFilesAreRefusedAndLeftAlone)
{
    New(PathFor("good.Fablary"));
    const auto good = window->Database();

    const QString foreign = PathFor("other-program.db");
    {
        auto db = NewDatabase(foreign);
        ExecRaw(db,
            "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT); INSERT INTO moz_places VALUES (1, "
            "'x');");
    }
    struct Case {
        const char* name;
        // Null and empty differ here. QByteArray("") is empty but not null, so empty.Fablary is
        // written with 0 bytes; QByteArray() is null, so other-program.db keeps its table and
        // missing.Fablary is not created at all.
        QByteArray content; // null: keep what the fixture wrote
        const char* message;
    } cases[] = {
        { "notes.Fablary", QByteArray("Dear diary, this is not a database.\n").repeated(100),
            "Database Error: file is not a database" },
        { "empty.Fablary", QByteArray(""), "Unable to open the selected fablary." },
        { "other-program.db", QByteArray(), "Unable to open the selected fablary." },
        { "missing.Fablary", QByteArray(), "Unable to open the selected fablary." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = PathFor(c.name);
        if (!c.content.isNull())
            WriteFile(path, c.content);
        const QByteArray before = QFile::exists(path) ? ReadFile(path) : QByteArray();
        // Cleared for each case, because the check below compares the whole list and earlier
        // refusals would still be in it.
        Dialogs().messages.clear();
        Load(path);
        EXPECT_EQ(Dialogs().messages, QStringList { c.message });
        EXPECT_EQ(window->Database(), good);
        EXPECT_EQ(window->windowTitle(), "Zorvane Fablary - good.Fablary");
        if (QFile::exists(path))
            EXPECT_EQ(ReadFile(path), before);
        else
            EXPECT_TRUE(before.isEmpty());
    }
}

// A fablary whose Worlds table is damaged where only a full read finds it:
// the schema reads well, the table's first page does not.
void MakeDamagedFablary(const QString& path)
{
    qint64 page = 0, pageSize = 0;
    {
        auto db = NewDatabase(path);
        InitializeDatabaseSchema(db);
        ExecRaw(db, "INSERT INTO Worlds (Name) VALUES ('Arda')");
        // The root page is where SQLite starts reading the table. It is found through the schema,
        // since its number depends on the order in which the tables were made.
        page = Scalar(db, "SELECT rootpage FROM sqlite_schema WHERE name = 'Worlds'").toLongLong();
        pageSize = Scalar(db, "PRAGMA page_size").toLongLong();
    }
    QByteArray bytes = ReadFile(path);
    // Guards the writes below: the file must reach to the end of that page, or the offsets would
    // lie outside the bytes.
    ASSERT_GE(bytes.size(), page * pageSize);
    // The page header's type byte and cell count become nonsense.
    const qint64 at = (page - 1) * pageSize;
    // Pages count from 1, so root page 3 with pages of 4096 bytes starts at (3 - 1) * 4096 = 8192.
    // Byte 0 of a table's page is its type, and 0x7f is none of SQLite's page types; bytes 3 and 4
    // are the cell count, here 65535. The schema lives on page 1 and is not touched.
    bytes[at] = '\x7f';
    bytes[at + 3] = '\xff';
    bytes[at + 4] = '\xff';
    WriteFile(path, bytes);
}

// A fablary holding one world, Arda, and then changed by `sql` (for one in
// which a fablary table's name belongs to something else).
std::function<void(const QString&)> FablaryWith(const char* sql)
{
    // The closure keeps the pointer, not a copy of the text, so `sql` has to outlive it, as a
    // string literal does. Arda goes in before `sql` runs: a case that drops Worlds loses that row
    // too, and an empty `sql` gives a plain fablary.
    return [sql](const QString& path) {
        auto db = NewDatabase(path);
        InitializeDatabaseSchema(db);
        ExecRaw(db, "INSERT INTO Worlds (Name) VALUES ('Arda')");
        ExecRaw(db, sql);
    };
}

// A fablary as the first release wrote it: every table, none of the columns
// added since. It holds Arda.
void MakeFirstReleaseFablary(const QString& path)
{
    auto db = NewDatabase(path);
    InitializeDatabaseSchema(db);
    // Starts from today's schema and takes the later columns away again. A column the schema gains
    // in future has to be removed here too, or this file no longer stands for one that lacks it.
    ExecRaw(db,
        "DROP TABLE Characters;"
        "CREATE TABLE Characters (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT NOT NULL, Role TEXT);"
        "ALTER TABLE Locations DROP COLUMN Culture_Notes;"
        "ALTER TABLE World_Rules DROP COLUMN Limitations;"
        "INSERT INTO Worlds (Name) VALUES ('Arda');"
        "INSERT INTO Characters (Name, Role) VALUES ('Ann', 'Hero');");
}

// Runs each case twice, through Load and through New, on a file of its own each time. There are
// three outcomes: New on a free path creates a fablary, a refusal changes neither the window nor
// the file, and an accepted file opens and shows Arda. New must agree with Load on which existing
// files are fablaries; the two differ only when there is no file.
TEST_F(LifecycleTest, NewAndLoadOpenOnlyWhatLoadAcceptsAndNeverChangeARefusedFile)
{
    const char* const unable = "Unable to open the selected fablary.";
    struct Case {
        // Also part of the file's name, so it has to be unique among the cases and free of
        // slashes.
        const char* name;
        std::function<void(const QString&)> make; // null: there is no such file
        const char* refusal; // what Load says; null when it opens the file
    } cases[] = {
        { "new path", nullptr, unable },
        { "a fablary", FablaryWith(""), nullptr },
        { "a file of 0 bytes", [](const QString& path) { WriteFile(path, QByteArray()); }, unable },
        { "a text file",
            [](const QString& path) {
                WriteFile(path, QByteArray("Dear diary, not a database.\n").repeated(200));
            },
            "Database Error: file is not a database" },
        { "another program's database",
            [](const QString& path) {
                // The database is a temporary that ends with this statement, so the maker's
                // connection is closed before the test reads the file's bytes.
                ExecRaw(NewDatabase(path),
                    "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT); "
                    "INSERT INTO moz_places VALUES (1, 'x');");
            },
            unable },
        { "a damaged fablary", MakeDamagedFablary, "Database Error: database disk image is malformed" },
        // Any read of this view runs for ever and fills the disk.
        { "Worlds a recursive view",
            FablaryWith(
                "DROP TABLE Worlds; "
                "CREATE VIEW Worlds AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                "SELECT i AS ID, 'w' || i AS Name, '' AS System_Or_Galaxy, '' AS Lore_Summary "
                "FROM n;"),
            unable },
        { "worlds an index, in other letters",
            FablaryWith("DROP TABLE Worlds; CREATE INDEX worlds ON Locations (Name);"), unable },
        // Triggers are named apart from tables: the name takes nothing away.
        { "a trigger named Worlds",
            FablaryWith("CREATE TRIGGER Worlds AFTER INSERT ON Locations BEGIN SELECT 1; END;"), nullptr },
        // A table that only shares a section's name is another program's;
        // opening would give its file the fablary's tables and journal.
        { "another program's Inventory in WAL mode",
            [](const QString& path) {
                // Closing this last connection moves the WAL into the file and removes the -wal
                // file, so one found after the refusal would come from the attempt to open it.
                // Switching the file to another journal mode would change its bytes, so the
                // refusal has to come before that step.
                ExecRaw(NewDatabase(path),
                    "PRAGMA journal_mode = WAL; "
                    "CREATE TABLE Inventory (sku TEXT PRIMARY KEY, qty INTEGER); "
                    "INSERT INTO Inventory VALUES ('A-1', 3);");
            },
            unable },
        { "a fablary with another program's goals",
            FablaryWith(
                "DROP TABLE Goals; CREATE TABLE goals (id INTEGER PRIMARY KEY, task TEXT, done INTEGER);"),
            unable },
        { "Worlds without its Lore_Summary", FablaryWith("ALTER TABLE Worlds DROP COLUMN Lore_Summary;"),
            unable },
        { "only the story profile table",
            [](const QString& path) {
                // The table's name is one of the fablary's, but it belongs to no section, and
                // without any section table the file is not taken for a fablary.
                ExecRaw(
                    NewDatabase(path), "CREATE TABLE Story_Metadata (ID INTEGER PRIMARY KEY, Genre TEXT);");
            },
            unable },
        // Foreign-key actions other than the fablary's own change rows
        // without a word when a record is deleted.
        { "Locations cascading from Worlds",
            FablaryWith("DROP TABLE Locations; "
                        "CREATE TABLE Locations (ID INTEGER PRIMARY KEY AUTOINCREMENT, World_ID INTEGER, "
                        "Name TEXT NOT NULL, Geography TEXT, Climate TEXT, Culture_Notes TEXT, "
                        "FOREIGN KEY(World_ID) REFERENCES Worlds(ID) ON DELETE CASCADE);"),
            unable },
        { "a key cascading on update",
            FablaryWith("DROP TABLE Interactions; "
                        "CREATE TABLE Interactions (ID INTEGER PRIMARY KEY AUTOINCREMENT, Char1_ID INTEGER, "
                        "Char2_ID INTEGER, Relationship_Type TEXT, Status TEXT, "
                        "FOREIGN KEY(Char1_ID) REFERENCES Characters(ID) ON DELETE CASCADE "
                        "ON UPDATE CASCADE, "
                        "FOREIGN KEY(Char2_ID) REFERENCES Characters(ID) ON DELETE CASCADE);"),
            unable },
        { "a home world set to its default",
            FablaryWith("DROP TABLE Characters; "
                        "CREATE TABLE Characters (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT NOT NULL, "
                        "Role TEXT, Home_World_ID INTEGER DEFAULT 1 "
                        "REFERENCES Worlds(ID) ON DELETE SET DEFAULT);"),
            unable },
        // The fablary's own action, but on a key to another parent.
        { "Locations set to NULL when a character goes",
            FablaryWith("DROP TABLE Locations; "
                        "CREATE TABLE Locations (ID INTEGER PRIMARY KEY AUTOINCREMENT, World_ID INTEGER, "
                        "Name TEXT NOT NULL, Geography TEXT, Climate TEXT, Culture_Notes TEXT, "
                        "FOREIGN KEY(World_ID) REFERENCES Characters(ID) ON DELETE SET NULL);"),
            unable },
        // Its rows would take a NULL ID, and could then be neither edited nor deleted.
        { "Worlds a full-text table",
            FablaryWith("DROP TABLE Locations; DROP TABLE Characters; DROP TABLE Worlds; "
                        "CREATE VIRTUAL TABLE Worlds USING fts5(ID, Name, System_Or_Galaxy, Lore_Summary); "
                        "CREATE TABLE Locations (ID INTEGER PRIMARY KEY AUTOINCREMENT, World_ID INTEGER, "
                        "Name TEXT NOT NULL, Geography TEXT, Climate TEXT, Culture_Notes TEXT); "
                        "CREATE TABLE Characters (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT NOT NULL, "
                        "Role TEXT); "
                        "INSERT INTO Worlds (ID, Name) VALUES (1, 'Arda');"),
            unable },
        { "another program's Characters in WAL mode",
            [](const QString& path) {
                // Characters has all three columns of the first release's table, so its columns
                // alone would let it through. What gives the file away is that the other tables
                // every release had are absent, as in the two cases after this one, where a single
                // table is gone.
                ExecRaw(NewDatabase(path),
                    "PRAGMA journal_mode = WAL; "
                    "CREATE TABLE Characters (ID INTEGER PRIMARY KEY, Name TEXT, Role TEXT, HP INTEGER, "
                    "Level INTEGER); "
                    "INSERT INTO Characters VALUES (1, 'Orc', 'Foe', 30, 2);");
            },
            unable },
        { "a fablary without Locations", FablaryWith("DROP TABLE Locations;"), unable },
        { "worlds in other letters without Characters",
            FablaryWith(
                "DROP TABLE Characters; ALTER TABLE Worlds RENAME TO w; ALTER TABLE w RENAME TO wORLDS;"),
            unable },
        { "a fablary of the first release", MakeFirstReleaseFablary, nullptr },
        // These only make a delete fail, and the program says so.
        { "Locations restricting the delete of a world",
            FablaryWith("DROP TABLE Locations; "
                        "CREATE TABLE Locations (ID INTEGER PRIMARY KEY AUTOINCREMENT, World_ID INTEGER, "
                        "Name TEXT NOT NULL, Geography TEXT, Climate TEXT, Culture_Notes TEXT, "
                        "FOREIGN KEY(World_ID) REFERENCES Worlds(ID) ON DELETE RESTRICT ON UPDATE NO ACTION);"
                        "CREATE TABLE Maps (ID INTEGER PRIMARY KEY, World INTEGER REFERENCES Worlds(ID));"),
            nullptr },
        { "the fablary's own keys, in other letters",
            FablaryWith("DROP TABLE Locations; "
                        "CREATE TABLE locations (ID INTEGER PRIMARY KEY AUTOINCREMENT, world_id INTEGER, "
                        "Name TEXT NOT NULL, Geography TEXT, Climate TEXT, Culture_Notes TEXT, "
                        "FOREIGN KEY(world_id) REFERENCES WORLDS ON DELETE SET NULL);"),
            nullptr },
        { "Worlds with a column of its own", FablaryWith("ALTER TABLE Worlds ADD COLUMN Primary_Magic TEXT;"),
            nullptr },
        // Tables the user added: their keys' actions change only their own rows.
        { "another program's table cascading from Worlds",
            FablaryWith("CREATE TABLE Maps (ID INTEGER PRIMARY KEY, World INTEGER "
                        "REFERENCES Worlds(ID) ON DELETE CASCADE);"),
            nullptr },
        { "the user's tags cascading from Characters",
            FablaryWith("CREATE TABLE Character_Tags (ID INTEGER PRIMARY KEY, Char_ID INTEGER "
                        "REFERENCES Characters(ID) ON DELETE CASCADE, Tag TEXT);"),
            nullptr },
        { "the user's regions set to NULL with their world",
            FablaryWith("CREATE TABLE Regions (ID INTEGER PRIMARY KEY, Name TEXT, World_ID INTEGER "
                        "REFERENCES Worlds(ID) ON DELETE SET NULL);"),
            nullptr },
        { "two user tables cascading between them",
            FablaryWith("CREATE TABLE A (ID INTEGER PRIMARY KEY, Name TEXT); "
                        "CREATE TABLE B (ID INTEGER PRIMARY KEY, A_ID INTEGER "
                        "REFERENCES A(ID) ON DELETE CASCADE);"),
            nullptr },
        // Entry links and the story profile are no section: the file's
        // sections are still read, and what fails tells where it runs.
        { "a fablary whose entry links are another's",
            FablaryWith("DROP TABLE Entry_Links; CREATE TABLE Entry_Links (a, b);"), nullptr },
    };

    // Gives the first refusals a fablary that must stay open. Later ones are measured against
    // whichever case was opened last.
    New(PathFor("previous.Fablary"));
    for (const auto& c : cases) {
        for (const bool viaNew : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (viaNew ? " via New" : " via Load"));
            // Load and New get separate files, because an accepted file may be upgraded as it
            // opens and the second run would then start from something else.
            const QString path = PathFor(QString("%1 %2.Fablary").arg(c.name).arg(viaNew ? "new" : "load"));
            if (c.make)
                c.make(path);
            const QByteArray before = c.make ? ReadFile(path) : QByteArray();
            // Taken anew in each run, since every accepted case replaces the current database.
            // Holding it also keeps the old object alive for the pointer comparison.
            const auto previous = window->Database();
            const QString previousStatus = window->lblStatus()->text();
            Dialogs().messages.clear();

            if (viaNew)
                New(path);
            else
                Load(path);

            // This branch has to come first. The case with no file also carries a refusal, meant
            // for Load alone; tested after it, New on a free path would be expected to fail.
            if (viaNew && !c.make) {
                EXPECT_TRUE(Dialogs().messages.isEmpty()) << Dialogs().messages.join("|").toStdString();
                EXPECT_EQ(window->lblStatus()->text(), "Created new fablary at: " + path);
                EXPECT_NE(window->Database().get(), previous.get());
            } else if (c.refusal) {
                EXPECT_EQ(Dialogs().messages, QStringList { c.refusal });
                // The refused file must not have displaced the open one: same database object and
                // the same status line as before the attempt.
                EXPECT_EQ(window->Database().get(), previous.get());
                EXPECT_EQ(window->lblStatus()->text(), previousStatus);
                if (c.make)
                    EXPECT_EQ(ReadFile(path), before);
                else
                    EXPECT_FALSE(QFile::exists(path));
                // Matching bytes are not enough. A journal left beside the file would be a trace
                // of the attempt, and SQLite would look at it the next time the file is opened.
                EXPECT_FALSE(QFile::exists(path + "-journal"));
                EXPECT_FALSE(QFile::exists(path + "-wal"));
            } else {
                EXPECT_TRUE(Dialogs().messages.isEmpty()) << Dialogs().messages.join("|").toStdString();
                EXPECT_EQ(window->lblStatus()->text(), "Loaded fablary: " + path);
                // An assertion rather than an expectation, so that the cell below is not read from
                // an empty list.
                ASSERT_EQ(window->lstWorlds()->RowCount(), 1);
                EXPECT_EQ(window->lstWorlds()->CellTextAt(0, 0), "Arda");
            }
        }
    }
    // New never asks whether to replace a file: it replaces none.
    for (const ExistingFile existing : Dialogs().saveExisting)
        EXPECT_EQ(existing, ExistingFile::Accept);
}

// A fablary in WAL mode holding Arda. With keepWal the record stays in the
// -wal file, as when the program that wrote it was killed.
void MakeWalFablary(const QString& path, bool keepWal)
{
    auto db = NewDatabase(path);
    InitializeDatabaseSchema(db);
    ASSERT_EQ(Scalar(db, "PRAGMA journal_mode = WAL"), "wal");
    if (keepWal) {
        // Closing the last connection normally copies the -wal file into the database and deletes
        // it; this setting turns that off for this connection. The schema was written before the
        // switch to WAL, so the main file alone reads as a fablary with no worlds, and Arda is
        // found only by reading the -wal file too.
        ASSERT_EQ(sqlite3_db_config(db->Handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
    }
    ExecRaw(db, "INSERT INTO Worlds (Name) VALUES ('Arda')");
}

// Covers a WAL file that was closed normally and one whose newest record is still in the -wal
// file, each through New and Load. In both the record must be kept, and the file must end up out
// of WAL mode.
TEST_F(LifecycleTest, AFablaryInWalModeIsOpenedInTheRollbackJournalWithItsRecords)
{
    for (const bool keepWal : { false, true }) {
        for (const bool viaNew : { false, true }) {
            SCOPED_TRACE(std::string(keepWal ? "records in the -wal file" : "records checkpointed")
                + (viaNew ? " via New" : " via Load"));
            const QString path = PathFor(QString("wal %1 %2.Fablary").arg(keepWal).arg(viaNew));
            MakeWalFablary(path, keepWal);
            // Checks the setup: a -wal file stands there exactly when the case calls for one.
            // Otherwise both variants could end up testing the same thing.
            ASSERT_EQ(QFile::exists(path + "-wal"), keepWal);
            Dialogs().messages.clear();

            if (viaNew)
                New(path);
            else
                Load(path);

            EXPECT_TRUE(Dialogs().messages.isEmpty()) << Dialogs().messages.join("|").toStdString();
            EXPECT_EQ(window->lblStatus()->text(), "Loaded fablary: " + path);
            ASSERT_EQ(window->lstWorlds()->RowCount(), 1);
            EXPECT_EQ(window->lstWorlds()->CellTextAt(0, 0), "Arda");
            // "delete" is SQLite's name for the default rollback journal, which is removed at the
            // end of each transaction.
            EXPECT_EQ(Scalar(window->Database(), "PRAGMA journal_mode"), "delete");
            EXPECT_FALSE(QFile::exists(path + "-wal"));
            // The mode is the file's own now, not only the connection's.
            auto other = std::make_shared<SQLiteDatabase>(path);
            // WAL mode is recorded in the file's header, so a connection that sets no mode of its
            // own would still report "wal" if only the window's connection had been changed.
            ASSERT_TRUE(other->Connect());
            EXPECT_EQ(Scalar(other, "PRAGMA journal_mode"), "delete");
            // group_concat joins all the names, so one comparison covers both count and content: a
            // doubled record would read "Arda,Arda".
            EXPECT_EQ(Scalar(other, "SELECT group_concat(Name) FROM Worlds"), "Arda");
        }
    }
}

TEST_F(LifecycleTest, AFablaryInWalModeOpenElsewhereIsRefusedAndLeftInIt)
{
    New(PathFor("previous.Fablary"));
    const auto previous = window->Database();
    const QString path = PathFor("shared.Fablary");
    MakeWalFablary(path, false);
    // Another program reads the file: WAL mode can not be left while it does.
    auto other = std::make_shared<SQLiteDatabase>(path);
    ASSERT_TRUE(other->Connect());
    // This read is part of the setup. SQLite opens a file lazily, and only the first real access
    // makes this connection a user of the WAL, which is what stops another from leaving that mode.
    ASSERT_EQ(Scalar(other, "SELECT group_concat(Name) FROM Worlds"), "Arda");
    const QByteArray before = ReadFile(path);

    Load(path);

    EXPECT_EQ(Dialogs().messages,
        QStringList {
            "Database Error: Unable to switch the database to the rollback journal: database is locked" });
    EXPECT_EQ(window->Database().get(), previous.get());
    EXPECT_EQ(window->windowTitle(), "Zorvane Fablary - previous.Fablary");
    // The refusal must leave the file in WAL mode and usable by the other program, so its bytes
    // are compared and its still open connection is asked again.
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(Scalar(other, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(Scalar(other, "SELECT group_concat(Name) FROM Worlds"), "Arda");
}

// The file is a valid older fablary, so it passes the checks and fails where the upgrade needs to
// write. A half-done upgrade would show in the bytes or as a leftover journal.
TEST_F(LifecycleTest, AnOlderFablaryThatCanNotBeUpgradedIsRefusedUnchanged)
{
    for (const bool viaNew : { false, true }) {
        SCOPED_TRACE(viaNew ? "via New" : "via Load");
        New(PathFor(QString("previous %1.Fablary").arg(viaNew)));
        const auto previous = window->Database();
        const QString previousStatus = window->lblStatus()->text();
        const QString path = PathFor(QString("older %1.Fablary").arg(viaNew));
        MakeFirstReleaseFablary(path);
        const QByteArray before = ReadFile(path);
        Dialogs().messages.clear();
        {
            // The lock lasts to the end of this block, so only the attempt inside it is blocked
            // and the Load further down finds the file free.
            const auto lock = HeldLock::Writing(path); // another program writing the file
            if (viaNew)
                New(path);
            else
                Load(path);
        }
        EXPECT_EQ(Dialogs().messages, QStringList { "Database Error: database is locked" });
        EXPECT_EQ(window->Database().get(), previous.get());
        EXPECT_EQ(window->lblStatus()->text(), previousStatus);
        EXPECT_EQ(ReadFile(path), before);
        EXPECT_FALSE(QFile::exists(path + "-journal"));

        // Once the other program is done, the file opens with every column.
        Dialogs().messages.clear();
        Load(path);
        EXPECT_TRUE(Dialogs().messages.isEmpty()) << Dialogs().messages.join("|").toStdString();
        EXPECT_EQ(window->lblStatus()->text(), "Loaded fablary: " + path);
        ASSERT_EQ(window->lstCharacters()->RowCount(), 1);
        EXPECT_EQ(window->lstCharacters()->CellTextAt(0, 1), "Hero");
        // The first release's table had 3 columns (ID, Name, Role), so 7 means that the upgrade
        // added the four later ones. Ann's role, read above, shows that the row came through it.
        EXPECT_EQ(Scalar(window->Database(), "SELECT count(*) FROM pragma_table_info('Characters')"), "7");
    }
}

// A collation that only the program that made the file knows: the file
// reads well, but a list sorted by such a column can not be loaded.
int Elvish(void*, int, const void*, int, const void*)
{
    // Calls all strings equal, as the order is of no interest. What matters is that the name is
    // known to the connection that makes the file and unknown to the window's.
    return 0;
}

TEST_F(LifecycleTest, ListsThatCanNotBeLoadedAreToldOnceTheFablaryIsOpen)
{
    for (const bool viaNew : { false, true }) {
        SCOPED_TRACE(viaNew ? "via New" : "via Load");
        const QString path = PathFor(QString("elvish %1.Fablary").arg(viaNew));
        {
            auto db = NewDatabase(path);
            // Registered before the tables are made, because SQLite refuses a CREATE TABLE that
            // names a collation the connection doesn't know.
            ASSERT_EQ(
                sqlite3_create_collation(db->Handle(), "elvish", SQLITE_UTF8, nullptr, Elvish), SQLITE_OK);
            // Made before InitializeDatabaseSchema, which leaves tables that exist as they are and
            // adds the rest. In the opposite order these two statements would fail, as the tables
            // would already be there.
            ExecRaw(db,
                "CREATE TABLE Worlds (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT NOT NULL COLLATE "
                "elvish, "
                "System_Or_Galaxy TEXT, Lore_Summary TEXT);"
                "CREATE TABLE Plot_Points (ID INTEGER PRIMARY KEY AUTOINCREMENT, Title TEXT NOT NULL, "
                "Act TEXT COLLATE elvish, POV TEXT, Summary TEXT);");
            InitializeDatabaseSchema(db);
            ExecRaw(db,
                "INSERT INTO Worlds (Name) VALUES ('Arda'); INSERT INTO Plot_Points (Title) VALUES ('Start');"
                "INSERT INTO Inventory (Item_Name) VALUES ('Ring');");
        }
        Dialogs().messages.clear();

        if (viaNew)
            New(path);
        else
            Load(path);

        EXPECT_EQ(window->lblStatus()->text(), "Loaded fablary: " + path);
        // Both failures come in one message, a line for each list, and don't stop the opening: the
        // status line and title name the file, and Inventory, which uses no such collation, shows
        // its row.
        EXPECT_EQ(Dialogs().messages,
            QStringList { "Unable to load worlds: no such collation sequence: elvish\n"
                          "Unable to load plot points: no such collation sequence: elvish" });
        ASSERT_NE(window->Database(), nullptr);
        EXPECT_EQ(window->windowTitle(), "Zorvane Fablary - " + QFileInfo(path).fileName());
        EXPECT_EQ(window->lstInventory()->RowCount(), 1);

        // Reloading one list, as after a save, tells its error in the status line.
        Dialogs().messages.clear();
        // The same failure takes another way here. Opening a file collects the errors for one
        // message box, while a single reload writes its own to the status line and shows no box.
        window->LoadWorlds();
        EXPECT_EQ(window->lblStatus()->text(), "Unable to load worlds: no such collation sequence: elvish");
        EXPECT_TRUE(Dialogs().messages.isEmpty());
    }
}

// New does not create missing folders. The failure arises before SQLite has a file to open, hence
// "File Error" and not "Database Error"; the system's own wording after the prefix is left
// unchecked.
TEST_F(LifecycleTest, NewInAFolderThatDoesNotExistIsAFileError)
{
    New(PathFor("no/such/folder/x.Fablary"));
    ASSERT_EQ(Dialogs().messages.size(), 1);
    EXPECT_TRUE(Dialogs().messages[0].startsWith("File Error: ")) << Dialogs().messages[0].toStdString();
    EXPECT_EQ(window->Database(), nullptr);
}

// Another program puts its own file where New is making the fablary, while
// SQLite opens the new file, and that opening then fails.
QString gReplacedPath, gReplacement;

// Registered as an auto extension, so SQLite calls it as each new connection in the process is
// opened, when the main file's name is already known. Returning an error makes that opening fail
// with the text in `message`, which SQLite frees itself and which therefore has to come from
// sqlite3_mprintf.
int ReplaceTheFileAndFail(sqlite3* db, char** message, const sqlite3_api_routines*)
{
    const char* opened = sqlite3_db_filename(db, "main");
    // Other connections, and all of them while no path is set, open as usual. The name can be
    // null, so it is tested before it is converted.
    if (gReplacedPath.isEmpty() || !opened || QString::fromUtf8(opened) != gReplacedPath)
        return SQLITE_OK;
    // rename() puts the new file in place of the old in one step. When there is nothing to move it
    // fails and the file New made stays, which gives the message its second wording.
    const bool moved = std::rename(QFile::encodeName(gReplacement).constData(),
                           QFile::encodeName(gReplacedPath).constData())
        == 0;
    *message = sqlite3_mprintf(moved ? "the file was replaced" : "the file could not be replaced");
    return SQLITE_ERROR;
}

// While it lives, SQLite's opening of the file at `path` moves `replacement`
// there and then fails, as ReplaceTheFileAndFail does.
class ReplaceOnOpen {
public:
    ReplaceOnOpen(const QString& path, const QString& replacement)
    {
        // SQLite reports the main file by its absolute path, so a relative one would never match.
        // Both names are set before the extension is registered and can be called.
        gReplacedPath = QFileInfo(path).absoluteFilePath();
        gReplacement = replacement;
        EXPECT_EQ(sqlite3_auto_extension(Entry()), SQLITE_OK);
    }
    ~ReplaceOnOpen()
    {
        // The registration is for the whole process and would reach into later tests. The two
        // paths are shared as well, so only one of these objects may live at a time.
        sqlite3_cancel_auto_extension(Entry());
        gReplacedPath.clear();
    }
    ReplaceOnOpen(const ReplaceOnOpen&) = delete;
    ReplaceOnOpen& operator=(const ReplaceOnOpen&) = delete;

private:
    // SQLite registers the function as one without parameters but calls it with the three it
    // really takes, so the cast is part of its interface. Registering and cancelling must pass the
    // same pointer.
    static void (*Entry())() { return reinterpret_cast<void (*)()>(ReplaceTheFileAndFail); }
};

// A link that names nothing yet gets the fablary where it points, as any
// write through it would; the link stays. A New that fails there removes
// the file it made, not the link.
TEST_F(LifecycleTest, NewOntoADanglingLinkCreatesTheFablaryAtItsTarget)
{
    ASSERT_TRUE(QDir(mDir.path()).mkdir("sub"));
    const QString target = PathFor("sub/target.Fablary");
    const QString path = PathFor("link.Fablary");
    // A relative link is resolved from the folder it lies in, so this one leads to
    // sub/target.Fablary, which doesn't exist yet.
    ASSERT_TRUE(QFile::link("sub/target.Fablary", path));

    New(path);

    EXPECT_TRUE(Dialogs().messages.isEmpty()) << Dialogs().messages.join(" | ").toStdString();
    ASSERT_NE(window->Database(), nullptr);
    EXPECT_EQ(window->lblStatus()->text(), "Created new fablary at: " + path);
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_EQ(QFileInfo(path).symLinkTarget(), target);
    // Written through the window, which was given the link's path, and read back below from the
    // target's own path: one file under two names, not a copy.
    window->Database()->ExecuteSQL("INSERT INTO Worlds (Name) VALUES ('Zenith')");
    {
        StoryDatabase made = NewDatabase(target);
        EXPECT_EQ(Scalar(made, "SELECT Name FROM Worlds"), "Zenith");
    }

    // A New through another dangling link that fails once SQLite has the file open.
    const auto previous = window->Database();
    const QString failing = PathFor("failing.Fablary");
    ASSERT_TRUE(QFile::link("sub/failing-target.Fablary", failing));
    // The hook is given the target's path, since SQLite names the file at the end of the link. Its
    // replacement doesn't exist, so nothing is moved and the opening just fails, leaving New with
    // a file of its own to remove.
    const ReplaceOnOpen hook(PathFor("sub/failing-target.Fablary"), PathFor("nothing to put there"));
    Dialogs().messages.clear();
    New(failing);
    EXPECT_EQ(Dialogs().messages,
        QStringList { "Database Error: automatic extension loading failed: the file could not be replaced" });
    EXPECT_EQ(window->Database().get(), previous.get());
    EXPECT_TRUE(QFileInfo(failing).isSymLink());
    // The first fablary is all that is left in the folder: failing-target.Fablary was removed, and
    // no journal stayed behind.
    EXPECT_EQ(QDir(PathFor("sub")).entryList(QDir::Files | QDir::Hidden), QStringList { "target.Fablary" });
}

// A VFS in front of the system's, SQLite's default while it lives. `change`
// replaces the methods a test needs; they reach the system's through Real.
// The methods left alone are the system's, called with the front, which keeps
// the system's data for them.
class FrontVfs {
public:
    // Registered as the default, so connections that name no VFS go through it. The name is kept
    // as a pointer and has to outlive the object, as a literal does.
    FrontVfs(const char* name, const std::function<void(sqlite3_vfs&)>& change)
    {
        // Looked up before the front is registered; afterwards the default would be the front
        // itself, and its methods would call themselves without end.
        sReal = sqlite3_vfs_find(nullptr);
        mVfs = *sReal;
        mVfs.zName = name;
        change(mVfs);
        EXPECT_EQ(sqlite3_vfs_register(&mVfs, 1), SQLITE_OK);
    }
    ~FrontVfs()
    {
        // A connection opened while the front is the default keeps a pointer to it, so it has to
        // be closed before this runs. The system's VFS is then made the default again for the
        // tests that follow.
        sqlite3_vfs_unregister(&mVfs);
        sqlite3_vfs_register(sReal, 1);
    }
    FrontVfs(const FrontVfs&) = delete;
    FrontVfs& operator=(const FrontVfs&) = delete;

    static sqlite3_vfs* Real() { return sReal; }

private:
    // Static because SQLite calls the replaced methods as plain functions, which have no object to
    // ask. It also means that only one front can be in use at a time.
    static inline sqlite3_vfs* sReal = nullptr;
    sqlite3_vfs mVfs;
};

// A journal the system will not delete: the commit that ends with deleting
// it fails, and the journal stays where SQLite made it.
QString gUndeletable;

int DeleteAllButOne(sqlite3_vfs*, const char* name, int syncDir)
{
    // SQLite alone is refused. Code that deletes the file by other means still succeeds, which is
    // how the test below can expect New to have removed this journal.
    if (name && QString::fromUtf8(name) == gUndeletable)
        return SQLITE_IOERR_DELETE;
    // The system's method gets the system's VFS, not the front it was called through.
    return FrontVfs::Real()->xDelete(FrontVfs::Real(), name, syncDir);
}

// SQLite names its journals after the file at the end of a link. A New
// through a link that fails once SQLite has made its journal removes that
// journal, beside the link's target, and nothing beside the link.
TEST_F(LifecycleTest, AFailedNewThroughALinkRemovesTheJournalBesideItsTarget)
{
    ASSERT_TRUE(QDir(mDir.path()).mkpath("links"));
    ASSERT_TRUE(QDir(mDir.path()).mkpath("stories"));
    const QString path = PathFor("links/link.Fablary");
    const QString target = PathFor("stories/story.Fablary");
    ASSERT_TRUE(QFile::link("../stories/story.Fablary", path));
    // Another program's files beside the link, named as the link's journals would be.
    for (const char* suffix : { "-journal", "-wal" })
        WriteFile(path + suffix, "theirs");
    gUndeletable = target + "-journal";
    // Replaces the delete method alone; opening and the rest stay the system's. The commit
    // therefore gets as far as deleting its journal and fails there, after both the file and its
    // journal have been made.
    const FrontVfs vfs("keeps-one-journal", [](sqlite3_vfs& front) { front.xDelete = DeleteAllButOne; });
    const auto forget = qScopeGuard([] { gUndeletable.clear(); });

    New(path);

    EXPECT_EQ(Dialogs().messages, QStringList { "Database Error: disk I/O error" });
    EXPECT_EQ(window->Database(), nullptr);
    EXPECT_TRUE(QDir(PathFor("stories")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // With its target removed the link dangles again, and QDir lists a broken link only when
    // QDir::System is asked for. Without that flag link.Fablary would be missing from this list.
    EXPECT_EQ(QDir(PathFor("links")).entryList(QDir::System | QDir::Files | QDir::Hidden),
        QStringList({ "link.Fablary", "link.Fablary-journal", "link.Fablary-wal" }));
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    for (const char* suffix : { "-journal", "-wal" })
        EXPECT_EQ(ReadFile(path + suffix), "theirs");
}

TEST_F(LifecycleTest, AFailedNewKeepsAFileThatTookItsPlace)
{
    New(PathFor("previous.Fablary"));
    const auto previous = window->Database();
    const QString path = PathFor("taken.Fablary");
    const QByteArray theirs = QByteArray("another program's file\n").repeated(50);
    // Placed in the same folder as the path it will take, because rename() can't move a file from
    // one file system to another.
    WriteFile(PathFor("theirs.tmp"), theirs);
    const ReplaceOnOpen hook(path, PathFor("theirs.tmp"));
    Dialogs().messages.clear();

    New(path);

    // The wording proves that the swap took place. Had the rename failed, the message would say
    // so, and the checks below would not be about another program's file.
    EXPECT_EQ(Dialogs().messages,
        QStringList { "Database Error: automatic extension loading failed: the file was replaced" });
    EXPECT_EQ(window->Database().get(), previous.get());
    // New has to clear up after a failure, but may remove only the file it made. By now a
    // different file has that name, so it stays whole.
    EXPECT_EQ(ReadFile(path), theirs);
    EXPECT_FALSE(QFile::exists(path + "-journal"));
}

// Another program renames its own file onto the path after New made the
// fablary's file and before SQLite opens it: SQLite then opens theirs. A VFS
// in front of the system's does the rename as SQLite asks for the file.
QString gSwapPath, gSwapFrom;

int SwapThenOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    sqlite3_vfs* real = FrontVfs::Real();
    // SQLite also opens journals and temporary files through this method, the latter possibly
    // without a name; the flag limits the swap to the database file.
    if (name && (flags & SQLITE_OPEN_MAIN_DB) && QString::fromUtf8(name) == gSwapPath) {
        // Cleared before the rename, so the swap happens once and a later opening of the same path
        // goes straight through.
        gSwapPath.clear();
        std::rename(QFile::encodeName(gSwapFrom).constData(), QFile::encodeName(name).constData());
    }
    return real->xOpen(real, name, file, flags, outFlags);
}

TEST_F(LifecycleTest, NewWritesTheFablaryOnlyIntoItsOwnFile)
{
    New(PathFor("previous.Fablary"));
    const auto previous = window->Database();
    const QString path = PathFor("taken.Fablary");
    const QString theirs = PathFor("theirs.db");
    {
        StoryDatabase other = NewDatabase(theirs);
        ExecRaw(other, "CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('theirs');");
    }
    const QByteArray theirBytes = ReadFile(theirs);
    // Absolute, because that is the form in which SQLite hands the name to the VFS; the method
    // compares the two as text.
    gSwapPath = QFileInfo(path).absoluteFilePath();
    gSwapFrom = theirs;
    const FrontVfs vfs("swap-on-open", [](sqlite3_vfs& front) { front.xOpen = SwapThenOpen; });
    const auto forget = qScopeGuard([] { gSwapPath.clear(); });
    Dialogs().messages.clear();

    New(path);

    // SQLite opens the other file without complaint, as it is a sound database. So the error is
    // not SQLite's: New has to notice for itself that the open file isn't the one it created, and
    // before it writes any tables.
    EXPECT_EQ(Dialogs().messages,
        QStringList { "File Error: Unable to create " + path + ": another file took its place." });
    EXPECT_EQ(window->Database().get(), previous.get());
    EXPECT_EQ(ReadFile(path), theirBytes);
    // theirs.db was renamed, not copied, so two files remain. A journal, or a leftover of the file
    // New made first, would be a third.
    EXPECT_EQ(QDir(mDir.path()).entryList(QDir::Files | QDir::Hidden),
        QStringList({ "previous.Fablary", "taken.Fablary" }));
}

TEST_F(LifecycleTest, FileNameWithoutItsLastExtension)
{
    // With no fablary open there is no name to cut, and the result is empty text.
    EXPECT_EQ(window->GetTheFileName(), "");
    const struct {
        const char* file;
        const char* expected;
    } cases[] = {
        { "MyFablary.Fablary", "MyFablary" },
        { "notes.final.Fablary", "notes.final" },
        { "plain", "plain" },
        { ".Fablary", "" },
        { "Saga.", "Saga" },
        { "a..b", "a." },
    };
    // The name is cut at its last dot, wherever that is: "notes.final.Fablary" keeps
    // "notes.final", "a..b" keeps "a.", ".Fablary" leaves nothing, and "plain" has no dot and
    // stays whole. New uses the names as given, adding no extension.
    for (const auto& c : cases) {
        New(PathFor(c.file));
        EXPECT_EQ(window->GetTheFileName(), c.expected) << c.file;
    }
}

// Empty text stands for every kind of nothing: no fablary open, no profile row, a NULL value, or a
// name that isn't a profile column. A caller can't tell these apart from the result.
TEST_F(LifecycleTest, StoryMetadataValueReadsOnlyTheProfileColumns)
{
    EXPECT_EQ(window->StoryMetadataValue("Genre"), "");
    New(PathFor("p.Fablary"));
    EXPECT_EQ(window->StoryMetadataValue("Genre"), ""); // no profile row yet
    // Written straight to the table after the value was first asked for, so the "Fantasy" below
    // shows that each call reads the database anew.
    ExecRaw(
        window->Database(), "INSERT INTO Story_Metadata (ID, Genre, Tone_Voice) VALUES (1, 'Fantasy', NULL)");
    EXPECT_EQ(window->StoryMetadataValue("Genre"), "Fantasy");
    EXPECT_EQ(window->StoryMetadataValue("Tone_Voice"), "");
    EXPECT_EQ(window->StoryMetadataValue("   "), "");
    // ID is a column of the table and holds 1 here, yet it is no part of the profile, so the name
    // is checked against the profile's columns and not against the table's.
    EXPECT_EQ(window->StoryMetadataValue("ID"), "");
    // The whole name has to match. One that merely begins with Genre gives empty text, not
    // "Fantasy", and does not become part of a query.
    EXPECT_EQ(window->StoryMetadataValue("Genre FROM Story_Metadata; --"), "");
}

} // namespace
