#pragma once
// The scene-graph printer, a debugging aid: the tree below a node on standard output, one
// line a node (class, name, address, and what transforms and bone selections hold), one
// line an attribute of attribute sets, optionally every reflected field, and a marker for a
// node reached again through another parent. Beside it the library's small settings.
#include <cstdint>

#include "engine/core/object/kqMetaObject.h"
#include "engine/sg/nodes/kqNode.h"

namespace Vyx::Sg
{

// Prints the tree below root; depth is the indentation level of the root line (0: none).
void kqPrintSceneGraph(kqNode* root, int32_t depth, bool printFields);
// Every reflected field of the object, when the last kqPrintSceneGraph asked for fields.
void kqPrintObjectFields(Core::kqObject* object, int32_t depth);

// Sg/@maxLightStateCount, read once (default 256).
int32_t kqSgGetMaxLightStateCount();
// Stack units an attribute class needs at run time: 1 for light attributes, the light-state
// count for light-state attributes, 0 for every other class.
int32_t kqSgGetRuntimeUnitCount(const Core::kqMetaObject* attrClass);
// The catalogues the scene graph builds on, in order: graphics, attributes, scene graph,
// utilities, math.
void kqSgRegisterDependencies();

} // namespace Vyx::Sg
