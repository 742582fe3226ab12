/*
 * Converts between text and packed arrays of numbers. Reading skips an optional opening bracket,
 * then for each element scans a token, copies it out and stores it at the requested size, and
 * returns the characters consumed. Writing formats the elements one after another with commas
 * between them and returns the length. Both directions report failure as 0, and numbers keep the
 * same form whatever the process locale is.
 */
#include "engine/math/text/kqVectorText.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace Vyx::Math
{

namespace
{
bool isSpace(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Stops at the terminating zero, which is not a space.
const char* skipSpace(const char* p)
{
    while (isSpace(*p))
        ++p;
    return p;
}

// The 0 result doubles as the flag for text without an opening bracket.
char closerOf(char c)
{
    switch (c)
    {
    case '{': return '}';
    case '(': return ')';
    case '<': return '>';
    case '[': return ']';
    default: return 0;
    }
}

// The C locale, made once: decimal points never follow the process locale.
locale_t cLocale()
{
    // A function-local static is initialised once even when threads race to the first call; it is
    // kept for the life of the process.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return loc;
}

// Length of a case-insensitive match of word at p, 0 when absent.
size_t matchWord(const char* p, const char* word)
{
    size_t n = 0;
    for (; word[n]; ++n)
    {
        const char c = p[n];
        // Setting bit 0x20 lowers ASCII capitals ('I' 0x49 becomes 'i' 0x69), so word itself must
        // be in lower case. The test for 0 keeps the scan inside the text.
        if (c == 0 || (c | 0x20) != word[n])
            return 0;
    }
    return n;
}

// The end of the number token at p (after its optional minus), or null on a syntax error.
const char* scanToken(const char* p, bool isFloat)
{
    if (*p == '-')
        ++p;
    // "infinity" must be tried before its prefix "inf", or the scan would stop three letters in
    // and leave "inity" behind.
    if (isFloat)
    {
        // What the writer gives for the non-finite values.
        if (size_t n = matchWord(p, "infinity"))
            return p + n;
        if (size_t n = matchWord(p, "inf"))
            return p + n;
        if (size_t n = matchWord(p, "nan"))
            return p + n;
    }
    if (!isDigit(*p) && !(isFloat && *p == '.'))
        return nullptr;
    while (isDigit(*p))
        ++p;
    // An integer ends at the first non-digit, so "1.5" gives the token "1" and leaves ".5" for the
    // caller.
    if (!isFloat)
        return p;
    if (*p == '.')
    {
        ++p;
        while (isDigit(*p))
            ++p;
    }
    if (*p == 'e' || *p == 'E')
    {
        // Looks ahead for the exponent digits: "2e-3" is taken whole, while "2e" or "2e+" is an
        // error and not a 2 followed by other text.
        const char* q = p + 1;
        if (*q == '+' || *q == '-')
            ++q;
        if (!isDigit(*q))
            return nullptr;
        while (isDigit(*q))
            ++q;
        p = q;
    }
    return p;
}

bool storeReal(const char* token, void* out, int elementSize)
{
    // A lone "." or "-." reads as 0, as the C conversion does for an empty mantissa.
    double v = strtod_l(token, nullptr, cLocale());
    // memcpy lets out point to unaligned storage.
    if (elementSize == 8)
        std::memcpy(out, &v, 8);
    else if (elementSize == 4)
    {
        const float f = float(v);
        std::memcpy(out, &f, 4);
    }
    else
        return false;
    return true;
}

bool storeInteger(const char* token, void* out, int elementSize)
{
    // 32-bit value saturating at its limits (long is wider on this host).
    errno = 0;
    long long wide = strtoll(token, nullptr, 10);
    // strtoll stops at its own limits on overflow, so even a very long digit run arrives here at
    // an extreme and is clamped: "3000000000" becomes 2147483647.
    if (wide > INT32_MAX)
        wide = INT32_MAX;
    if (wide < INT32_MIN)
        wide = INT32_MIN;
    const int32_t v = int32_t(wide);
    // The narrow sizes keep the low bits without saturating, so 300 stored in one byte is 44 and
    // -1 is 255. Eight bytes hold the sign-extended 32-bit value.
    switch (elementSize)
    {
    case 1: { const uint8_t b = uint8_t(uint32_t(v)); std::memcpy(out, &b, 1); return true; }
    case 2: { const uint16_t h = uint16_t(uint32_t(v)); std::memcpy(out, &h, 2); return true; }
    case 4: std::memcpy(out, &v, 4); return true;
    case 8: { const int64_t q = v; std::memcpy(out, &q, 8); return true; }
    default: return false;
    }
}
} // namespace

// Returns the characters consumed, leading space included, or 0 on failure; "(1, 2, 3)" with count
// 3 gives 9. Text after the tuple is left for the caller. Elements are stored as they are read, so
// a failure midway leaves the earlier ones written to out.
int parseVectorText(const char* text, void* out, int count, int elementSize, int isFloat)
{
    if (!text || !out || count <= 0 || elementSize <= 0)
        return 0;
    // Only the value 1 selects reals; any other value reads integers.
    const bool real = isFloat == 1;
    auto* dst = static_cast<unsigned char*>(out);
    const char* p = skipSpace(text);
    const char closer = closerOf(*p);
    if (closer)
        ++p;
    char separator = 0;
    for (int i = 0; i < count; ++i)
    {
        p = skipSpace(p);
        const char* end = scanToken(p, real);
        if (!end)
            return 0;
        const size_t len = size_t(end - p);
        // The check keeps the copy within token, with one byte left for the terminator. Converting
        // the copy holds the C functions to what scanToken accepted: given "0x10" directly,
        // strtod_l would read hexadecimal 16 where the token is just "0".
        if (len > size_t(kqMaxNumberToken))
            return 0;
        char token[kqMaxNumberToken + 1];
        std::memcpy(token, p, len);
        token[len] = 0;
        if (!(real ? storeReal(token, dst, elementSize) : storeInteger(token, dst, elementSize)))
            return 0;
        dst += elementSize;
        p = skipSpace(end);
        // Spaces after the last number count as consumed even without a bracket. An opened bracket
        // must be closed by its own partner.
        if (i == count - 1)
        {
            if (closer)
            {
                if (*p != closer)
                    return 0;
                ++p;
            }
        }
        else if (i == 0)
        {
            // The first gap decides for the whole tuple. After a comma here every later gap needs
            // one, so "1,2 3" fails; without one, "1 2,3" fails because the next token would start
            // at the comma.
            if (*p == ',')
            {
                separator = ',';
                ++p;
            }
        }
        else if (separator)
        {
            if (*p != separator)
                return 0;
            ++p;
        }
    }
    return int(p - text);
}

namespace
{
template <typename T> size_t formatReal(T value, char* buffer, size_t capacity)
{
    if (capacity == 0)
        return 0;
    // Shortest digits that convert back to value; non-finite values as inf / -inf / nan.
    const auto r = std::to_chars(buffer, buffer + capacity - 1, value);
    // to_chars writes no terminator, hence the byte held back above; text that does not fit
    // becomes an empty string.
    if (r.ec != std::errc())
    {
        buffer[0] = 0;
        return 0;
    }
    *r.ptr = 0;
    return size_t(r.ptr - buffer);
}

// The reader converts to double and then to float: a few shortest float texts round twice to
// the neighbouring float. Those take as many digits of the double as bring the value back (17
// always do: the double is the float itself).
bool readsBackAsFloat(const char* text, float value)
{
    const float back = float(strtod_l(text, nullptr, cLocale()));
    // Compares bits, so -0 and 0 count as different.
    return std::memcmp(&back, &value, sizeof(value)) == 0;
}
} // namespace

size_t formatFloatText(float value, char* buffer, size_t capacity)
{
    const size_t n = formatReal(value, buffer, capacity);
    // NaN is accepted as written, since its exact bits need not survive the text.
    if (n == 0 || value != value || readsBackAsFloat(buffer, value))
        return n;
    for (int digits = 9; digits <= 17; ++digits)
    {
        const auto r = std::to_chars(buffer, buffer + capacity - 1, double(value), std::chars_format::general, digits);
        if (r.ec != std::errc())
            break;
        *r.ptr = 0;
        if (readsBackAsFloat(buffer, value))
            return size_t(r.ptr - buffer);
    }
    // Reached when the longer text does not fit, even if the shortest did: an empty result is
    // given instead of text that reads back as another float.
    buffer[0] = 0;
    return 0;
}
// Needs no read-back check, because the reader converts straight to double and rounds once.
size_t formatDoubleText(double value, char* buffer, size_t capacity) { return formatReal(value, buffer, capacity); }

// All or nothing: if an element or separator does not fit, the buffer is left empty and 0 is
// returned.
size_t formatVectorText(char* buffer, size_t capacity, const void* value, int count, int elementSize, int isFloat,
                        int rowLength)
{
    if (!buffer || capacity == 0)
        return 0;
    buffer[0] = 0;
    if (!value || count <= 0)
        return 0;
    const auto* src = static_cast<const unsigned char*>(value);
    size_t used = 0;
    for (int i = 0; i < count; ++i, src += elementSize)
    {
        if (i > 0)
        {
            // With rowLength 3, six values give "1,2,3, 4,5,6". parseVectorText skips the extra
            // space, so it reads both forms.
            const bool rowBreak = rowLength > 0 && i % rowLength == 0;
            const char* sep = rowBreak ? ", " : ",";
            const size_t n = rowBreak ? 2 : 1;
            // Using >= leaves at least one byte after the separator, so room is never 0 below.
            if (used + n >= capacity)
            {
                buffer[0] = 0;
                return 0;
            }
            std::memcpy(buffer + used, sep, n);
            used += n;
        }
        char* at = buffer + used;
        const size_t room = capacity - used;
        size_t n = 0;
        if (isFloat == 1 && elementSize == 4)
        {
            float f;
            std::memcpy(&f, src, 4);
            n = formatFloatText(f, at, room);
        }
        else if (isFloat == 1 && elementSize == 8)
        {
            double d;
            std::memcpy(&d, src, 8);
            n = formatDoubleText(d, at, room);
        }
        else if (isFloat != 1 && (elementSize == 1 || elementSize == 4))
        {
            int64_t v;
            // Single bytes are read as unsigned, 0 to 255.
            if (elementSize == 1)
                v = *src;
            else
            {
                int32_t w;
                std::memcpy(&w, src, 4);
                v = w;
            }
            const auto r = std::to_chars(at, buffer + capacity - 1, v);
            if (r.ec == std::errc())
            {
                *r.ptr = 0;
                n = size_t(r.ptr - at);
            }
        }
        // A formatted number has at least one character, so 0 means that it did not fit or that no
        // branch handles this type and size.
        if (n == 0)
        {
            buffer[0] = 0;
            return 0;
        }
        used += n;
    }
    buffer[used] = 0;
    return used;
}

} // namespace Vyx::Math
