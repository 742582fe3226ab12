#pragma once
// The spatial node's function in the common traversal: its tree culls whole runs of children
// with one box test a record, and children of runs known inside skip their own frustum test.
#include "engine/sg/traversal/kqTraversal.h"

namespace Vyx::Sg::SpatialFunctions
{

KQ_TRAVERSAL_RETURN spatialNode(kqTraversalInstance* instance, kqNode*& node);
// Registers the function for kqSpatialNode with the common traversal (the class's hook).
void install();

} // namespace Vyx::Sg::SpatialFunctions
