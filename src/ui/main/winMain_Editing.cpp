// Add and edit: a fresh editor window of the current section's kind per request.
#include "ui/main/winMain.h"

#include "platform/Dialogs.h"

using namespace zf;

void winMain::HandleAddAction()
{
    if (!mDB) {
        Dialogs::MessageBox(QStringLiteral("Create or load a fablary first."));
        return;
    }
    UpdateButtons();
}

void winMain::HandleEditAction()
{
    if (!mDB) {
        Dialogs::MessageBox(QStringLiteral("Create or load a fablary first."));
        return;
    }
    ListBox* list = CurrentDataList();
    if (!list || list->SelectedRowIndex() < 0) {
        Dialogs::MessageBox(QStringLiteral("Select a record to edit."));
        return;
    }
    UpdateButtons();
}
