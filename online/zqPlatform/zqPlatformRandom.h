#pragma once
// The system's random source (getrandom). Only a full read counts: a short or failed one
// reports failure, so no caller ever uses bytes that were not filled.
#include <cstddef>

namespace zqPlatformRandom {
// Fills count bytes; returns count, or -1 (logged) when the source could not fill them all.
long getRandomBytes(void* buffer, size_t count);

// Tests replace the source's read call (null restores getrandom). The replacement has the
// shape of getrandom: bytes filled, or -1 with errno set.
using ReadFunction = long (*)(void* buffer, size_t count);
ReadFunction setReadFunction(ReadFunction read);
} // namespace zqPlatformRandom
