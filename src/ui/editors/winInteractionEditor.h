#pragma once

#include "ui/editors/EditorKit.h"

// The interaction editor: one row of Interactions, a relationship between
// two characters, each chosen from a menu of the fablary's characters or
// left unassigned (stored as NULL).
class winInteractionEditor : public zf::RecordEditor {
    Q_OBJECT
public:
    winInteractionEditor();

    QLabel* lblCharacterA() const { return Control<QLabel>("lblCharacterA"); }
    zf::PopupMenu* popupCharacterA() const { return Control<zf::PopupMenu>("popupCharacterA"); }
    QLabel* lblCharacterB() const { return Control<QLabel>("lblCharacterB"); }
    zf::PopupMenu* popupCharacterB() const { return Control<zf::PopupMenu>("popupCharacterB"); }
    QLabel* lblRelationship() const { return Control<QLabel>("lblRelationship"); }
    zf::TextField* txtRelationship() const { return Control<zf::TextField>("txtRelationship"); }
    QLabel* lblStatus() const { return Control<QLabel>("lblStatus"); }
    zf::TextField* txtStatus() const { return Control<zf::TextField>("txtStatus"); }

    // Shows the editor for a new interaction (record ID 0) or the stored
    // one, with both character menus filled; true only when the user saved.
    bool EditInteraction(const zf::StoryDatabase& db, qint64 recordID);

private:
    // The stored character IDs (0 for none) replace the arguments only when
    // the row was read.
    void LoadInteraction(qint64& firstCharacterID, qint64& secondCharacterID);
    void PopulateCharacters(zf::PopupMenu* menu, qint64 characterID);
    bool SaveInteraction();
    bool SaveInput() override { return SaveInteraction(); }
};
