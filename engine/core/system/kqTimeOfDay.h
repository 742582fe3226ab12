#pragma once
// Local wall-clock date and time, and its text form "Mar 07 09:05:02 2010" used by object
// files and the store catalogue.
#include <ctime>

#include "engine/core/base/kqBase.h"

namespace Vyx::Core {

struct kqTimeOfDay
{
    int32_t year = 0;  // full year, e.g. 2010
    int32_t month = 0; // 1-12; 0 none; -1 after a text whose month was not recognised
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;

    void setToNow();
    // Local time of the given calendar time (setToNow passes time()).
    void setFromTime(time_t when);
    // This value minus the other's at the first field that differs (year first); 0 when equal.
    int compare(const kqTimeOfDay& other) const;
};
static_assert(sizeof(kqTimeOfDay) == 24, "a time of day is six 32-bit ints in object files");

inline constexpr int kTimeOfDayTextSize = 64;

// Writes the text form (a null record gives "--- 00 00:00:00 0000"); returns text.
// A month outside 0-12 is written as "---".
char* kqTimeOfDayToText(const kqTimeOfDay* record, char (&text)[kTimeOfDayTextSize]);
// Reads the text form; fields whose tokens are missing keep their values.
void kqTimeOfDayFromText(const char* text, kqTimeOfDay& record);

} // namespace Vyx::Core
