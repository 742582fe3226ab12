#pragma once
// A group drawn in a frame turned towards the eye: only the world position of its origin
// follows its ancestors, their rotation and scale are dropped.
#include "engine/math/linear/kqMatrix44.h"
#include "engine/math/linear/kqVector.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/traversal/kqTraversal.h"

namespace Vyx::Sg
{

class kqBillboard : public kqGroup
{
    KQ_DECLARE_CLASS(kqBillboard, kqGroup)
public:
    enum Mode : int32_t
    {
        ABOUT_UP = 0,
        ABOUT_AXIS = 1,
        ABOUT_POINT_WORLD_UP = 2,
        ABOUT_POINT_EYE_UP = 3, // values above 3 act as ABOUT_UP
    };
    bool isTransformable() const override { return false; }

    // The world matrix of the frame for model-to-world m and camera-to-world c: rows X, Y,
    // Z (unit length, never zero) and the world origin.
    Math::kqMatrix44f computeMatrix(const Math::kqMatrix44f& m, const Math::kqMatrix44f& c) const;

    Mode _mode;
    Math::kqVec3f _axis;
    Math::kqVec3f _origin;
};

namespace BillboardFunctions
{
// The children under the frame's model-view; STOP, pushing nothing, out of traversal memory.
KQ_TRAVERSAL_RETURN billboard(kqTraversalInstance* instance, kqNode*& node);
} // namespace BillboardFunctions

} // namespace Vyx::Sg
