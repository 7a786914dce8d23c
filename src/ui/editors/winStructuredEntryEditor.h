#pragma once

#include "ui/editors/EditorKit.h"

// The one editor of the seven structured sections (goals to meta and
// production): one row of the section's table, with its captions and hints
// taken from the section vocabulary when the window is opened.
class winStructuredEntryEditor : public zf::RecordEditor {
    Q_OBJECT
public:
    winStructuredEntryEditor();

    QLabel* lblCategory() const { return Control<QLabel>("lblCategory"); }
    zf::TextField* txtCategory() const { return Control<zf::TextField>("txtCategory"); }
    QLabel* lblTitle() const { return Control<QLabel>("lblTitle"); }
    zf::TextField* txtTitle() const { return Control<zf::TextField>("txtTitle"); }
    QLabel* lblFocus() const { return Control<QLabel>("lblFocus"); }
    zf::TextField* txtFocus() const { return Control<zf::TextField>("txtFocus"); }
    QLabel* lblSummary() const { return Control<QLabel>("lblSummary"); }
    zf::TextArea* txtSummary() const { return Control<zf::TextArea>("txtSummary"); }
    QLabel* lblDetails() const { return Control<QLabel>("lblDetails"); }
    zf::TextArea* txtDetails() const { return Control<zf::TextArea>("txtDetails"); }

    // Shows the editor for a new entry (record ID 0) or the stored one of the
    // structured section (goals to meta and production); true only when the
    // user saved it.
    bool EditEntry(const zf::StoryDatabase& db, int sectionID, qint64 recordID);

private:
    void ConfigureForSection();
    void LoadEntry();
    bool SaveEntry();
    bool SaveInput() override { return SaveEntry(); }

    int mSectionID = 0;
    QString mTableName; // from the section vocabulary only, never from input
};
