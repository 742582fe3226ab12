/*
 * Converts between calendar time, the six-field record and its text form. The parser splits the
 * text into at most six tokens in the order month, day, hour, minute, second, year, and writes
 * each into the record as it is read, so text that ends early changes only the fields it reached.
 */
#include "engine/core/system/kqTimeOfDay.h"

#include <cstdio>
#include <cstring>

namespace Vyx::Core {

namespace {
const char* const kMonthNames[13] = {"---", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == ':';
}

// Leading zeros skipped, then " %i " (so 09 reads 9, not an octal error); 0 otherwise.
int readNumber(const char* token, size_t length)
{
    char buffer[32];
    size_t n = length < sizeof buffer - 1 ? length : sizeof buffer - 1;
    memcpy(buffer, token, n);
    buffer[n] = '\0';
    const char* p = buffer;
    // The zeros go before %i can read a prefix, so 0x1F becomes x1F and gives 0; a token of zeros
    // alone leaves nothing to scan.
    while (*p == '0')
        ++p;
    int value = 0;
    if (!*p || sscanf(p, " %i ", &value) != 1)
        return 0;
    return value;
}
} // namespace

void kqTimeOfDay::setToNow()
{
    setFromTime(time(nullptr));
}

void kqTimeOfDay::setFromTime(time_t when)
{
    tm local{};
    localtime_r(&when, &local);
    // tm counts years from 1900 and months from 0, so 110 and 2 become 2010 and 3.
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    day = local.tm_mday;
    hour = local.tm_hour;
    minute = local.tm_min;
    second = local.tm_sec;
}

int kqTimeOfDay::compare(const kqTimeOfDay& other) const
{
    const int32_t mine[] = {year, month, day, hour, minute, second};
    const int32_t theirs[] = {other.year, other.month, other.day, other.hour, other.minute, other.second};
    for (int i = 0; i < 6; ++i)
        if (mine[i] != theirs[i])
            return mine[i] - theirs[i];
    return 0;
}

char* kqTimeOfDayToText(const kqTimeOfDay* r, char (&text)[kTimeOfDayTextSize])
{
    if (!r)
    {
        snprintf(text, sizeof text, "--- 00 00:00:00 0000");
        return text;
    }
    const char* month = (r->month >= 0 && r->month <= 12) ? kMonthNames[r->month] : kMonthNames[0];
    snprintf(text, sizeof text, "%s %02d %02d:%02d:%02d %04d", month, r->day, r->hour, r->minute, r->second,
             r->year);
    return text;
}

void kqTimeOfDayFromText(const char* text, kqTimeOfDay& record)
{
    if (!text)
        return;
    // In text order after the month, so token 1 fills the day and token 5 the year.
    int32_t* const numbers[] = {&record.day, &record.hour, &record.minute, &record.second, &record.year};
    const char* p = text;
    for (int token = 0; token < 6; ++token)
    {
        while (*p && isSeparator(*p))
            ++p;
        if (!*p)
            return;
        const char* start = p;
        while (*p && !isSeparator(*p))
            ++p;
        size_t length = size_t(p - start);
        if (token == 0)
        {
            record.month = -1;
            // The month is matched only at the very start of the text: a leading space leaves -1.
            // Three letters decide, so March reads as 3.
            if (start == text)
                for (int m = 0; m < 13; ++m)
                    if (strncmp(start, kMonthNames[m], 3) == 0)
                    {
                        record.month = m;
                        break;
                    }
        }
        else
            *numbers[token - 1] = readNumber(start, length);
    }
}

} // namespace Vyx::Core
