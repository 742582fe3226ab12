// The modes the game's 3D layers give their common traversal, so that `kq scene` (and the
// tests that compare with it) show what the game would draw rather than a new traversal's
// defaults: frustum culling on, occlusion off, transparent packages sorted farthest first
// and drawn without depth writes, the render package builder kept from run to run, and no
// clear attribute after the packages.
#pragma once

#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/sg/sorter/kqRenderPackage.h"
#include "engine/sg/sorter/kqSorter.h"

namespace Vyx::Tools
{

inline void kqSetGameLayerModes(Sg::kqCommonTraversal* traversal)
{
    traversal->_frustCullState = true;
    traversal->_occlusionState = false;
    traversal->_resetRenderPackageBuilder = false;
    if (Sg::kqSorter* sorter = traversal->_sorter)
    {
        sorter->_mode = Sg::SORT_TRANSPARENT;
        sorter->applyMode();
        sorter->setTransparencyDrawMode(Sg::TRANSPARENCY_DRAW_NO_DEPTH_WRITE);
        sorter->_addClearAttr = false;
    }
}

} // namespace Vyx::Tools
