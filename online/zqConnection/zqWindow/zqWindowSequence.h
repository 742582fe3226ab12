#pragma once
// Sequence numbers of the windows: 32-bit values compared by their difference, so the order
// holds across 2^31 and 2^32. The start value -1 (0xFFFFFFFF) is simply the number before 0.
// A 16-bit number from the wire widens to the 32-bit number nearest the reference, by
// difference; the first number a window takes therefore lies within 2^15 of -1, and peers
// start at 0.
#include <cstdint>

inline constexpr uint32_t ZQ_SEQUENCE_START = 0xFFFFFFFFu;
inline constexpr uint32_t ZQ_WINDOW_SLOTS = 128;

inline bool zqSeqBefore(uint32_t a, uint32_t b)
{
    return int32_t(a - b) < 0;
}
inline bool zqSeqAfter(uint32_t a, uint32_t b)
{
    return int32_t(a - b) > 0;
}
inline uint32_t zqSeqWiden(uint32_t reference, uint16_t low)
{
    uint32_t candidate = (reference & 0xFFFF0000u) | low;
    const int32_t difference = int32_t(candidate - reference);
    if (difference > 0x8000)
        candidate -= 0x10000u;
    else if (difference < -0x8000)
        candidate += 0x10000u;
    return candidate;
}
