#pragma once

#include "ui/editors/EditorKit.h"

// The inventory item editor: one row of Inventory. Owner and location are
// free text, not references to characters or locations.
class winInventoryEditor : public zf::RecordEditor {
    Q_OBJECT
public:
    winInventoryEditor();

    QLabel* lblItem() const { return Control<QLabel>("lblItem"); }
    zf::TextField* txtItem() const { return Control<zf::TextField>("txtItem"); }
    QLabel* lblOwner() const { return Control<QLabel>("lblOwner"); }
    zf::TextField* txtOwner() const { return Control<zf::TextField>("txtOwner"); }
    QLabel* lblLocation() const { return Control<QLabel>("lblLocation"); }
    zf::TextField* txtLocation() const { return Control<zf::TextField>("txtLocation"); }
    QLabel* lblNotes() const { return Control<QLabel>("lblNotes"); }
    zf::TextArea* txtNotes() const { return Control<zf::TextArea>("txtNotes"); }

    // Shows the editor for a new inventory item (record ID 0) or the stored
    // one; true only when the user saved it.
    bool EditInventoryItem(const zf::StoryDatabase& db, qint64 recordID);

private:
    void LoadInventoryItem();
    bool SaveInventoryItem();
    bool SaveInput() override { return SaveInventoryItem(); }
};
