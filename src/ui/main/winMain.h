#pragma once

#include "data/Section.h"
#include "platform/Database.h"
#include "platform/FileItem.h"
#include "platform/ListBox.h"
#include "platform/Menus.h"

#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTabWidget>
#include <QTimer>

#include <memory>
#include <vector>

class MainMenuBar;
class QPainter;

namespace zf {
class Anchors;
}

// The main window: sidebar and tab panel of the sixteen sections, one list
// per section, the status line and the six action buttons. It owns the open
// fablary. Its methods are split over files by concern (winMain_*.cpp).
class winMain : public QMainWindow {
    Q_OBJECT
public:
    // The one main window, created on the first request.
    static winMain* Instance();
    // The main window if one exists, without creating it.
    static winMain* ExistingInstance();

    winMain();
    ~winMain() override;

    // ---- controls ----
    QTabWidget* tabSections() const { return mUI.tabSections; }
    zf::ListBox* lstWorlds() const { return mUI.lstWorlds; }
    zf::ListBox* lstLocations() const { return mUI.lstLocations; }
    zf::ListBox* lstCharacters() const { return mUI.lstCharacters; }
    zf::ListBox* lstTimeline() const { return mUI.lstTimeline; }
    zf::ListBox* lstPlotPoints() const { return mUI.lstPlotPoints; }
    zf::ListBox* lstWorldRules() const { return mUI.lstWorldRules; }
    zf::ListBox* lstInteractions() const { return mUI.lstInteractions; }
    zf::ListBox* lstInventory() const { return mUI.lstInventory; }
    zf::ListBox* lstGoal() const { return mUI.lstGoal; }
    zf::ListBox* lstTheme() const { return mUI.lstTheme; }
    zf::ListBox* lstConstant() const { return mUI.lstConstant; }
    zf::ListBox* lstOtherFiles() const { return mUI.lstOtherFiles; }
    zf::ListBox* lstCultureSociety() const { return mUI.lstCultureSociety; }
    zf::ListBox* lstLoreHistory() const { return mUI.lstLoreHistory; }
    zf::ListBox* lstMagicScienceTech() const { return mUI.lstMagicScienceTech; }
    zf::ListBox* lstMetaProduction() const { return mUI.lstMetaProduction; }
    QLabel* lblStatus() const { return mUI.lblStatus; }
    QPushButton* btnAdd() const { return mUI.btnAdd; }
    QPushButton* btnEdit() const { return mUI.btnEdit; }
    QPushButton* btnDelete() const { return mUI.btnDelete; }
    QPushButton* btnOpen() const { return mUI.btnOpen; }
    QPushButton* btnLinks() const { return mUI.btnLinks; }
    QPushButton* btnStoryProfile() const { return mUI.btnStoryProfile; }
    zf::ListBox* lstSidebar() const { return mUI.lstSidebar; }

    // The list of a section, by section index (null outside 0 to 15).
    zf::ListBox* SectionList(int section) const;
    const std::shared_ptr<MainMenuBar>& MenuBarModel() const { return mMenuBarModel; }
    QAction* MenuAction(const QString& itemName) const { return mMenuView.Action(itemName); }
    // The menu item of that name in the window's menu bar.
    std::shared_ptr<zf::MenuItem> MenuItemNamed(const QString& itemName) const;
    // One accessor per item of the menu bar, named as the item, so that each
    // is reachable as a member; the program itself finds items by name. Each
    // raises an error when the window has no menu bar or the item is missing
    // or of another kind (FileQuit is the quit item, the rest plain items).
    std::shared_ptr<zf::MenuItem> HelpMenu() const;
    std::shared_ptr<zf::MenuItem> HelpLicenseAgreement() const;
    std::shared_ptr<zf::MenuItem> HelpAbout() const;
    std::shared_ptr<zf::MenuItem> UntitledSeparator0() const;
    std::shared_ptr<zf::MenuItem> HelpDocumentation() const;
    std::shared_ptr<zf::MenuItem> EditMenu() const;
    std::shared_ptr<zf::MenuItem> EditSelectAll() const;
    std::shared_ptr<zf::MenuItem> EditSeparator2() const;
    std::shared_ptr<zf::MenuItem> EditClear() const;
    std::shared_ptr<zf::MenuItem> EditPaste() const;
    std::shared_ptr<zf::MenuItem> EditCopy() const;
    std::shared_ptr<zf::MenuItem> EditCut() const;
    std::shared_ptr<zf::MenuItem> EditSeparator1() const;
    std::shared_ptr<zf::MenuItem> EditUndo() const;
    std::shared_ptr<zf::MenuItem> FileMenu() const;
    std::shared_ptr<zf::MenuItem> FileQuit() const;
    std::shared_ptr<zf::MenuItem> UntitledSeparator() const;
    std::shared_ptr<zf::MenuItem> FileExportToExcel() const;
    std::shared_ptr<zf::MenuItem> FileExportToPDF() const;
    std::shared_ptr<zf::MenuItem> FileExportToWord() const;
    std::shared_ptr<zf::MenuItem> FileSeparator1() const;
    std::shared_ptr<zf::MenuItem> FileLoadFablary() const;
    std::shared_ptr<zf::MenuItem> FileNewFablary() const;

    // ---- control event handlers: each calls one operation ----
    void lstWorlds_SelectionChanged(zf::ListBox*) { DataListSelectionChanged(); }
    void lstLocations_SelectionChanged(zf::ListBox*) { DataListSelectionChanged(); }
    void lstCharacters_SelectionChanged(zf::ListBox*) { DataListSelectionChanged(); }
    void lstTimeline_SelectionChanged(zf::ListBox*) { DataListSelectionChanged(); }
    void lstPlotPoints_SelectionChanged(zf::ListBox*) { DataListSelectionChanged(); }
    void lstWorldRules_SelectionChanged(zf::ListBox*) { DataListSelectionChanged(); }
    void lstInteractions_SelectionChanged(zf::ListBox*) { DataListSelectionChanged(); }
    void lstInventory_SelectionChanged(zf::ListBox*) { DataListSelectionChanged(); }
    void lstGoal_SelectionChanged(zf::ListBox*) { DataListSelectionChanged(); }
    void lstTheme_SelectionChanged(zf::ListBox*) { DataListSelectionChanged(); }
    void lstConstant_SelectionChanged(zf::ListBox*) { DataListSelectionChanged(); }
    void lstOtherFiles_SelectionChanged(zf::ListBox*) { DataListSelectionChanged(); }
    void lstCultureSociety_SelectionChanged(zf::ListBox*) { DataListSelectionChanged(); }
    void lstLoreHistory_SelectionChanged(zf::ListBox*) { DataListSelectionChanged(); }
    void lstMagicScienceTech_SelectionChanged(zf::ListBox*) { DataListSelectionChanged(); }
    void lstMetaProduction_SelectionChanged(zf::ListBox*) { DataListSelectionChanged(); }
    void lstSidebar_SelectionChanged(zf::ListBox*) { SidebarSelectionChanged(lstSidebar()); }

    // Every list's header, the sidebar's included, is painted alike.
    bool lstWorlds_PaintHeaderContent(zf::ListBox*, QPainter& g, int column)
    {
        return PaintHeader(g, column);
    }
    bool lstLocations_PaintHeaderContent(zf::ListBox*, QPainter& g, int column)
    {
        return PaintHeader(g, column);
    }
    bool lstCharacters_PaintHeaderContent(zf::ListBox*, QPainter& g, int column)
    {
        return PaintHeader(g, column);
    }
    bool lstTimeline_PaintHeaderContent(zf::ListBox*, QPainter& g, int column)
    {
        return PaintHeader(g, column);
    }
    bool lstPlotPoints_PaintHeaderContent(zf::ListBox*, QPainter& g, int column)
    {
        return PaintHeader(g, column);
    }
    bool lstWorldRules_PaintHeaderContent(zf::ListBox*, QPainter& g, int column)
    {
        return PaintHeader(g, column);
    }
    bool lstInteractions_PaintHeaderContent(zf::ListBox*, QPainter& g, int column)
    {
        return PaintHeader(g, column);
    }
    bool lstInventory_PaintHeaderContent(zf::ListBox*, QPainter& g, int column)
    {
        return PaintHeader(g, column);
    }
    bool lstGoal_PaintHeaderContent(zf::ListBox*, QPainter& g, int column) { return PaintHeader(g, column); }
    bool lstTheme_PaintHeaderContent(zf::ListBox*, QPainter& g, int column) { return PaintHeader(g, column); }
    bool lstConstant_PaintHeaderContent(zf::ListBox*, QPainter& g, int column)
    {
        return PaintHeader(g, column);
    }
    bool lstOtherFiles_PaintHeaderContent(zf::ListBox*, QPainter& g, int column)
    {
        return PaintHeader(g, column);
    }
    bool lstCultureSociety_PaintHeaderContent(zf::ListBox*, QPainter& g, int column)
    {
        return PaintHeader(g, column);
    }
    bool lstLoreHistory_PaintHeaderContent(zf::ListBox*, QPainter& g, int column)
    {
        return PaintHeader(g, column);
    }
    bool lstMagicScienceTech_PaintHeaderContent(zf::ListBox*, QPainter& g, int column)
    {
        return PaintHeader(g, column);
    }
    bool lstMetaProduction_PaintHeaderContent(zf::ListBox*, QPainter& g, int column)
    {
        return PaintHeader(g, column);
    }
    bool lstSidebar_PaintHeaderContent(zf::ListBox*, QPainter& g, int column)
    {
        return PaintHeader(g, column);
    }

    void btnAdd_Pressed() { HandleAddAction(); }
    void btnEdit_Pressed() { HandleEditAction(); }
    void btnDelete_Pressed() { HandleDeleteAction(); }
    void btnOpen_Pressed() { HandleOpenAction(); }
    void btnLinks_Pressed() { HandleLinksAction(); }
    void btnStoryProfile_Pressed() { HandleStoryProfileAction(); }

    // ---- menus ----
    void AddMenuHandlers();
    bool FileExportToExcel_Action();
    bool FileExportToPDF_Action();
    bool FileExportToWord_Action();
    bool FileLoadFablary_Action();
    bool FileNewFablary_Action();
    bool HelpAbout_Action();
    bool HelpDocumentation_Action();
    bool HelpLicenseAgreement_Action();

    // ---- window events ----
    void Event_Opening();
    void Event_Closing();

    // ---- the open fablary ----
    QString GetTheFileName() const;
    void LoadDataFile();
    void NewDataFile();
    QString StoryMetadataValue(const QString& column) const;
    const zf::StoryDatabase& Database() const { return mDB; }
    const zf::FileItemRef& DatabaseFile() const { return mDatabaseFile; }

    // ---- state and navigation ----
    int CurrentSection() const;
    zf::ListBox* CurrentDataList() const;
    void UpdateButtons();
    void UpdateListVisibility(int section);
    void SetStatus(const QString& text);
    QString SectionName(int section) const;
    void RefreshSection(int section);
    void LoadAllSections();
    void MonitorTabChanges(QTimer* timer);
    QTimer* TabMonitor() const { return mTabMonitor; }

    // ---- actions ----
    void HandleAddAction();
    void HandleEditAction();
    void HandleDeleteAction();
    void HandleOpenAction();
    void HandleLinksAction();
    void HandleStoryProfileAction();
    bool ConfirmDelete(int section, const QString& rowText);
    // Tells the user, and gives true, when a selected row's tag names no
    // record: its stored ID is not an integer, so nothing may act on it.
    bool RefuseRowWithoutID(qint64 recordID);

    // ---- exports ----
    void ExportToWord();
    void ExportToExcel();
    void ExportToPDF();

    // ---- section lists ----
    void ConfigureLists();
    void LoadWorlds();
    void LoadLocations();
    void LoadCharacters();
    void LoadTimeline();
    void LoadPlotPoints();
    void LoadWorldRules();
    void LoadInteractions();
    void LoadInventory();
    void LoadOtherFiles();
    void LoadStructuredSection(zf::Section section); // does nothing for a section that is not structured
    // Reloads a section's list and every other list that shows a name of that
    // section's records, as after one of them was deleted.
    void RefreshListsNaming(int section);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct Controls {
        QTabWidget* tabSections = nullptr;
        zf::ListBox* lstWorlds = nullptr;
        zf::ListBox* lstLocations = nullptr;
        zf::ListBox* lstCharacters = nullptr;
        zf::ListBox* lstTimeline = nullptr;
        zf::ListBox* lstPlotPoints = nullptr;
        zf::ListBox* lstWorldRules = nullptr;
        zf::ListBox* lstInteractions = nullptr;
        zf::ListBox* lstInventory = nullptr;
        zf::ListBox* lstGoal = nullptr;
        zf::ListBox* lstTheme = nullptr;
        zf::ListBox* lstConstant = nullptr;
        zf::ListBox* lstOtherFiles = nullptr;
        zf::ListBox* lstCultureSociety = nullptr;
        zf::ListBox* lstLoreHistory = nullptr;
        zf::ListBox* lstMagicScienceTech = nullptr;
        zf::ListBox* lstMetaProduction = nullptr;
        QLabel* lblStatus = nullptr;
        QPushButton* btnAdd = nullptr;
        QPushButton* btnEdit = nullptr;
        QPushButton* btnDelete = nullptr;
        QPushButton* btnOpen = nullptr;
        QPushButton* btnLinks = nullptr;
        QPushButton* btnStoryProfile = nullptr;
        zf::ListBox* lstSidebar = nullptr;
    };

    // building the window
    void Layout();
    void CreateControls();
    bool PaintHeader(QPainter& g, int column);

    // navigation
    void TabSelectionChanged();
    void SidebarSelectionChanged(zf::ListBox* sidebar);
    void DataListSelectionChanged();

    // life cycle
    void SetCurrentDatabase(zf::StoryDatabase db, zf::FileItemRef file);
    void CloseCurrentDatabase();
    // Opens an existing fablary and makes it current, or refuses the file
    // with a message and leaves it untouched.
    void OpenFablary(const zf::FileItemRef& file);
    // SetCurrentDatabase, giving the errors of the lists that could not be
    // loaded ("Unable to load worlds: " and SQLite's message) instead of
    // showing them in the status line.
    QStringList MakeCurrent(zf::StoryDatabase db, zf::FileItemRef file);
    // One message box listing the lists that could not be loaded; nothing
    // when every list loaded.
    void ReportListErrors(const QStringList& errors);
    // Where the New and Load dialogs start: the folder of the last fablary
    // opened in this run, else the home folder.
    QString FablaryDialogFolder() const;

    // section loading: runs a query and fills one list, reporting a database
    // error in the status line with the given prefix
    using CellReader = std::function<QStringList(const zf::RowSet&)>;
    void LoadList(zf::ListBox* list, const QString& sql, const CellReader& cells, const QString& errorPrefix);
    // Fills a section's list with the section's list query.
    void LoadSectionList(zf::Section section);
    zf::ListBox* ListFor(zf::Section section) const;

    Controls mUI;
    zf::Anchors* mAnchors = nullptr;
    std::shared_ptr<MainMenuBar> mMenuBarModel;
    zf::MenuBarView mMenuView;

    zf::FileItemRef mDatabaseFile;
    zf::StoryDatabase mDB;
    QString mLastFablaryFolder;
    QString mDefaultTitle;
    int mLastTabIndex = 0;
    std::vector<zf::ListBox*> mSectionLists;
    // Set while a fablary becomes current: the list loaders add their errors here.
    QStringList* mListErrors = nullptr;
    bool mSidebarUpdating = false;
    QPointer<QTimer> mTabMonitor;
    bool mTabUpdating = false;
};
