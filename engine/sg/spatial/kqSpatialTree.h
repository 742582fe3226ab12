#pragma once
// The spatial tree's checks, shared by the spatial node and the walks that read its records.
#include <cstdint>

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

} // namespace Vyx::Sg
