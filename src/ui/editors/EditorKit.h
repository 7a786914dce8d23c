#pragma once

#include "platform/Controls.h"
#include "platform/Database.h"

#include <QColor>
#include <QDialog>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QSize>

#include <vector>

namespace zf {

// The kit that every record editor is made of. An editor states two tables:
// its window (frame and controls, as laid out) and its record (table, noun,
// messages and the column each control holds). The kit builds the window,
// runs the protocol shared by all editors and leaves to the editor only what
// is its own. A modal window that edits something other than one record
// (the story profile) takes the window half alone: EditorDialog.
//
// A later editor declares itself like this:
//
//     class winThingEditor : public zf::RecordEditor {
//     public:
//         winThingEditor() : RecordEditor(Window(), Record()) {}
//         zf::TextField* txtName() const { return Control<zf::TextField>("txtName"); }
//         bool EditThing(const StoryDatabase& db, qint64 recordID)
//         {
//             BeginRequest(db, recordID);      // members and "New Thing"/"Edit Thing"
//             if (mRecordID != 0) LoadThing(); else ClearFields();
//             return ShowModal();              // true only after a successful save
//         }
//     private:
//         void LoadThing() { LoadRecordRow(); }
//         bool SaveThing() { return SaveRecordRow(); }
//         bool SaveInput() override { return SaveThing(); }
//     };

// The kinds of control an editor window is made of.
enum class ControlKind {
    Label, // text, black and on one line unless its look says otherwise; never focused
    TextField, // a TextField
    TextArea, // a TextArea
    PopupMenu, // a PopupMenu; its text is one designer row, none selected
    SaveButton, // the default button: Return presses it
    CancelButton, // the cancel button: Escape and closing the window press it
    ComboBox, // a ComboBox, empty
    CheckBox, // a check box with its caption, unchecked
    RoundedRectangle, // a RoundedRectangle, drawn behind the controls created after it
};

// How a control looks where it differs from what its kind gives it.
struct ControlLook {
    int fontSize = 0; // pixels; 0 keeps the kind's size
    bool bold = false;
    QColor textColour {}; // invalid: the kind's (black for labels)
    QColor borderColour {}; // rounded rectangles
    QColor fillColour {}; // rounded rectangles
    bool multiline = false; // labels: the text wraps within the label
};

// One control of an editor window, as laid out. Controls are created in the
// table's order, which is also their stacking order (each lies above those
// before it) and the order of the Tab key.
struct ControlSpec {
    const char* name;
    ControlKind kind;
    QRect rect; // in the content area of a window of the design size
    unsigned locks; // Lock edges the control keeps its distance to
    const char* text = ""; // caption, or a popup menu's designer row
    ControlLook look = {};
    const char* parent = nullptr; // a control created before it; none: the window
};

struct WindowSpec {
    const char* title; // the designer title; each request replaces it
    QSize size; // fixed: the window can not be resized
    std::vector<ControlSpec> controls;
};

// How one column of the record is shown and stored.
enum class FieldKind {
    Text, // a text field or text area: trimmed at both ends, '' when empty
    Reference, // a popup menu whose row tags are record IDs: 0 or no row is NULL
};

struct FieldSpec {
    const char* column;
    const char* control;
    FieldKind kind = FieldKind::Text;
    const char* requiredMessage = nullptr; // set: must not be empty after trimming
};

// The row an editor reads and writes: one row of one table, found by ID.
struct RecordSpec {
    QString table;
    QString noun; // "World" gives the titles "New World" and "Edit World"
    QString loadErrorPrefix; // "Unable to load world: "
    QString saveErrorPrefix; // "Unable to save world: "
    std::vector<FieldSpec> fields; // in the order the statements bind them
};

// A fixed-size modal dialog built from its window table, with Save as its
// default button and Cancel as its cancel button: made hidden, given the
// story database by its entry operation, shown modally, closed by Save after
// a successful save or by Cancel, then dropped.
class EditorDialog : public QDialog {
    Q_OBJECT
public:
    ~EditorDialog() override;

    QPushButton* btnSave() const { return Control<QPushButton>("btnSave"); }
    QPushButton* btnCancel() const { return Control<QPushButton>("btnCancel"); }

    // Save writes the input and closes the window, or leaves the window open
    // with the user's input when nothing was written.
    void btnSave_Pressed();
    // Cancel closes the window; nothing is written.
    void btnCancel_Pressed();

protected:
    explicit EditorDialog(const WindowSpec& window);

    // The window's own save (SaveWorld, SaveLocation, ...): true when written.
    virtual bool SaveInput() = 0;

    // A control of the window by its name, also one inside another control.
    template <typename T> T* Control(const char* name) const
    {
        return findChild<T*>(QString::fromLatin1(name));
    }

    // Shows the window modally, centred on the main screen; returns mSaved
    // once the window has closed.
    bool ShowModal();

    // Escape and closing the window from outside run the Cancel handler.
    void reject() override;

    StoryDatabase mDB;
    bool mSaved = false;

private:
    void BuildWindow(const WindowSpec& window);
    void CloseWindow();
};

// An editor of one record: one row of one table, found by its ID, for one
// add or edit request.
class RecordEditor : public EditorDialog {
    Q_OBJECT
public:
    // Said after the save prefix when the row being edited has gone.
    static QString RecordGoneMessage();

protected:
    RecordEditor(const WindowSpec& window, RecordSpec record);

    // ---- the steps of an entry operation ----

    // Takes the database and record ID, clears mSaved and titles the window
    // "New <noun>" for record ID 0, "Edit <noun>" for any other.
    void BeginRequest(const StoryDatabase& db, qint64 recordID);
    // Empties every text control of the record.
    void ClearFields();
    // Fills the text controls from row mRecordID, as stored. Gives the record's
    // reference columns by name (NULL as 0); nothing for no database, record ID
    // 0, no row, or a database error, which it reports with the load prefix.
    QHash<QString, qint64> LoadRecordRow();
    // Fills a menu with "Unassigned" (tag 0, selected) and one row per row of
    // the query (its "Name" shown, its "ID" the tag), selecting the wanted ID
    // when listed. A database error is reported with the prefix; the rows
    // added before it stay.
    void PopulateReferenceMenu(
        PopupMenu* menu, const QString& sql, qint64 wantedID, const QString& errorPrefix);

    // ---- saving ----

    // Trims and checks the input, then inserts the row (mRecordID becomes its
    // ID) or updates row mRecordID. False, with the window and the input left
    // as they are, when there is no database, a required text is empty (its
    // message shown, its control focused), the database fails (the save
    // prefix and SQLite's message shown), or the row to update has gone.
    bool SaveRecordRow();

    qint64 mRecordID = 0;
    RecordSpec mRecord;

private:
    QString FieldText(const FieldSpec& field) const;
    void SetFieldText(const FieldSpec& field, const QString& text);
};

} // namespace zf
