#include "platform/Dialogs.h"

#include "platform/Controls.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QLabel>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>
#include <QStyle>

namespace zf {

namespace {

// Without a title of its own a dialog would be titled with the executable's
// file name on X11.
const char* const kProgramTitle = "Zorvane Fablary";

// Describes each entry a file dialog lists by its name and kind alone. Qt's
// own provider guesses a file's type from its content whenever the name
// leaves it open, and the dialog asks for every entry it lists, on the
// window's own thread: a file whose read blocks (/proc/kmsg) froze the
// window, and a folder of large files on a slow disk paid a read for each.
class NameOnlyIconProvider : public QFileIconProvider {
public:
    NameOnlyIconProvider()
        : mFolder(Standard(QStyle::SP_DirIcon))
        , mFolderLink(Standard(QStyle::SP_DirLinkIcon))
        , mFile(Standard(QStyle::SP_FileIcon))
        , mFileLink(Standard(QStyle::SP_FileLinkIcon))
    {
    }

    using QFileIconProvider::icon;

    QIcon icon(const QFileInfo& info) const override
    {
        if (info.isDir())
            return info.isSymLink() ? mFolderLink : mFolder;
        return info.isSymLink() ? mFileLink : mFile;
    }

    QString type(const QFileInfo& info) const override
    {
        // Qt reads content only for a regular file; its texts for folders,
        // links that lead nowhere and other kinds come from the kind alone.
        if (!info.isFile())
            return QFileIconProvider::type(info);
        // The program's own files, which the system's type database need
        // not know, are named as the dialogs' filter names them.
        const FileTypeRef fablary = FileTypeGroup1::Fablary();
        if (fablary && info.fileName().endsWith(fablary->Suffix(), Qt::CaseInsensitive))
            return fablary->Name;
        const QMimeType mime = mTypes.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
        if (mime.isDefault())
            return QCoreApplication::translate("QAbstractFileIconProvider", "File");
        return mime.comment().isEmpty() ? mime.name() : mime.comment();
    }

private:
    static QIcon Standard(QStyle::StandardPixmap kind) { return QApplication::style()->standardIcon(kind); }

    const QIcon mFolder, mFolderLink, mFile, mFileLink;
    const QMimeDatabase mTypes;
};

// Qt's own widget dialog, its entries described without reading them.
struct FileDialog {
    FileDialog(const QString& title, const QString& startFolder)
        : dialog(nullptr, title, startFolder)
    {
        // The provider is taken only once the dialog has its own widgets.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setIconProvider(&icons);
    }

    NameOnlyIconProvider icons; // made before the dialog and kept after it: the dialog holds only its address
    QFileDialog dialog;
};

class QtDialogs : public DialogProvider {
public:
    void MessageBox(const QString& text) override
    {
        QMessageBox box;
        box.setWindowTitle(QString::fromLatin1(kProgramTitle));
        box.setTextFormat(Qt::PlainText);
        box.setText(text);
        box.setIcon(QMessageBox::NoIcon);
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
    }

    bool Confirm(const ConfirmationRequest& request) override
    {
        QMessageBox box;
        box.setWindowTitle(request.title.isEmpty() ? QString::fromLatin1(kProgramTitle) : request.title);
        box.setTextFormat(Qt::PlainText);
        box.setText(request.message);
        box.setInformativeText(request.explanation);
        box.setIcon(QMessageBox::Warning);
        QPushButton* action
            = box.addButton(LiteralCaption(request.actionCaption), QMessageBox::DestructiveRole);
        QPushButton* cancel = box.addButton(LiteralCaption(request.cancelCaption), QMessageBox::RejectRole);
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
        // The explanation quotes a record's name: never read it as markup.
        for (QLabel* label : box.findChildren<QLabel*>())
            label->setTextFormat(Qt::PlainText);
        box.exec();
        return box.clickedButton() == action;
    }

    QString SaveFile(const QString& title, const QString& suggestedName, const FileType* type,
        const QString& startFolder, ExistingFile existing) override
    {
        FileDialog shown(title, startFolder);
        QFileDialog& dialog = shown.dialog;
        dialog.setOption(QFileDialog::DontConfirmOverwrite, existing == ExistingFile::Accept);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (type) {
            dialog.setNameFilter(type->DialogFilter());
            dialog.setDefaultSuffix(type->Suffix().mid(1));
        }
        if (!suggestedName.isEmpty())
            dialog.selectFile(suggestedName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().first();
    }

    QString OpenFile(const QString& title, const FileType* type, const QString& startFolder) override
    {
        FileDialog shown(title, startFolder);
        QFileDialog& dialog = shown.dialog;
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (type)
            dialog.setNameFilter(type->DialogFilter());
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().first();
    }
};

std::shared_ptr<DialogProvider>& Current()
{
    static std::shared_ptr<DialogProvider> provider = std::make_shared<QtDialogs>();
    return provider;
}

} // namespace

namespace Dialogs {

void MessageBox(const QString& text)
{
    auto provider = Current();
    provider->MessageBox(text);
}

bool Confirm(const ConfirmationRequest& request)
{
    auto provider = Current();
    return provider->Confirm(request);
}

QString SaveFile(const QString& title, const QString& suggestedName, const FileTypeRef& type,
    const QString& startFolder, ExistingFile existing)
{
    auto provider = Current();
    return provider->SaveFile(title, suggestedName, type.get(), startFolder, existing);
}

QString OpenFile(const QString& title, const FileTypeRef& type, const QString& startFolder)
{
    auto provider = Current();
    return provider->OpenFile(title, type.get(), startFolder);
}

std::shared_ptr<DialogProvider> SetProvider(std::shared_ptr<DialogProvider> provider)
{
    auto previous = Current();
    Current() = provider ? std::move(provider) : std::make_shared<QtDialogs>();
    return previous;
}

} // namespace Dialogs

} // namespace zf
