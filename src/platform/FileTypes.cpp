/*
 * Builds the four shared file types and the list of names they register. Until Initialize has run,
 * the accessors return null pointers and the registry is empty. Each type is stored in the group
 * first and then converted to text once; that first conversion adds its name, so the registry's
 * order is the order of creation. Group and registry are function-local statics, made on first
 * use.
 */
#include "platform/FileTypes.h"

#include <QStringList>

namespace {

QStringList& Registry()
{
    static QStringList registered;
    return registered;
}

struct Group {
    zf::FileTypeRef fablary, pdf, docx, xlsx;
};

Group& TheGroup()
{
    static Group group;
    return group;
}

// The type comes back unregistered: its name enters the registry only when ToString is first
// called on it.
zf::FileTypeRef Make(const char* name, const char* extensions, const char* macType, const char* mime,
    bool imported, const char* conformsTo, const char* uti)
{
    auto type = std::make_shared<zf::FileType>();
    type->Name = QString::fromUtf8(name);
    type->Extensions = QString::fromUtf8(extensions);
    type->MacType = QString::fromUtf8(macType);
    type->MacCreator = QString();
    type->MimeType = QString::fromUtf8(mime);
    type->Imported = imported;
    type->ConformsTo = QString::fromUtf8(conformsTo);
    type->UTI = QString::fromUtf8(uti);
    return type;
}

} // namespace

namespace zf {

QString FileType::ToString()
{
    // The flag belongs to the object, not to the name, so two types of the same name would both be
    // listed.
    if (!mRegistered) {
        mRegistered = true;
        Registry() << Name;
    }
    return Name;
}

QString FileType::Suffix() const
{
    // "*.docx" loses its star and gives ".docx"; ".pdf" has none and passes unchanged.
    QString s = Extensions;
    if (s.startsWith(u'*'))
        s.remove(0, 1);
    return s;
}

QString FileType::DialogFilter() const
{
    return Name + QStringLiteral(" (*") + Suffix() + QStringLiteral(")");
}

} // namespace zf

namespace FileTypeGroup1 {

void Initialize()
{
    Group& g = TheGroup();
    if (g.fablary)
        return; // the types live for the whole run; registering twice would change nothing
    g.fablary = Make("Fablary", "*.Fablary", "", "", true, ", public.data", "");
    // Called for its side effect, the registration; the text itself is not needed.
    Fablary()->ToString();
    g.pdf = Make("application/pdf", ".pdf", "PDF ", "", true, "public.data, public.composite-content",
        "com.adobe.pdf");
    Pdf()->ToString();
    g.docx = Make("Microsoft Word Document", "*.docx", "",
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document", false, "public.data",
        "org.openxmlformats.wordprocessingml.document");
    Docx()->ToString();
    g.xlsx = Make("Microsoft Excel Spreadsheet", "*.xlsx", "",
        "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", false, "public.data",
        "org.openxmlformats.spreadsheetml.sheet");
    Xlsx()->ToString();
}

zf::FileTypeRef Fablary()
{
    return TheGroup().fablary;
}
zf::FileTypeRef Pdf()
{
    return TheGroup().pdf;
}
zf::FileTypeRef Docx()
{
    return TheGroup().docx;
}
zf::FileTypeRef Xlsx()
{
    return TheGroup().xlsx;
}

QStringList RegisteredNames()
{
    return Registry();
}

} // namespace FileTypeGroup1
