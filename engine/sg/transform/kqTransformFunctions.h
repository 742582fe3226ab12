#pragma once
// The common traversal's functions of the transform nodes: the model-view path (target 0)
// and the texture path (targets 9 to 16). Out of traversal memory a path returns
// KQ_TRAVERSAL_STOP and pushes nothing.
#include <cstdint>

#include "engine/math/linear/kqMatrix44.h"
#include "engine/math/quaternion/kqQuaternion.h"
#include "engine/sg/traversal/kqTraversal.h"

namespace Vyx::Sg
{

class kqTransform;

// A traversal time in seconds as the transform sources take it: quantised to 100 us, in
// nanoseconds; times past what 64 bits of nanoseconds hold stay at the ends.
int64_t kqSourceTime(float seconds);

// The rotation block of a unit quaternion, row-major (row vectors): elements 0-2, 4-6 and
// 8-10; the rest of m is left as it is. Transform sources and the animation system share it
// so that a pose is the same matrix bit for bit whichever of them builds it.
void kqRotationBlock(Math::kqMatrix44f& m, const Math::kqQuaternionf& q);

namespace TransformFunctions
{
KQ_TRAVERSAL_RETURN transform(kqTraversalInstance* instance, kqNode*& node);
KQ_TRAVERSAL_RETURN modelViewTransform(kqTraversalInstance* instance, kqNode*& node);
KQ_TRAVERSAL_RETURN textureTransform(kqTraversalInstance* instance, kqNode*& node);
// Registers the three for the common traversal (the transform classes' registration hook).
void install();
} // namespace TransformFunctions

} // namespace Vyx::Sg
