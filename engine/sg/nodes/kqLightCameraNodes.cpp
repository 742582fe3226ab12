/*
 * Brings lights from the scene graph into the traversal and builds projection and view matrices. A
 * light set records command 0 with the model-view in force; when that command is replayed, its
 * lights go to the sorter's output and get their world values cached. A light state set acts
 * during the traversal itself, pushing its states around the walk over its children. Class hooks
 * register these functions. The matrix builders stand apart and touch no node.
 */
#include "engine/sg/nodes/kqLightCameraNodes.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/attrs/matrix/kqMatrixAttrs.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaField.h"
#include "engine/math/meta/kqMathMetaFields.h"
#include "engine/sg/catalogue/kqSgEnums.h"
#include "engine/sg/common/kqCommonTraversal.h"
#include "engine/sg/nodes/kqNodeAttrs.h"
#include "engine/sg/nodes/kqNodeFieldRows.h"

namespace Vyx::Sg
{

namespace
{
// The light set's function and its command 0 (which replaces the traversal's own: that one
// lists the model-view only).
void lightSetHook()
{
    kqTraversal::registerNodeFunction(kqLightSet::getClassMetaSafe(), &LightFunctions::lightSet,
                                      kqCommonTraversal::getClassMetaSafe());
    kqTraversal::registerCmdFunction(CMD_LIGHTSET, &LightFunctions::replayLightSet);
}
void lightStateSetHook()
{
    // No command function is needed here: the set does its work while it is traversed and records
    // nothing of its own.
    kqTraversal::registerNodeFunction(kqLightStateSet::getClassMetaSafe(), &LightFunctions::lightStateSet,
                                      kqCommonTraversal::getClassMetaSafe());
}
} // namespace

KQ_IMPLEMENT_CLASS(kqCamera)
KQ_FIELDS(kqCamera)
{
    // The enum defaults are handed over by address, hence the two named locals.
    const int32_t point = CameraPoint, perspective = CameraPerspective;
    KQ_FIELD(_cameraType).enumType(&kqGetCameraTypeEnum).setDefault(&point);
    // In degrees, whereas kqMakePerspectiveMatrix takes radians: 45 passed on unconverted is above
    // pi and would be refused.
    KQ_FIELD(_horizontalFieldOfView).setDefault(45.0f);
    KQ_FIELD(_nearPlane);
    KQ_FIELD(_farPlane);
    KQ_FIELD(_deadfield1);
    KQ_FIELD(_left);
    KQ_FIELD(_right);
    KQ_FIELD(_top);
    KQ_FIELD(_bottom);
    KQ_FIELD(_projectionType).enumType(&kqGetCameraProjectionTypeEnum).setDefault(&perspective);
}

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqLightSet, &lightSetHook)
KQ_FIELDS(kqLightSet)
{
    kqCopiedList(KQ_FIELD(_lights));
}

void kqLightSet::resetAttributes()
{
    if (!_lights)
        return;
    for (Attrs::kqLightAttr* light : *_lights)
        kqResetAttr(light);
}

// Changes the lights' stored values, so calling it twice applies the matrix twice. cacheLights, by
// contrast, leaves these values alone and writes the cached ones.
void kqLightSet::transform(const Math::kqMatrix44f& m)
{
    if (!_lights)
        return;
    for (Attrs::kqLightAttr* light : *_lights)
    {
        if (!light)
            continue;
        Math::kqVec3f position;
        m.transformPoint(light->_position, position);
        light->setPosition(position);
        const Math::kqVec3f& d = light->_direction;
        // d refers to the light's own field. The new vector is complete before the setter receives
        // it, so no component is computed from a half-updated direction. Translation in m[12] to
        // m[14] has no effect here, and a scale of 2 doubles the length.
        light->setDirection(Math::kqVec3f{d.x * m[0] + d.y * m[4] + d.z * m[8],
                                          d.x * m[1] + d.y * m[5] + d.z * m[9],
                                          d.x * m[2] + d.y * m[6] + d.z * m[10]});
    }
}

void kqLightSet::cacheLights(const Math::kqMatrix44f& m)
{
    if (!_lights)
        return;
    for (Attrs::kqLightAttr* light : *_lights)
    {
        if (!light)
            continue;
        // A light that is neither directional nor a point light passes both tests and gets both
        // cached values.
        if (light->_lightType != Gfx::KQ_GFX_LIGHT_TYPE_DIRECTIONAL)
        {
            const Math::kqVec3f& p = light->_position;
            const float x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
            const float y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
            const float z = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
            // An affine matrix gives a w of 1 and the division is skipped. With a w of 2, an x of
            // 6 is cached as 3.
            const float w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
            // A w of 0 (a projective matrix at the point) has no place to divide into.
            light->_cachedPosition =
                w != 0.0f && w != 1.0f ? Math::kqVec3f{x / w, y / w, z / w} : Math::kqVec3f{x, y, z};
        }
        if (light->_lightType != Gfx::KQ_GFX_LIGHT_TYPE_POINT)
        {
            const Math::kqVec3f& d = light->_direction;
            light->_cachedDirection =
                Math::kqVec3f{d.x * m[0] + d.y * m[4] + d.z * m[8], d.x * m[1] + d.y * m[5] + d.z * m[9],
                              d.x * m[2] + d.y * m[6] + d.z * m[10]};
        }
    }
}

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqLightStateSet, &lightStateSetHook)
KQ_FIELDS(kqLightStateSet)
{
    kqCopiedList(KQ_FIELD(_lightEnables));
}

void kqLightStateSet::resetAttributes()
{
    if (!_lightEnables)
        return;
    for (Attrs::kqLightStateAttr* state : *_lightEnables)
        kqResetAttr(state);
}

void kqLightStateSet::setLightEnables(Attrs::kqLightStateAttrList* list)
{
    // The new list is referenced before the old one is released, so setting the list already held
    // cannot destroy it in between.
    if (list)
        list->addRef();
    Attrs::kqLightStateAttrList* old = _lightEnables;
    _lightEnables = list;
    if (old)
        old->release();
}

// The light comes back without an added reference. A set with no list, or with no enabled state
// that has a light, does not end the climb; the search goes on above it.
Attrs::kqLightAttr* kqLightStateSet::findEnabledLight(const kqNode* start)
{
    const Core::kqMetaObject* setMeta = kqLightStateSet::getClassMetaSafe();
    for (const kqNode* node = start; node; node = node->getParentCount() > 0 ? node->getParent(0) : nullptr)
    {
        if (!node->isOfType(setMeta))
            continue;
        const auto* set = static_cast<const kqLightStateSet*>(node);
        if (!set->_lightEnables)
            continue;
        for (Attrs::kqLightStateAttr* state : *set->_lightEnables)
            if (state && state->_enabled && state->_light)
                return state->_light;
    }
    return nullptr;
}

bool kqMakePerspectiveMatrix(Math::kqMatrix44f& out, float horizontalFov, float verticalFov, float aspect,
                             float nearPlane, float farPlane)
{
    // Compared in double: the float nearest pi lies above it and its half-angle tangent is negative.
    const auto openAngle = [](float a) { return a > 0.0f && double(a) < std::numbers::pi; };
    // A NaN horizontal angle has to be caught here: it fails h >= 0 and would otherwise quietly
    // select the vertical angle. Writing the aspect test as a negated comparison catches a NaN
    // aspect as well.
    if (std::isnan(horizontalFov) || !(aspect > 0.0f) || !std::isfinite(aspect) || nearPlane == 0.0f ||
        !std::isfinite(nearPlane) || !std::isfinite(farPlane) || farPlane == nearPlane)
        return false;
    float h = horizontalFov, v = verticalFov;
    if (h >= 0.0f)
    {
        if (!openAngle(h))
            return false;
        // The aspect relates the tangents of the half angles, not the angles. With h at 90 degrees
        // and an aspect of 2, the tangent 1 becomes 0.5 and v is about 53.1 degrees.
        v = 2.0f * std::atan(std::tan(h / 2.0f) / aspect);
    }
    else
    {
        if (!openAngle(v))
            return false;
        h = 2.0f * std::atan(std::tan(v / 2.0f) * aspect);
    }
    // An extreme aspect can round the derived angle up to pi.
    if (!openAngle(h) || !openAngle(v))
        return false;
    // The frustum is symmetric, so m[8] and m[9] below come out as 0.
    const float r = nearPlane * std::tan(h / 2.0f), l = -r;
    const float t = nearPlane * std::tan(v / 2.0f), b = -t;

    Math::kqMatrix44f m;
    for (float& e : m.m)
        e = 0.0f;
    m[0] = 2.0f * nearPlane / (r - l);
    m[5] = 2.0f * nearPlane / (t - b);
    m[8] = (r + l) / (r - l);
    m[9] = (t + b) / (t - b);
    // Maps the near plane to depth -1 and the far plane to 1. With near 1 and far 3, m[10] is -2
    // and m[14] is -3: z = -1 gives -1 over a w of 1, and z = -3 gives 3 over a w of 3.
    m[10] = -(farPlane + nearPlane) / (farPlane - nearPlane);
    m[11] = -1.0f;
    m[14] = -2.0f * farPlane * nearPlane / (farPlane - nearPlane);
    // Tiny extents can still overflow the quotients.
    for (float e : m.m)
        if (!std::isfinite(e))
            return false;
    // Written after the last check, which is how a refused input leaves the caller's matrix as it
    // was.
    out = m;
    return true;
}

void kqMakeLookAtMatrix(Math::kqMatrix44f& out, const Math::kqVec3f& eye, const Math::kqVec3f& target,
                        const Math::kqVec3f& up)
{
    out.makeLookAt(eye, target, up);
}

namespace LightFunctions
{

KQ_TRAVERSAL_RETURN lightStateSet(kqTraversalInstance* base, kqNode*& node)
{
    auto* instance = static_cast<kqCommonTraversalInstance*>(base);
    auto* set = static_cast<kqLightStateSet*>(node);
    kqRenderPackageBuilder& b = instance->_rpBuilder;
    // Without a list or an initialised builder the count is 0: nothing is pushed or popped, but
    // the children are still traversed.
    const int32_t n = set->_lightEnables && b.isInitialised() ? set->_lightEnables->getCount() : 0;
    // The slots found at the push are the ones popped: a slot is the light's for the frame.
    constexpr int32_t kLocal = 16;
    int32_t local[kLocal];
    std::vector<int32_t> more;
    int32_t* units = local;
    if (n > kLocal)
    {
        more.resize(size_t(n));
        units = more.data();
    }
    for (int32_t i = 0; i < n; ++i)
    {
        Attrs::kqLightStateAttr* state = (*set->_lightEnables)[i];
        // -1 marks an entry with nothing to pop: a null state, one without a slot, or one whose
        // push failed.
        units[i] = state ? b.getLightStateUnit(state) : -1;
        if (units[i] >= 0 && !kqCommonTraversalInstance::pushAttr(&b, state, units[i]))
            units[i] = -1;
    }
    // The result is kept until the pops are done, so a traversal that stops early still leaves the
    // slots balanced.
    const KQ_TRAVERSAL_RETURN result = instance->traverseChildren(set->_childList);
    for (int32_t i = 0; i < n; ++i)
        if (units[i] >= 0)
            kqCommonTraversalInstance::popAttr(&b, units[i]);
    return result;
}

KQ_TRAVERSAL_RETURN lightSet(kqTraversalInstance* base, kqNode*& node)
{
    auto* instance = static_cast<kqCommonTraversalInstance*>(base);
    // May be null; the replay then takes the identity for the model-view.
    Attrs::kqAttr* modelView =
        instance->_rpBuilder.isInitialised() ? instance->getAttrInForce(kModelViewMatrixUnit) : nullptr;
    // A command that does not fit leaves the stream out of memory: the run is discarded.
    CommonCommands::recordLightSet(instance, node, modelView);
    return KQ_TRAVERSAL_CONTINUE;
}

void replayLightSet(kqTraversalInstance* base, Core::kqStream* stream)
{
    kqNode* node = nullptr;
    Attrs::kqAttr* modelView = nullptr;
    // The node is read first, then the model-view, and the recording must keep that order. If
    // either read fails, nothing is listed or cached.
    if (!Stream::readObject(stream, node) || !Stream::readObject(stream, modelView))
        return;
    auto* instance = static_cast<kqCommonTraversalInstance*>(base);
    kqSorter* sorter = instance->_sorter;
    if (modelView && sorter)
        sorter->appendOutput(&modelView, &modelView + 1);
    if (!node || !node->isOfType(kqLightSet::getClassMetaSafe()))
        return;
    auto* set = static_cast<kqLightSet*>(node);
    if (sorter && set->_lights)
        for (Attrs::kqLightAttr* light : *set->_lights)
            if (light)
            {
                Attrs::kqAttr* a = light;
                sorter->appendOutput(&a, &a + 1);
            }
    const Math::kqMatrix44f& objectToEye =
        modelView ? static_cast<Attrs::kqModelViewMatrixAttr*>(modelView)->_m : Math::kqMatrix44fIdentity;
    kqCommonTraversal* t = instance->common();
    Math::kqMatrix44f objectToWorld;
    // Row vectors: object to eye comes first, then eye to world through the inverse view.
    Math::multiply(objectToWorld, objectToEye, t ? t->_viewMatrixInverse : Math::kqMatrix44fIdentity);
    // The cached values live in the light itself, so a light listed by several sets keeps those of
    // the set replayed last.
    set->cacheLights(objectToWorld);
}

} // namespace LightFunctions

} // namespace Vyx::Sg
