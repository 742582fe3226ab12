/*
 * Holds the parameters of a light and passes them to a device light, which is created by the first
 * apply and deleted by reset. A light carries two numbers: _lightId names the device light, with
 * -1 for none, and _globalId is unique among the living lights of the process and comes from a
 * shared pool under a lock. Setters and meta fields raise _changed, and apply sends colours and
 * cone values only when it is set or caching is off. A light state attribute switches such a light
 * on or off, applying it first if it has no device light yet.
 */
#include "engine/attrs/matrix/kqLightAttrs.h"

#include <atomic>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/system/kqSemaphore.h"
#include "engine/gfx/catalogue/kqGfxEnums.h"

namespace Vyx::Attrs
{

using Math::kqVec3f;
using Math::kqVec4f;

// Made by the first light that needs a number and released when the last number is given back. It
// is read and changed only while numberLock is held.
Core::kqIndexPool* kqLightAttr::_lightStateIDs = nullptr;

namespace
{
// The light-number lock: a Core lock that blocks, shared by every light of the process.
Core::kqSemaphore& numberLock()
{
    static Core::kqSemaphore lock;
    // The initializer of a local static runs once, even when several threads arrive together, so
    // the lock is activated exactly once and before anyone can wait on it.
    static const bool active = (lock.activate(), true);
    (void)active;
    return lock;
}
// Holds the lock for a scope, so every way out of that scope releases it.
struct NumberGuard
{
    NumberGuard() { numberLock().waitResource(true); }
    ~NumberGuard() { numberLock().releaseResource(); }
};

// Any change of a light parameter through its meta field marks the light for re-sending.
void markChanged(Core::kqObject* object, Core::kqMetaField*)
{
    if (auto* light = dynamic_cast<kqLightAttr*>(object))
        light->_changed = true;
}
} // namespace

KQ_IMPLEMENT_CLASS(kqLightAttr)
KQ_FIELDS(kqLightAttr)
{
    const int32_t point = Gfx::KQ_GFX_LIGHT_TYPE_POINT;
    KQ_FIELD(_lightType).enumType(&Gfx::kqGetGfxLightTypeEnum).setDefault(&point)->setInvarianceFunction(&markChanged);
    // The number belongs to one object on one device. A copy that shared it would write to the
    // same device light and delete it on its own reset, so it is neither stored, copied nor
    // compared.
    KQ_FIELD(_lightId)
        .setDefault(int32_t(-1))
        .persistent(false)
        .copy(Core::kCopyByNoCopy)
        .alikeShallow(Core::kIsAlikeCompareNoCompare);
    KQ_FIELD(_position)->setInvarianceFunction(&markChanged);
    KQ_FIELD(_ambient).setDefault(kqVec4f{0.6f, 0.6f, 0.6f, 1.0f})->setInvarianceFunction(&markChanged);
    KQ_FIELD(_diffuse).setDefault(kqVec4f{1.0f, 1.0f, 1.0f, 1.0f})->setInvarianceFunction(&markChanged);
    KQ_FIELD(_specular).setDefault(kqVec4f{0.0f, 0.0f, 0.0f, 1.0f})->setInvarianceFunction(&markChanged);
    KQ_FIELD(_direction).setDefault(kqVec3f{0.0f, 0.0f, 1.0f})->setInvarianceFunction(&markChanged);
    KQ_FIELD(_falloff)->setInvarianceFunction(&markChanged);
    KQ_FIELD(_cutoff).setDefault(180.0f)->setInvarianceFunction(&markChanged);
    KQ_FIELD(_attenuation).setDefault(kqVec3f{1.0f, 0.0f, 0.0f})->setInvarianceFunction(&markChanged);
    KQ_FIELD(_shininess)->setInvarianceFunction(&markChanged);
    KQ_FIELD(_cachedPosition);
    KQ_FIELD(_cachedDirection).setDefault(kqVec3f{0.0f, 0.0f, -1.0f});
    // Not stored, so a light read from a file starts as changed and sends all its parameters on
    // the first apply.
    KQ_FIELD(_changed).setDefault(true).persistent(false);
    KQ_FIELD(_cacheable).setDefault(true).persistent(false);
    // Each light frees its number once on release; a copied number would be freed twice, and one
    // cleared by a reset would never return to the pool.
    KQ_FIELD(_globalId).persistent(false).reset(Core::kResetByNoReset).copy(Core::kCopyByNoCopy);
    KQ_STATIC_FIELD("_lightStateIDs", Core::kqObjectRefMetaField, &kqLightAttr::_lightStateIDs)
        .target<Core::kqIndexPool>();
}

// ---- numbers ---------------------------------------------------------------------------------

// Taken once per object (creation, read or copy): a reset keeps the number it has, so that
// resetting a light does not take a second one and lose the first.
void kqLightAttr::userInstantiate(bool fromFile)
{
    kqVisualAttribute::userInstantiate(fromFile);
    NumberGuard guard;
    if (!_lightStateIDs)
    {
        _lightStateIDs = Core::kqIndexPool::instantiateFromPool(nullptr);
        if (_lightStateIDs)
            _lightStateIDs->setCapacity(128);
    }
    // A pool that could not be made counts like an exhausted one: n is -1, the light gets
    // kqNoLightNumber and stays usable without a number.
    const int64_t n = _lightStateIDs ? _lightStateIDs->allocate() : -1;
    _globalId = n < 0 ? kqNoLightNumber : uint32_t(n);
    if (n < 0)
        Core::kqReportHandler::reportError("kqLightAttr: no light number is left; the light holds none");
}

void kqLightAttr::userRelease()
{
    // The device light is deleted first and outside the number lock, so no device call is made
    // while other lights wait for it.
    reset();
    {
        NumberGuard guard;
        // A light that never got a number has nothing to give back and must not free the marker
        // value.
        if (_lightStateIDs && _globalId != kqNoLightNumber)
        {
            _lightStateIDs->free(_globalId);
            // The last number takes the pool with it; the null pointer makes the next light create
            // a new one.
            if (_lightStateIDs->_allocatedCount == 0)
            {
                _lightStateIDs->release();
                _lightStateIDs = nullptr;
            }
        }
        _globalId = kqNoLightNumber;
    }
    kqVisualAttribute::userRelease();
}

uint32_t kqLightAttr::getLightNumbersInUse()
{
    NumberGuard guard;
    return _lightStateIDs ? _lightStateIDs->_allocatedCount : 0;
}

// ---- the device light ------------------------------------------------------------------------

void kqLightAttr::apply(kqVisualContext* d)
{
    if (!d)
        return;
    if (_lightId == -1)
    {
        _lightId = d->createLight(_lightType);
        // A new device light knows none of the parameters, so a full send is forced even if
        // nothing was altered since the last one.
        _changed = true;
        // The device has no light to give: nothing is sent to a light -1.
        if (_lightId == -1)
        {
            static std::atomic<bool> reported{false};
            // The exchange lets only the first failing light report, whatever the thread; the flag
            // guards no other data, so relaxed order is enough.
            if (!reported.exchange(true, std::memory_order_relaxed))
                Core::kqReportHandler::reportError("kqLightAttr: the device has no light left; the light is skipped");
            return;
        }
    }
    const bool spot = _lightType == Gfx::KQ_GFX_LIGHT_TYPE_SPOT, point = _lightType == Gfx::KQ_GFX_LIGHT_TYPE_POINT;
    // With _cacheable off the parameters go out on every apply. Cutoff and falloff are sent for
    // spots alone, attenuation for spots and points.
    if (!_cacheable || _changed)
    {
        d->setLightAmbient(_lightId, _ambient);
        d->setLightDiffuse(_lightId, _diffuse);
        d->setLightSpecular(_lightId, _specular);
        if (spot)
        {
            d->setLightCutoffAngle(_lightId, _cutoff);
            d->setLightFalloffRate(_lightId, _falloff);
            d->setLightAttenuation(_lightId, _attenuation);
        }
        else if (point)
            d->setLightAttenuation(_lightId, _attenuation);
        _changed = false;
    }
    // Position and direction are sent on every apply, whether or not _changed is set, and only
    // those that the light type uses.
    if (spot)
    {
        d->setLightDirection(_lightId, _direction);
        d->setLightPosition(_lightId, _position);
    }
    else if (point)
        d->setLightPosition(_lightId, _position);
    else if (_lightType == Gfx::KQ_GFX_LIGHT_TYPE_DIRECTIONAL)
        d->setLightDirection(_lightId, _direction);
}

void kqLightAttr::synchronizeDefault(kqVisualContext*)
{
    // Forgets the device light without deleting it, unlike reset; the next apply creates another
    // one.
    _lightId = -1;
    _changed = true;
    _cacheable = true;
}

void kqLightAttr::reset()
{
    // Deleting needs a current context. Without one the number is simply dropped, and the state
    // below is the same either way.
    if (_lightId != -1)
        if (Gfx::kqBaseVisualContext* device = Gfx::kqBaseVisualContext::getCurrent())
            device->deleteLight(_lightId);
    _lightId = -1;
    _changed = true;
    _cacheable = true;
}

// Direct assignments do not go through the meta fields, so markChanged never sees them and each
// setter has to raise _changed itself.
void kqLightAttr::setDiffuse(const kqVec4f& c) { _diffuse = c, _changed = true; }
void kqLightAttr::setAmbient(const kqVec4f& c) { _ambient = c, _changed = true; }
void kqLightAttr::setSpecular(const kqVec4f& c) { _specular = c, _changed = true; }
void kqLightAttr::setPosition(const kqVec3f& p) { _position = p, _changed = true; }
void kqLightAttr::setDirection(const kqVec3f& v) { _direction = v, _changed = true; }
void kqLightAttr::setCutoff(float c) { _cutoff = c, _changed = true; }
void kqLightAttr::setFalloff(float f) { _falloff = f, _changed = true; }
void kqLightAttr::setAttenuation(const kqVec3f& a) { _attenuation = a, _changed = true; }

KQ_IMPLEMENT_CLASS(kqLightStateAttr)
KQ_FIELDS(kqLightStateAttr)
{
    KQ_FIELD(_light);
    KQ_FIELD(_enabled);
}

void kqLightStateAttr::apply(kqVisualContext* d)
{
    if (!d || !_light)
        return;
    // The state call needs a device number, so a light not applied so far is applied here. One
    // that already has a number is not sent again.
    if (_light->_lightId == -1)
        _light->apply(d);
    if (_light->_lightId == -1) // refused by the device: no state for a light that is not there
        return;
    d->setLightState(_light->_lightId, _enabled);
}

void kqLightStateAttr::setup(kqVisualContext* d)
{
    if (_light)
        _light->setup(d);
}

KQ_OBJECT_LIST_ROWS(kqLightList, kqLightAttr)
KQ_OBJECT_LIST_ROWS(kqLightStateAttrList, kqLightStateAttr)

} // namespace Vyx::Attrs
