#pragma once

#include "ui/editors/EditorKit.h"

// The other-file editor: one row of Other_Files, a reference to a file on
// disk. It only records where the file is: the path is stored as typed or
// chosen (trimmed) and never checked or opened here.
class winOtherFileEditor : public zf::RecordEditor {
    Q_OBJECT
public:
    winOtherFileEditor();

    QLabel* lblFileName() const { return Control<QLabel>("lblFileName"); }
    zf::TextField* txtFileName() const { return Control<zf::TextField>("txtFileName"); }
    QLabel* lblFilePath() const { return Control<QLabel>("lblFilePath"); }
    zf::TextField* txtFilePath() const { return Control<zf::TextField>("txtFilePath"); }
    QPushButton* btnBrowse() const { return Control<QPushButton>("btnBrowse"); }
    QLabel* lblDescription() const { return Control<QLabel>("lblDescription"); }
    zf::TextArea* txtDescription() const { return Control<zf::TextArea>("txtDescription"); }

    // Lets the user choose a file: its native path replaces the location,
    // and its name fills the name field when that is empty. A cancelled
    // chooser, or a chosen file that does not exist, changes nothing.
    void btnBrowse_Pressed();

    // Shows the editor for a new entry (record ID 0) or the stored one; true
    // only when the user saved it.
    bool EditOtherFile(const zf::StoryDatabase& db, qint64 recordID);

private:
    void LoadOtherFile();
    bool SaveOtherFile();
    bool SaveInput() override { return SaveOtherFile(); }
};
