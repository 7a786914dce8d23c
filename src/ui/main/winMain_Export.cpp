// The three exports of the whole fablary, on one shared flow.
#include "ui/main/winMain.h"

#include "export/ExcelExport.h"
#include "export/PdfExport.h"
#include "export/WordExport.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/FileItem.h"
#include "platform/FileReplacement.h"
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

// Writes the whole fablary to the target; false when no document could be made.
using ExportWriter = std::function<bool(const ReplacementTarget& target)>;

// True when the export would replace the open fablary's own file, or one of
// the files SQLite keeps beside it, by whatever path: another spelling, a
// link, the same folder reached another way. Told by the file, not by its name.
bool IsOpenFablary(const winMain& window, const QString& path)
{
    const StoryDatabase& db = window.Database();
    const std::optional<FileIdentity> fablary = db ? db->OpenedFile() : std::nullopt;
    if (!fablary)
        return false;
    if (FileItem(path).Identity() == fablary)
        return true;
    // The journal need not exist yet; it is told by the name of the file
    // beside it.
    const QString target = ReplacementFile::ResolvedTarget(path);
    for (const QString& suffix : SQLiteDatabase::CompanionSuffixes())
        if (target.endsWith(suffix, Qt::CaseInsensitive)
            && FileItem(target.chopped(suffix.size())).Identity() == fablary)
            return true;
    return false;
}

// The number as every message of the exports writes it, grouped the same on
// every machine: 1,134.
QString Count(qint64 n)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(n);
}

// Tells of n things the written file lacks: `one` for one, `many` with the
// count in place of %1 for more, nothing for none.
void TellCount(qint64 n, const QString& one, const QString& many)
{
    if (n == 1)
        Dialogs::MessageBox(one);
    else if (n > 1)
        Dialogs::MessageBox(many.arg(Count(n)));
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

    // The finished document takes the target's place: were it the open
    // fablary, the story itself would be lost.
    if (IsOpenFablary(window, path)) {
        Dialogs::MessageBox(QStringLiteral("The open fablary can not be used as the export target."));
        return false;
    }

    // Nothing is deleted beforehand, so that a failed export leaves the old
    // file as it was; a file that no export can replace, and whatever else
    // keeps its file from being begun (a folder that takes none or can not
    // be searched, a temporary folder that takes no file), are told before
    // anything is built. What stands at the path now, the file or nothing,
    // is the one thing the export may replace: it is held from here on.
    try {
        FileItem(path).CheckReplaceable();
    } catch (const IOException& e) {
        Dialogs::MessageBox(QStringLiteral("Error: Can not overwrite the file. ") + e.Message());
        return false;
    }
    std::optional<ReplacementTarget> claimed;
    try {
        claimed.emplace(ReplacementFile::Claim(path));
    } catch (const IOException& e) {
        Dialogs::MessageBox(QStringLiteral("Export failed: ") + e.Message());
        return false;
    }

    // The whole export reads one state of the fablary. When another program
    // holds it locked, the export fails with nothing written.
    std::optional<ReadTransaction> reading;
    try {
        reading.emplace(*window.Database());
    } catch (const DatabaseException& e) {
        Dialogs::MessageBox(QStringLiteral("Export failed: ") + e.Message());
        return false;
    }

    std::optional<QString> failure;
    try {
        if (write(*claimed)) {
            reading->End();
            // Written; a file of the export's own that it could not remove
            // is named beside it.
            QString status = target.successPrefix + FileItem(path).NativePath();
            for (const QString& left : claimed->LeftBehind())
                status += QStringLiteral("; ") + left;
            window.SetStatus(status);
            return true;
        }
        failure = target.unableToCreate;
    } catch (const std::exception& e) {
        failure = QStringLiteral("Export failed: ") + ErrorMessage(e);
    }
    // Ended before the message, so that another program can write the
    // fablary while the user reads it.
    reading.reset();
    Dialogs::MessageBox(*failure);
    return false;
}

// Tells of the parts whose error line stands in the document in place of
// their records: the file is written, but it is not the whole fablary.
void TellUnreadParts(const QStringList& captions)
{
    if (captions.isEmpty())
        return;
    if (captions.size() == 1)
        Dialogs::MessageBox(QStringLiteral("The document was written, but 1 section could not be read (%1); "
                                           "its error stands in the document in its place.")
                                .arg(captions.first()));
    else
        Dialogs::MessageBox(
            QStringLiteral("The document was written, but %1 sections could not be read (%2); "
                           "their errors stand in the document in their place.")
                .arg(Count(captions.size()), captions.join(QStringLiteral(", "))));
}

} // namespace

void winMain::ExportToWord()
{
    const ExportTarget target { QStringLiteral("Export Fablary to Word"), QStringLiteral(".docx"),
        FileTypeGroup1::Docx(), QStringLiteral("Unable to create the Word document."),
        QStringLiteral("Exported to Word: ") };
    QStringList unread;
    const bool written = RunExport(*this, target, [this, &unread](const ReplacementTarget& file) {
        WordExport exporter(mDB, mDatabaseFile ? mDatabaseFile->DisplayName() : QString(),
            [this](const QString& column) { return StoryMetadataValue(column); });
        const bool made = exporter.WriteDocument(file);
        unread = exporter.UnreadParts();
        return made;
    });
    if (written)
        TellUnreadParts(unread);
}

void winMain::ExportToExcel()
{
    const ExportTarget target { QStringLiteral("Export Fablary to Excel"), QStringLiteral(".xlsx"),
        FileTypeGroup1::Xlsx(), QStringLiteral("Unable to create the Excel workbook."),
        QStringLiteral("Exported to Excel: ") };
    QStringList unread;
    qint64 cutValues = 0;
    const bool written = RunExport(*this, target, [this, &unread, &cutValues](const ReplacementTarget& file) {
        ExcelExport exporter(mDB, [this](const QString& column) { return StoryMetadataValue(column); });
        const bool made = exporter.WriteWorkbook(file);
        unread = exporter.UnreadParts();
        cutValues = exporter.CutValueCount();
        return made;
    });
    if (!written)
        return;
    TellUnreadParts(unread);
    // The cut is kept, as Excel holds no more, but the user hears of what
    // the workbook lacks.
    TellCount(cutValues,
        QStringLiteral(
            "The workbook was written, but 1 value was longer than a cell holds (32,767 characters) "
            "and was cut."),
        QStringLiteral("The workbook was written, but %1 values were longer than a cell holds (32,767 "
                       "characters) and were cut."));
}

void winMain::ExportToPDF()
{
    const ExportTarget target { QStringLiteral("Export Fablary to PDF"), QStringLiteral(".pdf"),
        FileTypeGroup1::Pdf(), QString(), QStringLiteral("Exported to PDF: ") };
    QStringList unread;
    qint64 missingGlyphs = 0;
    const bool written
        = RunExport(*this, target, [this, &unread, &missingGlyphs](const ReplacementTarget& file) {
              PdfExport exporter(mDB, mDatabaseFile ? mDatabaseFile->DisplayName() : QString(),
                  [this](const QString& column) { return StoryMetadataValue(column); });
              exporter.WriteDocument(file);
              unread = exporter.UnreadParts();
              missingGlyphs = exporter.MissingGlyphCount();
              return true;
          });
    if (!written)
        return;
    TellUnreadParts(unread);
    // The file is complete, but what shows as boxes is lost to its readers:
    // the user hears of it.
    TellCount(missingGlyphs,
        QStringLiteral("The PDF was written, but 1 character has no font on this computer and shows as an "
                       "empty box."),
        QStringLiteral("The PDF was written, but %1 characters have no font on this computer and show as "
                       "empty boxes."));
}
