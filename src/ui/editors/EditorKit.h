#pragma once

#include "data/Section.h"
#include "platform/Controls.h"
#include "platform/Database.h"
#include "platform/ListBox.h"

#include <QColor>
#include <QDialog>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QSet>
#include <QSize>

#include <vector>

namespace zf {

// The kit that every record editor is made of. An editor states two tables:
// its window (frame and controls, as laid out) and its record (its section,
// whose table, noun and messages the section table gives, and the column each
// control holds). The kit builds the window, runs the protocol shared by all
// editors and leaves to the editor only what is its own.
//
// A later editor declares itself like this, its Record() being
// SectionRecord(Section::Things, { fields }):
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
//
// A modal window that is not a one-record editor (the link manager, the story
// profile) derives from EditorWindow alone: it gets the window built from its
// table, its default and cancel buttons, Escape and the modal showing, says
// what its two buttons do, and connects the events of its other controls
// itself once the window is built.

// The kinds of control an editor window is made of.
enum class ControlKind {
    Label, // text, black and on one line unless its look says otherwise; never focused
    Caption, // a Label that names the next control of the table that is neither: the field
             // it captions, as a message about that field's value names it
    TextField, // a TextField
    TextArea, // a TextArea
    PopupMenu, // a PopupMenu; its text is its one row until the window fills it, none selected
    DefaultButton, // the default button: Return presses it
    CancelButton, // the cancel button: Escape and closing the window press it
    Button, // a push button the window connects itself
    ListBox, // a ListBox with a header row; its text is the column widths
    ComboBox, // a ComboBox, empty
    CheckBox, // a check box with its caption, unchecked
    RoundedRectangle, // a RoundedRectangle, drawn behind the controls created after it
    SaveButton = DefaultButton, // a saving window's default button
};

// How a control looks where it differs from what its kind gives it.
struct ControlLook {
    int fontSize = 0; // pixels; 0 keeps the kind's size
    bool bold = false;
    QColor textColour {}; // labels and check boxes; invalid: the kind's (black for labels)
    QColor borderColour {}; // rounded rectangles
    QColor fillColour {}; // rounded rectangles
    bool wraps = false; // labels: the text wraps within the label
    bool automaticRowHeight = false; // list boxes: each row as tall as its lines need
};

// One control of an editor window, as laid out. Controls are created in the
// table's order, which is also their stacking order (each lies above those
// before it) and the order of the Tab key.
struct ControlRow {
    const char* name;
    ControlKind kind;
    QRect rect; // in the content area of a window of the design size
    unsigned locks; // Lock edges the control keeps its distance to
    // A caption, a popup menu's placeholder row, a text field's hint or a list
    // box's column widths ("20%,80%", one column per width).
    const char* text = "";
    ControlLook look = {};
    const char* parent = nullptr; // a control created before it; none: the window
};

struct WindowTable {
    const char* title; // the title as built; each request replaces it
    QSize size; // fixed: the window can not be resized
    std::vector<ControlRow> controls;
};

// How one column of the record is shown and stored.
enum class FieldKind {
    Text, // a text field or text area: trimmed at both ends, '' when empty
    Reference, // a popup menu whose row tags are record IDs: 0 or no row is NULL
    Number, // a text field holding a whole number: trimmed, 0 when empty, shown as
            // stored; a changed text that is no number in the signed 32-bit range is refused
};

struct FieldRow {
    const char* column;
    const char* control;
    FieldKind kind = FieldKind::Text;
    const char* requiredMessage = nullptr; // set: must not be empty after trimming
    const char* invalidMessage = nullptr; // a Number's message for a text that is no number
};

// The row an editor reads and writes: one row of one table, found by ID.
// Made by SectionRecord, which takes all but the fields from the section table.
struct RecordTable {
    QString table;
    QString noun; // "World" gives the titles "New World" and "Edit World"
    QString loadErrorPrefix; // "Unable to load world: "
    QString saveErrorPrefix; // "Unable to save world: "
    std::vector<FieldRow> fields; // in the order the statements bind them
};

// The record of a section's editor: its table, its noun and the prefixes of
// its messages as the section table states them, with the editor's fields.
// A number that names no section gets no table, the noun "Entry" and the
// messages of an entry.
RecordTable SectionRecord(int section, std::vector<FieldRow> fields);
RecordTable SectionRecord(Section section, std::vector<FieldRow> fields);

// A fixed-size movable modal dialog built from its window table: made
// hidden, given the story database and shown modally by its entry operation,
// then dropped. Return presses its default button, Escape and closing the
// window press its cancel button.
class EditorWindow : public QDialog {
    Q_OBJECT
public:
    ~EditorWindow() override;

protected:
    explicit EditorWindow(const WindowTable& window);

    // What the default and the cancel button of the table do.
    virtual void DefaultButtonPressed() = 0;
    virtual void CancelButtonPressed() = 0;

    // A control of the window by its name, also one inside another control.
    template <typename T> T* Control(const char* name) const
    {
        return findChild<T*>(QString::fromLatin1(name));
    }

    // Shows the window modally, centred on the main screen and without a
    // parent window; returns mSaved once the window has closed. After a
    // failed load (mLoadFailed) the window stays hidden and it returns false:
    // a window that could not read what it edits must never write it back.
    bool ShowModal();
    // Ends the modal showing; mSaved becomes `saved`.
    void CloseWindow(bool saved);

    // Escape and closing the window from outside run the cancel button's handler.
    void reject() override;

    // A write's database error as the window tells it: SQLite's message, or
    // for a value the database would not keep as entered, the message naming
    // its field as the window shows it, by the text its control's caption
    // shows now (which the window may have changed since it was built), or
    // by its column when the control has none.
    QString WriteErrorMessage(const DatabaseException& e, const std::vector<FieldRow>& fields) const;

    StoryDatabase mDB;
    bool mSaved = false;
    // Set by a load step that failed with a database error (its message
    // already shown); the entry operation then opens nothing.
    bool mLoadFailed = false;

private:
    void BuildWindow(const WindowTable& window);

    // The caption of each control that has one, by the control's name, as
    // the window's table lays them out.
    QHash<QString, QString> mCaptionLabels;
};

// A record editor: one add or edit request of one record, one row of one
// table found by its ID, closed by Save after a successful save or by Cancel.
class RecordEditor : public EditorWindow {
    Q_OBJECT
public:
    ~RecordEditor() override;

    QPushButton* btnSave() const { return Control<QPushButton>("btnSave"); }
    QPushButton* btnCancel() const { return Control<QPushButton>("btnCancel"); }

    // Save writes the record and closes the window, or leaves the window open
    // with the user's input when the record was not written.
    void btnSave_Pressed();
    // Cancel closes the window; nothing is written.
    void btnCancel_Pressed();

    // Said after the save prefix when the row being edited has gone.
    static QString RecordGoneMessage();

protected:
    RecordEditor(const WindowTable& window, RecordTable record);

    // The editor's own save (SaveWorld, SaveLocation, ...): true when written.
    virtual bool SaveInput() = 0;

    // ---- the steps of an entry operation ----

    // Takes the database and record ID, clears mSaved and mLoadFailed and
    // titles the window "New <noun>" for record ID 0, "Edit <noun>" for any
    // other.
    void BeginRequest(const StoryDatabase& db, qint64 recordID);
    // Empties every text and number control of the record.
    void ClearFields();
    // Fills the text and number controls from row mRecordID, as stored (a
    // number as its text, NULL as 0). Gives the record's reference columns
    // by name (NULL as 0); nothing for no database, record ID 0, no row, or a
    // database error, which it reports with the load prefix and which sets
    // mLoadFailed. Notes what each control shows, so that Save can tell the
    // fields the user changed.
    QHash<QString, qint64> LoadRecordRow();
    // Fills a menu with "Unassigned" (tag 0, selected) and one row per record
    // of the section, by name (its name shown, its ID the tag), selecting the
    // wanted ID when listed. A database error is reported as the section's
    // list reports it ("Unable to load worlds: ") and sets mLoadFailed; the
    // rows added before it stay. Called after LoadRecordRow, it notes the row
    // selected for the loaded record.
    void PopulateReferenceMenu(PopupMenu* menu, Section section, qint64 wantedID);

    // ---- saving ----

    // Trims and checks the input, then inserts the row (mRecordID becomes its
    // ID) or updates row mRecordID. A field of a loaded record that the user
    // left as shown keeps its stored value, byte for byte: it is neither
    // trimmed, checked as a number nor written. False, with the window and the input left
    // as they are, when there is no database, a required text is empty or a
    // number field holds no number (checked in that order, the first refusal
    // alone shown and its control focused), the database fails (the save
    // prefix and SQLite's message shown), would keep a value otherwise than
    // entered (the save prefix and WriteErrorMessage shown, nothing written),
    // or the row to update has gone.
    bool SaveRecordRow();

    qint64 mRecordID = 0;
    RecordTable mRecord;

private:
    void DefaultButtonPressed() override { btnSave_Pressed(); }
    void CancelButtonPressed() override { btnCancel_Pressed(); }
    QString FieldText(const FieldRow& field) const;
    void SetFieldText(const FieldRow& field, const QString& text);
    // Whether the user left the field of the loaded record as it was shown.
    bool Unchanged(const FieldRow& field) const;

    // What the loaded record showed, by column: the text of each text and
    // number control, the selected row of each reference menu (taken once
    // the menu is filled). A field that still shows it is written back as
    // stored, not as read out of its control: a control does not hold every
    // value a column can (a blob, an integer in a text column, a world that
    // is gone) and trimming would change a stored text.
    QHash<QString, QString> mShownTexts;
    QHash<QString, int> mShownRows;
    // Reference menus in which the user chose a row, the shown one too.
    QSet<QString> mChosenMenus;
    bool mRecordLoaded = false;
};

} // namespace zf
