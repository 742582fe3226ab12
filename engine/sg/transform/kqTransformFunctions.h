#pragma once
// The common traversal's functions of the transform nodes: the model-view path (target 0)
// and the texture path (targets 9 to 16). Out of traversal memory a path returns
// KQ_TRAVERSAL_STOP and pushes nothing.
#include <cstdint>

#include "engine/sg/traversal/kqTraversal.h"

namespace Vyx::Sg
{

class kqTransform;

// A traversal time in seconds as the transform sources take it: quantised to 100 us, in
// nanoseconds; times past what 64 bits of nanoseconds hold stay at the ends.
int64_t kqSourceTime(float seconds);

namespace TransformFunctions
{
KQ_TRAVERSAL_RETURN transform(kqTraversalInstance* instance, kqNode*& node);
KQ_TRAVERSAL_RETURN modelViewTransform(kqTraversalInstance* instance, kqNode*& node);
KQ_TRAVERSAL_RETURN textureTransform(kqTraversalInstance* instance, kqNode*& node);
// Registers the three for the common traversal (the transform classes' registration hook).
void install();
} // namespace TransformFunctions

} // namespace Vyx::Sg
