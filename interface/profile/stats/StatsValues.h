#pragma once
// How the statistics screens turn the game's counters into shown values: whole seconds and
// the career's day clock from milliseconds through 64-bit integers (a float lost whole seconds
// past 2^24 ms), a hit percentage in single precision, and the lock their reads of the game's
// records take. Main thread.
#include <cstdint>
#include <string>

namespace Vyx::Shell {
class PassLock;
}

namespace Vyx::Profile {

// Truncated to whole seconds.
int64_t wholeSeconds(uint64_t milliseconds);
// "%02d:%02d:%02d:%02d": days, hours, minutes, seconds (three digits from 100 days on).
std::string dayClockText(uint64_t milliseconds);
// hit x 100 / seen in single precision; 0 when nothing was seen.
float hitPercentage(int64_t hit, int64_t seen);

// The game thread's pass lock, held while a screen reads the song list, the profile and the
// tracker, so no pass (nor a pack refresh) changes them meanwhile; null without a game thread.
Shell::PassLock* gamePassLock();

} // namespace Vyx::Profile
