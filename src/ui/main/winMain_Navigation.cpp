// The main window's state: opening and closing, section navigation between
// the sidebar and the tab panel, button states and the status line.
#include "ui/main/winMain.h"

#include "data/FablarySupport.h"
#include "data/Sections.h"
#include "platform/Guard.h"

#include <QCloseEvent>
#include <QCoreApplication>

using namespace zf;

// The order matters: the lists must be configured before their visibility and the buttons are
// updated, because both read mSectionLists.
void winMain::Event_Opening()
{
    // Taken before a fablary can change the title. Opening and closing a fablary both build the
    // window title from this text.
    mDefaultTitle = windowTitle();
    ConfigureLists();

    // The window opens on the first section; sidebar row and tab page are
    // the section's stored number.
    const int first = SectionIndex(Section::Worlds);
    // The flags keep the change handlers from answering selections made by the program. The tab
    // flag is raised before the sidebar flag is lowered, so there is no gap between the two
    // guards.
    mSidebarUpdating = true;
    lstSidebar()->SetSelectedRowIndex(first);
    mTabUpdating = true;
    mSidebarUpdating = false;
    tabSections()->setCurrentIndex(first);
    mTabUpdating = false;

    UpdateListVisibility(first);
    UpdateButtons();
    SetStatus(QStringLiteral("Create or load a fablary to begin."));
    // Gives the polling its starting point, so the first tick does not take the opening page for a
    // change.
    mLastTabIndex = tabSections()->currentIndex();

    // The tab panel's page changes are noticed by polling its page index.
    mTabMonitor = new QTimer(this);
    mTabMonitor->setInterval(150);
    mTabMonitor->setSingleShot(false);
    QTimer* timer = mTabMonitor;
    connect(timer, &QTimer::timeout, this, Guarded([this, timer] { MonitorTabChanges(timer); }));
    mTabMonitor->start();
}

// The timer is stopped and disconnected before it is deleted, so no tick reaches a window that is
// closing. Deleting it here is compatible with its having the window as parent, as Qt takes a
// deleted child off its parent's list.
void winMain::Event_Closing()
{
    if (mTabMonitor) {
        mTabMonitor->stop();
        mTabMonitor->disconnect(this);
        delete mTabMonitor.data();
    }
    QCoreApplication::quit();
}

void winMain::closeEvent(QCloseEvent* event)
{
    RunGuarded([this] { Event_Closing(); });
    event->accept();
}

void winMain::MonitorTabChanges(QTimer*)
{
    if (!tabSections())
        return;
    const int index = tabSections()->currentIndex();
    if (index != mLastTabIndex) {
        // Stored before the change is handled, so a handler that fails is not called again at
        // every tick for the same page.
        mLastTabIndex = index;
        TabSelectionChanged();
    }
}

void winMain::TabSelectionChanged()
{
    if (mTabUpdating)
        return;
    const int index = tabSections()->currentIndex();
    mTabUpdating = true;
    mLastTabIndex = index;
    // If the sidebar reports this selection, SidebarSelectionChanged merely sets the tab to the
    // page it already shows, and the exchange ends there.
    lstSidebar()->SetSelectedRowIndex(index);
    mTabUpdating = false;
    UpdateListVisibility(index);
    UpdateButtons();
}

void winMain::SidebarSelectionChanged(ListBox* sidebar)
{
    if (mSidebarUpdating)
        return;
    const int row = sidebar->SelectedRowIndex();
    // With no row selected the tab panel stays on its page.
    if (row < 0)
        return;
    mSidebarUpdating = true;
    tabSections()->setCurrentIndex(row);
    mSidebarUpdating = false;
    // Keeps the poll from handling the same change again: after a click on row 3 the page and
    // mLastTabIndex are both 3, so the next tick sees no difference.
    mLastTabIndex = row;
    UpdateListVisibility(row);
    UpdateButtons();
}

void winMain::DataListSelectionChanged()
{
    UpdateButtons();
}

int winMain::CurrentSection() const
{
    return tabSections()->currentIndex();
}

ListBox* winMain::CurrentDataList() const
{
    const int section = CurrentSection();
    // The size is made an int before 1 is taken off; for an empty list this gives -1, where an
    // unsigned size would wrap to a huge number and let a bad index through.
    const int last = int(mSectionLists.size()) - 1;
    if (section >= 0 && last >= 0 && section <= last)
        return mSectionLists[size_t(section)];
    return nullptr;
}

void winMain::UpdateButtons()
{
    const bool open = mDB != nullptr;
    btnAdd()->setEnabled(open);
    btnStoryProfile()->setEnabled(open);
    ListBox* list = CurrentDataList();
    const bool selected = open && list && list->SelectedRowIndex() >= 0;
    btnEdit()->setEnabled(selected);
    btnDelete()->setEnabled(selected);
    btnLinks()->setEnabled(selected);
    const int section = CurrentSection();
    btnOpen()->setVisible(open);
    // A page index that is no section gives an empty optional, which is unequal to OtherFiles, so
    // the button stays disabled.
    btnOpen()->setEnabled(selected && SectionFromIndex(section) == Section::OtherFiles);
}

// The section number passed in is not used: each list is shown or hidden alike, by whether a
// fablary is open.
void winMain::UpdateListVisibility(int)
{
    const bool open = mDB != nullptr;
    for (ListBox* list : mSectionLists)
        if (list)
            list->setVisible(open);
}

void winMain::SetStatus(const QString& text)
{
    lblStatus()->setText(text);
}

QString winMain::SectionName(int section) const
{
    return FablarySupport::SectionSingularName(section);
}

void winMain::RefreshSection(int section)
{
    const std::optional<Section> known = SectionFromIndex(section);
    if (!known)
        return;
    if (IsStructured(*known))
        LoadStructuredSection(*known);
    else
        LoadSectionList(*known);
}

void winMain::LoadAllSections()
{
    // The loaders return at once without a database and would leave old rows standing, so the
    // lists are emptied here.
    if (!mDB) {
        for (ListBox* list : mSectionLists)
            if (list)
                list->RemoveAllRows();
        return;
    }
    LoadWorlds();
    LoadLocations();
    LoadCharacters();
    LoadTimeline();
    LoadPlotPoints();
    LoadWorldRules();
    LoadInteractions();
    LoadInventory();
    LoadStructuredSection(Section::Goals);
    LoadStructuredSection(Section::Themes);
    LoadStructuredSection(Section::Constants);
    LoadOtherFiles();
    LoadStructuredSection(Section::CultureSociety);
    LoadStructuredSection(Section::LoreHistory);
    LoadStructuredSection(Section::MagicScienceTech);
    LoadStructuredSection(Section::MetaProduction);
}
