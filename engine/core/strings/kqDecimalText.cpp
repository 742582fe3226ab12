/*
 * Reads and prints doubles against one shared C numeric locale, so a process locale with a decimal
 * comma cannot change the text.
 */
#include "engine/core/strings/kqDecimalText.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

namespace Vyx::Core
{

namespace
{
locale_t cLocale()
{
    static locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
    return c;
}
} // namespace

double kqDecimalFromText(const char* text, const char** end)
{
    char* stop = nullptr;
    double v = text ? strtod_l(text, &stop, cLocale()) : 0.0;
    if (end)
        *end = stop ? stop : text;
    return v;
}

int kqDecimalToText(char* out, size_t capacity, const char* format, double value)
{
    // uselocale switches the calling thread only; other threads keep their locale meanwhile.
    locale_t previous = uselocale(cLocale());
    int n = snprintf(out, capacity, format, value);
    uselocale(previous);
    return n;
}

} // namespace Vyx::Core
