#pragma once

#include "data/Schema.h"
#include "support/FakeDialogs.h"
#include "support/ModalDriver.h"
#include "support/TestSupport.h"
#include "ui/editors/EditorKit.h"

#include <QTest>

namespace zf::test {

// A fresh fablary with the full schema and foreign keys on, as the main
// window makes one current, and the dialogs answered by FakeDialogs.
class EditorTest : public TempDirTest {
protected:
    void SetUp() override
    {
        db = NewDatabase(PathFor("story.Fablary"));
        InitializeDatabaseSchema(db);
        db->ExecuteSQL("PRAGMA foreign_keys = ON");
    }

    QStringList& Messages() { return seams.dialogs->messages; }
    QString Value(const QString& sql, const SqlParams& params = {}) { return Scalar(db, sql, params); }
    int Count(const QString& table) { return Value("SELECT COUNT(*) FROM " + table).toInt(); }

    DialogSeams seams;
    StoryDatabase db;
};

// The text of a text field or text area of an editor, by the control's name.
inline QString TextOf(QWidget* editor, const QString& control)
{
    QWidget* w = editor->findChild<QWidget*>(control);
    if (auto* field = qobject_cast<TextField*>(w))
        return field->Text();
    if (auto* area = qobject_cast<TextArea*>(w))
        return area->Text();
    ADD_FAILURE() << "no text control " << control.toStdString();
    return QString();
}

inline void SetTextOf(QWidget* editor, const QString& control, const QString& text)
{
    QWidget* w = editor->findChild<QWidget*>(control);
    if (auto* field = qobject_cast<TextField*>(w))
        field->SetText(text);
    else if (auto* area = qobject_cast<TextArea*>(w))
        area->SetText(text);
    else
        ADD_FAILURE() << "no text control " << control.toStdString();
}

inline PopupMenu* MenuOf(QWidget* editor, const QString& control)
{
    return editor->findChild<PopupMenu*>(control);
}

inline void Press(QWidget* editor, const char* button)
{
    auto* b = editor->findChild<QPushButton*>(button);
    ASSERT_NE(b, nullptr) << button;
    b->click();
}

inline void Key(QWidget* editor, Qt::Key key)
{
    QWidget* target = editor->focusWidget() ? editor->focusWidget() : editor;
    QTest::keyClick(target, key);
}

// The names of the controls that Tab visits, starting at the first.
inline QStringList TabOrder(QWidget* window)
{
    QStringList names;
    QWidget* first = nullptr;
    for (QWidget* w = window->nextInFocusChain(); w && w != window && w != first; w = w->nextInFocusChain()) {
        if (!first)
            first = w;
        if ((w->focusPolicy() & Qt::TabFocus) && w->parentWidget() == window)
            names << w->objectName();
    }
    return names;
}

} // namespace zf::test
