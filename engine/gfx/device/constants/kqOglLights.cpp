// Lights of the OpenGL ES layer. A light is a kqOglInternalLight made in place in an element
// of the device's light pool (its handle is the element's index); the table of GL lights
// (_currentLights, one int per GL light, sized at open on ES 1.1) names the light holding each
// GL light or -1.
#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/device/constants/kqGlCalls.h"
#include "engine/gfx/device/constants/kqRenderStateCache.h"

namespace Vyx::Gfx
{

using Math::kqVec3f;
using Math::kqVec4f;

namespace
{
// Turns a handle into its element by walking the buckets and subtracting the count of each one
// passed. With buckets of 16 elements, handle 18 skips the first and becomes element 2 of the
// second. Null comes back for a negative handle, a missing pool or an index that is not allocated.
kqOglInternalLight* lightAt(kqOglInternalLightPool* pool, int32_t handle)
{
    if (!pool || handle < 0 || !pool->_indices || !pool->_indices->isAllocated(uint32_t(handle)))
        return nullptr;
    uint32_t i = uint32_t(handle);
    for (Core::kqPoolBucket* b = pool->_bucket; b; b = b->_next)
    {
        if (i < b->_count)
            return reinterpret_cast<kqOglInternalLight*>(b->element(i, pool->_elementSize));
        i -= b->_count;
    }
    return nullptr;
}

// The inverse of lightAt: finds the bucket whose memory contains the address and adds the elements
// of the buckets before it. Element 2 of the second bucket, after a first one of 16, gives 16 + 2
// = 18. An address outside the buckets gives -1.
int32_t lightIndex(kqOglInternalLightPool* pool, const kqOglInternalLight* light)
{
    auto* address = reinterpret_cast<const uint8_t*>(light);
    const uint32_t size = pool->_elementSize;
    uint32_t passed = 0;
    for (Core::kqPoolBucket* b = pool->_bucket; b; b = b->_next)
    {
        const uint8_t* start = b->_data.get();
        if (b->_count && size && start <= address && address < start + size_t(b->_count) * size)
            return int32_t(passed + uint32_t(size_t(address - start) / size));
        passed += b->_count;
    }
    return -1;
}

// A deleted light's element is made anew in place, so the next light taken there starts from
// the class's defaults.
void freshLight(kqOglInternalLightPool* pool, kqOglInternalLight* light)
{
    pool->destructElement(light);
    pool->constructElement(light, Core::kqNoMemoryPool);
    // Released last, once the defaults are back: createLight sets only _type on a newly taken
    // element and relies on the rest, such as _glIndex and _enabled, being fresh.
    pool->release(light);
}

int32_t* lightTable(kqOglVisualContext& d) { return static_cast<int32_t*>(d._currentLights._block); }
// The block stores its size in bytes, so 32 bytes mean 8 GL lights. Without a block the size is 0,
// and the loops in setLightState find nothing to take.
int32_t lightTableSize(const kqOglVisualContext& d)
{
    return d._currentLights._block ? int32_t(d._currentLights._size / sizeof(int32_t)) : 0;
}

// Holds one reference on the record while a light operation works on it.
struct kqLightUse
{
    kqOglInternalLight* light;
    explicit kqLightUse(kqOglInternalLight* l) : light(l)
    {
        if (light)
            light->addRef();
    }
    ~kqLightUse() { Core::kqReleaseObject(light); }
    // A copy would release the record a second time for a single addRef.
    kqLightUse(const kqLightUse&) = delete;
    kqLightUse& operator=(const kqLightUse&) = delete;
};

// GL numbers its lights consecutively from LIGHT0, so _glIndex 2 gives 0x4002. Call it only when
// _glIndex is not negative.
GLenum glLight(const kqOglInternalLight& l) { return GLenum(GlFixed::LIGHT0 + uint32_t(l._glIndex)); }
bool isSpot(const kqOglInternalLight& l) { return l._type == KQ_GFX_LIGHT_TYPE_SPOT; }
} // namespace

// Reports a bad handle itself, so the setters simply return when they get null.
kqOglInternalLight* kqOglVisualContext::lightRecord(int32_t light) const
{
    kqOglInternalLight* record = lightAt(_lightPool, light);
    if (!record)
        Core::kqReportHandler::reportError("Lights: no light %d.", light);
    return record;
}

// GL transforms a light's position and spot direction by the current model-view matrix. The stored
// values have already been through _matrices[1], so identity is loaded for the call and the
// previous matrix restored by the pop; otherwise they would be transformed twice.
void kqOglVisualContext::loadLightPosition(kqOglInternalLight& l)
{
    const kqGlCalls& gl = kqGl();
    setGlMatrixMode(GlFixed::MODELVIEW);
    gl.pushMatrix();
    gl.loadIdentity();
    if (l._type == KQ_GFX_LIGHT_TYPE_DIRECTIONAL)
    {
        // In GL a w of 0 marks a directional light whose vector points towards the light, hence
        // the negated direction. A direction of (0, -1, 0), shining down, is sent as (0, 1, 0, 0).
        const float position[4] = {-l._direction.x, -l._direction.y, -l._direction.z, 0.0f};
        gl.lightfv(glLight(l), GlFixed::POSITION, position);
    }
    else
    {
        const float position[4] = {l._position.x, l._position.y, l._position.z, 1.0f};
        gl.lightfv(glLight(l), GlFixed::POSITION, position);
        gl.lightfv(glLight(l), GlFixed::SPOT_DIRECTION, &l._direction.x);
    }
    gl.popMatrix();
}

void kqOglVisualContext::setLightTableSize(int32_t count)
{
    if (count < 0 || count > 64)
    {
        Core::kqReportHandler::reportError("Lights: %d GL lights is no table size.", count);
        return;
    }
    _currentLights.freeBlock();
    if (count == 0 || _currentLights.allocate(uint32_t(count) * sizeof(int32_t), alignof(int32_t)) != Core::kSuccess)
        return;
    // Entries must start at -1, the mark setLightState looks for; a 0 would name the light with
    // handle 0 as holder.
    for (int32_t i = 0; i < count; ++i)
        lightTable(*this)[i] = -1;
}

int32_t kqOglVisualContext::createLight(KQ_GFX_LIGHT_TYPE type)
{
    // The cast turns negative values into large ones, so one comparison rejects both ends.
    if (uint32_t(type) > 2)
    {
        Core::kqReportHandler::reportError("createLight: no light type %d.", int32_t(type));
        return -1;
    }
    kqOglInternalLight* light = _lightPool ? _lightPool->allocate() : nullptr;
    const int32_t handle = light ? lightIndex(_lightPool, light) : -1;
    if (handle < 0)
    {
        if (light)
            _lightPool->release(light);
        Core::kqReportHandler::reportError("createLight: no light record left.");
        return -1;
    }
    light->_type = type;
    return handle;
}

void kqOglVisualContext::deleteLight(int32_t handle)
{
    kqOglInternalLight* light = lightAt(_lightPool, handle);
    if (!light)
    {
        Core::kqReportHandler::reportError("deleteLight: no light %d.", handle);
        return;
    }
    // Switched off while the record still knows its _glIndex, which freshLight resets. The table
    // entry is cleared only if it still names this handle, since another light may hold that GL
    // light by now.
    setLightState(handle, false);
    if (light->_glIndex >= 0 && light->_glIndex < lightTableSize(*this) && lightTable(*this)[light->_glIndex] == handle)
        lightTable(*this)[light->_glIndex] = -1;
    freshLight(_lightPool, light);
}

// Switches a light on or off and assigns GL lights on demand. A light switched off keeps its GL
// light until another one needs it. Returns false for a bad handle, or when no GL light can be
// had, in which case the light stays off.
bool kqOglVisualContext::setLightState(int32_t handle, bool on)
{
    kqLightUse use(lightRecord(handle));
    kqOglInternalLight* l = use.light;
    if (!l)
        return false;
    bool fixed = hasFixedFunctionSupport();
    if (on == (l->_enabled != 0))
        return true;
    if (!on)
    {
        if (fixed && l->_glIndex >= 0)
            kqGl().disable(glLight(*l));
        l->_enabled = 0;
        return true;
    }
    // A light that still holds its GL light only needs enabling: the setters send values whenever
    // _glIndex is set, even while the light is off, so GL is up to date.
    if (l->_glIndex >= 0)
    {
        if (fixed)
            kqGl().enable(glLight(*l));
        l->_enabled = 1;
        return true;
    }
    int32_t* table = lightTable(*this);
    int32_t size = lightTableSize(*this), n = -1;
    // Unused entries are taken first, so that lights which are off keep theirs as long as
    // possible. With {3, -1, 5} the new light gets GL light 1.
    for (int32_t i = 0; i < size && n < 0; ++i)
        if (table[i] == -1)
            n = i;
    for (int32_t i = 0; i < size && n < 0; ++i)
    {
        kqOglInternalLight* holder = lightAt(_lightPool, table[i]);
        // No entry was free, so one is taken from a light that is gone or off. Its _glIndex must
        // go back to -1, or two records would write to the same GL light.
        if (!holder || !holder->_enabled)
        {
            if (holder)
                holder->_glIndex = -1;
            n = i;
        }
    }
    if (n < 0)
        return false;
    l->_glIndex = n;
    l->_enabled = 1;
    table[n] = handle;
    if (fixed)
    {
        const kqGlCalls& gl = kqGl();
        GLenum id = glLight(*l);
        gl.enable(id);
        // The GL light may hold another light's values, or miss those set while this one had no GL
        // light, so the whole record is sent.
        gl.lightfv(id, GlFixed::AMBIENT, &l->_ambient.x);
        gl.lightfv(id, GlFixed::DIFFUSE, &l->_diffuse.x);
        gl.lightfv(id, GlFixed::SPECULAR, &l->_specular.x);
        loadLightPosition(*l);
        // A cutoff of 180 is GL's value for a light without a cone, so lights that are not spots
        // shine in all directions whatever angle they store.
        gl.lightf(id, GlFixed::SPOT_CUTOFF, isSpot(*l) ? l->_cutoffAngle : 180.0f);
        gl.lightf(id, GlFixed::SPOT_EXPONENT, isSpot(*l) ? l->_falloffRate * 8.0f : 0.0f);
        gl.lightf(id, GlFixed::CONSTANT_ATTENUATION, l->_attenuation.x);
        gl.lightf(id, GlFixed::LINEAR_ATTENUATION, l->_attenuation.y);
        gl.lightf(id, GlFixed::QUADRATIC_ATTENUATION, l->_attenuation.z);
    }
    return true;
}

namespace
{
// Shared by the three colour setters: the member pointer selects the field and what names the
// matching GL parameter. The colour is stored even without a GL light, and setLightState sends it
// once one is assigned.
void setLightColor(kqOglVisualContext& d, int32_t handle, kqVec4f kqOglInternalLight::*member, GLenum what,
              const kqVec4f& color)
{
    kqLightUse use(d.lightRecord(handle));
    if (!use.light)
        return;
    use.light->*member = color;
    if (use.light->_glIndex >= 0 && d.hasFixedFunctionSupport())
        kqGl().lightfv(glLight(*use.light), what, &color.x);
}
} // namespace

void kqOglVisualContext::setLightDiffuse(int32_t h, const kqVec4f& c)
{
    setLightColor(*this, h, &kqOglInternalLight::_diffuse, GlFixed::DIFFUSE, c);
}
void kqOglVisualContext::setLightAmbient(int32_t h, const kqVec4f& c)
{
    setLightColor(*this, h, &kqOglInternalLight::_ambient, GlFixed::AMBIENT, c);
}
void kqOglVisualContext::setLightSpecular(int32_t h, const kqVec4f& c)
{
    setLightColor(*this, h, &kqOglInternalLight::_specular, GlFixed::SPECULAR, c);
}

// Transforms the point by _matrices[1] as it is at the time of the call and stores the result, so
// later changes to that matrix do not move the light.
void kqOglVisualContext::setLightPosition(int32_t handle, const kqVec3f& p)
{
    kqLightUse use(lightRecord(handle));
    if (!use.light)
        return;
    const float* m = _matrices[1].m;
    // The matrix is stored by columns, with the translation in m[12] to m[14]. With a pure
    // translation of (0, 0, -5), the point (1, 2, 3) becomes (1, 2, -2).
    float x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
    float y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
    float z = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
    float w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
    // A w of 1 needs no division, and a w of 0 would divide by zero, so both leave the result as
    // it is.
    if (w != 1.0f && w != 0.0f)
        x /= w, y /= w, z /= w;
    use.light->_position = kqVec3f{x, y, z};
    if (use.light->_glIndex >= 0 && hasFixedFunctionSupport())
        loadLightPosition(*use.light);
}

void kqOglVisualContext::setLightDirection(int32_t handle, const kqVec3f& v)
{
    kqLightUse use(lightRecord(handle));
    if (!use.light)
        return;
    const float* m = _matrices[1].m;
    // A direction has no place, so the translation is left out. The result is not normalized.
    use.light->_direction = kqVec3f{v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
                                    v.x * m[2] + v.y * m[6] + v.z * m[10]};
    if (use.light->_glIndex >= 0 && hasFixedFunctionSupport())
        loadLightPosition(*use.light);
}

void kqOglVisualContext::setLightCutoffAngle(int32_t handle, float angle)
{
    kqLightUse use(lightRecord(handle));
    if (!use.light)
        return;
    use.light->_cutoffAngle = angle;
    if (use.light->_glIndex >= 0 && hasFixedFunctionSupport())
        kqGl().lightf(glLight(*use.light), GlFixed::SPOT_CUTOFF, isSpot(*use.light) ? angle : 180.0f);
}

void kqOglVisualContext::setLightFalloffRate(int32_t handle, float rate)
{
    kqLightUse use(lightRecord(handle));
    if (!use.light)
        return;
    use.light->_falloffRate = rate;
    // Scaled by the same factor as in setLightState, so both paths give the same exponent: a rate
    // of 2 sends 16. GL accepts exponents from 0 to 128, which a rate of 16 already reaches.
    if (use.light->_glIndex >= 0 && hasFixedFunctionSupport())
        kqGl().lightf(glLight(*use.light), GlFixed::SPOT_EXPONENT, isSpot(*use.light) ? rate * 8.0f : 0.0f);
}

void kqOglVisualContext::setLightAttenuation(int32_t handle, const kqVec3f& a)
{
    kqLightUse use(lightRecord(handle));
    if (!use.light)
        return;
    use.light->_attenuation = a;
    if (use.light->_glIndex >= 0 && hasFixedFunctionSupport())
    {
        GLenum id = glLight(*use.light);
        kqGl().lightf(id, GlFixed::CONSTANT_ATTENUATION, a.x);
        kqGl().lightf(id, GlFixed::LINEAR_ATTENUATION, a.y);
        kqGl().lightf(id, GlFixed::QUADRATIC_ATTENUATION, a.z);
    }
}

} // namespace Vyx::Gfx
