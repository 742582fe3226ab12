#pragma once
// After a bone leaves a skeleton, the scene graph under an actor still names palette entries
// by the old numbering: this renumbers the bone selects below a node.
#include "engine/core/base/kqBase.h"

namespace Vyx::Sg
{
class kqNode;
}

namespace Vyx::Anim
{

// Depth first from node, each node once however many parents share it: a model-view bone
// select above bone a moves down by one, one at a is taken out of the graph (its children
// take its place under each parent); blend-matrix select entries above a move down by one,
// those at a become b. Failure for no node or a negative bone.
void kqRemoveBoneIndex(Core::kqResult& result, Sg::kqNode* node, int32_t removed, int32_t replacement);

} // namespace Vyx::Anim
