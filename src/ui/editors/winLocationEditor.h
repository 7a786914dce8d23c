#pragma once

#include "ui/editors/EditorKit.h"

// The location editor: one row of Locations, with the world it belongs to.
class winLocationEditor : public zf::RecordEditor {
    Q_OBJECT
public:
    winLocationEditor();

    QLabel* lblLocationName() const { return Control<QLabel>("lblLocationName"); }
    zf::TextField* txtLocationName() const { return Control<zf::TextField>("txtLocationName"); }
    QLabel* lblWorld() const { return Control<QLabel>("lblWorld"); }
    zf::PopupMenu* popupWorld() const { return Control<zf::PopupMenu>("popupWorld"); }
    QLabel* lblGeography() const { return Control<QLabel>("lblGeography"); }
    zf::TextField* txtGeography() const { return Control<zf::TextField>("txtGeography"); }
    QLabel* lblClimate() const { return Control<QLabel>("lblClimate"); }
    zf::TextField* txtClimate() const { return Control<zf::TextField>("txtClimate"); }
    QLabel* lblCultureNotes() const { return Control<QLabel>("lblCultureNotes"); }
    zf::TextArea* txtCulture() const { return Control<zf::TextArea>("txtCulture"); }

    // Shows the editor for a new location (record ID 0) or the stored one,
    // with the world menu filled; true only when the user saved it.
    bool EditLocation(const zf::StoryDatabase& db, qint64 recordID);

private:
    qint64 LoadLocation(); // the location's world ID, 0 for none
    void PopulateWorlds(qint64 worldID);
    bool SaveLocation();
    bool SaveInput() override { return SaveLocation(); }
};
