// The timeline editor's order field: the one editor field that holds a number.
#include "ui/editors/EditorTestSupport.h"
#include "ui/editors/winTimelineEditor.h"

#include <optional>

using namespace zf;
using namespace zf::test;

namespace {

class TimelineEditor : public EditorTest {
protected:
    bool Run(qint64 recordID, const std::function<void(winTimelineEditor&)>& action)
    {
        winTimelineEditor editor;
        return RunModal(
            [&](QWidget*) { action(editor); }, [&] { return editor.EditTimelineEvent(db, recordID); });
    }
};

TEST_F(TimelineEditor, OrderTextIsAWholeNumberIn32BitsOrRefused)
{
    const struct {
        const char* text;
        std::optional<qint64> stored; // none: refused
    } cases[] = {
        { "", 0 },
        { "   ", 0 },
        { " 12 ", 12 },
        { "-3", -3 },
        { "+7", 7 },
        { "007", 7 },
        { "2147483647", 2147483647 },
        { "-2147483648", -2147483648LL },
        { "abc", std::nullopt },
        { "1.5", std::nullopt },
        { "12abc", std::nullopt },
        { "1 2", std::nullopt },
        { "1,000", std::nullopt },
        { "0x10", std::nullopt },
        // Beyond 32 bits: refused, not cut down to another number.
        { "2147483648", std::nullopt },
        { "-2147483649", std::nullopt },
        { "4294967297", std::nullopt },
        { "99999999999999999999", std::nullopt },
    };
    for (const auto& c : cases) {
        Messages().clear();
        const int before = Count("Timeline");
        const bool saved = Run(0, [&](winTimelineEditor& e) {
            e.txtTitle()->SetText("Event");
            e.txtOrder()->SetText(c.text);
            e.btnSave()->click();
            if (c.stored)
                return;
            EXPECT_EQ(Messages(), QStringList { "Order must be a number." }) << c.text;
            EXPECT_EQ(e.focusWidget(), e.txtOrder()) << c.text;
            EXPECT_TRUE(e.isVisible()) << c.text;
            EXPECT_EQ(e.txtOrder()->Text(), c.text);
            e.btnCancel()->click();
        });
        EXPECT_EQ(saved, c.stored.has_value()) << c.text;
        if (!c.stored) {
            EXPECT_EQ(Count("Timeline"), before) << c.text;
            continue;
        }
        EXPECT_TRUE(Messages().isEmpty()) << c.text;
        ASSERT_EQ(Count("Timeline"), before + 1) << c.text;
        EXPECT_EQ(
            Value("SELECT typeof(Order_Index) || ' ' || Order_Index FROM Timeline ORDER BY ID DESC LIMIT 1"),
            QString("integer %1").arg(*c.stored))
            << c.text;
    }
}

TEST_F(TimelineEditor, AnEmptyTitleIsReportedBeforeABadOrder)
{
    EXPECT_FALSE(Run(0, [&](winTimelineEditor& e) {
        e.txtTitle()->SetText(" ");
        e.txtOrder()->SetText("soon");
        e.btnSave()->click();
        EXPECT_EQ(Messages(), QStringList { "Event title is required." });
        EXPECT_EQ(e.focusWidget(), e.txtTitle());
        e.btnCancel()->click();
    }));
    EXPECT_EQ(Count("Timeline"), 0);
}

// The stored order is shown as it is, whatever wrote it, and left alone it is
// saved back as stored: a text, a real, a number beyond 32 bits or NULL from
// another program is not replaced by a number read out of it. Changed, it
// must be a number.
TEST_F(TimelineEditor, TheStoredOrderIsShownInFullAndKeptUnlessChanged)
{
    const struct {
        const char* stored; // SQL literal, as quote() gives it back
        const char* shown;
    } cases[] = {
        { "-5", "-5" },
        { "2147483647", "2147483647" },
        { "NULL", "0" },
        { "''", "" },
        { "4294967297", "4294967297" },
        { "'Year 5'", "Year 5" },
        { "2.5", "2.5" },
        { "-0.5", "-0.5" },
        { "'12abc'", "12abc" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Messages().clear();
        db->ExecuteSQL(QString("INSERT INTO Timeline (Event_Title, Description, Order_Index) "
                               "VALUES ('Old', 'before', %1)")
                           .arg(c.stored));
        const qint64 id = db->LastRowID();
        const auto row = [&] {
            return Value(
                "SELECT Description || ' ' || quote(Order_Index) FROM Timeline WHERE ID = ?", { id });
        };
        const QString before = row();
        const bool saved = Run(id, [&](winTimelineEditor& e) {
            EXPECT_EQ(e.windowTitle(), "Edit Timeline Event");
            EXPECT_EQ(e.txtOrder()->Text(), c.shown);
            e.txtDescription()->SetText("after");
            e.txtOrder()->SetText(QString(c.shown) + "x");
            e.btnSave()->click();
            EXPECT_EQ(Messages(), QStringList { "Order must be a number." });
            EXPECT_EQ(e.focusWidget(), e.txtOrder());
            EXPECT_TRUE(e.isVisible());
            EXPECT_EQ(row(), before);
            // Put back as shown, the order is kept as stored.
            e.txtOrder()->SetText(c.shown);
            e.btnSave()->click();
        });
        EXPECT_TRUE(saved);
        EXPECT_EQ(row(), QString("after ") + c.stored);
    }
}

} // namespace
