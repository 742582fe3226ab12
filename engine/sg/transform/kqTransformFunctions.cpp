/*
 * Draws the children of transform nodes under the node's matrix in the common traversal, and holds
 * two helpers, for source time and for quaternion rotation. install() binds the node functions,
 * which choose the model-view or the texture path by _target or by the node's class. Each path
 * combines the local matrix with the one in force, pushes the result, walks the children and pops
 * it. The model-view path must also restore the instance's top matrix and attribute.
 */
#include "engine/sg/transform/kqTransformFunctions.h"

#include <cmath>

#include "engine/attrs/matrix/kqMatrixAttrs.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/sg/transform/kqTransform.h"

namespace Vyx::Sg
{

// Seconds to nanoseconds, cut towards zero to steps of 0.1 ms: 1.23456 s is 12345.6 ticks, kept as
// 12345, giving 1234500000 ns.
int64_t kqSourceTime(float seconds)
{
    const double ticks = std::trunc(double(seconds) * 10000.0);
    constexpr double kMaxTicks = 9.2e13;
    // Written as a negated test so that NaN, which fails the comparison, ends here too instead of
    // reaching the integer conversion, which is undefined for it. The limit keeps the product at
    // 9.2e18, just under the int64_t maximum of about 9.22e18.
    if (!(ticks > -kMaxTicks))
        return -int64_t(kMaxTicks) * 100000;
    if (!(ticks < kMaxTicks))
        return int64_t(kMaxTicks) * 100000;
    return int64_t(ticks) * 100000;
}

// Writes the nine rotation elements and leaves the rest of m as the caller set it; q must be of
// unit length. A quarter turn about z (z = w = 0.7071) gives m[1] = -1 and m[4] = 1, so the row
// vector (1, 0, 0) becomes (0, -1, 0).
void kqRotationBlock(Math::kqMatrix44f& m, const Math::kqQuaternionf& q)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    m.m[0] = 1.0f - 2.0f * (y * y + z * z);
    m.m[1] = 2.0f * (x * y - z * w);
    m.m[2] = 2.0f * (x * z + y * w);
    m.m[4] = 2.0f * (x * y + z * w);
    m.m[5] = 1.0f - 2.0f * (x * x + z * z);
    m.m[6] = 2.0f * (y * z - x * w);
    m.m[8] = 2.0f * (x * z - y * w);
    m.m[9] = 2.0f * (y * z + x * w);
    m.m[10] = 1.0f - 2.0f * (x * x + y * y);
}

} // namespace Vyx::Sg

namespace Vyx::Sg::TransformFunctions
{

namespace
{

constexpr int32_t kFirstTextureTarget = TEXTURE_MATRIX_0;
constexpr int32_t kLastTextureTarget = TEXTURE_MATRIX_7;
constexpr int32_t kTextureMatrixUnits = 32;

// The node's local matrix: the flat source's, else the legacy source's, else _m (which the
// traversal never writes).
Math::kqMatrix44f localMatrix(kqCommonTraversalInstance* instance, kqTransform* t)
{
    Math::kqMatrix44f l;
    // The flat source takes seconds, but the time still passes through kqSourceTime, so both kinds
    // of source are sampled on the same 0.1 ms steps.
    if (t->_transformInput3)
        t->_transformInput3->getMatrix(l, float(kqSourceTime(instance->_time)) / 1e9f);
    else if (t->_transformInput)
        t->_transformInput->getMatrix(l, kqSourceTime(instance->_time));
    else
        l = t->_m;
    return l;
}

KQ_TRAVERSAL_RETURN modelViewPath(kqCommonTraversalInstance* instance, kqTransform* t)
{
    const Math::kqMatrix44f parent = instance->currentModelView();
    Attrs::kqModelViewMatrixAttr* const savedAttr = instance->_topMvmAttr;
    Attrs::kqModelViewMatrixAttr* attr =
        kqCommonTraversalInstance::newModelViewMatrixAttr(instance, parent, localMatrix(instance, t));
    // No attribute, no push: the run is out of memory and ends here.
    if (!attr || !kqCommonTraversalInstance::pushAttr(&instance->_rpBuilder, attr, kModelViewMatrixUnit))
    {
        instance->_topMvm = parent;
        instance->_topMvmAttr = savedAttr;
        instance->_compositeTopMvmAttr = nullptr;
        return KQ_TRAVERSAL_STOP;
    }
    const KQ_TRAVERSAL_RETURN result = instance->traverseChildren(t->_childList);
    kqCommonTraversalInstance::popAttr(&instance->_rpBuilder, kModelViewMatrixUnit);
    instance->_topMvm = parent;
    instance->_topMvmAttr = savedAttr;
    instance->_compositeTopMvmAttr = nullptr;
    return result;
}

KQ_TRAVERSAL_RETURN texturePath(kqCommonTraversalInstance* instance, kqTransform* t)
{
    // Target 9 is unit 0 and 16 is unit 7. A kqTextureTransform left at the default target 0 gives
    // -9 and is turned away below.
    const int32_t unit = t->_target - kFirstTextureTarget;
    if (unit < 0 || unit >= kTextureMatrixUnits)
        return KQ_TRAVERSAL_CONTINUE; // no stack of that unit: the subtree is hidden
    const int32_t handle = Attrs::kTextureMatrixHandle + unit;
    kqCommonTraversal* traversal = instance->common();
    auto* attr = static_cast<Attrs::kqTextureMatrixAttr*>(
        instance->copyAttr(traversal ? traversal->_defaultTextureMatrixAttr : nullptr));
    if (!attr)
        return KQ_TRAVERSAL_STOP;
    // Read before the push, after which attr itself would be in force. The local matrix stands on
    // the left, so row vectors pass through it first, then through the outer one.
    auto* below = static_cast<Attrs::kqTextureMatrixAttr*>(instance->getAttrInForce(handle));
    Math::multiply(attr->_m, localMatrix(instance, t), below ? below->_m : Math::kqMatrix44fIdentity);
    attr->_cachedUnitID = int16_t(unit);
    attr->_isProjective = false;
    if (!kqCommonTraversalInstance::pushAttr(&instance->_rpBuilder, attr, handle))
        return KQ_TRAVERSAL_STOP;
    const KQ_TRAVERSAL_RETURN result = instance->traverseChildren(t->_childList);
    kqCommonTraversalInstance::popAttr(&instance->_rpBuilder, handle);
    return result;
}

} // namespace

KQ_TRAVERSAL_RETURN transform(kqTraversalInstance* base, kqNode*& node)
{
    auto* t = static_cast<kqTransform*>(node);
    auto* instance = static_cast<kqCommonTraversalInstance*>(base);
    if (t->_target == MODEL_VIEW_MATRIX)
        return modelViewPath(instance, t);
    if (t->_target >= kFirstTextureTarget && t->_target <= kLastTextureTarget)
        return texturePath(instance, t);
    // Targets 1 to 8, above 16 or below 0 end here: the children are not walked and the traversal
    // goes on.
    return KQ_TRAVERSAL_CONTINUE;
}

KQ_TRAVERSAL_RETURN modelViewTransform(kqTraversalInstance* base, kqNode*& node)
{
    // _target is not consulted; the node's class alone decides the path.
    return modelViewPath(static_cast<kqCommonTraversalInstance*>(base), static_cast<kqTransform*>(node));
}

KQ_TRAVERSAL_RETURN textureTransform(kqTraversalInstance* base, kqNode*& node)
{
    return texturePath(static_cast<kqCommonTraversalInstance*>(base), static_cast<kqTransform*>(node));
}

void install()
{
    Core::kqMetaObject* common = kqCommonTraversal::getClassMetaSafe();
    kqTraversal::registerNodeFunction(kqTransform::getClassMetaSafe(), &transform, common);
    kqTraversal::registerNodeFunction(kqModelViewTransform::getClassMetaSafe(), &modelViewTransform, common);
    kqTraversal::registerNodeFunction(kqTextureTransform::getClassMetaSafe(), &textureTransform, common);
}

} // namespace Vyx::Sg::TransformFunctions
