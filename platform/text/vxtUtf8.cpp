/*
 * Checks, repairs, decodes and encodes UTF-8 for the text code, and carries its log messages. One
 * scanner, sequenceAt, decides what is well formed, and isValidUtf8 and sanitizeUtf8 both step
 * with it, so they agree. nextCodePoint decodes without checking, so text goes through
 * sanitizeUtf8 first, as the layout code does. The log function is the one piece of shared state.
 */
#include "platform/text/vxt.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "platform/text/vxtInternal.h"

namespace vxt
{

namespace
{

void defaultLog(const char* text)
{
    std::fprintf(stderr, "vxt: %s\n", text);
}

// Atomic, so one thread may replace the function while another logs. It starts non-null and
// setLogFunction keeps it so, which lets log() call it without a test.
std::atomic<LogFunction> gLog{&defaultLog};

// The length of the well-formed sequence at `pos`, or 0 when its first byte starts none
// (then `bad` is how many bytes make the maximal ill-formed subpart, at least 1).
size_t sequenceAt(std::string_view s, size_t pos, size_t* bad)
{
    const unsigned char c = static_cast<unsigned char>(s[pos]);
    *bad = 1;
    if (c < 0x80)
        return 1;
    size_t need;
    unsigned char lo = 0x80, hi = 0xBF; // the second byte's range
    // C0 and C1 could only start overlong forms, 80 to BF are continuation bytes, and F5 up would
    // pass U+10FFFF; these all fall to the last else.
    if (c >= 0xC2 && c <= 0xDF)
        need = 2;
    else if (c >= 0xE0 && c <= 0xEF)
    {
        need = 3;
        if (c == 0xE0)
            lo = 0xA0; // no overlong forms
        else if (c == 0xED)
            hi = 0x9F; // no surrogates
    }
    else if (c >= 0xF0 && c <= 0xF4)
    {
        need = 4;
        if (c == 0xF0)
            lo = 0x90;
        else if (c == 0xF4)
            hi = 0x8F; // nothing past U+10FFFF
    }
    else
        return 0;
    for (size_t i = 1; i < need; ++i)
    {
        // Text that ends inside a sequence: a final E2 80 gives bad = 2, so both bytes become one
        // replacement.
        if (pos + i >= s.size())
        {
            *bad = i;
            return 0;
        }
        const unsigned char d = static_cast<unsigned char>(s[pos + i]);
        const unsigned char l = i == 1 ? lo : 0x80, h = i == 1 ? hi : 0xBF;
        // The offending byte is not counted in `bad`, since it may start a sequence itself: in E2
        // 28 the 28 survives as "(".
        if (d < l || d > h)
        {
            *bad = i;
            return 0;
        }
    }
    return need;
}

} // namespace

void setLogFunction(LogFunction fn)
{
    gLog.store(fn ? fn : &defaultLog);
}

void log(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 511 bytes and the terminator.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    gLog.load()(text);
}

bool isValidUtf8(std::string_view text)
{
    size_t bad;
    for (size_t i = 0; i < text.size();)
    {
        const size_t n = sequenceAt(text, i, &bad);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string sanitizeUtf8(std::string_view text)
{
    if (isValidUtf8(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    size_t bad;
    for (size_t i = 0; i < text.size();)
    {
        const size_t n = sequenceAt(text, i, &bad);
        if (n == 0)
        {
            appendUtf8(out, kReplacement);
            // `bad` is at least 1, so the loop always moves on.
            i += bad;
        }
        else
        {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

char32_t nextCodePoint(std::string_view text, size_t& pos)
{
    // Needs pos < text.size(); callers test this in their loops.
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (pos + n > text.size())
    {
        pos = text.size();
        return kReplacement;
    }
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    // Each continuation byte adds six bits: E2 80 A6 goes 0x2, 0x80, 0x2026.
    for (size_t i = 1; i < n; ++i)
        cp = (cp << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
    pos += n;
    return cp;
}

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = kReplacement;
    if (cp < 0x80)
        out += char(cp);
    else if (cp < 0x800)
    {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
    else
    {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::string printableExcerpt(std::string_view bytes, size_t most)
{
    std::string out;
    size_t i = 0;
    // The limit is tested before each byte, so an escape may run past it: with most = 5, two
    // unprintable bytes give 8 characters, and the dots come on top.
    for (; i < bytes.size() && out.size() < most; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7f)
            out += char(c);
        else
        {
            static const char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    if (i < bytes.size())
        out += "...";
    return out;
}

} // namespace vxt
