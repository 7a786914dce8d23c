/*
 * Builds modal windows from tables of controls and carries one database row between those controls
 * and its columns. Controls are found again by the object name the table gives them. An entry
 * operation calls BeginRequest, then LoadRecordRow, then PopulateReferenceMenu for its menus, and
 * ShowModal last. The load steps note what each control shows, and SaveRecordRow leaves out every
 * column whose control still shows it. A database error while loading sets mLoadFailed, which
 * keeps the window from opening.
 */
#include "ui/editors/EditorKit.h"

#include "data/FablarySupport.h"
#include "data/Records.h"
#include "data/Sections.h"
#include "platform/Anchors.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"

#include <QCheckBox>

#include <optional>

namespace zf {

namespace {

// A control's font: the size its look gives, or the usual size of its kind.
QFont ControlFont(const ControlLook& look, int usualSize)
{
    // With a usual size of 12, a look of 0 gives 12 and a look of 15 gives 15.
    return SystemFont(look.fontSize > 0 ? look.fontSize : usualSize, look.bold);
}

// The value of a number field: 0 when empty, none when the text is no whole
// number in the signed 32-bit range. A larger number is refused rather than
// cut down to its low 32 bits, which would store another number than the one
// the user typed.
std::optional<qint32> NumberValue(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0;
    bool ok = false;
    // " 42 " gives 42 and "2147483647" is accepted, while "2147483648", "1.5" and "abc" clear ok
    // and give no value. Base 10 is stated so that "010" reads as ten.
    const int value = trimmed.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

// ---- the record of a section ----

RecordTable SectionRecord(int section, std::vector<FieldRow> fields)
{
    const SectionFacts* facts = FactsForIndex(section);
    const QString noun = facts ? QString::fromUtf8(facts->messageNoun) : QStringLiteral("entry");
    // Both prefixes end in a colon and a space because the error text is appended to them
    // directly.
    return { FablarySupport::TableNameForSection(section), FablarySupport::SectionSingularName(section),
        QStringLiteral("Unable to load ") + noun + QStringLiteral(": "),
        QStringLiteral("Unable to save ") + noun + QStringLiteral(": "), std::move(fields) };
}

RecordTable SectionRecord(Section section, std::vector<FieldRow> fields)
{
    return SectionRecord(SectionIndex(section), std::move(fields));
}

// ---- EditorWindow ----

EditorWindow::EditorWindow(const WindowTable& window)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    BuildWindow(window);
}

// Dropping the window drops its reference to the story database; the
// database itself belongs to the main window and stays open.
EditorWindow::~EditorWindow() = default;

// Runs in the base constructor, so the controls already exist when the constructor body of a
// derived class looks them up. The virtual button handlers are only reached later, from clicks.
void EditorWindow::BuildWindow(const WindowTable& window)
{
    setWindowTitle(QString::fromUtf8(window.title));
    setFixedSize(window.size);
    setModal(true);
    setSizeGripEnabled(false);

    auto* anchors = new Anchors(this, window.size);
    // The last control that can take the focus, to which the next such control is chained.
    QWidget* previousStop = nullptr;
    const char* caption = nullptr; // laid out, its control still to come
    for (const ControlRow& row : window.controls) {
        const QString text = QString::fromUtf8(row.text);
        const ControlLook& look = row.look;
        // The lookup goes by object name, so a parent row must stand earlier in the table than the
        // rows inside it.
        QWidget* parent = row.parent ? Control<QWidget>(row.parent) : this;
        Q_ASSERT(parent);
        QWidget* control = nullptr;
        switch (row.kind) {
        case ControlKind::Label:
        case ControlKind::Caption: {
            auto* label = new QLabel(parent);
            SetTextColour(label, look.textColour.isValid() ? look.textColour : QColor(Qt::black));
            // Plain text keeps a text such as "<b>" on screen as written; Qt would otherwise try
            // to detect rich text.
            label->setTextFormat(Qt::PlainText);
            label->setTextInteractionFlags(Qt::NoTextInteraction);
            label->setFocusPolicy(Qt::NoFocus);
            label->setFont(ControlFont(look, 12));
            label->setWordWrap(look.wraps);
            label->setAlignment(Qt::AlignLeft | (look.wraps ? Qt::AlignTop : Qt::AlignVCenter));
            label->setText(text);
            control = label;
            break;
        }
        case ControlKind::TextField: {
            auto* field = new TextField(parent);
            SetFieldColours(field, Qt::white, Qt::black);
            field->setFont(ControlFont(look, 0));
            field->SetHint(text);
            control = field;
            break;
        }
        case ControlKind::TextArea: {
            auto* area = new TextArea(parent);
            SetFieldColours(area, Qt::white, Qt::black);
            area->setFont(ControlFont(look, 0));
            area->SetText(text);
            control = area;
            break;
        }
        case ControlKind::PopupMenu: {
            auto* menu = new PopupMenu(parent);
            menu->setFont(ControlFont(look, 0));
            if (!text.isEmpty())
                menu->AddRow(text);
            control = menu;
            break;
        }
        case ControlKind::DefaultButton:
        case ControlKind::CancelButton:
        case ControlKind::Button: {
            auto* button = new QPushButton(LiteralCaption(text), parent);
            button->setFont(ControlFont(look, 12));
            // Only the default button answers Return, whichever control has
            // the focus: Qt would otherwise let a focused button take Return
            // for itself.
            button->setAutoDefault(false);
            button->setDefault(row.kind == ControlKind::DefaultButton);
            // The lambda calls the virtual handler when the button is clicked, so the override of
            // the finished object runs.
            if (row.kind == ControlKind::DefaultButton)
                connect(button, &QPushButton::clicked, this, Guarded([this] { DefaultButtonPressed(); }));
            else if (row.kind == ControlKind::CancelButton)
                connect(button, &QPushButton::clicked, this, Guarded([this] { CancelButtonPressed(); }));
            control = button;
            break;
        }
        case ControlKind::ListBox: {
            auto* list = new ListBox(parent);
            list->setFont(ControlFont(look, 12));
            // One column more than there are commas: "20%,80%" has one comma and gives two
            // columns.
            list->SetColumnCount(int(text.count(u',')) + 1);
            list->SetColumnWidths(text);
            list->SetHasHeader(true);
            list->SetAutomaticRowHeight(look.automaticRowHeight);
            control = list;
            break;
        }
        case ControlKind::ComboBox: {
            auto* combo = new ComboBox(parent);
            combo->setFont(ControlFont(look, 0));
            control = combo;
            break;
        }
        case ControlKind::CheckBox: {
            auto* box = new QCheckBox(LiteralCaption(text), parent);
            if (look.textColour.isValid())
                SetTextColour(box, look.textColour);
            box->setFont(ControlFont(look, 12));
            box->setFocusPolicy(Qt::StrongFocus);
            control = box;
            break;
        }
        case ControlKind::RoundedRectangle: {
            auto* rectangle = new RoundedRectangle(parent);
            if (look.borderColour.isValid())
                rectangle->SetBorderColor(look.borderColour);
            if (look.fillColour.isValid())
                rectangle->SetFillColor(look.fillColour);
            control = rectangle;
            break;
        }
        }
        // Control(), the parent lookup above and the caption lookup in WriteErrorMessage all
        // depend on this name. A control without it could not be found again.
        control->setObjectName(QString::fromLatin1(row.name));
        // A caption waits for the next row that is neither Label nor Caption. For example, Caption
        // "lblName", a Label and TextField "txtName" store txtName -> lblName. Clearing it
        // afterwards keeps a later control from getting the same caption, and a second caption in
        // a row replaces the first.
        if (row.kind == ControlKind::Caption) {
            caption = row.name;
        } else if (row.kind != ControlKind::Label && caption) {
            mCaptionLabels.insert(QString::fromLatin1(row.name), QString::fromLatin1(caption));
            caption = nullptr;
        }
        anchors->Place(control, row.rect, row.locks);
        // Qt sets the Tab order in pairs: for controls A, B and C the calls are (A, B) and then
        // (B, C). Labels have no focus policy and are passed over.
        if (control->focusPolicy() != Qt::NoFocus) {
            if (previousStop)
                setTabOrder(previousStop, control);
            previousStop = control;
        }
    }
}

bool EditorWindow::ShowModal()
{
    // A record or menu that failed to load would be saved as what the window
    // shows in its place (empty texts, NULL references) over what is stored.
    if (mLoadFailed)
        return false;
    CentreOnMainScreen(this);
    // Blocks until done() is called. The dialog's result code is ignored, since mSaved carries the
    // answer.
    exec();
    return mSaved;
}

void EditorWindow::CloseWindow(bool saved)
{
    mSaved = saved;
    done(saved ? QDialog::Accepted : QDialog::Rejected);
}

void EditorWindow::reject()
{
    // QDialog comes here for Escape and for a close event. Its own reject is not called, so the
    // window stays open unless the handler ends it through CloseWindow.
    RunGuarded([this] { CancelButtonPressed(); });
}

QString EditorWindow::WriteErrorMessage(const DatabaseException& e, const std::vector<FieldRow>& fields) const
{
    // Only this exception type names a column; other database errors keep their own message.
    const auto* notStored = dynamic_cast<const ValueNotStoredException*>(&e);
    if (!notStored)
        return e.Message();
    for (const FieldRow& field : fields) {
        if (notStored->Column() != QLatin1String(field.column))
            continue;
        // Goes from the column to its control, from there to the caption's name, and then to the
        // label itself, whose text is read now. If a link is missing or the caption is empty, the
        // exception's own message is used.
        const auto label = mCaptionLabels.constFind(QString::fromLatin1(field.control));
        const QLabel* caption = label != mCaptionLabels.constEnd() ? findChild<QLabel*>(*label) : nullptr;
        if (caption && !caption->text().isEmpty())
            return ValueNotStoredException::MessageFor(caption->text());
    }
    return e.Message();
}

// ---- RecordEditor ----

RecordEditor::RecordEditor(const WindowTable& window, RecordTable record)
    : EditorWindow(window)
    , mRecord(std::move(record))
{
    // A choice the user makes counts even where it selects the row already
    // shown: "Unassigned" chosen for a world that is gone stores NULL.
    for (const FieldRow& field : mRecord.fields) {
        if (field.kind != FieldKind::Reference)
            continue;
        if (PopupMenu* menu = Control<PopupMenu>(field.control)) {
            const QString column = QString::fromLatin1(field.column);
            // Qt emits activated only for a choice by the user, even of the current row. A signal
            // for index changes would miss that case and would also fire while the menu is being
            // filled. The column is captured by value because the lambda outlives this loop.
            connect(menu, &QComboBox::activated, this, [this, column] { mChosenMenus.insert(column); });
        }
    }
}

RecordEditor::~RecordEditor() = default;

QString RecordEditor::RecordGoneMessage()
{
    return QStringLiteral("The record no longer exists.");
}

// Must come before the load steps. Notes left from an earlier record would make Unchanged compare
// against the wrong one, and a column could be wrongly left out of the save.
void RecordEditor::BeginRequest(const StoryDatabase& db, qint64 recordID)
{
    mDB = db;
    mRecordID = recordID;
    mSaved = false;
    mLoadFailed = false;
    mRecordLoaded = false;
    mShownTexts.clear();
    mShownRows.clear();
    mChosenMenus.clear();
    setWindowTitle((recordID != 0 ? QStringLiteral("Edit ") : QStringLiteral("New ")) + mRecord.noun);
}

QString RecordEditor::FieldText(const FieldRow& field) const
{
    QWidget* control = Control<QWidget>(field.control);
    if (auto* textField = qobject_cast<TextField*>(control))
        return textField->Text();
    if (auto* area = qobject_cast<TextArea*>(control))
        return area->Text();
    // Other controls, and a name that is not found, read as empty. A requiredMessage therefore
    // suits only fields held in a text control.
    return QString();
}

void RecordEditor::SetFieldText(const FieldRow& field, const QString& text)
{
    QWidget* control = Control<QWidget>(field.control);
    if (auto* textField = qobject_cast<TextField*>(control))
        textField->SetText(text);
    else if (auto* area = qobject_cast<TextArea*>(control))
        area->SetText(text);
}

void RecordEditor::ClearFields()
{
    // Reference menus are left alone here; PopulateReferenceMenu resets them.
    for (const FieldRow& field : mRecord.fields)
        if (field.kind != FieldKind::Reference)
            SetFieldText(field, QString());
}

QHash<QString, qint64> RecordEditor::LoadRecordRow()
{
    QHash<QString, qint64> references;
    if (!mDB || mRecordID == 0)
        return references;
    QStringList columns;
    // The columns are asked for in the order of the fields, so value i of the row belongs to field
    // i below.
    for (const FieldRow& field : mRecord.fields)
        columns << QString::fromLatin1(field.column);
    try {
        const std::optional<std::vector<StoredValue>> row
            = LoadRecord(mDB, mRecord.table, columns, mRecordID);
        // A missing row is no load failure: the window can still open. mRecordLoaded stays false,
        // so a save treats every field as changed, and the update then reports that the record is
        // gone.
        if (!row)
            return references;
        for (size_t i = 0; i < mRecord.fields.size(); ++i) {
            const FieldRow& field = mRecord.fields[i];
            const StoredValue& value = (*row)[i];
            switch (field.kind) {
            case FieldKind::Text:
                SetFieldText(field, value.text);
                break;
            case FieldKind::Number:
                // As stored, in full: a text or a real written by another
                // program shows as it is. Left alone it is kept as stored;
                // changed, it must be a number, rather than a number read out
                // of it being stored in its place. NULL has no text and reads
                // as 0.
                SetFieldText(field, value.isNull ? QStringLiteral("0") : value.text);
                break;
            case FieldKind::Reference:
                // Only a whole number names a record, as the lists' joins
                // take 7.0 for 7; a 1.5 or a text written elsewhere would
                // otherwise select record 1.
                references.insert(QString::fromLatin1(field.column), value.integer.value_or(0));
                break;
            }
        }
        // Read back from the controls, as Save will read them.
        for (const FieldRow& field : mRecord.fields)
            if (field.kind != FieldKind::Reference)
                mShownTexts.insert(QString::fromLatin1(field.column), FieldText(field));
        // Set only after all fields were filled and noted. After an error partway, no field counts
        // as unchanged.
        mRecordLoaded = true;
    } catch (const DatabaseException& e) {
        mLoadFailed = true;
        Dialogs::MessageBox(mRecord.loadErrorPrefix + e.Message());
        // Drops references already gathered, so the caller never gets part of a row.
        return {};
    }
    return references;
}

void RecordEditor::PopulateReferenceMenu(PopupMenu* menu, Section section, qint64 wantedID)
{
    menu->RemoveAllRows();
    menu->AddRow(QStringLiteral("Unassigned"), 0);
    menu->SetSelectedRowIndex(0);
    if (!mDB)
        return;
    try {
        ForEachNamedRecord(mDB, section, [&](qint64 id, const QString& name) {
            // The new row is the last one, hence RowCount() - 1. With records 5 and 9 listed and 9
            // wanted, the rows are Unassigned, 5 and 9, and index 2 is selected.
            menu->AddRow(name, id);
            if (wantedID != 0 && id == wantedID)
                menu->SetSelectedRowIndex(menu->RowCount() - 1);
        });
    } catch (const DatabaseException& e) {
        mLoadFailed = true;
        Dialogs::MessageBox(Facts(section).listQuery(section, {}).errorPrefix + e.Message());
        return;
    }
    // Noting a row needs a loaded record, so LoadRecordRow must have run first. Suppose the record
    // refers to ID 7, which is no longer listed: the menu shows Unassigned and row 0 is noted. If
    // the user leaves the menu alone, the stored 7 is kept; choosing Unassigned stores NULL.
    if (!mRecordLoaded)
        return;
    for (const FieldRow& field : mRecord.fields)
        if (field.kind == FieldKind::Reference && menu->objectName() == QLatin1String(field.control))
            mShownRows.insert(QString::fromLatin1(field.column), menu->SelectedRowIndex());
}

bool RecordEditor::Unchanged(const FieldRow& field) const
{
    // A new record has nothing stored to keep, so all its columns go into the insert.
    if (!mRecordLoaded || mRecordID == 0)
        return false;
    const QString column = QString::fromLatin1(field.column);
    if (field.kind == FieldKind::Reference) {
        // A menu counts as unchanged only if its row was noted, the user activated nothing in it
        // and the same row is still selected. A menu whose row was never noted is therefore
        // written.
        const auto shown = mShownRows.constFind(column);
        const PopupMenu* menu = Control<PopupMenu>(field.control);
        return shown != mShownRows.constEnd() && menu && !mChosenMenus.contains(column)
            && menu->SelectedRowIndex() == *shown;
    }
    const auto shown = mShownTexts.constFind(column);
    return shown != mShownTexts.constEnd() && FieldText(field) == *shown;
}

bool RecordEditor::SaveRecordRow()
{
    if (!mDB)
        return false;
    // Required texts are checked even when unchanged, so a loaded record whose required text is
    // blank can't be saved until it is filled in.
    for (const FieldRow& field : mRecord.fields) {
        if (!field.requiredMessage || !FieldText(field).trimmed().isEmpty())
            continue;
        Dialogs::MessageBox(QString::fromUtf8(field.requiredMessage));
        if (QWidget* control = Control<QWidget>(field.control))
            control->setFocus();
        return false;
    }
    for (const FieldRow& field : mRecord.fields) {
        // Unchanged comes first, so that a stored "abc" the user never touched is not refused. The
        // last test asks whether there is a value, not whether it is nonzero, so an empty field,
        // read as 0, passes.
        if (field.kind != FieldKind::Number || Unchanged(field) || NumberValue(FieldText(field)))
            continue;
        Dialogs::MessageBox(QString::fromUtf8(field.invalidMessage));
        if (QWidget* control = Control<QWidget>(field.control))
            control->setFocus();
        return false;
    }

    // Both lists grow together, one value for each column, because values are matched to columns
    // by position.
    QStringList columns;
    SqlParams values;
    for (const FieldRow& field : mRecord.fields) {
        if (Unchanged(field))
            continue;
        columns << QString::fromLatin1(field.column);
        if (field.kind == FieldKind::Text) {
            values.emplace_back(FieldText(field).trimmed());
            continue;
        }
        if (field.kind == FieldKind::Number) {
            // Dereferencing relies on the loop above, which has already refused each changed
            // number field without a value.
            values.emplace_back(qint64(*NumberValue(FieldText(field))));
            continue;
        }
        const PopupMenu* menu = Control<PopupMenu>(field.control);
        // No menu or no selected row gives -1 and then ID 0, the same as the tag of Unassigned,
        // and both are stored as NULL.
        const int row = menu ? menu->SelectedRowIndex() : -1;
        const qint64 id = row >= 0 ? menu->RowTagAt(row) : 0;
        if (id != 0)
            values.emplace_back(id);
        else
            values.emplace_back(SqlNull);
    }

    std::optional<QString> failure;
    try {
        if (mRecordID != 0) {
            // A row deleted elsewhere since the editor opened takes the update
            // without complaint; saying "saved" would lose the user's text.
            if (!UpdateRecord(mDB, mRecord.table, columns, values, mRecordID))
                failure = RecordGoneMessage();
        } else {
            // If the insert throws, mRecordID stays 0, and pressing Save again tries another
            // insert instead of an update.
            mRecordID = InsertRecord(mDB, mRecord.table, columns, values);
        }
    } catch (const DatabaseException& e) {
        failure = WriteErrorMessage(e, mRecord.fields);
    }
    if (!failure)
        return true;
    Dialogs::MessageBox(mRecord.saveErrorPrefix + *failure);
    return false;
}

void RecordEditor::btnSave_Pressed()
{
    // On failure the window stays open with the input intact; SaveRecordRow has already shown the
    // reason when a check or the database refused it.
    if (!SaveInput())
        return;
    CloseWindow(true);
}

void RecordEditor::btnCancel_Pressed()
{
    CloseWindow(false);
}

} // namespace zf
