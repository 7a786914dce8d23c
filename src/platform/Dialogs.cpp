#include "platform/Dialogs.h"

#include "platform/Controls.h"

#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace zf {

namespace {

// Without a title of its own a dialog would be titled with the executable's
// file name on X11.
const char* const kProgramTitle = "Zorvane Fablary";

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
        QFileDialog dialog(nullptr, title, startFolder);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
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
        QFileDialog dialog(nullptr, title, startFolder);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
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
