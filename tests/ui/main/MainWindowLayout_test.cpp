/*
 * Pins down how the main window looks and behaves at startup: its captions, menus, version data,
 * geometry, tabs and header colour. Most tests take their window from the shared fixture, while
 * the version and menu model tests read the process-wide objects directly. Geometry is compared in
 * the central widget's coordinates. Those tests first resize or show what they measure, then let
 * the event loop run briefly, since Qt settles layouts through events.
 */
#include "app/App.h"
#include "support/MainWindowFixture.h"
#include "ui/main/MainMenuBar.h"

#include <QLineEdit>
#include <QMenuBar>
#include <QTabBar>

using namespace zf;
using namespace zf::test;

namespace {

using StartupTest = MainWindowTest;

QRect InContent(winMain* window, QWidget* control)
{
    // The control's own origin is mapped, so the result holds however many tab pages or containers
    // lie between it and the central widget.
    return QRect(control->mapTo(window->centralWidget(), QPoint(0, 0)), control->size());
}

TEST_F(StartupTest, OneWindowWithTitleButtonsAndSharedMenuBar)
{
    EXPECT_EQ(winMain::Instance(), window);
    // Asked twice on purpose: a second call must hand back the same window, not make another.
    EXPECT_EQ(winMain::Instance(), window);
    EXPECT_EQ(window->windowTitle(), "Zorvane Fablary");
    EXPECT_EQ(window->lblStatus()->text(), "Create or load a fablary to begin.");
    // As plain text, a status message holding markup characters is shown literally.
    EXPECT_EQ(window->lblStatus()->textFormat(), Qt::PlainText);

    struct ButtonCase {
        QPushButton* button;
        const char* caption;
        const char* tooltip;
    } buttons[] = {
        { window->btnAdd(), "New", "" },
        { window->btnEdit(), "View/Edit", "" },
        { window->btnDelete(), "Delete", "" },
        { window->btnOpen(), "Open", "Open selected file with default application" },
        { window->btnLinks(), "Links", "Manage links for the selected record" },
        { window->btnStoryProfile(), "Genre/Tone", "Edit the story genre and tone/voice" },
    };
    for (const auto& c : buttons) {
        EXPECT_EQ(c.button->text(), c.caption);
        EXPECT_EQ(c.button->toolTip(), c.tooltip);
        EXPECT_FALSE(c.button->isDefault());
    }

    ASSERT_NE(App::Instance(), nullptr);
    // The window, the application object and the singleton must share one menu model, or a change
    // made through one would not reach the others.
    EXPECT_EQ(window->MenuBarModel(), App::Instance()->MenuBar);
    EXPECT_EQ(window->MenuBarModel(), MainMenuBar::Instance());
}

TEST(AppVersion, CarriesTheReleaseData)
{
    // No window fixture here, so the application object has to exist independently of any main
    // window.
    const App* app = App::Instance();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->MajorVersion, 2);
    EXPECT_EQ(app->MinorVersion, 0);
    EXPECT_EQ(app->BugVersion, 0);
    EXPECT_EQ(app->NonReleaseVersion, 0);
    EXPECT_EQ(app->StageCode, 3);
    EXPECT_EQ(app->Version, "2.0.0.0");
    EXPECT_EQ(app->Description, "");
}

TEST(MenuBar, MenusItemsSeparatorsAndShortcuts)
{
    const auto bar = MainMenuBar::Instance();
    ASSERT_EQ(bar->Count(), 3);
    const char* menus[] = { "FileMenu", "EditMenu", "HelpMenu" };
    const int counts[] = { 8, 8, 4 };
    // Filled in menu order and then item order, so the comparisons after the loop check the
    // sequence as well as the names.
    QStringList separators, shortcuts;
    for (int m = 0; m < 3; ++m) {
        const auto menu = bar->MenuAt(m);
        EXPECT_EQ(menu->Name, menus[m]);
        EXPECT_EQ(bar->Child(menus[m]), menu);
        EXPECT_EQ(menu->Count(), counts[m]);
        // Index 1 is the Edit menu: it is hidden as a whole, although its items keep their own
        // Visible flag set.
        EXPECT_EQ(menu->Visible, m != 1);
        EXPECT_TRUE(menu->AutoEnabled);
        for (int i = 0; i < menu->Count(); ++i) {
            const auto item = menu->MenuAt(i);
            EXPECT_TRUE(item->Visible) << item->Name.toStdString();
            EXPECT_TRUE(item->AutoEnabled);
            if (item->IsSeparator()) {
                EXPECT_FALSE(item->HasShortcut());
                separators << item->Name;
            } else if (!item->Shortcut().isEmpty()) {
                shortcuts << item->Name + "=" + item->Shortcut();
            }
            // Comparing two conditions checks both directions: FileQuit is of the Quit kind, and
            // no other item is.
            EXPECT_EQ(item->ItemKind() == MenuItem::Kind::Quit, item->Name == "FileQuit");
        }
    }
    EXPECT_EQ(separators,
        (QStringList { "FileSeparator1", "UntitledSeparator", "EditSeparator1", "EditSeparator2",
            "UntitledSeparator0" }));
    EXPECT_EQ(shortcuts,
        (QStringList { "FileQuit=Ctrl+Q", "EditUndo=Ctrl+Z", "EditCut=Ctrl+X", "EditCopy=Ctrl+C",
            "EditPaste=Ctrl+V", "EditSelectAll=Ctrl+A" }));
    // Child is called on the bar for items inside its menus, so the lookup has to reach below the
    // top level.
    EXPECT_EQ(bar->Child("FileExportToWord")->Text, "Export To Word...");
    EXPECT_EQ(bar->Child("EditClear")->Text, "&Delete");
    EXPECT_EQ(bar->Child("HelpLicenseAgreement")->Text, "License Agreement");
}

TEST_F(StartupTest, WindowMenuBarShowsFileAndHelpOnly)
{
    // Hidden actions stay in the menu bar's list, so they are filtered out here rather than
    // expected to be absent.
    QStringList visible;
    for (QAction* action : window->menuBar()->actions())
        if (action->isVisible())
            visible << action->text();
    EXPECT_EQ(visible, (QStringList { "&File", "&Help" }));
    EXPECT_EQ(window->MenuAction("FileQuit")->shortcut(), QKeySequence("Ctrl+Q"));
}

TEST_F(StartupTest, EditShortcutsLeaveTextFieldsTheirKeys)
{
    auto* field = new QLineEdit(window->centralWidget());
    field->setText("select me");
    field->show();
    // The key is sent to a focused field, because Ctrl+A is also the shortcut of EditSelectAll. If
    // the menu took it, the selection would stay empty.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(field->selectedText(), "select me");
}

TEST_F(StartupTest, QuitEndsTheEventLoop)
{
    // Quitting only works on a running loop, so the trigger is queued and fires once exec() below
    // has started.
    QTimer::singleShot(0, window, [this] { window->MenuAction("FileQuit")->trigger(); });
    // Guards the test itself; owned here, so that it can not fire into a later
    // test's event loop and end it.
    QTimer guard;
    guard.setSingleShot(true);
    // Code 99 tells a timeout from a real quit, which ends the loop with 0.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(5000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->TabMonitor(), nullptr);
}

TEST_F(StartupTest, LayoutAtTheMinimumSize)
{
    window->resize(window->minimumSizeHint());
    // After the first resize gives the hinted size, asking for one pixel shows that the window
    // refuses to go below its minimum.
    window->resize(1, 1); // clamped to the minimum
    QTest::qWait(50);
    // Fatal on failure, since each position below is worked out for a content area of exactly 900
    // by 500.
    ASSERT_EQ(window->centralWidget()->size(), QSize(900, 500));

    EXPECT_EQ(InContent(window, window->tabSections()), QRect(222, 10, 670, 418));
    EXPECT_EQ(InContent(window, window->lstSidebar()), QRect(10, 10, 200, 420));
    EXPECT_EQ(InContent(window, window->lblStatus()), QRect(10, 440, 314, 40));
    QPushButton* buttons[] = { window->btnStoryProfile(), window->btnLinks(), window->btnOpen(),
        window->btnAdd(), window->btnEdit(), window->btnDelete() };
    // Left edges in the order of the buttons array, from left to right; the buttons share the top
    // edge 442.
    const int lefts[] = { 334, 440, 530, 620, 710, 800 };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(InContent(window, buttons[i]).topLeft(), QPoint(lefts[i], 442)) << i;

    // Each section list sits on its own page and fills it as laid out.
    for (int section = 0; section < 16; ++section) {
        ListBox* list = window->SectionList(section);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->parentWidget(), window->tabSections()->widget(section));
    }
    // The page is made current and its list shown before measuring, so that the layout has given
    // the list its final size.
    window->tabSections()->setCurrentIndex(11);
    window->lstCultureSociety()->setVisible(true);
    QTest::qWait(20);
    EXPECT_EQ(InContent(window, window->lstCultureSociety()), QRect(232, 48, 650, 376));
}

// Four captions hold an "&", which Qt would take for a shortcut marker: it
// hid it, underlined the letter after it ("Culture _Society") and let Alt and
// that key choose the tab.
TEST_F(StartupTest, TabCaptionsShowTheirAmpersands)
{
    QTabBar* tabs = window->tabSections()->tabBar();
    const struct {
        int section;
        const char* shown;
    } cases[] = {
        { 11, "Culture & Society " },
        { 12, "Lore & History " },
        { 13, "Magic, Science & Tech " },
        { 14, "Meta & Production " },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShownTabCaption(tabs, c.section), c.shown);
    // mnemonic() is empty only when no single "&" marks a letter; a doubled "&&" stands for a
    // literal ampersand.
    for (int i = 0; i < tabs->count(); ++i)
        EXPECT_TRUE(QKeySequence::mnemonic(tabs->tabText(i)).isEmpty()) << i;
}

TEST_F(StartupTest, WiderAndTallerWindowMovesOnlyWhatIsLocked)
{
    window->resize(window->width() + 100, window->height() + 50);
    QTest::qWait(50);
    const QSize content = window->centralWidget()->size();
    // The content grows by 224 by 230 over the minimum. The sidebar gains the whole height (420 to
    // 650), the Delete button moves by both amounts (800 to 1024, 442 to 672), and the status
    // label moves down and widens from 314 to 538.
    ASSERT_EQ(content, QSize(1124, 730));
    EXPECT_EQ(InContent(window, window->lstSidebar()), QRect(10, 10, 200, 650));
    EXPECT_EQ(InContent(window, window->btnDelete()), QRect(1024, 672, 80, 30));
    EXPECT_EQ(InContent(window, window->lblStatus()), QRect(10, 670, 538, 40));
}

TEST_F(StartupTest, TabsSidebarAndColumns)
{
    QStringList tabs, rows;
    for (int i = 0; i < window->tabSections()->count(); ++i)
        tabs << ShownTabCaption(window->tabSections()->tabBar(), i);
    for (int i = 0; i < window->lstSidebar()->RowCount(); ++i) {
        rows << window->lstSidebar()->CellTextAt(i, 0);
        // The row tag carries the section number, which here equals the row's position.
        EXPECT_EQ(window->lstSidebar()->RowTagAt(i), i);
    }
    ASSERT_EQ(tabs.size(), 16);
    ASSERT_EQ(rows.size(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(tabs[i], rows[i] + " ");
    EXPECT_EQ(tabs[11], "Culture & Society ");
    EXPECT_FALSE(window->lstSidebar()->HasHeader());

    const struct {
        int section;
        const char* widths;
    } cases[] = { { 0, "25%,25%,50%" }, { 2, "22%,18%,18%,22%,20%" }, { 15, "20%,35%,45%" } };
    for (const auto& c : cases) {
        ListBox* list = window->SectionList(c.section);
        window->tabSections()->setCurrentIndex(c.section);
        list->setVisible(true);
        QTest::qWait(20);
        const QStringList parts = QString(c.widths).split(',');
        ASSERT_EQ(list->ColumnCount(), parts.size());
        const int total = list->viewport()->width();
        // The last column is left out of the check. The others are the truncated share of the
        // viewport: at 650 pixels, 25% is 162.5 and gives 162.
        for (int col = 0; col + 1 < parts.size(); ++col)
            EXPECT_EQ(list->columnWidth(col), int(total * parts[col].chopped(1).toDouble() / 100.0));
    }
}

TEST_F(StartupTest, HeadersArePaintedLightGrey)
{
    window->tabSections()->setCurrentIndex(0);
    window->lstWorlds()->setVisible(true);
    QTest::qWait(20);
    QHeaderView* header = window->lstWorlds()->horizontalHeader();
    const QImage image = header->grab().toImage();
    // Samples near the right end of the first column at mid-height, away from its edge, to hit the
    // background: a column 162 wide is read at x = 150.
    const int x = window->lstWorlds()->columnWidth(0) - 12;
    EXPECT_EQ(QColor(image.pixel(x, image.height() / 2)), QColor(224, 224, 224));
    EXPECT_EQ(window->lstWorlds()->HeaderAt(0), "Name");
}

} // namespace
