// The three exports of the whole fablary, on one shared flow.
#include "ui/main/winMain.h"

#include "export/ExcelExport.h"
#include "export/PdfExport.h"
#include "export/WordExport.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/FileItem.h"
#include "platform/FileTypes.h"

#include <QFileInfo>
#include <QLocale>

#include <functional>
#include <optional>

using namespace zf;

namespace {

// What tells one export apart from the others in the shared flow.
struct ExportTarget {
    QString dialogTitle;
    QString extension;
    FileTypeRef fileType;
    QString unableToCreate; // shown when the writer can make no document at all
    QString successPrefix;
};

// Writes the whole fablary to the path; false when no document could be made.
using ExportWriter = std::function<bool(const QString& path)>;

// True when the path names the open fablary's own file, by another spelling
// or through a link too.
bool IsOpenFablary(const winMain& window, const QString& path)
{
    const FileItemRef& file = window.DatabaseFile();
    if (!file)
        return false;
    const QString target = QFileInfo(path).canonicalFilePath();
    return !target.isEmpty() && target == QFileInfo(file->NativePath()).canonicalFilePath();
}

// Runs one export from the file dialog to the status line; true when the
// document was written.
bool RunExport(winMain& window, const ExportTarget& target, const ExportWriter& write)
{
    if (!window.Database()) {
        Dialogs::MessageBox(QStringLiteral("No fablary is currently loaded."));
        return false;
    }
    const QString path = Dialogs::SaveFile(target.dialogTitle, window.GetTheFileName() + target.extension,
        target.fileType, window.DatabaseFile() ? window.DatabaseFile()->Parent()->NativePath() : QString());
    if (path.isEmpty())
        return false;

    // The existing target is deleted before the export is written: were it
    // the open fablary, the story itself would be lost.
    if (IsOpenFablary(window, path)) {
        Dialogs::MessageBox(QStringLiteral("The open fablary can not be used as the export target."));
        return false;
    }

    // The whole export reads one state of the fablary. Begun before the
    // existing target is deleted: when another program holds the fablary
    // locked, the export fails with nothing written and the old file kept.
    std::optional<ReadTransaction> reading;
    try {
        reading.emplace(*window.Database());
    } catch (const DatabaseException& e) {
        Dialogs::MessageBox(QStringLiteral("Export failed: ") + e.Message());
        return false;
    }

    const FileItem file(path);
    if (file.Exists()) {
        try {
            file.Delete();
        } catch (const IOException& e) {
            Dialogs::MessageBox(QStringLiteral("Error: Can not overwrite the file. ") + e.Message());
        }
    }

    try {
        if (!write(path)) {
            Dialogs::MessageBox(target.unableToCreate);
            return false;
        }
        reading->End();
        window.SetStatus(target.successPrefix + file.NativePath());
        return true;
    } catch (const std::exception& e) {
        Dialogs::MessageBox(QStringLiteral("Export failed: ") + ErrorMessage(e));
        return false;
    }
}

} // namespace

void winMain::ExportToWord()
{
    const ExportTarget target { QStringLiteral("Export Fablary to Word"), QStringLiteral(".docx"),
        FileTypeGroup1::Docx(), QStringLiteral("Unable to create the Word document."),
        QStringLiteral("Exported to Word: ") };
    RunExport(*this, target, [this](const QString& path) {
        WordExport exporter(mDB, mDatabaseFile ? mDatabaseFile->DisplayName() : QString(),
            [this](const QString& column) { return StoryMetadataValue(column); });
        return exporter.WriteDocument(path);
    });
}

void winMain::ExportToExcel()
{
    const ExportTarget target { QStringLiteral("Export Fablary to Excel"), QStringLiteral(".xlsx"),
        FileTypeGroup1::Xlsx(), QStringLiteral("Unable to create the Excel workbook."),
        QStringLiteral("Exported to Excel: ") };
    RunExport(*this, target, [this](const QString& path) {
        ExcelExport exporter(mDB, [this](const QString& column) { return StoryMetadataValue(column); });
        return exporter.WriteWorkbook(path);
    });
}

void winMain::ExportToPDF()
{
    const ExportTarget target { QStringLiteral("Export Fablary to PDF"), QStringLiteral(".pdf"),
        FileTypeGroup1::Pdf(), QString(), QStringLiteral("Exported to PDF: ") };
    qint64 missingGlyphs = 0;
    const bool written = RunExport(*this, target, [this, &missingGlyphs](const QString& path) {
        PdfExport exporter(mDB, mDatabaseFile ? mDatabaseFile->DisplayName() : QString(),
            [this](const QString& column) { return StoryMetadataValue(column); });
        exporter.WriteDocument(path);
        missingGlyphs = exporter.MissingGlyphCount();
        return true;
    });
    // The file is complete, but what shows as boxes is lost to its readers:
    // the user hears of it. The count is written the same on every machine.
    if (written && missingGlyphs > 0)
        Dialogs::MessageBox(
            QStringLiteral("The PDF was written, but %1 characters have no font on this "
                           "computer and show as empty boxes.")
                .arg(QLocale(QLocale::English, QLocale::UnitedStates).toString(missingGlyphs)));
}
