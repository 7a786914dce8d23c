#pragma once

#include "ui/editors/EditorKit.h"

// The world editor: one row of Worlds, its name, system or galaxy and lore
// summary.
class winWorldEditor : public zf::RecordEditor {
    Q_OBJECT
public:
    winWorldEditor();

    QLabel* lblName() const { return Control<QLabel>("lblName"); }
    zf::TextField* txtName() const { return Control<zf::TextField>("txtName"); }
    QLabel* lblSystem() const { return Control<QLabel>("lblSystem"); }
    zf::TextField* txtSystem() const { return Control<zf::TextField>("txtSystem"); }
    QLabel* lblSummary() const { return Control<QLabel>("lblSummary"); }
    zf::TextArea* txtSummary() const { return Control<zf::TextArea>("txtSummary"); }

    // Shows the editor for a new world (record ID 0) or the stored one;
    // true only when the user saved it.
    bool EditWorld(const zf::StoryDatabase& db, qint64 recordID);

private:
    void LoadWorld();
    bool SaveWorld();
    bool SaveInput() override { return SaveWorld(); }
};
