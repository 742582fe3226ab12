#pragma once
// Light and camera nodes, and the projection and view matrix builders the game's cameras and
// the projective shadow use.
#include "engine/attrs/matrix/kqLightAttrs.h"
#include "engine/math/linear/kqMatrix44.h"
#include "engine/math/linear/kqVector.h"
#include "engine/sg/nodes/kqNode.h"
#include "engine/sg/traversal/kqTraversal.h"

namespace Vyx::Sg
{

// Projection data that scene files carry; traversals read the fields, the node does nothing.
class kqCamera : public kqNode
{
    KQ_DECLARE_CLASS(kqCamera, kqNode)
public:
    enum CameraType : int32_t
    {
        CameraPoint = 0,
        CameraTarget = 1,
    };
    enum CameraProjectionType : int32_t
    {
        CameraPerspective = 0,
        CameraOrthographic = 1,
    };

    CameraType _cameraType;
    bool _deadfield1; // stored and read, used by nothing
    float _left;
    float _right;
    float _top;
    float _bottom;
    CameraProjectionType _projectionType;
    float _horizontalFieldOfView; // degrees
    float _nearPlane;
    float _farPlane;
};

// The lights of a scene part; the node itself draws nothing.
class kqLightSet : public kqNode
{
    KQ_DECLARE_CLASS(kqLightSet, kqNode)
public:
    int32_t getInherentFlags() const override { return HAS_LIGHT; }
    // Resets every light in order.
    void resetAttributes() override;
    // Positions move as points; directions take the upper 3x3 only, not renormalised.
    void transform(const Math::kqMatrix44f& m) override;
    // The cached world values of this frame for object-to-world m: positions (with the
    // division by w) but for directional lights, directions (upper 3x3, not renormalised)
    // but for point lights.
    void cacheLights(const Math::kqMatrix44f& m);

    Attrs::kqLightList* _lights;
};

// Switches lights on and off for its subtree.
class kqLightStateSet : public kqGroup
{
    KQ_DECLARE_CLASS(kqLightStateSet, kqGroup)
public:
    // Resets every light-state attribute in order.
    void resetAttributes() override;
    // Takes a reference to the list and releases the previous one.
    void setLightEnables(Attrs::kqLightStateAttrList* list);
    // From start (not null) up the first parents: at the first light-state set that has an
    // enabled state with a light, that light; null when the climb ends without one.
    static Attrs::kqLightAttr* findEnabledLight(const kqNode* start);

    Attrs::kqLightStateAttrList* _lightEnables;
};

// Perspective projection, angles in radians: a horizontal angle that is not negative governs
// (the vertical one is derived from the aspect), else the vertical one does. Inputs that give
// no finite frustum (a governing angle outside (0, pi), aspect not above 0, near 0, far equal
// to near, any value not finite) are refused: false, and out keeps its last matrix.
bool kqMakePerspectiveMatrix(Math::kqMatrix44f& out, float horizontalFov, float verticalFov, float aspect,
                             float nearPlane, float farPlane);

// View matrix looking from eye at target; a zero-length axis is left unnormalised.
void kqMakeLookAtMatrix(Math::kqMatrix44f& out, const Math::kqVec3f& eye, const Math::kqVec3f& target,
                        const Math::kqVec3f& up);

// The light nodes' functions for the common traversal and the replay of their command 0
// (the classes' registration hooks install them).
namespace LightFunctions
{
// Pushes each light state at its light's slot, the children, then the pops.
KQ_TRAVERSAL_RETURN lightStateSet(kqTraversalInstance* instance, kqNode*& node);
// Records command 0: the node and the model-view in force.
KQ_TRAVERSAL_RETURN lightSet(kqTraversalInstance* instance, kqNode*& node);
// Command 0 at replay: the model-view, then the lights, straight into the display list ahead
// of every package; the lights' cached world values follow the model-view.
void replayLightSet(kqTraversalInstance* instance, Core::kqStream* stream);
} // namespace LightFunctions

} // namespace Vyx::Sg
