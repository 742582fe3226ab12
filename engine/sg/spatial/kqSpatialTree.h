#pragma once
// The spatial tree's checks, shared by the spatial node and the walks that read its records.
#include <cstdint>
#include <vector>

#include "engine/core/base/kqBase.h"
#include "engine/math/linear/kqMatrix44.h"

#include "engine/sg/nodes/kqSupportClasses.h"

namespace Vyx::Sg
{

// The most children (and records) a tree can describe: its run and sibling fields are 16-bit.
constexpr int32_t kqSpatialTreeMaxEntries = 32767;

// Whether the records form one pre-order tree over childCount children that every walk may
// follow: each sibling link lands on the next subtree, each run lies inside its parent's run,
// the owned entries and the children's runs tile it, and every record is reached once. On a
// fault the text (when given, at least 160 bytes) names the record and what is wrong.
bool kqSpatialTreeIsWellFormed(const kqSpatialTree* tree, int32_t childCount, char* why = nullptr,
                               int32_t whySize = 0);

// Writes a check's fault text into why (when given) and gives false, for the check to return.
bool kqSpatialFault(char* why, int32_t whySize, const char* format, ...) KQ_PRINTF_FORMAT(3, 4);

// Children of a run that still need their own frustum test carry this bit in the cull's slots.
constexpr int32_t kqSpatialCullTestFlag = 0x40000000;

// The cull walk's answer over slots[0 .. slotCount): children to test are slots[0 .. front)
// in walk order, each with kqSpatialCullTestFlag; children known inside are
// slots[back .. slotCount).
struct kqSpatialCullResult
{
    int32_t front;
    int32_t back;
};

// Walks a well-formed tree (kqSpatialTreeIsWellFormed) in pre-order against the box-in-clip
// test with m, skipping records that lack a required flag or lie outside. The pending siblings
// go on the caller's stack, which grows as deep as the tree needs; slotCount is the child count.
kqSpatialCullResult kqSpatialTreeCull(const kqSpatialTree* tree, const Math::kqMatrix44f& m, uint32_t requiredFlags,
                                      int32_t* slots, int32_t slotCount, std::vector<int32_t>& pending);

} // namespace Vyx::Sg
