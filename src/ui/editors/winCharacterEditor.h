#pragma once

#include "ui/editors/EditorKit.h"

// The character editor: one row of Characters, with the character's home
// world.
class winCharacterEditor : public zf::RecordEditor {
    Q_OBJECT
public:
    winCharacterEditor();

    QLabel* lblCharacterName() const { return Control<QLabel>("lblCharacterName"); }
    zf::TextField* txtCharacterName() const { return Control<zf::TextField>("txtCharacterName"); }
    QLabel* lblRole() const { return Control<QLabel>("lblRole"); }
    zf::TextField* txtRole() const { return Control<zf::TextField>("txtRole"); }
    QLabel* lblFaction() const { return Control<QLabel>("lblFaction"); }
    zf::TextField* txtFaction() const { return Control<zf::TextField>("txtFaction"); }
    QLabel* lblHomeWorld() const { return Control<QLabel>("lblHomeWorld"); }
    zf::PopupMenu* popupHomeWorld() const { return Control<zf::PopupMenu>("popupHomeWorld"); }
    QLabel* lblPhysical() const { return Control<QLabel>("lblPhysical"); }
    zf::TextArea* txtPhysical() const { return Control<zf::TextArea>("txtPhysical"); }
    QLabel* lblCoreWound() const { return Control<QLabel>("lblCoreWound"); }
    zf::TextArea* txtCoreWound() const { return Control<zf::TextArea>("txtCoreWound"); }

    // Shows the editor for a new character (record ID 0) or the stored one,
    // with the home-world menu filled; true only when the user saved it.
    bool EditCharacter(const zf::StoryDatabase& db, qint64 recordID);

private:
    qint64 LoadCharacter(); // the character's home world ID, 0 for none
    void PopulateWorlds(qint64 worldID);
    bool SaveCharacter();
    bool SaveInput() override { return SaveCharacter(); }
};
