/*
 * Connects shader and texture records to the render device. State lists and linked programs are
 * turned into binding lists, cached here and handed to the device's constant helper, which
 * delivers the constants when uploadChangedConstants runs. The helper can be absent, and the calls
 * that need it then do nothing or return a failure value. This class holds a reference to each
 * cached list, so a list is taken out of the helper before it is released. The texture services
 * read per-stage values straight from the device's vectors.
 */
#include "engine/gfx/device/shaders/kqDeviceShaderServices.h"

#include <cstring>

#include "engine/gfx/device/constants/kqShaderConstantHelper.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "platform/gfx/vxg.h"

namespace Vyx::Gfx::Shaders
{

namespace
{
// Word `index` of a per-stage vector, false past its end.
bool stageWord(const Core::kqVectorValue& v, int32_t stage, uint32_t elementBytes, uint32_t word, int32_t* out)
{
    // The stage is tested for a negative value before the cast, which would turn -1 into a huge
    // index. An empty vector fails here too, and out is left as it was.
    if (stage < 0 || uint32_t(stage) >= v._count || !v._storage._block)
        return false;
    // Stage 2 with 16-byte elements and word 3 reads at byte 2 * 16 + 3 * 4 = 44. Only the stage
    // is checked, so the caller must keep word inside the element.
    std::memcpy(out, static_cast<const uint8_t*>(v._storage._block) + size_t(stage) * elementBytes + word * 4, 4);
    return true;
}

void releaseList(kqGfxShaderConstantList*& list)
{
    if (list)
        list->release();
    // The pointer is taken by reference and cleared, so a second call on the same slot does
    // nothing.
    list = nullptr;
}
} // namespace

kqDeviceShaderServices::kqDeviceShaderServices(kqOglVisualContext& device, Textures::kqTextureDevice* textures)
    : _device(device), _textures(textures)
{
}

kqDeviceShaderServices::~kqDeviceShaderServices()
{
    // The helper lets go of its lists first, because the loops below give up the references that
    // this class holds. The device must therefore still exist at this point.
    clearShaderLists();
    for (auto& entry : _programBindings)
        releaseList(entry.second.list);
    for (auto& entry : _recordBindings)
        releaseList(entry.second);
}

int32_t kqDeviceShaderServices::getConstantHandle(const char* name)
{
    kqShaderConstantHelper* helper = _device._shaderConstantHelper;
    return helper && name ? helper->findConstantHandle(kqStringRef(name)) : -1;
}

bool kqDeviceShaderServices::getConstantElement(int32_t handle, uint32_t element, int32_t* value)
{
    kqShaderConstantHelper* helper = _device._shaderConstantHelper;
    const kqVCConstant* c = helper && handle >= 0 ? helper->getConstant(handle) : nullptr;
    if (!c || !c->_value)
        return false;
    // The element index counts 4-byte words over the whole array, not array entries: 16-byte
    // elements with a count of 2 give 8 words, indexed 0 to 7. The mask drops whatever else _count
    // carries.
    const uint32_t words = kqVCElementBytes(c->_type) / 4 * (c->_count & kqVCCountMask);
    if (element >= words)
        return false;
    uint32_t word = 0;
    std::memcpy(&word, static_cast<const uint8_t*>(c->_value) + size_t(element) * 4, 4);
    const bool floats = c->_type == KQ_VC_TYPE_FLOAT || c->_type == KQ_VC_TYPE_VEC4F || c->_type == KQ_VC_TYPE_MATRIX;
    if (floats)
    {
        float f;
        // A float is reduced to zero or nonzero instead of being truncated, so 0.5 gives 1 where a
        // plain cast would give 0.
        std::memcpy(&f, &word, 4);
        *value = f != 0.0f ? 1 : 0;
    }
    else
        *value = int32_t(word);
    return true;
}

kqGfxShaderConstantList* kqDeviceShaderServices::bindings(const kqShaderStateList& states)
{
    auto* list = kqGfxShaderConstantList::instantiateFromPool(nullptr);
    if (!list)
        return nullptr;
    for (const kqShaderStateEntry& e : states)
    {
        auto* b = kqGfxShaderConstant::instantiateFromPool(nullptr);
        // A binding that cannot be created is skipped, so the list can end up shorter than the
        // states.
        if (!b)
            continue;
        b->setName(e._name.c_str());
        b->_parameterName = kqStringRef(e._parameterName.c_str());
        b->_baseRegister = e._baseRegister;
        b->_elementSize = e._elementSize;
        b->_elementIndex = e._elementIndex;
        b->_elementCount = e._elementCount;
        b->_reserved = e._reserved;
        list->append(b);
        // Gives back the reference from creation; from here on the list keeps the binding alive.
        b->release();
    }
    return list;
}

void kqDeviceShaderServices::mirrorHandles()
{
    // The helper's delivery reads the current shaders from the device.
    if (_shaders)
    {
        _device._currentVertexShaderHandle = _shaders->_currentVertexShaderHandle;
        _device._currentPixelShaderHandle = _shaders->_currentPixelShaderHandle;
    }
}

kqGfxShaderConstantList* kqDeviceShaderServices::recordBindings(const kqShaderStateList* list)
{
    if (!list)
        return nullptr;
    // The slot is a reference into the map, so filling it below also fills the cache. If creating
    // the list fails the slot stays null and the next call tries again. A filled slot is not
    // compared with the state list again, so later edits to that list show up only after
    // releaseStateList.
    kqGfxShaderConstantList*& cached = _recordBindings[list];
    if (!cached)
        cached = bindings(*list);
    return cached;
}

void kqDeviceShaderServices::setVertexStateList(const kqShaderStateList* list)
{
    if (kqShaderConstantHelper* helper = _device._shaderConstantHelper)
    {
        helper->setVertexShaderStateList(recordBindings(list));
        mirrorHandles();
    }
}

void kqDeviceShaderServices::setPixelStateList(const kqShaderStateList* list)
{
    if (kqShaderConstantHelper* helper = _device._shaderConstantHelper)
    {
        helper->setPixelShaderStateList(recordBindings(list));
        mirrorHandles();
    }
}

void kqDeviceShaderServices::releaseStateList(const kqShaderStateList* list)
{
    auto found = _recordBindings.find(list);
    if (found == _recordBindings.end())
        return;
    // A record reused at this place starts with bindings of its own.
    if (kqShaderConstantHelper* helper = _device._shaderConstantHelper)
    {
        // The same list may be set for both stages, so each is checked on its own, and both before
        // the release below.
        if (helper->_vertexShaderStateList == found->second)
            helper->setVertexShaderStateList(nullptr);
        if (helper->_pixelShaderStateList == found->second)
            helper->setPixelShaderStateList(nullptr);
    }
    releaseList(found->second);
    _recordBindings.erase(found);
}

void kqDeviceShaderServices::setProgramLists(const kqOglShaderProgram& program)
{
    kqShaderConstantHelper* helper = _device._shaderConstantHelper;
    if (!helper)
        return;
    Cached& cached = _programBindings[&program];
    // A new entry has no list and is always built. After that a list built at generation 3 is
    // reused until the program reports another generation.
    if (!cached.list || cached.generation != program._generation)
    {
        // Only the vertex slot needs checking, since program lists are not put in the pixel slot.
        if (cached.list && (cached.list == helper->_vertexShaderStateList))
            helper->setVertexShaderStateList(nullptr);
        releaseList(cached.list);
        cached.list = bindings(program._stateList);
        cached.generation = program._generation;
    }
    // A program's uniforms are one list: each constant reaches its uniform once.
    helper->setVertexShaderStateList(cached.list);
    helper->setPixelShaderStateList(nullptr);
    mirrorHandles();
}

void kqDeviceShaderServices::clearShaderLists()
{
    if (kqShaderConstantHelper* helper = _device._shaderConstantHelper)
    {
        // This only detaches the lists. The cached bindings stay, ready for the next switch back.
        helper->setVertexShaderStateList(nullptr);
        helper->setPixelShaderStateList(nullptr);
    }
}

void kqDeviceShaderServices::uploadChangedConstants()
{
    if (kqShaderConstantHelper* helper = _device._shaderConstantHelper)
        helper->updateShaderConstants(&_device);
}

bool kqDeviceShaderServices::textureStage0Enabled()
{
    int32_t on = 0;
    return stageWord(_device._textureEnable, 0, 4, 0, &on) && on != 0;
}

bool kqDeviceShaderServices::hasVertexColor()
{
    const auto* c = static_cast<const kqVCConstant*>(_device._hasVertexColorConstant);
    // The size check keeps the 4-byte copy below within one element of the constant.
    if (!c || !c->_value || kqVCElementBytes(c->_type) != 4)
        return false;
    uint32_t word = 0;
    std::memcpy(&word, c->_value, 4);
    return word != 0;
}

void kqDeviceShaderServices::setTextureBindStages(const int32_t* units, int32_t count)
{
    kqShaderConstantHelper* helper = _device._shaderConstantHelper;
    // A null or empty unit list leaves the earlier binding in place.
    if (!helper || !units || count <= 0)
        return;
    // The units stay in the shader records for the device's life.
    _device._textureBindStagesConstant = helper->bindConstant(kqStringRef("kq_texture_bind"), KQ_VC_TYPE_INT,
                                                              const_cast<int32_t*>(units), uint32_t(count));
}

int32_t kqDeviceShaderServices::getMaxNumTextureStates() { return _device.getMaxNumTextureStates(); }

void kqDeviceShaderServices::setTextureEnvInt(int32_t stage, int32_t parameter, int32_t value)
{
    // Without a texture device the three environment setters drop the call silently.
    if (_textures)
        _textures->setTextureEnvInt(stage, parameter, value);
}
void kqDeviceShaderServices::setTextureEnvFloat(int32_t stage, int32_t parameter, float value)
{
    if (_textures)
        _textures->setTextureEnvFloat(stage, parameter, value);
}
void kqDeviceShaderServices::setTextureEnvFloatVector(int32_t stage, int32_t parameter, const float* value)
{
    if (_textures)
        _textures->setTextureEnvFloatVector(stage, parameter, value);
}

bool kqDeviceTextureServices::holdsContext()
{
    void* context = _device.getNativeDeviceHandle();
    // The null test matters: with no device context and none current, the comparison alone would
    // match null with null and report the context as held.
    return context && vxg::currentContext() == static_cast<vxg::Context*>(context);
}

bool kqDeviceTextureServices::readStage(int32_t stage, Textures::kqTextureStage* out)
{
    int32_t enabled = 0, function = 0;
    int32_t wf[4] = {};
    if (!stageWord(_device._textureEnable, stage, 4, 0, &enabled))
        return false;
    // The four words are wrap S, wrap T, minification and magnification filter, in that order.
    // They are gathered in locals first, so a failed read returns with out untouched.
    for (uint32_t i = 0; i < 4; ++i)
        if (!stageWord(_device._textureWrapFilter, stage, 16, i, &wf[i]))
            return false;
    out->_enabled = enabled != 0;
    out->_wrapS = wf[0], out->_wrapT = wf[1], out->_minFilter = wf[2], out->_magFilter = wf[3];
    // The function is optional: a stage missing from that vector keeps the _function already in
    // out, and the read still succeeds.
    if (stageWord(_device._textureFunction, stage, 4, 0, &function))
        out->_function = function;
    return true;
}

} // namespace Vyx::Gfx::Shaders
