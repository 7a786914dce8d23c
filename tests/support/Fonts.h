#pragma once

#include <QString>

namespace zf::test {

// A character that none of the fonts the set-up script installs can draw:
// the rocket emoji, U+1F680, outside the DejaVu and Noto fonts' ranges.
inline constexpr char32_t kCharacterWithoutFont = U'\U0001F680';

// The character as text (a surrogate pair for kCharacterWithoutFont).
QString CharacterText(char32_t character);

// True when some installed font family has a glyph for the character; a test
// that needs a character without a font skips on a machine that has one.
bool SomeFontHas(char32_t character);

} // namespace zf::test
