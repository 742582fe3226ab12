#pragma once
// How the statistics screens turn the game's counters into shown values: whole seconds and
// the career's day clock from milliseconds through 64-bit integers (a float lost whole seconds
// past 2^24 ms) and a hit percentage in single precision; their reads of the game's records take
// the pass lock of GamePass.h. Main thread.
#include <cstdint>
#include <string>

#include "interface/profile/GamePass.h"

namespace Vyx::Profile {

// Truncated to whole seconds.
int64_t wholeSeconds(uint64_t milliseconds);
// "%02d:%02d:%02d:%02d": days, hours, minutes, seconds (three digits from 100 days on).
std::string dayClockText(uint64_t milliseconds);
// hit x 100 / seen in single precision; 0 when nothing was seen.
float hitPercentage(int64_t hit, int64_t seen);

} // namespace Vyx::Profile
