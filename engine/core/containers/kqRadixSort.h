#pragma once
// Stable radix sort of 12-byte draw records into descending order of their third word.
// Afterwards every key word holds the complement of the key it brought.
#include "engine/core/base/kqBase.h"

namespace Vyx::Core
{

struct kqSortRecord
{
    uint32_t first;
    uint32_t second;
    uint32_t key;
};
static_assert(sizeof(kqSortRecord) == 12);

// Up to this many records the second buffer is on the stack.
inline constexpr size_t kqRadixSortStackRecords = 1024;

// Fails (records untouched) only when the buffer for more than 1024 records cannot be had.
kqResult kqRadixSortDescending(kqSortRecord* first, kqSortRecord* last);

// Counters of the last sort on this thread, for tests: passes run, blocks taken.
struct kqRadixSortStats
{
    int passes;
    size_t blockBytes;
};
kqRadixSortStats kqGetLastRadixSortStats();

} // namespace Vyx::Core
