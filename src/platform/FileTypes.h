#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace zf {

// A kind of file the program reads or writes, offered as a file dialog's filter.
class FileType {
public:
    QString Name;
    QString Extensions; // "*.docx" or ".pdf": both mean "names ending in this"
    QString MacType;
    QString MacCreator;
    QString MimeType;
    bool Imported = false;
    QString ConformsTo;
    QString UTI;

    // The type's text form is its name; the first conversion registers it.
    QString ToString();

    // The filter a Qt file dialog takes, e.g. "Fablary (*.Fablary)".
    QString DialogFilter() const;
    // The extension with its dot, e.g. ".pdf".
    QString Suffix() const;

private:
    bool mRegistered = false;
};

using FileTypeRef = std::shared_ptr<FileType>;

} // namespace zf

// The four file types, created once at start-up and shared for the whole run.
namespace FileTypeGroup1 {

void Initialize();
zf::FileTypeRef Fablary();
zf::FileTypeRef Pdf();
zf::FileTypeRef Docx();
zf::FileTypeRef Xlsx();

// Registered type names, in registration order (what the registry holds).
QStringList RegisteredNames();

} // namespace FileTypeGroup1
