// The other-file editor's own behaviour: the file chooser behind Browse, the
// second required field, and paths stored exactly as given.
#include "ui/editors/EditorTestSupport.h"
#include "ui/editors/winOtherFileEditor.h"

using namespace zf;
using namespace zf::test;

namespace {

// A fixture whose tests drive one real editor window per call. Record ID 0 asks for a new entry,
// another ID for the stored one.
class OtherFileEditor : public EditorTest {
protected:
    // The second lambda opens the editor, and action works on it while it is open. The result is
    // that of EditOtherFile: true after a save, false after a cancel. An action has to end in one
    // of the two, or the window stays open.
    bool Run(qint64 recordID, const std::function<void(winOtherFileEditor&)>& action)
    {
        winOtherFileEditor editor;
        return RunModal(
            [&](QWidget*) { action(editor); }, [&] { return editor.EditOtherFile(db, recordID); });
    }
    // Stands in for the file dialog: openPaths holds the answers still to be given, openTitles and
    // openFilters what was asked for.
    FakeDialogs& Chooser() { return *seams.dialogs; }
    // A column name can not be bound as a parameter, so it is put into the SQL text; pass literals
    // only. The ID is bound.
    QString Column(qint64 id, const char* column)
    {
        return Value(QString("SELECT %1 FROM Other_Files WHERE ID = ?").arg(column), { id });
    }
};

TEST_F(OtherFileEditor, BrowseFillsTheLocationAndAnEmptyName)
{
    const QString map = PathFor("old map.png");
    const QString notes = PathFor("notes.tar.gz");
    WriteFile(map, "png");
    WriteFile(notes, "gz");
    const struct {
        const char* what;
        QString typedName;
        std::vector<QString> chosen; // one Browse per entry; empty cancels
        QString name, path; // the fields afterwards
    } cases[] = {
        { "cancelled", "Kept", { QString() }, "Kept", "typed/path" },
        { "a file that does not exist", "", { PathFor("missing.txt") }, "", "typed/path" },
        { "an empty name", "", { map }, "old map.png", map },
        { "a name of blanks", "   ", { notes }, "notes.tar.gz", notes },
        { "a typed name", " Mine ", { map }, " Mine ", map },
        { "twice", "", { map, notes }, "old map.png", notes },
        { "chosen, then cancelled", "", { map, QString() }, "old map.png", map },
    };
    for (const auto& c : cases) {
        // The recorded titles and filters outlive a case, so without clearing them the counts
        // below would add up over the loop.
        Chooser().openTitles.clear();
        Chooser().openFilters.clear();
        Chooser().openPaths.assign(c.chosen.begin(), c.chosen.end());
        Run(0, [&](winOtherFileEditor& e) {
            e.txtFileName()->SetText(c.typedName);
            // A location that is neither empty nor a chosen path, so that a Browse which changes
            // nothing can be told from one that clears the field.
            e.txtFilePath()->SetText("typed/path");
            e.txtDescription()->SetText("left alone");
            // In "twice" the first click sets both fields from the map. The second finds the name
            // filled, keeps "old map.png" and replaces only the location.
            for (size_t i = 0; i < c.chosen.size(); ++i)
                e.btnBrowse()->click();
            EXPECT_EQ(e.txtFileName()->Text(), c.name) << c.what;
            EXPECT_EQ(e.txtFilePath()->Text(), c.path) << c.what;
            EXPECT_EQ(e.txtDescription()->Text(), "left alone") << c.what;
            EXPECT_TRUE(e.isVisible()) << c.what;
            e.btnCancel()->click();
        });
        // Qt's own chooser, titled, offering every file.
        EXPECT_EQ(Chooser().openTitles, QStringList(int(c.chosen.size()), "Select a File")) << c.what;
        EXPECT_EQ(Chooser().openFilters, QStringList(int(c.chosen.size()), "")) << c.what;
        // Nothing left over means that every click took one answer, the cancelled ones included.
        EXPECT_TRUE(Chooser().openPaths.empty()) << c.what;
    }
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_EQ(Count("Other_Files"), 0); // Browse writes nothing
}

TEST_F(OtherFileEditor, AChosenPathIsStoredAsChosen)
{
    // A space, a letter outside ASCII and a '#' would all come out changed if the path went
    // through a URL on its way to the database.
    const QString map = PathFor("Kärta #1.png");
    WriteFile(map, "png");
    Chooser().openPaths.push_back(map);
    EXPECT_TRUE(Run(0, [&](winOtherFileEditor& e) {
        e.btnBrowse()->click();
        e.btnSave()->click();
    }));
    // The first row of the new table has ID 1. The name is the last part of the path, with its
    // extension.
    EXPECT_EQ(Column(1, "File_Name"), "Kärta #1.png");
    EXPECT_EQ(Column(1, "File_Path"), map);
}

TEST_F(OtherFileEditor, ReturnAndEscapeNeverOpenTheChooser)
{
    // Both keys go to Browse while it has the focus: Return must still save and Escape must still
    // cancel, instead of pressing the button.
    for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Escape }) {
        const bool saved = Run(0, [&](winOtherFileEditor& e) {
            e.txtFileName()->SetText("Map");
            e.txtFilePath()->SetText("/maps/old.png");
            e.btnBrowse()->setFocus();
            QTest::keyClick(e.btnBrowse(), key);
        });
        EXPECT_EQ(saved, key == Qt::Key_Return);
    }
    EXPECT_TRUE(Chooser().openTitles.isEmpty());
    // The one row comes from the Return pass.
    EXPECT_EQ(Count("Other_Files"), 1);
}

TEST_F(OtherFileEditor, AnEmptyLocationIsRefusedAndTakesTheFocus)
{
    EXPECT_TRUE(Run(0, [&](winOtherFileEditor& e) {
        e.txtFileName()->SetText("Map");
        // Blanks and tabs count as empty, because the text is trimmed before it is checked.
        e.txtFilePath()->SetText(" \t ");
        e.btnSave()->click();
        EXPECT_EQ(Messages(), QStringList { "File location is required." });
        EXPECT_EQ(e.focusWidget(), e.txtFilePath());
        EXPECT_TRUE(e.isVisible());
        EXPECT_EQ(Count("Other_Files"), 0);
        // The refusal left the same window open, so a corrected location can be saved from it and
        // Run returns true.
        e.txtFilePath()->SetText("/maps/old.png");
        e.btnSave()->click();
    }));
    EXPECT_EQ(Count("Other_Files"), 1);
}

// A location is never checked, converted or read as a URL: it is stored
// trimmed and shown again exactly as stored.
TEST_F(OtherFileEditor, ALocationOfAnyFormIsStoredAsTyped)
{
    const QString cases[] = {
        "relative/notes.txt",
        "/home/me/My Documents/plan  (final).docx",
        "/home/mé/Ĉapitro/日記.md",
        "https://example.com/a b?x=1",
        "file:notes#x",
        "/does/not/exist",
        "~/shell $HOME; rm -rf /",
    };
    for (const QString& path : cases) {
        // A failed save has to stop the test here: MAX(ID) below would otherwise find the row of
        // the case before.
        ASSERT_TRUE(Run(0, [&](winOtherFileEditor& e) {
            e.txtFileName()->SetText("Entry");
            // Only the blanks and line break around the path are dropped; the two spaces inside
            // "plan  (final).docx" stay.
            e.txtFilePath()->SetText("  " + path + " \n");
            e.btnSave()->click();
        })) << path.toStdString();
        const qint64 id = Value("SELECT MAX(ID) FROM Other_Files").toLongLong();
        EXPECT_EQ(Column(id, "File_Path"), path);
        Run(id, [&](winOtherFileEditor& e) {
            EXPECT_EQ(e.txtFilePath()->Text(), path);
            e.btnCancel()->click();
        });
    }
    EXPECT_TRUE(Messages().isEmpty());
}

} // namespace
