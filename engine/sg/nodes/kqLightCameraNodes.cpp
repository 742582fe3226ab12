#include "engine/sg/nodes/kqLightCameraNodes.h"

#include <cmath>
#include <numbers>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaField.h"
#include "engine/math/meta/kqMathMetaFields.h"
#include "engine/sg/catalogue/kqSgEnums.h"
#include "engine/sg/nodes/kqNodeAttrs.h"
#include "engine/sg/nodes/kqNodeFieldRows.h"

namespace Vyx::Sg
{

KQ_IMPLEMENT_CLASS(kqCamera)
KQ_FIELDS(kqCamera)
{
    const int32_t point = CameraPoint, perspective = CameraPerspective;
    KQ_FIELD(_cameraType).enumType(&kqGetCameraTypeEnum).setDefault(&point);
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

KQ_IMPLEMENT_CLASS(kqLightSet)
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
        light->setDirection(Math::kqVec3f{d.x * m[0] + d.y * m[4] + d.z * m[8], d.x * m[1] + d.y * m[5] + d.z * m[9],
                                          d.x * m[2] + d.y * m[6] + d.z * m[10]});
    }
}

KQ_IMPLEMENT_CLASS(kqLightStateSet)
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
    if (list)
        list->addRef();
    Attrs::kqLightStateAttrList* old = _lightEnables;
    _lightEnables = list;
    if (old)
        old->release();
}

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
    if (std::isnan(horizontalFov) || !(aspect > 0.0f) || !std::isfinite(aspect) || nearPlane == 0.0f ||
        !std::isfinite(nearPlane) || !std::isfinite(farPlane) || farPlane == nearPlane)
        return false;
    float h = horizontalFov, v = verticalFov;
    if (h >= 0.0f)
    {
        if (!openAngle(h))
            return false;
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
    const float r = nearPlane * std::tan(h / 2.0f), l = -r;
    const float t = nearPlane * std::tan(v / 2.0f), b = -t;

    Math::kqMatrix44f m;
    for (float& e : m.m)
        e = 0.0f;
    m[0] = 2.0f * nearPlane / (r - l);
    m[5] = 2.0f * nearPlane / (t - b);
    m[8] = (r + l) / (r - l);
    m[9] = (t + b) / (t - b);
    m[10] = -(farPlane + nearPlane) / (farPlane - nearPlane);
    m[11] = -1.0f;
    m[14] = -2.0f * farPlane * nearPlane / (farPlane - nearPlane);
    // Tiny extents can still overflow the quotients.
    for (float e : m.m)
        if (!std::isfinite(e))
            return false;
    out = m;
    return true;
}

void kqMakeLookAtMatrix(Math::kqMatrix44f& out, const Math::kqVec3f& eye, const Math::kqVec3f& target,
                        const Math::kqVec3f& up)
{
    out.makeLookAt(eye, target, up);
}

} // namespace Vyx::Sg
