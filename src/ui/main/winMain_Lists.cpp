// The sixteen section lists: their headings, and the loaders that fill each
// one from the open fablary with the section's list query.
#include "ui/main/winMain.h"

#include "data/Sections.h"

using namespace zf;

ListBox* winMain::ListFor(Section section) const
{
    switch (section) {
    case Section::Worlds:
        return lstWorlds();
    case Section::Locations:
        return lstLocations();
    case Section::Characters:
        return lstCharacters();
    case Section::Timeline:
        return lstTimeline();
    case Section::PlotPoints:
        return lstPlotPoints();
    case Section::WorldRules:
        return lstWorldRules();
    case Section::Interactions:
        return lstInteractions();
    case Section::Inventory:
        return lstInventory();
    case Section::Goals:
        return lstGoal();
    case Section::Themes:
        return lstTheme();
    case Section::Constants:
        return lstConstant();
    case Section::CultureSociety:
        return lstCultureSociety();
    case Section::LoreHistory:
        return lstLoreHistory();
    case Section::MagicScienceTech:
        return lstMagicScienceTech();
    case Section::MetaProduction:
        return lstMetaProduction();
    case Section::OtherFiles:
        return lstOtherFiles();
    }
    return nullptr;
}

void winMain::ConfigureLists()
{
    // Kept by stored section number, as SectionList reads it.
    mSectionLists.clear();
    for (Section section : AllSections())
        mSectionLists.push_back(ListFor(section));
    for (ListBox* list : mSectionLists) {
        list->RemoveAllRows();
        list->setVisible(false);
    }

    for (Section section : AllSections()) {
        const std::vector<const char*>& headers = Facts(section).listHeaders;
        for (int column = 0; column < int(headers.size()); ++column)
            ListFor(section)->SetHeaderAt(column, QString::fromUtf8(headers[size_t(column)]));
    }
}

void winMain::LoadList(ListBox* list, const QString& sql, const CellReader& cells, const QString& errorPrefix)
{
    if (!mDB)
        return;
    list->RemoveAllRows();
    // Rows are collected and handed to the list in one step: adding a long
    // list row by row would make the view redo its bookkeeping every time.
    std::vector<ListRow> rows;
    try {
        auto rs = mDB->SelectSQL(sql);
        if (!rs)
            return;
        const int idColumn = rs->ColumnIndex(QStringLiteral("ID"));
        if (idColumn < 0)
            rs->Column(QStringLiteral("ID")); // raises the database error that names it
        while (!rs->AfterLastRow()) {
            ListRow row;
            row.cells = cells(*rs);
            row.tag = idColumn >= 0 ? rs->ColumnAt(idColumn).IntegerValue() : 0; // NULL reads as 0
            rows.push_back(std::move(row));
            rs->MoveToNextRow();
        }
        rs->Close();
    } catch (const DatabaseException& e) {
        list->AddRows(std::move(rows));
        // While a fablary opens, the errors are gathered and told together
        // once it is open; the status line would only show the last one,
        // and only until the opening's own report replaced it.
        if (mListErrors)
            mListErrors->append(errorPrefix + e.Message());
        else
            SetStatus(errorPrefix + e.Message());
        return;
    }
    list->AddRows(std::move(rows));
}

void winMain::LoadSectionList(Section section)
{
    if (!mDB)
        return;
    const SectionListQuery query = ListQuery(mDB, section);
    LoadList(ListFor(section), query.sql, query.cells, query.errorPrefix);
}

void winMain::LoadWorlds()
{
    LoadSectionList(Section::Worlds);
}

void winMain::LoadLocations()
{
    LoadSectionList(Section::Locations);
}

void winMain::LoadCharacters()
{
    LoadSectionList(Section::Characters);
}

void winMain::LoadTimeline()
{
    LoadSectionList(Section::Timeline);
}

void winMain::LoadPlotPoints()
{
    LoadSectionList(Section::PlotPoints);
}

void winMain::LoadWorldRules()
{
    LoadSectionList(Section::WorldRules);
}

void winMain::LoadInteractions()
{
    LoadSectionList(Section::Interactions);
}

void winMain::LoadInventory()
{
    LoadSectionList(Section::Inventory);
}

void winMain::LoadOtherFiles()
{
    LoadSectionList(Section::OtherFiles);
}

void winMain::LoadStructuredSection(Section section)
{
    if (!mDB || !IsStructured(section))
        return;
    LoadSectionList(section);
}

void winMain::RefreshListsNaming(int section)
{
    RefreshSection(section);
    // A deleted character's interactions are also gone: the database removes
    // them itself, and the list that shows characters' names shows that too.
    if (const std::optional<Section> known = SectionFromIndex(section))
        for (Section list : SectionsShowingNamesOf(*known))
            RefreshSection(SectionIndex(list));
}
