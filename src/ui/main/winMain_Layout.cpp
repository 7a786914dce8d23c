// Building the main window: frame, controls and their event wiring.
#include "ui/main/winMain.h"

#include "data/FablarySupport.h"
#include "data/Sections.h"
#include "platform/Anchors.h"
#include "platform/Controls.h"
#include "platform/Guard.h"
#include "ui/main/MainMenuBar.h"

#include <QMenuBar>
#include <QPainter>
#include <QTabBar>
#include <QToolButton>

#include <algorithm>

using namespace zf;

namespace {

// The static is built on the first call. QPointer turns null by itself when the window is
// destroyed, so neither accessor below can hand out a dangling pointer.
QPointer<winMain>& TheInstance()
{
    static QPointer<winMain> instance;
    return instance;
}

// Font sizes below are the laid-out numbers taken as pixels (SystemFont): the
// layout's controls were sized for text of that height, and points would
// overflow them on a 96 dpi screen.
const QSize kDesignSize(1024, 680);

} // namespace

// Builds the window on the first call, and again if the earlier one was destroyed. The pointer is
// stored only after the constructor has returned: code that runs during construction must not call
// this, or it would start a second window.
winMain* winMain::Instance()
{
    auto& instance = TheInstance();
    if (!instance)
        instance = new winMain();
    return instance;
}

// For callers that must not bring a window into being: null before the first Instance() call,
// while the constructor runs and after the window is destroyed.
winMain* winMain::ExistingInstance()
{
    return TheInstance();
}

// The order matters. Layout() makes the central widget and mAnchors, both of which
// CreateControls() uses, and Event_Opening() comes last so that it finds the controls in place.
winMain::winMain()
{
    Layout();
    CreateControls();
    Event_Opening();
}

winMain::~winMain()
{
    // Dropped, not closed: the connection ends with its last reference.
    mDatabaseFile.reset();
    mDB.reset();
}

// The menu comes first because its height goes into the window's size below.
void winMain::Layout()
{
    mMenuBarModel = MainMenuBar::Instance();
    mMenuView.Build(*mMenuBarModel, menuBar());
    AddMenuHandlers();

    setWindowTitle(QStringLiteral("Zorvane Fablary"));
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));
    content->setMinimumSize(900, 500);
    content->setMaximumSize(32000, 32000);
    setCentralWidget(content);
    // The menu bar takes its height from the window, so it is added on top: the content then
    // starts at about 1024 by 680, the size the control rectangles are written for.
    resize(kDesignSize.width(), kDesignSize.height() + menuBar()->sizeHint().height());
    // The design size is the frame of reference for the rectangles given to Place(). The tab
    // panel, for example, ends at 222 + 794 = 1016, 8 short of the right edge.
    mAnchors = new Anchors(content, kDesignSize);
}

// Three tables drive most of this: section lists, buttons and keyboard order. The tab pages must
// exist before the lists that sit on them, and the controls before the keyboard order that names
// them.
void winMain::CreateControls()
{
    QWidget* content = centralWidget();

    // The tab panel: one page per section, its caption the plural name and one
    // blank, shown as written ("Culture & Society ").
    auto* tabs = new QTabWidget(content);
    tabs->setObjectName(QStringLiteral("tabSections"));
    tabs->setFont(SystemFont(14, true));
    tabs->setFocusPolicy(Qt::NoFocus);
    tabs->tabBar()->setFocusPolicy(Qt::NoFocus);
    // Nor do the tab bar's scroll arrows take the focus: from the keyboard
    // the sidebar chooses the section.
    for (QToolButton* arrow : tabs->tabBar()->findChildren<QToolButton*>())
        arrow->setFocusPolicy(Qt::NoFocus);
    tabs->setUsesScrollButtons(true);
    tabs->setDocumentMode(false);
    // Page p is the section stored as p; its object name counts from 1.
    for (Section section : AllSections()) {
        // Made without a parent, as addTab() hands the page to the tab panel, which then owns it.
        // Pages are appended, so AllSections() must run in index order from 0: the lists below
        // fetch their page by SectionIndex().
        auto* page = new QWidget();
        page->setObjectName(QStringLiteral("page%1").arg(SectionIndex(section) + 1));
        tabs->addTab(page, LiteralCaption(FablarySupport::SectionPluralName(section) + QLatin1Char(' ')));
    }
    mUI.tabSections = tabs;
    mAnchors->Place(tabs, QRect(222, 10, 794, 598), LockAll);

    // The section lists, in creation order; each sits on its section's page.
    struct ListRow {
        // The address of the mUI member that receives the new list; the loop writes through it,
        // and the keyboard order further down reads those members.
        ListBox** slot;
        const char* name;
        Section section;
        void (winMain::*selectionChanged)(ListBox*);
        bool (winMain::*paintHeader)(ListBox*, QPainter&, int);
    };
    // A section needs a row here besides its page: without one the page stays empty and the mUI
    // pointer is not set by this loop. The handlers are named per row, so a row copied for a new
    // section must have its slot, name, section and both handlers changed.
    const ListRow lists[] = {
        { &mUI.lstWorlds, "lstWorlds", Section::Worlds, &winMain::lstWorlds_SelectionChanged,
            &winMain::lstWorlds_PaintHeaderContent },
        { &mUI.lstLocations, "lstLocations", Section::Locations, &winMain::lstLocations_SelectionChanged,
            &winMain::lstLocations_PaintHeaderContent },
        { &mUI.lstCharacters, "lstCharacters", Section::Characters, &winMain::lstCharacters_SelectionChanged,
            &winMain::lstCharacters_PaintHeaderContent },
        { &mUI.lstTimeline, "lstTimeline", Section::Timeline, &winMain::lstTimeline_SelectionChanged,
            &winMain::lstTimeline_PaintHeaderContent },
        { &mUI.lstPlotPoints, "lstPlotPoints", Section::PlotPoints, &winMain::lstPlotPoints_SelectionChanged,
            &winMain::lstPlotPoints_PaintHeaderContent },
        { &mUI.lstWorldRules, "lstWorldRules", Section::WorldRules, &winMain::lstWorldRules_SelectionChanged,
            &winMain::lstWorldRules_PaintHeaderContent },
        { &mUI.lstInteractions, "lstInteractions", Section::Interactions,
            &winMain::lstInteractions_SelectionChanged, &winMain::lstInteractions_PaintHeaderContent },
        { &mUI.lstInventory, "lstInventory", Section::Inventory, &winMain::lstInventory_SelectionChanged,
            &winMain::lstInventory_PaintHeaderContent },
        { &mUI.lstGoal, "lstGoal", Section::Goals, &winMain::lstGoal_SelectionChanged,
            &winMain::lstGoal_PaintHeaderContent },
        { &mUI.lstTheme, "lstTheme", Section::Themes, &winMain::lstTheme_SelectionChanged,
            &winMain::lstTheme_PaintHeaderContent },
        { &mUI.lstConstant, "lstConstant", Section::Constants, &winMain::lstConstant_SelectionChanged,
            &winMain::lstConstant_PaintHeaderContent },
        { &mUI.lstOtherFiles, "lstOtherFiles", Section::OtherFiles, &winMain::lstOtherFiles_SelectionChanged,
            &winMain::lstOtherFiles_PaintHeaderContent },
        { &mUI.lstCultureSociety, "lstCultureSociety", Section::CultureSociety,
            &winMain::lstCultureSociety_SelectionChanged, &winMain::lstCultureSociety_PaintHeaderContent },
        { &mUI.lstLoreHistory, "lstLoreHistory", Section::LoreHistory,
            &winMain::lstLoreHistory_SelectionChanged, &winMain::lstLoreHistory_PaintHeaderContent },
        { &mUI.lstMagicScienceTech, "lstMagicScienceTech", Section::MagicScienceTech,
            &winMain::lstMagicScienceTech_SelectionChanged,
            &winMain::lstMagicScienceTech_PaintHeaderContent },
        { &mUI.lstMetaProduction, "lstMetaProduction", Section::MetaProduction,
            &winMain::lstMetaProduction_SelectionChanged, &winMain::lstMetaProduction_PaintHeaderContent },
    };
    for (const ListRow& row : lists) {
        // Column count and widths come from the section's own facts, so the two must agree there:
        // the count is simply the number of headers.
        const SectionFacts& facts = Facts(row.section);
        auto* list = new ListBox(tabs->widget(SectionIndex(row.section)));
        list->setObjectName(QString::fromLatin1(row.name));
        list->setFont(SystemFont(12, false));
        list->SetColumnCount(int(facts.listHeaders.size()));
        list->SetColumnWidths(QString::fromLatin1(facts.listWidths));
        list->SetHasHeader(true);
        *row.slot = list;
        // One rectangle serves the whole table, as one page shows at a time. It lies inside the
        // tab panel's: 232 to 1006 across within 222 to 1016, and 604 at the bottom against 608.
        // Moving the panel means moving this too.
        mAnchors->Place(list, QRect(232, 48, 774, 556), LockAll);
        // The lambdas outlive this function and its table, so they capture copies of the member
        // pointers. Capturing row by reference would leave them reading a dead array.
        const auto selectionChanged = row.selectionChanged;
        const auto paintHeader = row.paintHeader;
        connect(list, &ListBox::SelectionChanged, this,
            Guarded([this, list, selectionChanged] { (this->*selectionChanged)(list); }));
        // The cell rectangle is ignored, so the section's header method gets only the painter and
        // the column. Its result goes back to the list unchanged.
        list->SetPaintHeaderContent([this, list, paintHeader](QPainter& g, const QRect&, int column) {
            return (this->*paintHeader)(list, g, column);
        });
    }

    // The status line.
    auto* status = new QLabel(content);
    status->setObjectName(QStringLiteral("lblStatus"));
    // Plain text keeps a name or path with angle brackets from being taken for markup.
    status->setTextFormat(Qt::PlainText);
    status->setWordWrap(true);
    status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    status->setTextInteractionFlags(Qt::NoTextInteraction);
    status->setFont(SystemFont(12, true));
    QPalette palette = status->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    status->setPalette(palette);
    status->setText(QStringLiteral("Create or load a fablary to begin."));
    mUI.lblStatus = status;
    // Ends at 10 + 438 = 448, ten short of the leftmost button at 458. It is locked on both sides,
    // where the buttons are locked on the right only.
    mAnchors->Place(status, QRect(10, 620, 438, 40), LockLeft | LockRight | LockBottom);

    // The six buttons along the bottom right.
    struct ButtonRow {
        QPushButton** slot;
        const char* name;
        QRect rect;
        const char* caption;
        const char* tooltip;
        void (winMain::*pressed)();
    };
    // The rows are not in screen order. From the right, the 80 wide buttons start at 924, 834,
    // 744, 654 and 564, a step of 90 that leaves gaps of 10. The wider btnStoryProfile ends at 458
    // + 96 = 554 and keeps the same gap.
    const ButtonRow buttons[] = {
        { &mUI.btnAdd, "btnAdd", { 744, 622, 80, 30 }, "New", nullptr, &winMain::btnAdd_Pressed },
        { &mUI.btnEdit, "btnEdit", { 834, 622, 80, 30 }, "View/Edit", nullptr, &winMain::btnEdit_Pressed },
        { &mUI.btnDelete, "btnDelete", { 924, 622, 80, 30 }, "Delete", nullptr, &winMain::btnDelete_Pressed },
        { &mUI.btnOpen, "btnOpen", { 654, 622, 80, 30 }, "Open",
            "Open selected file with default application", &winMain::btnOpen_Pressed },
        { &mUI.btnLinks, "btnLinks", { 564, 622, 80, 30 }, "Links", "Manage links for the selected record",
            &winMain::btnLinks_Pressed },
        { &mUI.btnStoryProfile, "btnStoryProfile", { 458, 622, 96, 30 }, "Genre/Tone",
            "Edit the story genre and tone/voice", &winMain::btnStoryProfile_Pressed },
    };
    for (const ButtonRow& row : buttons) {
        auto* button = new QPushButton(LiteralCaption(QString::fromLatin1(row.caption)), content);
        button->setObjectName(QString::fromLatin1(row.name));
        button->setFont(SystemFont(12, true));
        button->setAutoDefault(false);
        button->setDefault(false);
        // A null tooltip means none is set; fromLatin1() is then not called for it.
        if (row.tooltip)
            button->setToolTip(QString::fromLatin1(row.tooltip));
        *row.slot = button;
        mAnchors->Place(button, row.rect, LockRight | LockBottom);
        // Copied for the same reason as the list handlers above: the click comes long after the
        // table is gone.
        const auto pressed = row.pressed;
        connect(button, &QPushButton::clicked, this, Guarded([this, pressed] { (this->*pressed)(); }));
    }

    // The sidebar: one row per section, row r is section r.
    auto* sidebar = new ListBox(content);
    sidebar->setObjectName(QStringLiteral("lstSidebar"));
    sidebar->setFont(SystemFont(16, true));
    sidebar->SetColumnCount(1);
    sidebar->SetColumnWidths(QStringLiteral("*"));
    sidebar->SetHasHeader(false);
    sidebar->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Must follow setFont(), as the row height is taken from the font then in force, plus 8
    // pixels.
    sidebar->verticalHeader()->setDefaultSectionSize(sidebar->fontMetrics().height() + 8);
    for (Section section : AllSections())
        sidebar->AddRow({ FablarySupport::SectionPluralName(section) }, SectionIndex(section));
    mUI.lstSidebar = sidebar;
    mAnchors->Place(sidebar, QRect(10, 10, 200, 600), LockLeft | LockTop | LockBottom);
    // Connected after the rows are added and the mUI pointer is set, so filling the sidebar can't
    // run the handler on a half-built window.
    connect(sidebar, &ListBox::SelectionChanged, this,
        Guarded([this, sidebar] { lstSidebar_SelectionChanged(sidebar); }));
    sidebar->SetPaintHeaderContent([this, sidebar](QPainter& g, const QRect&, int column) {
        return lstSidebar_PaintHeaderContent(sidebar, g, column);
    });

    // Keyboard order, as the window's control table numbers its controls;
    // Open follows the inventory list, whose number it shares.
    QWidget* const tabOrder[] = {
        mUI.btnAdd,
        mUI.btnEdit,
        mUI.btnDelete,
        mUI.lstSidebar,
        mUI.lstWorlds,
        mUI.lstLocations,
        mUI.lstCharacters,
        mUI.lstTimeline,
        mUI.lstPlotPoints,
        mUI.lstWorldRules,
        mUI.lstInteractions,
        mUI.lstInventory,
        mUI.btnOpen,
        mUI.lstOtherFiles,
        mUI.lstCultureSociety,
        mUI.lstLoreHistory,
        mUI.lstMagicScienceTech,
        mUI.lstMetaProduction,
        mUI.btnLinks,
        mUI.btnStoryProfile,
        mUI.lstGoal,
        mUI.lstTheme,
        mUI.lstConstant,
    };
    // Links each control to the one before it, hence the start at 1: 23 entries make 22 pairs. The
    // array copied its pointers from mUI, so it has to stay below the code that creates the
    // controls.
    for (size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
}

// Null for a number outside the table, so callers test the result. The sign is checked before the
// cast to size_t, which would turn -1 into a huge index.
ListBox* winMain::SectionList(int section) const
{
    return section >= 0 && section < int(mSectionLists.size()) ? mSectionLists[size_t(section)] : nullptr;
}

// Prepares a header's background and font and draws no text itself. The bold font stays set on the
// painter, so text drawn with it afterwards is bold too unless the font is changed again.
bool winMain::PaintHeader(QPainter& g, int)
{
    QFont font = g.font();
    font.setBold(true);
    g.setFont(font);
    // Fills the whole paint device from its origin and not one column's rectangle, which is why
    // the column number goes unused.
    g.fillRect(QRect(0, 0, g.device()->width(), g.device()->height()), QColor(224, 224, 224));
    return false;
}
