#pragma once
// The HUD's texts: localised strings by key (the "Localizable" handles of the data folder's
// Localized/en.lproj/Localizable.kqx) and the formats they hold, which come from data and so
// are checked before use: a format is accepted only with exactly the conversions its caller
// passes (plus any %%), and is always written with snprintf into the caller's buffer.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Vyx::Game {

// The localised string of key, or null when none is bound.
const char* hudLocalizedString(const char* key);

// What a format may hold besides text and %%: "dd" two %d, "s" one %s.
bool hudFormatAccepts(const char* format, const char* conversions);

// Writes format with two ints / one text into out (cut to size); a format that does not hold
// exactly those conversions is refused (reported once per key) and fallback is used instead.
void hudFormatInts(char* out, size_t size, const char* format, const char* fallback, int32_t a, int32_t b,
                   const char* key);
void hudFormatText(char* out, size_t size, const char* format, const char* fallback, const char* text,
                   const char* key);

} // namespace Vyx::Game
