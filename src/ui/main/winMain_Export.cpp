// The three exports of the whole fablary.
#include "ui/main/winMain.h"

#include "platform/Dialogs.h"

using namespace zf;

void winMain::ExportToWord()
{
    if (!mDB) {
        Dialogs::MessageBox(QStringLiteral("No fablary is currently loaded."));
        return;
    }
}

void winMain::ExportToExcel()
{
    if (!mDB) {
        Dialogs::MessageBox(QStringLiteral("No fablary is currently loaded."));
        return;
    }
}

void winMain::ExportToPDF()
{
    if (!mDB) {
        Dialogs::MessageBox(QStringLiteral("No fablary is currently loaded."));
        return;
    }
}
