/*
 * Small helpers for number text, narrowing 16-bit text, a CRC and comparison without case.
 * unsignedToText writes the digits lowest first and lets reverseString turn them round; intToText
 * and floatToText build on it. The number writers take no buffer size, so the caller must leave
 * room for sign, digits and terminator.
 */
#include "game/ui2d/GameUtils.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace Vyx::Game {

void reverseString(char* text)
{
    if (!text)
        return;
    // j is one past the character to swap, so an empty text ends the loop at once without j going
    // below 0.
    for (size_t i = 0, j = strlen(text); i + 1 < j; ++i, --j)
    {
        char c = text[i];
        text[i] = text[j - 1];
        text[j - 1] = c;
    }
}

char* unsignedToText(uint32_t value, char* buffer, int base)
{
    if (base < 2 || base > 36)
        base = 10;
    char* p = buffer;
    // Runs at least once, so 0 gives "0".
    do
    {
        uint32_t digit = value % uint32_t(base);
        *p++ = char(base == 16 && digit >= 10 ? 'A' + (digit - 10) : '0' + digit);
        value /= uint32_t(base);
    } while (value);
    *p = '\0';
    reverseString(buffer);
    return buffer;
}

char* intToText(int32_t value, char* buffer, int base)
{
    if (value >= 0)
        return unsignedToText(uint32_t(value), buffer, base);
    buffer[0] = '-';
    // Negating as unsigned also works for the lowest value, giving 2147483648. Only the part after
    // the sign is reversed.
    unsignedToText(0u - uint32_t(value), buffer + 1, base);
    return buffer;
}

char* floatToText(char* buffer, float value, float precision)
{
    char* p = buffer;
    // Half the precision is added to round. 3.14159 at 0.01 becomes 3.14659 and prints "3.14";
    // 1.996 becomes 2.001, whose fraction is below the precision, and prints "2".
    float magnitude = std::fabs(value) + precision / 2;
    if (value < 0)
        *p++ = '-';
    if (!(magnitude < 4294967296.0f)) // NaN and huge values: the largest float below 2^32
        magnitude = 4294967040.0f;
    uint32_t whole = uint32_t(magnitude);
    unsignedToText(whole, p, 10);
    p += strlen(p);
    float fraction = magnitude - float(whole);
    if (precision > 0 && fraction > precision)
    {
        *p++ = '.';
        // Leaves room for the terminator in a buffer of 64 bytes.
        char* end = buffer + 63;
        while (fraction >= precision && p < end)
        {
            fraction *= 10;
            int digit = int(fraction);
            *p++ = char('0' + digit);
            fraction -= float(digit);
            // Grows with the fraction, so the loop ends once the remaining digits are finer than
            // asked for.
            precision *= 10;
        }
    }
    *p = '\0';
    return buffer;
}

void narrowText(char* destination, const char16_t* source)
{
    do
        *destination++ = *source >= 256 ? '-' : char(*source);
    while (*source++);
}

// When source has no terminator within count characters, destination gets none either.
void narrowTextN(char* destination, const char16_t* source, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        destination[i] = source[i] >= 256 ? '-' : char(source[i]);
        if (!source[i])
            return;
    }
}

namespace {

struct Crc16Table
{
    uint16_t entries[256];
    constexpr Crc16Table() : entries()
    {
        for (int i = 0; i < 256; ++i)
        {
            uint16_t crc = uint16_t(i << 8);
            for (int b = 0; b < 8; ++b)
                crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
            entries[i] = crc;
        }
    }
};

// Built at compile time: entry i is the remainder of byte i, taken highest bit first.
constexpr Crc16Table kCrc16;

// The cast matters: toupper is undefined for negative values other than EOF.
int upper(char c) { return toupper(static_cast<unsigned char>(c)); }

} // namespace

// Passing an earlier result as initial continues the sum, so data can be fed in pieces.
uint16_t computeCRC16(uint16_t initial, const void* bytes, size_t length)
{
    uint16_t crc = initial;
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < length; ++i)
        crc = uint16_t(kCrc16.entries[((crc >> 8) ^ p[i]) & 0xff] ^ (crc << 8));
    return crc;
}

// An n of 0 means no limit, not an empty comparison; compareNoCase relies on it. The result is the
// difference of the first unequal upper-case characters.
int compareNoCaseN(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; n == 0 || i < n; ++i)
    {
        int d = upper(a[i]) - upper(b[i]);
        if (d || !a[i] || !b[i])
            return d;
    }
    return 0;
}

int compareNoCase(const char* a, const char* b) { return compareNoCaseN(a, b, 0); }

void printToConsole(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
}

} // namespace Vyx::Game
