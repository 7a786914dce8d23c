#include "support/Fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QRawFont>

namespace zf::test {

QString CharacterText(char32_t character)
{
    return QString::fromUcs4(&character, 1);
}

bool SomeFontHas(char32_t character)
{
    // Each family's own character map, without the fallback fonts that text
    // layout would add.
    for (const QString& family : QFontDatabase::families()) {
        const QRawFont font = QRawFont::fromFont(QFont(family));
        if (font.isValid() && font.supportsCharacter(uint(character)))
            return true;
    }
    return false;
}

} // namespace zf::test
