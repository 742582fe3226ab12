#include "interface/profile/stats/StatsValues.h"

#include <cinttypes>
#include <cstdio>

namespace Vyx::Profile {

// Integer division of the 64-bit count: a float holds 24 bits, so 33 556 999 ms became 33 557 s
// and a time just under 100 days showed 100.
int64_t wholeSeconds(uint64_t milliseconds) { return int64_t(milliseconds / 1000); }

std::string dayClockText(uint64_t milliseconds)
{
    const int64_t s = wholeSeconds(milliseconds);
    char text[64];
    std::snprintf(text, sizeof text, "%02" PRId64 ":%02" PRId64 ":%02" PRId64 ":%02" PRId64, s / 86400,
                  s / 3600 - s / 86400 * 24, s / 60 - s / 3600 * 60, s % 60);
    return text;
}

// 64-bit counts: two 32-bit counters added (both instruments' star power used) overflowed.
float hitPercentage(int64_t hit, int64_t seen) { return seen == 0 ? 0.0f : float(hit) * 100.0f / float(seen); }

} // namespace Vyx::Profile
