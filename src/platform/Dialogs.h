#pragma once

#include "platform/FileTypes.h"

#include <QString>

#include <memory>

class QWidget;

namespace zf {

// The delete confirmation and its texts.
struct ConfirmationRequest {
    QString message; // the bold main text
    QString explanation; // the smaller text below it
    QString actionCaption; // the button that confirms
    QString cancelCaption;
    QString title; // empty: the program's name, as every message box has
};

// What a save dialog does when the chosen file exists: ask whether to
// replace it, or hand it back without a question (the caller decides).
enum class ExistingFile { AskToReplace, Accept };

// Modal dialogs go through one seam so that tests can answer them without a
// person: the real implementation shows Qt's own widget dialogs.
class DialogProvider {
public:
    virtual ~DialogProvider() = default;
    virtual void MessageBox(const QString& text) = 0;
    // True when the user chose the action button.
    virtual bool Confirm(const ConfirmationRequest& request) = 0;
    // Empty text when the user cancelled. A null type sets no filter: every
    // file is offered. An empty start folder leaves the dialog's own choice.
    virtual QString SaveFile(const QString& title, const QString& suggestedName, const FileType* type,
        const QString& startFolder, ExistingFile existing)
        = 0;
    virtual QString OpenFile(const QString& title, const FileType* type, const QString& startFolder) = 0;
};

namespace Dialogs {

void MessageBox(const QString& text);
bool Confirm(const ConfirmationRequest& request);
QString SaveFile(const QString& title, const QString& suggestedName, const FileTypeRef& type,
    const QString& startFolder = QString(), ExistingFile existing = ExistingFile::AskToReplace);
QString OpenFile(const QString& title, const FileTypeRef& type, const QString& startFolder = QString());

// Installs another provider (tests); returns the previous one. Null restores Qt's dialogs.
std::shared_ptr<DialogProvider> SetProvider(std::shared_ptr<DialogProvider> provider);

} // namespace Dialogs

} // namespace zf
