// Any text a user typed ends up in a document: the run content must always be
// well-formed XML 1.0, whatever characters the text holds.
#include "platform/word/WordDocument.h"

#include <QXmlStreamReader>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Raw UTF-16 so that lone surrogates and every control character reach the cleaner.
    const QString text(reinterpret_cast<const QChar*>(data), qsizetype(size / 2));
    const QByteArray xml = "<w:r xmlns:w=\"urn:w\">" + zf::WordDoc::RunContentXml(text) + "</w:r>";
    QXmlStreamReader reader(xml);
    while (!reader.atEnd())
        reader.readNext();
    if (reader.hasError())
        std::abort();
    return 0;
}
