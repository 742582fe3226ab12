#pragma once
// Text and number helpers, a CRC-16 and case-insensitive comparisons of the game framework.
#include <cstddef>
#include <cstdint>

namespace Vyx::Game {

void reverseString(char* text);
// Digits in the base, most significant first; base 16 uses 0-9 and A-F, bases outside 2 to
// 36 write base 10. The buffer needs room for 33 characters.
char* unsignedToText(uint32_t value, char* buffer, int base);
// A negative value is '-' and the digits of its magnitude (34 characters of room).
char* intToText(int32_t value, char* buffer, int base);
// The value rounded by half the precision, then decimals while the fraction is at least the
// precision. The buffer needs room for 64 characters; larger magnitudes print their integer
// part saturated to 32 bits.
char* floatToText(char* buffer, float value, float precision);
// UTF-16 to 8-bit: units of 256 or more become '-'.
void narrowText(char* destination, const char16_t* source);
// At most count units; no terminator when count units were copied.
void narrowTextN(char* destination, const char16_t* source, size_t count);
// Polynomial 0x1021, most significant bit first, no reflection and no final exclusive or.
uint16_t computeCRC16(uint16_t initial, const void* bytes, size_t length);
int compareNoCase(const char* a, const char* b);
// n = 0 compares without limit.
int compareNoCaseN(const char* a, const char* b, size_t n);
void printToConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace Vyx::Game
