// The link manager: its window, the target choice, and adding, listing and
// removing the links that start at one entry.
#include "data/FablarySupport.h"
#include "support/FocusWalk.h"
#include "ui/editors/EditorTestSupport.h"
#include "ui/editors/winLinkManager.h"

#include <optional>

using namespace zf;
using namespace zf::test;

namespace {

// The captions the window shows for each stored section index, written out
// here so that a wrong lookup shows.
const char* const kCaptions[] = { "Worlds", "Locations", "Characters", "Timeline", "Plot Points",
    "World Rules", "Interactions", "Inventory", "Goal", "Theme", "Constant", "Culture & Society",
    "Lore & History", "Magic, Science & Tech", "Meta & Production", "Other Files" };

// Gives the tests rows to link, a way to open the window and texts to compare. AddEntry and
// AddLinkRow write straight to the tables, so they can also make rows the window would not offer.
// Manage opens a manager and runs the test's action while it is shown; Choose, ListRows and
// MenuRows work on that open window, and StoredLinks reads what reached the table. The action must
// close the window itself.
class LinkManagerTest : public EditorTest {
protected:
    // An entry of any section, named through the section's display column.
    qint64 AddEntry(int section, const QString& name, std::optional<qint64> id = std::nullopt)
    {
        // The table and its display column come from the section index, so one helper serves every
        // section.
        const QString table = FablarySupport::TableNameForSection(section);
        const QString column = FablarySupport::DisplayNameColumnForSection(section);
        QString columns = "ID, " + column;
        QString marks = "?, ?";
        // Without a given ID, NULL is bound, for which SQLite assigns the next number in an
        // INTEGER PRIMARY KEY column.
        SqlParams values { id ? SqlValue(*id) : SqlValue(SqlNull), name };
        if (table == "Other_Files") {
            columns += ", File_Path";
            marks += ", ''";
        }
        db->ExecuteSQL(QString("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns, marks), values);
        return db->LastRowID();
    }
    // Stores empty text, not NULL, as the notes. The target is not looked up, so a link may point
    // at a missing entry or section.
    qint64 AddLinkRow(int fromSection, qint64 fromID, int toSection, qint64 toID, const QString& label = "")
    {
        db->ExecuteSQL("INSERT INTO Entry_Links (Source_Section, Source_Record_ID, Target_Section, "
                       "Target_Record_ID, Link_Label, Notes) VALUES (?, ?, ?, ?, ?, '')",
            { fromSection, fromID, toSection, toID, label });
        return db->LastRowID();
    }

    // Opens a link manager for one source and acts on it while it is shown.
    void Manage(int section, qint64 recordID, const QString& title,
        const std::function<void(winLinkManager&)>& act, const StoryDatabase& database = {})
    {
        winLinkManager manager;
        // An empty handle falls back to the fixture's database, so a manager without a database
        // can not be opened this way. EditLinks is expected to return true however the window was
        // closed.
        const bool result = RunModal([&](QWidget*) { act(manager); },
            [&] { return manager.EditLinks(database ? database : db, section, recordID, title); });
        EXPECT_TRUE(result);
    }

    // Chooses a target as the user does: a section, then an entry by its caption.
    static void Choose(winLinkManager& m, int section, const QString& entry)
    {
        // The section comes first because changing it refills the entry menu. Its index serves as
        // the row, as the sections are offered from 0 upwards without gaps.
        m.popupTargetSection()->SetSelectedRowIndex(section);
        PopupMenu* records = m.popupTargetRecord();
        for (int row = 0; row < records->RowCount(); ++row) {
            // The first row with this caption wins, so entries of equal name can not be told apart
            // here.
            if (records->RowTextAt(row) == entry) {
                records->SetSelectedRowIndex(row);
                return;
            }
        }
        // Records a failure without ending the test; the entry menu keeps whatever selection the
        // section change gave it.
        ADD_FAILURE() << "no target entry " << entry.toStdString() << " in section " << section;
    }

    // Every row of the link list, its cells joined by "|".
    static QStringList ListRows(const winLinkManager& m)
    {
        QStringList rows;
        for (int row = 0; row < m.lstLinks()->RowCount(); ++row) {
            QStringList cells;
            // Empty cells keep their separators: a link without label and notes reads
            // "Characters|Ilse||".
            for (int column = 0; column < 4; ++column)
                cells << m.lstLinks()->CellTextAt(row, column);
            rows << cells.join('|');
        }
        return rows;
    }
    static QStringList MenuRows(const PopupMenu* menu)
    {
        QStringList rows;
        // Caption and tag in one text, such as "Amber=5000000000", let a single comparison check
        // names, IDs and order.
        for (int row = 0; row < menu->RowCount(); ++row)
            rows << QString("%1=%2").arg(menu->RowTextAt(row)).arg(menu->RowTagAt(row));
        return rows;
    }

    // The stored links, one "source>target label/notes" text each, in ID order.
    QString StoredLinks()
    {
        // The types stand beside the values because '' and NULL, or 7 and '7', would otherwise
        // look alike: an unlabelled link reads "0,3>2,3 text:/text:". A NULL label or note makes
        // its link's whole text NULL, and group_concat leaves that link out.
        return Value(
            "SELECT group_concat(Source_Section || ',' || Source_Record_ID || '>' || Target_Section || ',' "
            "|| Target_Record_ID || ' ' || typeof(Link_Label) || ':' || Link_Label || '/' || "
            "typeof(Notes) || ':' || Notes, ' ; ') FROM (SELECT * FROM Entry_Links ORDER BY ID)");
    }
};

// Looks at the window as constructed, before EditLinks. Source line, menus and column headers are
// still empty here; later tests find them filled.
TEST_F(LinkManagerTest, WindowAsBuilt)
{
    winLinkManager m;
    EXPECT_FALSE(m.isVisible());
    EXPECT_EQ(m.windowTitle(), "Manage Links");
    // Minimum and maximum equal the size, so the window can not be resized and the fixed
    // rectangles below stay valid.
    EXPECT_EQ(m.size(), QSize(760, 620));
    EXPECT_EQ(m.minimumSize(), QSize(760, 620));
    EXPECT_EQ(m.maximumSize(), QSize(760, 620));
    EXPECT_TRUE(m.windowFlags() & Qt::WindowTitleHint);
    // With no close button in the title bar, the user leaves through Close or Escape.
    EXPECT_FALSE(m.windowFlags()
        & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(m.isModal());

    const struct {
        QWidget* control;
        const char* name;
        QRect rect;
    } controls[] = {
        { m.lblSourceTitle(), "lblSourceTitle", { 20, 20, 160, 20 } },
        { m.lblSourceValue(), "lblSourceValue", { 20, 46, 720, 40 } },
        { m.lblTargetSection(), "lblTargetSection", { 20, 100, 160, 20 } },
        { m.popupTargetSection(), "popupTargetSection", { 20, 122, 300, 24 } },
        { m.lblTargetRecord(), "lblTargetRecord", { 340, 100, 160, 20 } },
        { m.popupTargetRecord(), "popupTargetRecord", { 340, 122, 400, 24 } },
        { m.lblRelationship(), "lblRelationship", { 20, 160, 200, 20 } },
        { m.txtRelationship(), "txtRelationship", { 20, 182, 720, 24 } },
        { m.lblNotes(), "lblNotes", { 20, 220, 200, 20 } },
        { m.txtNotes(), "txtNotes", { 20, 242, 720, 70 } },
        { m.btnAddLink(), "btnAddLink", { 650, 322, 90, 30 } },
        { m.lstLinks(), "lstLinks", { 20, 370, 620, 220 } },
        { m.btnDeleteLink(), "btnDeleteLink", { 650, 370, 90, 30 } },
        { m.btnClose(), "btnClose", { 660, 580, 80, 30 } },
    };
    // Ties the table to the window: it has 14 rows, so a control added without a row here fails
    // the test.
    ASSERT_EQ(m.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 14);
    for (const auto& c : controls) {
        ASSERT_NE(c.control, nullptr) << c.name;
        EXPECT_EQ(c.control->geometry(), c.rect) << c.name;
        EXPECT_TRUE(c.control->isEnabled()) << c.name;
        // The labels differ in two places: the heading is bold at 14 pixels, and the source value
        // wraps, having room 40 pixels high for a long title.
        if (auto* label = qobject_cast<QLabel*>(c.control)) {
            EXPECT_EQ(label->focusPolicy(), Qt::NoFocus) << c.name;
            EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::black)) << c.name;
            EXPECT_EQ(label->font().pixelSize(), c.control == m.lblSourceTitle() ? 14 : 12) << c.name;
            EXPECT_EQ(label->font().bold(), c.control == m.lblSourceTitle()) << c.name;
            EXPECT_EQ(label->wordWrap(), c.control == m.lblSourceValue()) << c.name;
        }
    }
    EXPECT_EQ(m.lblSourceTitle()->text(), "Selected Entry");
    EXPECT_EQ(m.lblSourceValue()->text(), "");
    EXPECT_EQ(m.lblTargetSection()->text(), "Target Section");
    EXPECT_EQ(m.lblTargetRecord()->text(), "Target Entry");
    EXPECT_EQ(m.lblRelationship()->text(), "Relationship Label");
    EXPECT_EQ(m.lblNotes()->text(), "Notes");

    for (const PopupMenu* menu : { m.popupTargetSection(), m.popupTargetRecord() }) {
        EXPECT_EQ(menu->RowCount(), 0);
        EXPECT_EQ(menu->SelectedRowIndex(), -1);
    }
    EXPECT_EQ(m.txtRelationship()->Text(), "");
    EXPECT_EQ(m.txtRelationship()->Hint(), "ally, origin, appears in, belongs to...");
    EXPECT_EQ(m.txtNotes()->Text(), "");
    // The two fields are of different classes, and the list in the loop needs one common type.
    for (QWidget* field :
        { static_cast<QWidget*>(m.txtRelationship()), static_cast<QWidget*>(m.txtNotes()) }) {
        EXPECT_EQ(field->palette().color(QPalette::Base), QColor(Qt::white));
        EXPECT_EQ(field->palette().color(QPalette::Text), QColor(Qt::black));
    }

    EXPECT_EQ(m.lstLinks()->ColumnCount(), 4);
    EXPECT_EQ(m.lstLinks()->ColumnWidths(), "20%,28%,22%,30%");
    EXPECT_TRUE(m.lstLinks()->HasHeader());
    // The columns exist from the start, but their captions are set when a manager is opened.
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(m.lstLinks()->HeaderAt(column), "");
    EXPECT_EQ(m.lstLinks()->RowCount(), 0);

    EXPECT_EQ(m.btnAddLink()->text(), "Add Link");
    EXPECT_EQ(m.btnDeleteLink()->text(), "Delete Link");
    EXPECT_EQ(m.btnClose()->text(), "Close");
    EXPECT_TRUE(m.btnAddLink()->isDefault());
    // An auto-default button becomes the default while it has focus. With that off, Return in the
    // relationship field goes on meaning Add Link.
    for (const QPushButton* b : { m.btnAddLink(), m.btnDeleteLink(), m.btnClose() })
        EXPECT_FALSE(b->autoDefault()) << b->objectName().toStdString();
    EXPECT_FALSE(m.btnDeleteLink()->isDefault());
    EXPECT_FALSE(m.btnClose()->isDefault());
    EXPECT_EQ(TabOrder(&m),
        QStringList({ "popupTargetSection", "popupTargetRecord", "txtRelationship", "txtNotes", "btnAddLink",
            "lstLinks", "btnDeleteLink", "btnClose" }));
}

TEST_F(LinkManagerTest, TargetChoiceOffersSectionsZeroToTwelveAndTheirEntriesByName)
{
    // By ID these would run orrin, Zenith, Amber; by name they run the other way, so a list in ID
    // order fails.
    AddEntry(0, "orrin", 4);
    AddEntry(0, "Zenith", 9);
    AddEntry(0, "Amber", 5000000000LL);
    AddEntry(6, "Rivals", 2);
    AddEntry(6, "", 3); // an interaction without a relationship type
    AddEntry(6, "Rivals", 1);
    // Written by hand because AddEntry fills just the display column, and this rule needs a
    // category that differs from its name.
    db->ExecuteSQL("INSERT INTO World_Rules (ID, Category, Rule_Name) VALUES (8, 'A category', 'Cost')");
    // The source is in section 13, which is not offered as a target, and no such entry exists: the
    // title is taken as passed, and the target menus do not depend on it.
    Manage(13, 1, "Source", [&](winLinkManager& m) {
        const PopupMenu* sections = m.popupTargetSection();
        QStringList expected;
        for (int section = 0; section <= 12; ++section)
            expected << QString("%1=%2").arg(kCaptions[section]).arg(section);
        EXPECT_EQ(MenuRows(sections), expected);
        // Section 0 is selected on opening, so its entries are there before the user chooses
        // anything.
        EXPECT_EQ(sections->SelectedRowIndex(), 0);

        // Byte order: upper case before lower case; 64-bit IDs as tags.
        EXPECT_EQ(
            MenuRows(m.popupTargetRecord()), QStringList({ "Amber=5000000000", "Zenith=9", "orrin=4" }));
        EXPECT_EQ(m.popupTargetRecord()->SelectedRowIndex(), 0);

        // Interactions by their relationship type, empty ones first, equal
        // ones each with their own ID.
        m.popupTargetSection()->SetSelectedRowIndex(6);
        const QStringList interactions = MenuRows(m.popupTargetRecord());
        ASSERT_EQ(interactions.size(), 3);
        EXPECT_EQ(interactions[0], "=3");
        // The order of the two equal names is left open: the empty row is cut off and the rest is
        // counted, then each ID is looked for.
        EXPECT_EQ(QStringList(interactions.mid(1)).join(' ').count("Rivals="), 2);
        EXPECT_TRUE(interactions.contains("Rivals=1") && interactions.contains("Rivals=2"));
        EXPECT_EQ(m.popupTargetRecord()->SelectedRowIndex(), 0);

        // World rules by their name, not their category.
        m.popupTargetSection()->SetSelectedRowIndex(5);
        EXPECT_EQ(MenuRows(m.popupTargetRecord()), QStringList { "Cost=8" });

        // A section without entries leaves nothing chosen.
        m.popupTargetSection()->SetSelectedRowIndex(12);
        EXPECT_EQ(m.popupTargetRecord()->RowCount(), 0);
        EXPECT_EQ(m.popupTargetRecord()->SelectedRowIndex(), -1);
        m.btnClose()->click();
    });
    EXPECT_TRUE(Messages().isEmpty());
}

// From an entry of every section to targets of other sections: the row as
// stored, and the row as listed.
TEST_F(LinkManagerTest, AddingFromEverySectionStoresAndListsTheLink)
{
    // Each section holds an entry with ID 7, so that a source and a target
    // share their record ID and differ only by section, and one more.
    for (int section = 0; section < FablarySupport::kSectionCount; ++section) {
        AddEntry(section, QString("%1 seven").arg(section), 7);
        // The second entry's ID differs by section, 105 in section 5, so a link that went to the
        // wrong section shows in its record ID too.
        AddEntry(section, QString("%1 other").arg(section), 100 + section);
    }
    for (int source = 0; source < FablarySupport::kSectionCount; ++source) {
        SCOPED_TRACE(kCaptions[source]);
        // The remainder keeps targets within the 13 offered sections: source 12 gives 0 and 4,
        // source 15 gives 3 and 7. Neither target is ever the source's own section, since steps of
        // 1 and 5 do not come round to it.
        const int first = (source + 1) % 13; // ID 7 there, as the source's own
        const int second = (source + 5) % 13;
        Manage(source, 7, QString("Title %1").arg(source), [&](winLinkManager& m) {
            EXPECT_EQ(m.lblSourceValue()->text(), QString("%1: Title %2").arg(kCaptions[source]).arg(source));
            EXPECT_FALSE(m.btnDeleteLink()->isEnabled());

            Choose(m, first, QString("%1 seven").arg(first));
            m.txtRelationship()->SetText("  ally \t");
            // Outer blanks and line breaks go, the tab inside the text stays.
            m.txtNotes()->SetText("\n  met at the\tgate \n");
            m.btnAddLink()->click();
            // A successful add empties the texts but keeps the target, so several links to one
            // entry can follow each other.
            EXPECT_EQ(m.txtRelationship()->Text(), "");
            EXPECT_EQ(m.txtNotes()->Text(), "");
            EXPECT_EQ(m.popupTargetSection()->SelectedRowIndex(), first);
            EXPECT_EQ(m.popupTargetRecord()->RowTextAt(m.popupTargetRecord()->SelectedRowIndex()),
                QString("%1 seven").arg(first));

            Choose(m, second, QString("%1 other").arg(second));
            // A label of blanks is accepted and stored as empty text, not NULL. The notes are
            // empty too, since the first add cleared them.
            m.txtRelationship()->SetText(" \t ");
            m.btnAddLink()->click();

            QStringList expected = {
                QString("%1|%2 seven|ally|met at the\tgate").arg(kCaptions[first]).arg(first),
                QString("%1|%2 other||").arg(kCaptions[second]).arg(second),
            };
            // The list goes by target section, not by time of adding. For source 8 the targets are
            // 9 and then 0, so the second link is listed first.
            if (second < first)
                std::swap(expected[0], expected[1]);
            EXPECT_EQ(ListRows(m), expected);
            EXPECT_EQ(m.lstLinks()->HeaderAt(0), "Section");
            EXPECT_EQ(m.lstLinks()->HeaderAt(1), "Target");
            EXPECT_EQ(m.lstLinks()->HeaderAt(2), "Relationship");
            EXPECT_EQ(m.lstLinks()->HeaderAt(3), "Notes");
            EXPECT_EQ(m.lstLinks()->SelectedRowIndex(), -1);
            EXPECT_FALSE(m.btnDeleteLink()->isEnabled());
            m.btnClose()->click();
        });
        // Links of the sources before are still stored, hence the filter. ID order gives the order
        // of adding even where the list shows the two swapped. For source 0 the text is "0,7>1,7
        // text:ally/text:met at the\tgate ; 0,7>5,105 text:/text:".
        EXPECT_EQ(
            Value("SELECT group_concat(Source_Section || ',' || Source_Record_ID || '>' || Target_Section || "
                  "',' || Target_Record_ID || ' ' || typeof(Link_Label) || ':' || Link_Label || '/' || "
                  "typeof(Notes) || ':' || Notes, ' ; ') FROM (SELECT * FROM Entry_Links WHERE "
                  "Source_Section = ? ORDER BY ID)",
                { source }),
            QString("%1,7>%2,7 text:ally/text:met at the\tgate ; %1,7>%3,%4 text:/text:")
                .arg(source)
                .arg(first)
                .arg(second)
                .arg(100 + second));
    }
    // Two for each source: nothing was stored twice, and no link back was added.
    EXPECT_EQ(Count("Entry_Links"), 2 * FablarySupport::kSectionCount);
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(LinkManagerTest, RefusedChoicesShowTheirMessageAndWriteNothing)
{
    // Both have ID 7, but a link is to itself when section and ID both match those of the source.
    AddEntry(4, "Turn", 7);
    AddEntry(2, "Ilse", 7);
    AddEntry(0, "Zero", 0); // IDs a user can give rows behind the program's back
    AddEntry(0, "Negative", -3);
    // Each choice leaves the menus in the state to be refused; the loop then types texts and
    // presses Add Link, the same way for all cases.
    const struct {
        const char* what;
        std::function<void(winLinkManager&)> choose;
        const char* message;
    } cases[] = {
        { "the entry itself", [](winLinkManager& m) { Choose(m, 4, "Turn"); },
            "An entry can not link to itself." },
        { "a section without entries",
            [](winLinkManager& m) { m.popupTargetSection()->SetSelectedRowIndex(3); },
            "Choose a target section and target entry." },
        { "no section",
            [](winLinkManager& m) {
                Choose(m, 2, "Ilse");
                // An entry had been chosen before the section was cleared, so the refusal does not
                // depend on a menu that was never used.
                m.popupTargetSection()->SetSelectedRowIndex(-1);
            },
            "Choose a target section and target entry." },
        { "no entry",
            [](winLinkManager& m) {
                Choose(m, 2, "Ilse");
                // The section stays valid here; the entry alone is missing.
                m.popupTargetRecord()->SetSelectedRowIndex(-1);
            },
            "Choose a target section and target entry." },
        { "record ID 0", [](winLinkManager& m) { Choose(m, 0, "Zero"); }, "Choose a valid target entry." },
        { "a negative record ID", [](winLinkManager& m) { Choose(m, 0, "Negative"); },
            "Choose a valid target entry." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Messages().clear();
        Manage(4, 7, "Turn", [&](winLinkManager& m) {
            c.choose(m);
            // Read after the choice and before the click, so that "unchanged" means the state this
            // case set up, including -1.
            const int section = m.popupTargetSection()->SelectedRowIndex();
            const int record = m.popupTargetRecord()->SelectedRowIndex();
            m.txtRelationship()->SetText("kept label");
            m.txtNotes()->SetText("kept notes");
            m.btnAddLink()->click();
            EXPECT_EQ(Messages(), QStringList { c.message });
            EXPECT_TRUE(m.isVisible());
            // A refusal keeps what was typed, so the user can correct the target and press Add
            // Link again.
            EXPECT_EQ(m.txtRelationship()->Text(), "kept label");
            EXPECT_EQ(m.txtNotes()->Text(), "kept notes");
            EXPECT_EQ(m.popupTargetSection()->SelectedRowIndex(), section);
            EXPECT_EQ(m.popupTargetRecord()->SelectedRowIndex(), record);
            EXPECT_EQ(m.lstLinks()->RowCount(), 0);
            m.btnClose()->click();
        });
        EXPECT_EQ(Count("Entry_Links"), 0);
    }
}

// A fablary made elsewhere whose link label and notes are numbers: a typed
// text the table would keep otherwise is refused with the caption of its
// field, the typed texts stay and no link is stored; one kept as typed is.
TEST_F(LinkManagerTest, ATypedTextTheTableWouldChangeIsNotStored)
{
    // Replaces the fixture's database for the rest of this test; Manage and StoredLinks use the
    // new one from here on.
    db = NewDatabase(PathFor("made.Fablary"));
    ExecRaw(db,
        "CREATE TABLE Entry_Links (ID INTEGER PRIMARY KEY AUTOINCREMENT, Source_Section INTEGER NOT NULL, "
        "Source_Record_ID INTEGER NOT NULL, Target_Section INTEGER NOT NULL, "
        "Target_Record_ID INTEGER NOT NULL, Link_Label INTEGER, Notes NUMERIC);");
    // Must follow the table made above: that table then stays as it is, with its number columns,
    // and the entry tables used below are added.
    InitializeDatabaseSchema(db);
    AddEntry(0, "Orrin", 1);
    AddEntry(2, "Ilse", 1);
    // SQLite turns text that looks like a number into one in such columns. "007" would come back
    // as 7 and "1.50" as 1.5, neither as typed; "7" and "1.5" come back the same and are accepted.
    const struct {
        const char* label;
        const char* notes;
        const char* message; // null: stored
    } cases[] = {
        { "007", "",
            "Unable to add link: The value of \"Relationship Label\" could not be stored as entered." },
        { "7", "1.50", "Unable to add link: The value of \"Notes\" could not be stored as entered." },
        { "7", "1.5", nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label + std::string(" / ") + c.notes);
        Messages().clear();
        Manage(0, 1, "Orrin", [&](winLinkManager& m) {
            Choose(m, 2, "Ilse");
            m.txtRelationship()->SetText(c.label);
            m.txtNotes()->SetText(c.notes);
            m.btnAddLink()->click();
            // A refusal gives one message, naming the first field that would change; a stored link
            // gives none.
            EXPECT_EQ(Messages(), c.message ? QStringList { c.message } : QStringList {});
            EXPECT_EQ(m.txtRelationship()->Text(), c.message ? c.label : "");
            m.btnClose()->click();
        });
    }
    // One link from three attempts, and its values are numbers by now: the check compares how a
    // value reads, not its type.
    EXPECT_EQ(StoredLinks(), "0,1>2,1 integer:7/real:1.5");
}

TEST_F(LinkManagerTest, LinksAreDirectedAndDuplicatesAreKept)
{
    AddEntry(0, "Orrin", 3);
    AddEntry(2, "Ilse", 3);
    Manage(0, 3, "Orrin", [&](winLinkManager& m) {
        // The same target twice, with no label to tell the links apart: nothing makes a pair of
        // entries unique.
        for (int i = 0; i < 2; ++i) {
            Choose(m, 2, "Ilse");
            m.btnAddLink()->click();
        }
        EXPECT_EQ(ListRows(m), QStringList({ "Characters|Ilse||", "Characters|Ilse||" }));
        m.btnClose()->click();
    });
    EXPECT_EQ(StoredLinks(), "0,3>2,3 text:/text: ; 0,3>2,3 text:/text:");
    // Nothing in the opposite direction, and the target does not list them.
    Manage(2, 3, "Ilse", [&](winLinkManager& m) {
        EXPECT_EQ(m.lstLinks()->RowCount(), 0);
        m.btnClose()->click();
    });
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(LinkManagerTest, ListShowsStoredLinksInTargetOrder)
{
    // Bram sorts after Ash by name but has the lower ID, and the list puts him first: within a
    // section the links go by target ID.
    AddEntry(2, "Bram", 5);
    AddEntry(2, "Ash", 12);
    AddEntry(4, "Ambush", 1);
    AddEntry(14, "Draft two", 2);
    AddLinkRow(9, 1, 4, 1, "ID order is not name order");
    AddLinkRow(9, 1, 2, 12, "b");
    // A section the program does not know is listed under "Entries" with an empty name, not left
    // out.
    AddLinkRow(9, 1, 99, 1, "no such section");
    AddLinkRow(9, 1, 2, 5, "a");
    AddLinkRow(9, 1, 14, 2, "never offered, still listed");
    // No character 40 exists, so the section caption is shown and the name stays empty.
    AddLinkRow(9, 1, 2, 40, "gone");
    // This link and the next must not appear: the first merely ends at the source, the second
    // shares its record ID but starts in section 10.
    AddLinkRow(2, 5, 9, 1, "pointing at the source");
    AddLinkRow(10, 1, 2, 5, "same ID, another section");
    // NULL label and notes show as empty cells. The target, event 1, does not exist either, which
    // gives "Timeline|||".
    db->ExecuteSQL(
        "INSERT INTO Entry_Links (Source_Section, Source_Record_ID, Target_Section, Target_Record_ID, "
        "Link_Label, Notes) VALUES (9, 1, 3, 1, NULL, NULL)");
    // Beyond 32 bits a section index must not wrap round onto a real section (2).
    db->ExecuteSQL(
        "INSERT INTO Entry_Links (Source_Section, Source_Record_ID, Target_Section, Target_Record_ID, "
        "Link_Label, Notes) VALUES (9, 1, 4294967298, 5, 'huge section', '')");
    Manage(9, 1, "A theme", [&](winLinkManager& m) {
        EXPECT_EQ(m.lblSourceValue()->text(), "Theme: A theme");
        // The rows follow the stored section numbers 2, 3, 4, 14, 99 and 4294967298. The last is 2
        // to the power 32 plus 2; cut to 32 bits it would be listed as Bram among the characters.
        EXPECT_EQ(ListRows(m),
            QStringList({
                "Characters|Bram|a|",
                "Characters|Ash|b|",
                "Characters||gone|",
                "Timeline|||",
                "Plot Points|Ambush|ID order is not name order|",
                "Meta & Production|Draft two|never offered, still listed|",
                "Entries||no such section|",
                "Entries||huge section|",
            }));
        // The link to Bram was the fourth inserted, though it is the first listed.
        EXPECT_EQ(m.lstLinks()->RowTagAt(0), 4); // the link's own ID
        EXPECT_FALSE(m.btnDeleteLink()->isEnabled());
        m.btnClose()->click();
    });
    EXPECT_TRUE(Messages().isEmpty());
}

// Notes are often written over several lines: each row of the list is as
// tall as its lines need, so that every line shows.
TEST_F(LinkManagerTest, ARowShowsEveryLineOfItsNotes)
{
    AddEntry(0, "Orrin", 1);
    AddEntry(2, "Ilse", 1);
    AddEntry(2, "Bram", 2);
    AddEntry(2, "Cato", 3);
    const char* const notes[] = { "one line", "first line\nsecond line", "a\nb\nc" };
    for (int i = 0; i < 3; ++i) {
        // Targets 1, 2 and 3 keep the rows in the order of the notes, so row 1 has two lines and
        // row 2 has three.
        const qint64 link = AddLinkRow(0, 1, 2, i + 1, "ally");
        db->ExecuteSQL("UPDATE Entry_Links SET Notes = ? WHERE ID = ?", { QString(notes[i]), link });
    }
    Manage(0, 1, "Orrin", [&](winLinkManager& m) {
        ListBox* list = m.lstLinks();
        ASSERT_EQ(list->RowCount(), 3);
        EXPECT_EQ(list->CellTextAt(1, 3), "first line\nsecond line");
        // The font's line spacing is the least height one line needs. The checks set lower bounds
        // because a style may add space around the text.
        const int line = list->fontMetrics().lineSpacing();
        QList<int> heights;
        for (int row = 0; row < 3; ++row)
            heights << list->visualRect(list->model()->index(row, 3)).height();
        EXPECT_GE(heights[0], line);
        // Without the comparison between rows, one height large enough for three lines would pass
        // for all of them.
        EXPECT_GT(heights[1], heights[0]);
        EXPECT_GE(heights[1], 2 * line);
        EXPECT_GT(heights[2], heights[1]);
        EXPECT_GE(heights[2], 3 * line);
        m.btnClose()->click();
    });
}

TEST_F(LinkManagerTest, DeleteLinkRemovesOnlyTheSelectedLink)
{
    AddEntry(0, "Orrin", 1);
    AddEntry(2, "Ilse", 1);
    // The three links have the same source and target, so a delete by anything but the link's ID
    // would take more than one.
    const qint64 first = AddLinkRow(0, 1, 2, 1, "first");
    const qint64 second = AddLinkRow(0, 1, 2, 1, "second");
    const qint64 third = AddLinkRow(0, 1, 2, 1, "third");
    const qint64 elsewhere = AddLinkRow(2, 1, 0, 1, "the other way");
    Manage(0, 1, "Orrin", [&](winLinkManager& m) {
        ListBox* list = m.lstLinks();
        ASSERT_EQ(list->RowCount(), 3);
        EXPECT_FALSE(m.btnDeleteLink()->isEnabled());
        // A disabled button ignores click(), so it is enabled by force to reach the handler's own
        // check for a missing selection.
        m.btnDeleteLink()->setEnabled(true);
        m.btnDeleteLink()->click(); // nothing selected: nothing happens
        EXPECT_EQ(Count("Entry_Links"), 4);

        // The row is searched by link ID because the order among links with the same target is not
        // assumed. If it were missing, -1 would select nothing and the check of the button would
        // fail.
        const int row = [&] {
            for (int r = 0; r < list->RowCount(); ++r)
                if (list->RowTagAt(r) == second)
                    return r;
            return -1;
        }();
        list->SetSelectedRowIndex(row);
        EXPECT_TRUE(m.btnDeleteLink()->isEnabled());
        m.btnDeleteLink()->click();
        // A delete reloads the list, and the selection does not move on to a neighbour: a second
        // click can not remove another link by accident.
        EXPECT_EQ(list->RowCount(), 2);
        EXPECT_EQ(list->SelectedRowIndex(), -1);
        EXPECT_FALSE(m.btnDeleteLink()->isEnabled());

        // Selected, then a link is added: the reload leaves nothing selected.
        list->SetSelectedRowIndex(0);
        EXPECT_TRUE(m.btnDeleteLink()->isEnabled());
        Choose(m, 2, "Ilse");
        m.btnAddLink()->click();
        EXPECT_EQ(list->RowCount(), 3);
        EXPECT_EQ(list->SelectedRowIndex(), -1);
        EXPECT_FALSE(m.btnDeleteLink()->isEnabled());
        m.btnClose()->click();
    });
    // The link going the other way is untouched, and the one added last has the next ID: 1, 3, 4
    // and 5 when counting from 1.
    EXPECT_EQ(Value("SELECT group_concat(ID) FROM (SELECT ID FROM Entry_Links ORDER BY ID)"),
        QString("%1,%2,%3,%4").arg(first).arg(third).arg(elsewhere).arg(elsewhere + 1));
    EXPECT_TRUE(Messages().isEmpty());
}

// A link table made elsewhere may hold IDs that are no integer or that two
// links share (2 and 2.0 are one ID, as "WHERE ID = 2" finds both): deleting
// by a number read out of such an ID would remove another link, or two.
TEST_F(LinkManagerTest, ALinkWithoutAnIdOfItsOwnIsNeverDeleted)
{
    AddEntry(0, "Orrin", 1);
    AddEntry(2, "Ilse", 1);
    // The new table's ID column has no type and no key, so it accepts texts, fractions, NULL and
    // repeated values, and keeps 4.0 apart from 4.
    db->ExecuteSQL("DROP TABLE Entry_Links");
    db->ExecuteSQL("CREATE TABLE Entry_Links (ID, Source_Section INTEGER NOT NULL, Source_Record_ID INTEGER "
                   "NOT NULL, Target_Section INTEGER NOT NULL, Target_Record_ID INTEGER NOT NULL, "
                   "Link_Label TEXT, Notes TEXT)");
    db->ExecuteSQL("INSERT INTO Entry_Links (ID, Source_Section, Source_Record_ID, Target_Section, "
                   "Target_Record_ID, Link_Label, Notes) VALUES (2, 0, 1, 2, 1, 'two', ''), "
                   "(2.5, 0, 1, 2, 1, 'real', ''), (3, 0, 1, 2, 1, 'shared', ''), "
                   "(3, 0, 1, 2, 1, 'shared too', ''), ('abc', 0, 1, 2, 1, 'text', ''), "
                   "(NULL, 0, 1, 2, 1, 'null', ''), (4, 0, 1, 2, 1, 'four', ''), "
                   "(4.0, 0, 1, 2, 1, 'four real', '')");
    // quote() writes each ID in its stored form, so a changed type would show too, and it turns
    // NULL into a word, without which that row would drop out of the text.
    const auto stored
        = [&] { return Value("SELECT group_concat(quote(ID) || ':' || Link_Label, ' ') FROM Entry_Links"); };
    const QString before = stored();
    // Labels are the one thing that tells these rows apart. The result confirms that the row
    // selected is the one asked for, so a failed search stops the test before it deletes another
    // link.
    const auto select = [](winLinkManager& m, const QString& label) {
        ListBox* list = m.lstLinks();
        for (int row = 0; row < list->RowCount(); ++row)
            if (list->CellTextAt(row, 2) == label)
                list->SetSelectedRowIndex(row);
        return list->SelectedRowIndex() >= 0 && list->CellTextAt(list->SelectedRowIndex(), 2) == label;
    };
    Manage(0, 1, "Orrin", [&](winLinkManager& m) {
        // Links that can not be deleted are still listed.
        ASSERT_EQ(m.lstLinks()->RowCount(), 8);
        for (const char* label : { "real", "shared", "shared too", "text", "null", "four", "four real" }) {
            SCOPED_TRACE(label);
            Messages().clear();
            ASSERT_TRUE(select(m, label));
            m.btnDeleteLink()->click();
            // "four" is refused although it is a plain integer, because 4.0 compares equal to it.
            // "two" is accepted below, since 2.5 does not equal 2.
            EXPECT_EQ(Messages(), QStringList { "This link has no valid ID and can not be deleted." });
            EXPECT_EQ(stored(), before);
            EXPECT_EQ(m.lstLinks()->RowCount(), 8);
        }
        Messages().clear();
        ASSERT_TRUE(select(m, "two"));
        m.btnDeleteLink()->click();
        EXPECT_TRUE(Messages().isEmpty());
        EXPECT_EQ(m.lstLinks()->RowCount(), 7);
        m.btnClose()->click();
    });
    // "two" was inserted first, so cutting its six characters from the front leaves just what the
    // other seven rows must still read.
    EXPECT_EQ(stored(), before.mid(QString("2:two ").size()));
}

TEST_F(LinkManagerTest, KeysAndClosing)
{
    // This entry is what the menus select on opening, so Return further down can add a link
    // without a target being chosen.
    AddEntry(0, "Orrin", 1);
    AddEntry(1, "Quay", 1);
    Manage(1, 1, "Quay", [&](winLinkManager& m) {
        m.activateWindow();
        // Focus and keys reach the controls of an active window, so the test does not go on
        // without one.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
        m.txtNotes()->setFocus();
        QTest::keyClick(m.txtNotes(), Qt::Key_Tab);
        QTest::keyClick(m.txtNotes(), Qt::Key_Return);
        // Both keys were typed into the notes: Tab did not move the focus, and Return did not
        // press the default button.
        EXPECT_EQ(m.txtNotes()->Text(), "\t\n");
        EXPECT_EQ(Count("Entry_Links"), 0);

        m.txtRelationship()->setFocus();
        QTest::keyClick(m.txtRelationship(), Qt::Key_Return); // presses Add Link
        EXPECT_EQ(Count("Entry_Links"), 1);
        EXPECT_TRUE(m.isVisible());
        QTest::keyClick(m.txtRelationship(), Qt::Key_Escape); // presses Close
        // The manager can still be asked after it has closed, as Manage keeps it until this action
        // returns.
        EXPECT_FALSE(m.isVisible());
    });
    // Closing from outside, as a window manager may, closes too.
    Manage(1, 1, "Quay", [&](winLinkManager& m) {
        // Manage also checks that EditLinks returns true for this way of closing.
        m.close();
        EXPECT_FALSE(m.isVisible());
    });
    EXPECT_TRUE(Messages().isEmpty());
}

// Notes broken over lines with Shift+Enter are stored with the line feeds
// Enter gives, not with line separators a Word export would run together.
TEST_F(LinkManagerTest, ShiftEnterInTheNotesIsStoredAsALineFeed)
{
    AddEntry(0, "Orrin", 1);
    AddEntry(1, "Quay", 1);
    Manage(1, 1, "Quay", [&](winLinkManager& m) {
        Choose(m, 0, "Orrin");
        m.txtNotes()->setFocus();
        QTest::keyClicks(m.txtNotes(), "met");
        QTest::keyClick(m.txtNotes(), Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(m.txtNotes(), "at dawn");
        // Return and the keypad's Enter are different keys with different modifiers, so both are
        // tried.
        QTest::keyClick(m.txtNotes(), Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier);
        QTest::keyClicks(m.txtNotes(), "twice");
        // Neither key with Shift pressed Add Link.
        EXPECT_EQ(Count("Entry_Links"), 0);
        m.btnAddLink()->click();
        EXPECT_EQ(m.lstLinks()->CellTextAt(0, 3), "met\nat dawn\ntwice");
        m.btnClose()->click();
    });
    EXPECT_EQ(StoredLinks(), "1,1>0,1 text:/text:met\nat dawn\ntwice");
    EXPECT_TRUE(Messages().isEmpty());
}

// Tab walks the controls in the table's order and leaves the list of links;
// only the notes area keeps Tab, for a tab character.
TEST_F(LinkManagerTest, TabLeavesTheListWhoseArrowsMoveTheSelection)
{
    AddEntry(0, "Orrin", 1);
    AddEntry(1, "Quay", 1);
    AddEntry(1, "Harbour", 2);
    // The targets lie in sections 0 and 1, which fixes the links as rows 0 and 1 for the arrow key
    // below.
    AddLinkRow(1, 1, 0, 1);
    AddLinkRow(1, 1, 1, 2);
    Manage(1, 1, "Quay", [&](winLinkManager& m) {
        m.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
        // The notes stand here twice: the seventh Tab arrives there and the eighth is typed into
        // them, leaving the focus where it is.
        const QStringList forward { "lstLinks", "btnDeleteLink", "btnClose", "popupTargetSection",
            "popupTargetRecord", "txtRelationship", "txtNotes", "txtNotes" };

        // Delete Link takes part in the walk while a link is selected.
        m.lstLinks()->SetSelectedRowIndex(0);
        EXPECT_EQ(FocusWalk(m.btnAddLink(), Qt::Key_Tab, 8), forward);
        EXPECT_EQ(FocusWalk(m.txtRelationship(), Qt::Key_Backtab, 7),
            QStringList({ "popupTargetRecord", "popupTargetSection", "btnClose", "btnDeleteLink", "lstLinks",
                "btnAddLink", "txtNotes" }));
        // One tab character, from the last step forward. Walking back ended in the notes and typed
        // nothing.
        EXPECT_EQ(m.txtNotes()->Text(), "\t");
        EXPECT_EQ(m.lstLinks()->SelectedRowIndex(), 0);

        m.lstLinks()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(m.lstLinks(), Qt::Key_Down);
        EXPECT_EQ(m.lstLinks()->SelectedRowIndex(), 1);

        // With no link selected Delete Link is disabled and skipped.
        m.lstLinks()->SetSelectedRowIndex(-1);
        // The list keeps its place in the order, and the next Tab goes straight on to Close.
        EXPECT_EQ(FocusWalk(m.btnAddLink(), Qt::Key_Tab, 2), QStringList({ "lstLinks", "btnClose" }));
        m.close();
    });
    EXPECT_TRUE(Messages().isEmpty());
}

// As loaded, the list has no link selected; reached by Tab it outlines the
// first, which the first Down selects, as the window hears.
TEST_F(LinkManagerTest, TheFirstDownSelectsTheOutlinedLink)
{
    AddEntry(0, "Orrin", 1);
    AddEntry(1, "Quay", 1);
    AddEntry(1, "Harbour", 2);
    AddLinkRow(1, 1, 0, 1, "first");
    AddLinkRow(1, 1, 1, 2, "second");
    Manage(1, 1, "Quay", [&](winLinkManager& m) {
        m.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
        ListBox* list = m.lstLinks();
        ASSERT_EQ(list->SelectedRowIndex(), -1);
        ASSERT_EQ(FocusWalk(m.btnAddLink(), Qt::Key_Tab, 1), QStringList({ "lstLinks" }));
        // The current row and the selected row differ at this point: 0 is outlined while the
        // selection is still -1.
        EXPECT_EQ(list->currentIndex().row(), 0);
        // Moving on from the current row would select row 1 and pass over the first link, so this
        // key must select row 0 instead.
        QTest::keyClick(list, Qt::Key_Down);
        EXPECT_EQ(list->SelectedRowIndex(), 0);
        EXPECT_EQ(list->CellTextAt(0, 2), "first");
        // The button follows the selection, so its being enabled shows that the key press was
        // reported to the window.
        EXPECT_TRUE(m.btnDeleteLink()->isEnabled());
        QTest::keyClick(list, Qt::Key_Down);
        EXPECT_EQ(list->SelectedRowIndex(), 1);
        EXPECT_TRUE(m.btnDeleteLink()->isEnabled());
        m.close();
    });
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(LinkManagerTest, WithoutADatabaseNothingIsListedOrWritten)
{
    // RunModal is used directly because Manage would put the fixture's database in place of an
    // empty handle.
    winLinkManager m;
    const bool result = RunModal(
        [&](QWidget*) {
            // The sections do not come from the database, so they and the list's headers are there
            // without one.
            EXPECT_EQ(m.popupTargetSection()->RowCount(), 13);
            EXPECT_EQ(m.popupTargetRecord()->RowCount(), 0);
            EXPECT_EQ(m.lstLinks()->HeaderAt(0), "Section");
            // No entry can be chosen here, yet no message is expected: without a database the
            // click does nothing at all.
            m.btnAddLink()->click();
            m.btnClose()->click();
        },
        [&] { return m.EditLinks(nullptr, 0, 1, "Orrin"); });
    EXPECT_TRUE(result);
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(LinkManagerTest, AddAndDeleteErrorsShowTheirPrefixAndKeepEverything)
{
    AddEntry(0, "Orrin", 1);
    AddEntry(2, "Ilse", 1);
    // Stored while Entry_Links is still a table; through the view this insert would fail as well.
    AddLinkRow(0, 1, 2, 1, "kept");
    // The links can be read but not changed: a view stands where their table should be.
    ExecRaw(db,
        "ALTER TABLE Entry_Links RENAME TO Stored_Links;"
        "CREATE VIEW Entry_Links AS SELECT * FROM Stored_Links;");
    // SQLite's own text, which the window shows after its prefix for the action that failed.
    const QString refused = "cannot modify Entry_Links because it is a view";
    Manage(0, 1, "Orrin", [&](winLinkManager& m) {
        Choose(m, 2, "Ilse");
        m.txtRelationship()->SetText(" typed ");
        m.txtNotes()->SetText("notes");
        m.btnAddLink()->click();
        EXPECT_EQ(Messages(), QStringList { "Unable to add link: " + refused });
        // The outer blanks are still there: trimming applies to the value to be stored, not to the
        // field.
        EXPECT_EQ(m.txtRelationship()->Text(), " typed ");
        EXPECT_EQ(m.txtNotes()->Text(), "notes");
        EXPECT_EQ(m.popupTargetSection()->SelectedRowIndex(), 2);
        EXPECT_EQ(m.popupTargetRecord()->SelectedRowIndex(), 0);
        EXPECT_EQ(ListRows(m), QStringList { "Characters|Ilse|kept|" });

        Messages().clear();
        m.lstLinks()->SetSelectedRowIndex(0);
        m.btnDeleteLink()->click();
        EXPECT_EQ(Messages(), QStringList { "Unable to delete link: " + refused });
        EXPECT_EQ(m.lstLinks()->RowCount(), 1);
        // Unlike a successful delete, a failed one keeps the selection and the button, so the user
        // can try again.
        EXPECT_EQ(m.lstLinks()->SelectedRowIndex(), 0);
        EXPECT_TRUE(m.btnDeleteLink()->isEnabled());
        EXPECT_TRUE(m.isVisible());
        m.btnClose()->click();
    });
    EXPECT_EQ(StoredLinks(), "0,1>2,1 text:kept/text:");
}

// A value that fails while its row is read: abs() of the smallest integer
// overflows. The index lets the rows come in order without a sort, so the
// rows before the failing one are read first.
TEST_F(LinkManagerTest, LoadErrorsShowTheirPrefixAndKeepTheRowsReadBefore)
{
    AddEntry(2, "Ilse", 1);
    AddEntry(2, "Bram", 2);
    AddEntry(3, "Dawn", 1);
    AddEntry(3, "Eclipse", 2);
    AddEntry(3, "Flood", 3);
    // The first link has the lower target ID, so it is read before the failing one.
    AddLinkRow(0, 1, 2, 1, "fine");
    AddLinkRow(0, 1, 2, 2, "fails");
    // Added while Worlds is still a table. The view needs this row: without one it would compute
    // nothing and not fail.
    AddEntry(0, "Orrin", 1);
    // Section 0 is selected on opening, so its entries fail to load before the user does anything.
    ExecRaw(db,
        "ALTER TABLE Worlds RENAME TO Stored_Worlds;"
        "CREATE VIEW Worlds AS SELECT abs(-9223372036854775808) AS ID, Name FROM Stored_Worlds;");
    // The index columns match the list's order, source and then target. Notes fail for the link
    // labelled "fails" alone, and the event ID for "Eclipse" alone, so the other rows of both
    // views can be read.
    ExecRaw(db,
        "ALTER TABLE Entry_Links RENAME TO Stored_Links;"
        "CREATE INDEX LinksInOrder ON Stored_Links "
        "(Source_Section, Source_Record_ID, Target_Section, Target_Record_ID);"
        "CREATE VIEW Entry_Links AS SELECT ID, Source_Section, Source_Record_ID, Target_Section, "
        "Target_Record_ID, Link_Label, CASE WHEN Link_Label = 'fails' THEN abs(-9223372036854775808) "
        "ELSE Notes END AS Notes FROM Stored_Links;"
        "ALTER TABLE Timeline RENAME TO Stored_Timeline;"
        "CREATE INDEX EventsInOrder ON Stored_Timeline (Event_Title);"
        "CREATE VIEW Timeline AS SELECT CASE WHEN Event_Title = 'Eclipse' THEN abs(-9223372036854775808) "
        "ELSE ID END AS ID, Event_Title FROM Stored_Timeline;");
    Manage(0, 1, "Orrin", [&](winLinkManager& m) {
        // Reported before the window was shown, each once, in the order of loading.
        EXPECT_EQ(Messages(),
            QStringList({ "Unable to load target entries: integer overflow",
                "Unable to load links: integer overflow" }));
        EXPECT_EQ(m.popupTargetRecord()->RowCount(), 0);
        // The failed target menu did not keep the links from loading, and the error in the second
        // link did not remove the first.
        EXPECT_EQ(ListRows(m), QStringList { "Characters|Ilse|fine|" });
        EXPECT_FALSE(m.btnDeleteLink()->isEnabled());

        // A view has no key, so the IDs two rows share are looked for first:
        // the failing ID is met before any entry is read.
        Messages().clear();
        m.popupTargetSection()->SetSelectedRowIndex(3);
        EXPECT_EQ(Messages(), QStringList { "Unable to load target entries: integer overflow" });
        // Dawn sorts before the failing Eclipse and is still not offered, unlike the first link in
        // the list above.
        EXPECT_EQ(MenuRows(m.popupTargetRecord()), QStringList {});
        EXPECT_EQ(m.popupTargetRecord()->SelectedRowIndex(), -1);
        m.btnClose()->click();
    });
}

} // namespace
