/*
 * Compares, searches, parses, copies, splits and hashes zero-terminated strings, steps through
 * UTF-8 and turns wildcards into regular expressions. The public searches differ only in the flags
 * they pass to find, which gets its bounds from window. Case folding goes through the C library
 * one byte at a time, so it works on bytes rather than on UTF-8 characters. No state is kept
 * between calls: the tokenizer's position lives in a pointer the caller holds.
 */
#include "engine/core/strings/kqStringHelpers.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>

#include "engine/core/strings/kqStringBuffer.h"

namespace Vyx::Core {

namespace {
int upper(char c)
{
    return toupper(static_cast<unsigned char>(c));
}
int lower(char c)
{
    return tolower(static_cast<unsigned char>(c));
}
int length(const char* text)
{
    size_t n = text ? strlen(text) : 0;
    return n > size_t(INT_MAX / 2) ? INT_MAX / 2 : int(n);
}

bool equalAt(const char* text, const char* pattern, int n, bool noCase)
{
    if (!noCase)
        return memcmp(text, pattern, size_t(n)) == 0;
    for (int i = 0; i < n; ++i)
        if (lower(text[i]) != lower(pattern[i]))
            return false;
    return true;
}

// The window [start, end) of a search, or false when it is empty.
bool window(const char* text, int start, int count, int* end)
{
    // A null text has length 0, so a start of 0 already fails the test. In a text of 10, start 4
    // with count 3 gives [4, 7), and a count of 20 or a negative one gives [4, 10).
    int n = length(text);
    if (!text || start < 0 || start >= n)
        return false;
    *end = (count < 0 || int64_t(start) + count > n) ? n : start + count;
    return *end > start;
}

// A match must lie wholly inside the window. The last "abc" in "abcabc" is at 3, but with count 5
// the search begins at 2 and finds 0. An empty pattern matches at start, or at the window's end
// when the last match is wanted.
int find(const char* text, const char* pattern, int start, int count, bool noCase, bool last)
{
    int end;
    if (!pattern || !window(text, start, count, &end))
        return -1;
    int m = length(pattern);
    if (m == 0)
        return last ? end : start;
    if (last)
    {
        for (int p = end - m; p >= start; --p)
            if (equalAt(text + p, pattern, m, noCase))
                return p;
        return -1;
    }
    for (int p = start; p + m <= end; ++p)
        if (equalAt(text + p, pattern, m, noCase))
            return p;
    return -1;
}
} // namespace

int kqStringLength(const char* text)
{
    return length(text);
}

int kqCompareStrings(const char* a, const char* b)
{
    return strcmp(a ? a : "", b ? b : "");
}

int kqCompareStringsN(const char* a, const char* b, int n)
{
    return n <= 0 ? 0 : strncmp(a ? a : "", b ? b : "", size_t(n));
}

int kqCompareStringsNoCase(const char* a, const char* b)
{
    a = a ? a : "";
    b = b ? b : "";
    while (*a && *b && upper(*a) == upper(*b))
    {
        ++a;
        ++b;
    }
    // Folding to upper case also decides the order: "a" sorts before "_", as 65 - 95 is negative.
    return upper(*a) - upper(*b);
}

int kqCompareSubstringsNoCase(const char* a, int aStart, int aCount, const char* b, int bStart, int n)
{
    int aLength = length(a), bLength = length(b);
    if (aStart < 0 || bStart < 0 || aStart > aLength || bStart > bLength)
        return 0;
    int64_t limit = n;
    int64_t aEnd = aCount < 0 ? aLength : int64_t(aStart) + aCount;
    if (aEnd > aLength)
        aEnd = aLength;
    if (limit > aEnd)
        limit = aEnd;
    if (limit > int64_t(bStart) + bLength)
        limit = int64_t(bStart) + bLength;
    if (limit <= 0)
        return 0;
    const char* p = a + aStart;
    const char* q = b + bStart;
    for (int64_t i = 0; i < limit; ++i, ++p, ++q)
    {
        // The terminator test stops at the end of either string: if both end here the result is 0,
        // if one does it is nonzero.
        if (upper(*p) != upper(*q) || !*p || !*q)
            return upper(*p) - upper(*q);
    }
    return 0;
}

int compareNoCaseN(const char* a, const char* b, int n)
{
    a = a ? a : "";
    b = b ? b : "";
    for (int i = 0; i < n; ++i)
    {
        // Testing only a for the terminator is enough, because if b ends first the characters
        // already differ.
        if (upper(a[i]) != upper(b[i]) || !a[i])
            return upper(a[i]) - upper(b[i]);
    }
    return 0;
}

int kqFindSubstring(const char* text, const char* pattern, int start, int count)
{
    return find(text, pattern, start, count, false, false);
}

int kqStringFindNoCase(const char* text, const char* pattern, int start, int count)
{
    return find(text, pattern, start, count, true, false);
}

int kqStringFindLast(const char* text, const char* pattern, int start, int count)
{
    return find(text, pattern, start, count, false, true);
}

int kqStringFindLastNoCase(const char* text, const char* pattern, int start, int count)
{
    return find(text, pattern, start, count, true, true);
}

int kqStringCompareRange(const char* string, int offset1, int count1, const char* text, int offset2,
                         int count2)
{
    int l1 = length(string), l2 = length(text);
    if (offset1 < 0 || offset2 < 0 || offset1 > l1 || offset2 > l2)
        return 0;
    int64_t n = l1;
    n = n < int64_t(offset1) + count1 ? n : int64_t(offset1) + count1;
    n = n < count2 ? n : count2;
    n = n < int64_t(l2) + offset2 ? n : int64_t(l2) + offset2;
    if (n <= 0)
        return 0;
    return strncmp(string + offset1, text + offset2, size_t(n));
}

bool kqStringStartsWith(const char* string, const char* prefix)
{
    return string && prefix && strncmp(string, prefix, strlen(prefix)) == 0;
}

bool kqStringStartsWithNoCase(const char* string, const char* prefix)
{
    return string && prefix && compareNoCaseN(string, prefix, length(prefix)) == 0;
}

bool kqStringEndsWith(const char* string, const char* suffix)
{
    int n = length(string), m = length(suffix);
    // The length test has to come before the pointer arithmetic, which would otherwise begin in
    // front of string.
    return string && suffix && n >= m && memcmp(string + n - m, suffix, size_t(m)) == 0;
}

bool kqStringEndsWithNoCase(const char* string, const char* suffix)
{
    int n = length(string), m = length(suffix);
    return string && suffix && n >= m && compareNoCaseN(string + n - m, suffix, m) == 0;
}

namespace {
const char* at(const char* string, int offset)
{
    // The offset of the terminator is accepted and gives an empty rest, which the number parsers
    // report as no success.
    if (!string || offset < 0 || offset > length(string))
        return nullptr;
    return string + offset;
}
void setFlag(bool* flag, bool value)
{
    if (flag)
        *flag = value;
}
} // namespace

int kqStringToInt(const char* string, int offset, bool* success)
{
    const char* p = at(string, offset);
    int value = 0;
    // %i picks the base from the prefix: "0x1F" gives 31 and "010" gives 8. Text after the number
    // is ignored, so "12abc" succeeds with 12.
    bool ok = p && sscanf(p, " %i ", &value) == 1;
    setFlag(success, ok);
    return ok ? value : 0;
}

float kqStringToFloat(const char* string, int offset, bool* success)
{
    const char* p = at(string, offset);
    float value = 0.0f;
    bool ok = p && sscanf(p, " %f ", &value) == 1;
    setFlag(success, ok);
    return ok ? value : 0.0f;
}

bool kqStringToBool(const char* string, int offset, bool* success)
{
    const char* p = at(string, offset);
    while (p && *p && isspace(static_cast<unsigned char>(*p)))
        ++p;
    // Only the first character after white space decides, so any word starting with t counts as
    // true, and "yes" returns false with success false.
    char c = p ? *p : '\0';
    bool isTrue = c == '1' || c == 'T' || c == 't';
    bool isFalse = c == '0' || c == 'F' || c == 'f';
    setFlag(success, isTrue || isFalse);
    return isTrue;
}

// destinationSize is the whole size, terminator included. With size 8 and "abcde" inside, room is
// 2, so adding "xyz" gives "abcdexy". A destination without a terminator gets one in its last byte
// and no text.
void kqStringAppendBounded(const char* source, char* destination, int destinationSize)
{
    if (!source || !destination || destinationSize <= 0)
        return;
    int used = 0;
    while (used < destinationSize && destination[used])
        ++used;
    if (used >= destinationSize)
    {
        destination[destinationSize - 1] = '\0';
        return;
    }
    int room = destinationSize - 1 - used;
    int n = 0;
    while (n < room && source[n])
    {
        destination[used + n] = source[n];
        ++n;
    }
    destination[used + n] = '\0';
}

// n does not count the terminator, so the destination needs up to n + 1 bytes. It is emptied
// first, so a start outside source leaves an empty string.
void kqStringCopySubstring(const char* source, char* destination, int start, int n)
{
    if (!destination)
        return;
    destination[0] = '\0';
    const char* p = at(source, start);
    if (!p || n <= 0)
        return;
    int i = 0;
    for (; i < n && p[i]; ++i)
        destination[i] = p[i];
    destination[i] = '\0';
}

char* kqCopyStringBounded(const char* source, char* destination, int n)
{
    if (!destination || n <= 0)
        return destination;
    // Here n counts the terminator. strncpy writes none when source has n or more characters,
    // hence the explicit one below.
    strncpy(destination, source ? source : "", size_t(n));
    destination[n - 1] = '\0';
    return destination;
}

// Writes terminators into the buffer and keeps its place in next; pass the buffer first, then null
// to continue. "a,,b" split at commas gives "a", then "b", then null: runs of delimiters are
// skipped, so no token is empty.
char* kqStringTokenize(char* buffer, const char* delimiters, char** next)
{
    if (!next)
        return nullptr;
    char* p = buffer ? buffer : *next;
    if (!p)
        return nullptr;
    const char* set = delimiters ? delimiters : "";
    // strchr also finds the set's own terminator, so *p is tested first; otherwise the loop would
    // run past the end of the text.
    while (*p && strchr(set, *p))
        ++p;
    if (!*p)
    {
        *next = p;
        return nullptr;
    }
    char* token = p;
    while (*p && !strchr(set, *p))
        ++p;
    if (*p)
        *p++ = '\0';
    *next = p;
    return token;
}

bool kqStringListContains(const char* string, const char* delimiters, const char* word)
{
    if (!string || !word)
        return false;
    const char* set = delimiters ? delimiters : "";
    size_t m = strlen(word);
    const char* p = string;
    for (;;)
    {
        const char* end = p;
        while (*end && !strchr(set, *end))
            ++end;
        // Whole entries must match: "gre" is not in "red,green". Two adjacent delimiters enclose
        // an empty entry, which an empty word matches.
        if (size_t(end - p) == m && strncmp(p, word, m) == 0)
            return true;
        if (!*end)
            return false;
        p = end + 1;
    }
}

// FNV-1a over lower-cased bytes. A result can be passed as hash to continue over more text; null
// or empty text returns hash unchanged.
uint32_t kqHashStringNoCase(const char* text, uint32_t hash)
{
    for (const char* p = text; p && *p; ++p)
        hash = (hash ^ uint32_t(lower(*p) & 0xFF)) * 0x01000193u;
    return hash;
}

namespace {
// Continuation bytes and others that start no sequence count as 1, so stepping through damaged
// text still advances.
int sequenceLength(unsigned char lead)
{
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}
} // namespace

int kqUtf8NextIndex(const char* text, int index)
{
    if (!text || index < 0)
        return index + 1;
    const auto* p = reinterpret_cast<const unsigned char*>(text) + index;
    if (!*p)
        return index + 1;
    int n = sequenceLength(*p);
    int step = 1;
    // A sequence cut by the terminator ends there, so the index cannot jump over the end of the
    // text.
    while (step < n && p[step])
        ++step;
    return index + step;
}

int kqUtf8Length(const char* text)
{
    int count = 0;
    for (int i = 0; text && text[i]; i = kqUtf8NextIndex(text, i))
        ++count;
    return count;
}

// 0 stands for a null text, a bad lead byte or a cut sequence as well as for the terminator
// itself. The bytes C3 A9 give (3 << 6) | 0x29, which is 0xE9.
uint32_t kqUtf8Decode(const char* text, int index)
{
    if (!text || index < 0)
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text) + index;
    unsigned char lead = p[0];
    if (lead < 0x80)
        return lead;
    int n = sequenceLength(lead);
    if (n == 1)
        return 0;
    for (int i = 1; i < n; ++i)
        if (!p[i])
            return 0; // cut by the terminator
    if (n == 2)
        return (uint32_t(lead & 0x1F) << 6) | (p[1] & 0x3F);
    if (n == 3)
        return (uint32_t(lead & 0x0F) << 12) | (uint32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    return (uint32_t(lead & 0x07) << 18) | (uint32_t(p[1] & 0x3F) << 12) | (uint32_t(p[2] & 0x3F) << 6) |
           (p[3] & 0x3F);
}

// "*.tx?" becomes "^.*\.tx.?$", so ? also matches no character at all. Characters other than the
// three handled here pass through unchanged. A short destination loses the end of the expression,
// '$' included.
void wildcardToRegularExpression(const char* pattern, char* destination, int destinationSize)
{
    if (!destination || destinationSize <= 0)
        return;
    kqStringBuffer work;
    work.initWithPool(nullptr, 256);
    work.set("^");
    for (const char* p = pattern ? pattern : ""; *p; ++p)
    {
        if (*p == '*')
            work.append(".*");
        else if (*p == '?')
            work.append(".?");
        else if (*p == '.')
            work.append("\\.");
        else
            work.appendChar(*p);
    }
    work.appendChar('$');
    strncpy(destination, work.c_str(), size_t(destinationSize));
    destination[destinationSize - 1] = '\0';
}

} // namespace Vyx::Core
