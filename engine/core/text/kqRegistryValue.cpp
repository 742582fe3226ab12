/*
 * Converts setting values between memory and text, with one reader and writer pair per kind,
 * gathered in constant tables of function pointers so that callers can work through an untyped
 * pointer. The integer, bool and enumeration readers share one range-checked number parser.
 * Enumerations try a number first and then names, matching the two forms their writer produces.
 */
#include "engine/core/text/kqRegistryValue.h"

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace Vyx::Core
{

namespace
{

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A decimal integer as "%lld%n" reads it; out-of-range text is refused instead of wrapping.
int readInteger(const char* text, long long lowest, long long highest, long long* value)
{
    const char* p = text;
    while (isSpace(*p))
        ++p;
    // Steps over one sign so that the digit test also refuses "-" alone and "+-5"; strtoll still
    // starts at p and sees the sign.
    const char* digits = p + (*p == '+' || *p == '-');
    if (*digits < '0' || *digits > '9')
        return 0;
    // strtoll sets errno on overflow but does not clear it, so an old ERANGE would make a valid
    // number look out of range.
    errno = 0;
    char* end = nullptr;
    long long v = strtoll(p, &end, 10);
    // For an int, "3000000000" fits a long long and is refused by the highest bound instead of by
    // ERANGE.
    if (errno == ERANGE || v < lowest || v > highest)
        return 0;
    *value = v;
    // Counted from text rather than p, so skipped blanks are included: "  42x" answers 4.
    return int(end - text);
}

int intFromText(const char* text, void* value)
{
    long long v = 0;
    int n = readInteger(text, INT_MIN, INT_MAX, &v);
    if (n)
        *static_cast<int*>(value) = int(v);
    return n;
}

void intToText(const void* value, char* text, size_t capacity)
{
    snprintf(text, capacity, "%d", *static_cast<const int*>(value));
}

int int64FromText(const char* text, void* value)
{
    long long v = 0;
    int n = readInteger(text, LLONG_MIN, LLONG_MAX, &v);
    if (n)
        *static_cast<int64_t*>(value) = v;
    return n;
}

void int64ToText(const void* value, char* text, size_t capacity)
{
    snprintf(text, capacity, "%lld", static_cast<long long>(*static_cast<const int64_t*>(value)));
}

int floatFromText(const char* text, void* value)
{
    float v = 0;
    int n = 0;
    // %n does not add to sscanf's result, so 1 means the float was read, and n is the number of
    // characters consumed.
    if (sscanf(text, "%f%n", &v, &n) != 1 || n <= 0)
        return 0;
    *static_cast<float*>(value) = v;
    return n;
}

void floatToText(const void* value, char* text, size_t capacity)
{
    // Fixed notation: 0.5 becomes "0.50000000", and the largest floats need up to 49 characters
    // plus the terminator.
    snprintf(text, capacity, "%.8f", double(*static_cast<const float*>(value)));
}

int boolFromText(const char* text, void* value)
{
    bool* flag = static_cast<bool*>(value);
    long long number = 0;
    // A leading number decides before any word is tried, and every nonzero one counts as true,
    // "-1" included.
    if (int n = readInteger(text, LLONG_MIN, LLONG_MAX, &number))
    {
        *flag = number != 0;
        return n;
    }
    char word[256];
    int n = 0;
    if (sscanf(text, "%255s%n", word, &n) == 1)
    {
        if (strncasecmp(word, "true", 4) == 0)
        {
            *flag = true;
            return n;
        }
        if (strncasecmp(word, "false", 5) == 0)
        {
            *flag = false;
            return n;
        }
    }
    if (strcasecmp(text, "yes") == 0 || strcasecmp(text, "y") == 0)
        *flag = true;
    else if (strcasecmp(text, "no") == 0 || strcasecmp(text, "n") == 0 || !*text)
        *flag = false;
    else
        return 0;
    return n;
}

void boolToText(const void* value, char* text, size_t capacity)
{
    // Tests the lowest bit of the raw byte instead of loading a bool, so a byte of 2 gives
    // "false".
    snprintf(text, capacity, "%s", (*static_cast<const unsigned char*>(value) & 1) ? "true" : "false");
}

} // namespace

const kqRegistryValueKind kqRegistryBoolKind = {"bool", &boolFromText, &boolToText};
const kqRegistryValueKind kqRegistryIntKind = {"int", &intFromText, &intToText};
const kqRegistryValueKind kqRegistryFloatKind = {"float", &floatFromText, &floatToText};
const kqRegistryValueKind kqRegistryInt64Kind = {"long", &int64FromText, &int64ToText};

bool kqRegistryEnum::valueFromText(const char* text, int* value) const
{
    int number = 0;
    if (intFromText(text, &number))
    {
        *value = number;
        return true;
    }
    auto lookup = [this](const char* name, size_t length, int* found)
    {
        // The length must match too, or a word would match longer names that start with it. With
        // duplicate names the first entry wins.
        for (int i = 0; i < count; ++i)
            if (strlen(entries[i].name) == length && strncmp(entries[i].name, name, length) == 0)
            {
                *found = entries[i].value;
                return true;
            }
        return false;
    };
    int found = 0;
    // Trying the whole text before splitting it lets a name that contains spaces match.
    if (lookup(text, strlen(text), &found))
    {
        *value = found;
        return true;
    }
    int combined = 0;
    bool any = false;
    for (const char* p = text; *p;)
    {
        while (isSpace(*p))
            ++p;
        const char* start = p;
        while (*p && !isSpace(*p))
            ++p;
        if (p == start)
            break;
        // With A=1 and C=4 in a flags table, "A C" gives 5. One unknown word refuses the whole
        // text, and *value is still untouched because the result gathers in combined.
        if (!lookup(start, size_t(p - start), &found))
            return false;
        combined |= found;
        any = true;
        if (!isFlags)
            break;
    }
    if (any)
        *value = combined;
    return any;
}

void kqRegistryEnum::valueToText(int value, char* text, size_t capacity) const
{
    if (!capacity)
        return;
    text[0] = 0;
    for (int i = 0; i < count; ++i)
        if (entries[i].value == value)
        {
            snprintf(text, capacity, "%s", entries[i].name);
            return;
        }
    if (isFlags && value)
    {
        size_t used = 0;
        int covered = 0;
        for (int i = 0; i < count; ++i)
        {
            int bits = entries[i].value;
            // Skips entries whose bits are already named: for 7 with A=1, B=2, AB=3 and C=4 in
            // that order, the text is "A B C".
            if (bits && (value & bits) == bits && (covered & bits) != bits)
            {
                int n = snprintf(text + used, capacity - used, used ? " %s" : "%s", entries[i].name);
                // A name that does not fit leaves its bits uncovered, so the number below replaces
                // the cut text.
                if (n < 0 || size_t(n) >= capacity - used)
                    break;
                used += size_t(n);
                covered |= bits;
            }
        }
        if (covered == value)
            return;
    }
    // Starts again at text[0], overwriting any partial list of names, so bits without a name are
    // not lost.
    snprintf(text, capacity, "%d", value);
}

} // namespace Vyx::Core
