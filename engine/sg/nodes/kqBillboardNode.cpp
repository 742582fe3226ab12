#include "engine/sg/nodes/kqBillboardNode.h"

#include <cmath>

#include "engine/attrs/matrix/kqMatrixAttrs.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaField.h"
#include "engine/math/meta/kqMathMetaFields.h"
#include "engine/sg/catalogue/kqSgEnums.h"
#include "engine/sg/common/kqCommonTraversal.h"

namespace Vyx::Sg
{

using Math::kqMatrix44f;
using Math::kqVec3f;

namespace
{
void billboardHook()
{
    kqTraversal::registerNodeFunction(kqBillboard::getClassMetaSafe(), &BillboardFunctions::billboard,
                                      kqCommonTraversal::getClassMetaSafe());
}

constexpr float kEpsilon = 5e-7f;

kqVec3f cross(const kqVec3f& a, const kqVec3f& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Divided by its length only when the squared length is above epsilon.
kqVec3f normalised(const kqVec3f& v)
{
    const float s = v.dot(v);
    if (!(s > kEpsilon))
        return v;
    const float l = std::sqrt(s);
    return {v.x / l, v.y / l, v.z / l};
}
// v times the upper 3x3 of m (row vectors).
kqVec3f turned(const kqVec3f& v, const kqMatrix44f& m)
{
    return {v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
            v.x * m[2] + v.y * m[6] + v.z * m[10]};
}
} // namespace

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqBillboard, &billboardHook)
KQ_FIELDS(kqBillboard)
{
    const int32_t aboutUp = ABOUT_UP;
    KQ_FIELD(_mode).enumType(&kqGetModeEnum).setDefault(&aboutUp);
    KQ_FIELD(_axis).setDefault(Math::kqVec3f{0, 0, 1});
    KQ_FIELD(_origin);
}

kqMatrix44f kqBillboard::computeMatrix(const kqMatrix44f& m, const kqMatrix44f& c) const
{
    const kqVec3f moved = turned(_origin, m);
    const kqVec3f o{moved.x + m[12], moved.y + m[13], moved.z + m[14]};
    kqVec3f e{c[12] - o.x, c[13] - o.y, c[14] - o.z};
    // The eye at the origin has no direction to it: face the camera's plane (its back axis),
    // or every row but Y would be zero.
    if (!(e.dot(e) > kEpsilon))
        e = kqVec3f{c[8], c[9], c[10]};
    kqVec3f u{0, 1, 0};
    // The mode's own up, taken when the computed one is too short to normalise (an up along
    // the eye direction, a zero axis, an eye close by): a tiny up would leave zero rows.
    kqVec3f fallback{0, 1, 0};
    switch (_mode)
    {
    case ABOUT_POINT_EYE_UP:
    {
        const kqVec3f cameraUp{c[4], c[5], c[6]};
        if (cameraUp.dot(cameraUp) > kEpsilon)
            fallback = cameraUp;
        const kqVec3f s = normalised(cross(cameraUp, e));
        u = normalised(cross(e, s));
        break;
    }
    case ABOUT_POINT_WORLD_UP:
        u = cross(e, cross(kqVec3f{0, 1, 0}, e));
        break;
    case ABOUT_AXIS:
        u = turned(_axis, m);
        break;
    default:
        break;
    }
    if (!(u.dot(u) > kEpsilon))
        u = fallback;
    const kqVec3f y = normalised(u);
    kqVec3f z = normalised(e);
    kqVec3f x;
    if (std::fabs(std::fabs(y.dot(z)) - 1) <= kEpsilon)
    {
        // Up along the eye direction: any frame about it will do, but never a zero row.
        if (std::fabs(std::fabs(y.x) - 1) > kEpsilon)
        {
            z = normalised(cross(kqVec3f{1, 0, 0}, y));
            x = normalised(cross(y, z));
        }
        else
        {
            x = normalised(cross(y, kqVec3f{0, 0, 1}));
            z = normalised(cross(x, y));
        }
    }
    else
    {
        x = normalised(cross(y, z));
        z = normalised(cross(x, u));
    }
    kqMatrix44f b = Math::kqMatrix44fIdentity;
    const kqVec3f rows[4] = {x, y, z, o};
    for (int r = 0; r < 4; ++r)
    {
        b[r * 4 + 0] = rows[r].x;
        b[r * 4 + 1] = rows[r].y;
        b[r * 4 + 2] = rows[r].z;
        b[r * 4 + 3] = r == 3 ? 1.0f : 0.0f;
    }
    return b;
}

namespace BillboardFunctions
{

KQ_TRAVERSAL_RETURN billboard(kqTraversalInstance* base, kqNode*& node)
{
    auto* instance = static_cast<kqCommonTraversalInstance*>(base);
    auto* board = static_cast<kqBillboard*>(node);
    const kqMatrix44f saved = instance->currentModelView();
    Attrs::kqModelViewMatrixAttr* const savedAttr = instance->_topMvmAttr;
    kqMatrix44f modelToWorld;
    Math::multiply(modelToWorld, saved, instance->_inverseViewMatrix);
    const kqMatrix44f frame = board->computeMatrix(modelToWorld, instance->_inverseViewMatrix);
    Attrs::kqModelViewMatrixAttr* attr =
        kqCommonTraversalInstance::newModelViewMatrixAttr(instance, instance->_viewMatrix, frame);
    KQ_TRAVERSAL_RETURN result = KQ_TRAVERSAL_STOP;
    if (attr && kqCommonTraversalInstance::pushAttr(&instance->_rpBuilder, attr, kModelViewMatrixUnit))
    {
        result = instance->traverseChildren(board->_childList);
        kqCommonTraversalInstance::popAttr(&instance->_rpBuilder, kModelViewMatrixUnit);
    }
    instance->_topMvm = saved;
    instance->_topMvmAttr = savedAttr;
    instance->_compositeTopMvmAttr = nullptr;
    return result;
}

} // namespace BillboardFunctions

} // namespace Vyx::Sg
