// The headless render of `kq scene --png`, for display lists a caller traversed itself (in
// a sorter mode of its own, say): the same device, queue, clear and read-back as the tool's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/attrs/core/kqAttrLists.h"
#include "engine/sg/common/kqCommonTraversal.h"

namespace Vyx::Tools
{

// Draws the lists of the traversals (one each, in order, no render targets) at width x
// height and writes the frame to pngPath; kExitOk, or kExitFailure with what failed on err
// (name says which scene).
int kqDrawDisplayLists(const char* name, const std::vector<Sg::kqCommonTraversal*>& traversals,
                       const std::vector<Attrs::kqDisplayListAttr*>& lists, const char* pngPath, int32_t width,
                       int32_t height, FILE* err);

} // namespace Vyx::Tools
