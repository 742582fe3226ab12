// Shader attributes: programs, binds and variants on the device, and their registration rows.
#include "engine/attrs/shader/kqShaderAttrs.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/attrs/shader/kqShaderRecords.h"
#include "engine/attrs/texture/kqAttrUnits.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/gfx/catalogue/kqGfxEnums.h"
#include "engine/gfx/device/constants/kqShaderConstantHelper.h"
#include "engine/gfx/device/shaders/kqShaderPrograms.h"

namespace Vyx::Attrs
{

using namespace Core;
using Gfx::kqVisualContext;
namespace Records = Gfx::Shaders;

namespace
{
// Null stands for both a missing device and a device without shader support, so callers need to
// test just this result.
Records::kqShaderDevice* shaderDevice(kqVisualContext* device) { return device ? device->getShaderDevice() : nullptr; }
} // namespace

// ---- platform shaders ----------------------------------------------------------------------

Gfx::kqShaderBuffer* kqPlatformShaderAttr::getShaderBuffer() const
{
    // The handle outranks the direct pointer. When it is set but names nothing, or an object of
    // another class, the result is null and not _shaderBuffer. A buffer that is returned carries
    // an extra reference, which the caller has to release.
    Gfx::kqShaderBuffer* buffer = _shaderBuffer;
    if (!_shaderBufferHandle.isNull())
    {
        kqObject* named = _shaderBufferHandle.getObject();
        buffer = named && named->isOfType(Gfx::kqShaderBuffer::getClassMetaSafe())
                     ? static_cast<Gfx::kqShaderBuffer*>(named)
                     : nullptr;
    }
    if (buffer)
        buffer->addRef();
    return buffer;
}

void kqPlatformShaderAttr::setShaderBuffer(Gfx::kqShaderBuffer* buffer)
{
    // The new buffer gains its reference before the old one loses its own, so setting the same
    // buffer again cannot destroy it in between.
    if (buffer)
        buffer->addRef();
    if (_shaderBuffer)
        _shaderBuffer->release();
    _shaderBuffer = buffer;
    // getShaderBuffer prefers the handle, so a handle left in place would hide the new buffer.
    // Setting null leaves the handle alone, and it then still decides.
    if (buffer && !_shaderBufferHandle.isNull())
        _shaderBufferHandle = kqHandle();
}

// Makes the device shader once; with a handle already held, or no shader device, it does nothing.
// From getShaderBuffer on, each path that has a buffer must release it.
void kqPlatformShaderAttr::setup(kqVisualContext* device)
{
    Records::kqShaderDevice* shaders = shaderDevice(device);
    if (_shaderHandle != -1 || !shaders)
        return;
    Gfx::kqShaderBuffer* buffer = getShaderBuffer();
    if (!buffer)
        return;
    // The buffer keeps the device shader made from it, so attributes sharing it share one.
    if (buffer->_shaderHandle != -1)
    {
        _shaderHandle = buffer->_shaderHandle;
        buffer->release();
        return;
    }
    // The records take the lists by value, so a buffer named by handle needs no copy of its own.
    Records::kqShaderStateList states = kqToStateList(_stateList);
    Records::kqShaderInputList inputs = kqToInputList(getInputList());
    std::shared_ptr<Records::kqShaderBuffer> data = kqToShaderBuffer(buffer);
    // When there is no data or creation yields -1, both the attribute and the buffer stay at -1,
    // and the next setup tries again.
    _shaderHandle = data ? shaders->createShader(std::move(data), &states, &inputs, true) : -1;
    buffer->_shaderHandle = _shaderHandle;
    buffer->release();
}

// Setup returns at once after the first success, so calling it on every apply is cheap. The handle
// is passed on even when it is -1.
void kqPlatformShaderAttr::apply(kqVisualContext* device)
{
    setup(device);
    if (Records::kqShaderDevice* shaders = shaderDevice(device))
    {
        if (isVertexProgram())
            shaders->setVertexShader(_shaderHandle);
        else
            shaders->setPixelShader(_shaderHandle);
    }
}

// The handle is forgotten and the device shader is not deleted, because the buffer still records
// it for other attributes. The next setup takes it from the buffer again.
void kqPlatformShaderAttr::reset() { _shaderHandle = -1; }

// ---- programs from source or compiled bytes ------------------------------------------------

namespace
{
// Device shaders whose attribute was released off the device's thread, by shader device.
struct ReleasedShaders
{
    // The lock guards handles. count repeats the size of that list, so the usual case of nothing
    // waiting is seen without taking the lock.
    std::mutex lock;
    struct Waiting
    {
        Records::kqShaderDevice* device;
        int32_t handle;
        uint32_t glShader; // the record's GL name then, so a later device's record is left alone
    };
    std::vector<Waiting> handles;
    std::atomic<int32_t> count{0};
};
ReleasedShaders& released()
{
    // Built on first use; the language makes that first construction happen once even when several
    // threads arrive together.
    static ReleasedShaders r;
    return r;
}

// The calling thread holds current: the waiting shaders of its shader device go now.
int32_t deleteReleased(Gfx::kqBaseVisualContext* current, Records::kqShaderDevice* shaders)
{
    // Returns how many shaders were deleted: 0 when nothing waits, when there is no shader device,
    // or when this thread does not hold the device.
    ReleasedShaders& r = released();
    if (r.count.load(std::memory_order_acquire) == 0 || !shaders || !kqHoldsDevice(current))
        return 0;
    // The handles are gathered under the lock and deleted after it is let go, so no device call
    // runs while other threads wait to add theirs.
    std::vector<int32_t> mine;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        auto keep = r.handles.begin();
        // Entries of other devices are moved to the front and kept in order. With A1, B2, A3
        // waiting and device A current, B2 stays while 1 and 3 are deleted. An entry of this
        // device whose record is gone, or now has another GL name, is dropped without deleting
        // anything.
        for (auto& h : r.handles)
            if (h.device != shaders)
                *keep++ = h;
            else if (const Records::kqShaderRecord* record = shaders->record(h.handle);
                     record && record->_glShader == h.glShader)
                mine.push_back(h.handle);
        r.handles.erase(keep, r.handles.end());
        // Stored while the lock is still held, so count cannot overwrite the value of a thread
        // that adds an entry just after.
        r.count.store(int32_t(r.handles.size()), std::memory_order_release);
    }
    for (int32_t handle : mine)
        shaders->deleteShader(handle);
    return int32_t(mine.size());
}

// The current context is known by its base class; one that is not an OpenGL context has no shader
// device here and gives null.
Records::kqShaderDevice* currentShaderDevice(Gfx::kqBaseVisualContext* current)
{
    auto* ogl = dynamic_cast<Gfx::kqOglVisualContext*>(current);
    return ogl ? ogl->getShaderDevice() : nullptr;
}

// A thread without the device (a game or loading thread while the render thread holds it)
// leaves the deletion to the next one that holds it, rather than losing the shader.
void deleteDeviceShader(int32_t& handle)
{
    if (handle != -1)
        if (Gfx::kqBaseVisualContext* current = Gfx::kqBaseVisualContext::getCurrent())
            if (Records::kqShaderDevice* shaders = currentShaderDevice(current))
            {
                if (kqHoldsDevice(current))
                {
                    // Shaders that other threads left waiting go first, since this thread can
                    // delete them now.
                    deleteReleased(current, shaders);
                    shaders->deleteShader(handle);
                }
                else
                {
                    // The GL name is noted now because the handle alone could name a different
                    // record by the time the deletion happens. A missing record is noted as 0.
                    const Records::kqShaderRecord* record = shaders->record(handle);
                    ReleasedShaders& r = released();
                    std::lock_guard<std::mutex> guard(r.lock);
                    r.handles.push_back({shaders, handle, record ? record->_glShader : 0u});
                    r.count.store(int32_t(r.handles.size()), std::memory_order_release);
                }
            }
    // Cleared on every path, so a second call, such as a release after a reset, finds -1 and does
    // nothing.
    handle = -1;
}

// Before a shader attribute uses the device: what waits for it is deleted first.
void deleteReleasedOn(kqVisualContext* device)
{
    // One atomic read decides the usual case, which matters because this runs on every shader
    // apply.
    if (device && released().count.load(std::memory_order_acquire) != 0)
        deleteReleased(device, shaderDevice(device));
}
} // namespace

// Gives the number deleted, and 0 when the device is null or held by another thread.
int32_t kqDeleteReleasedShaders(kqVisualContext* device)
{
    return device ? deleteReleased(device, shaderDevice(device)) : 0;
}

// Counts the waiting shaders of all devices together; another thread may change the number right
// after it is read.
int32_t kqReleasedShaderCount()
{
    return released().count.load(std::memory_order_acquire);
}

// Makes the program once and returns the same handle afterwards. Compiled bytes win over source
// text when both are present. With neither, the result is 0 while _pixelShaderHandle stays -1, so
// 0 means there was nothing to build from and callers must read the member for the handle.
int32_t kqPixelShaderAttr::createShader(kqVisualContext* device)
{
    Records::kqShaderDevice* shaders = shaderDevice(device);
    if (_pixelShaderHandle != -1 || !shaders)
        return _pixelShaderHandle;
    const Records::kqShaderStateList states = kqToStateList(_stateList);
    if (_binaryDefinition && _binaryDefinition->_count > 0)
        _pixelShaderHandle = shaders->createPixelShaderFromData(_binaryDefinition->begin(),
                                                                size_t(_binaryDefinition->_count), &states);
    else if (_textDefinition.c_str())
    {
        const Records::kqShaderDefineList defines = kqToDefineList(_defineList);
        _pixelShaderHandle = shaders->createPixelShaderFromSource(_textDefinition.c_str(), &states,
                                                                  _entryPoint.c_str(), _profile.c_str(), &defines);
    }
    else
        return 0;
    return _pixelShaderHandle;
}

// The waiting shaders are deleted before this attribute creates its own. What is set is the member
// and not createShader's result, so a failed or missing program sends -1.
void kqPixelShaderAttr::apply(kqVisualContext* device)
{
    deleteReleasedOn(device);
    createShader(device);
    if (Records::kqShaderDevice* shaders = shaderDevice(device))
        shaders->setPixelShader(_pixelShaderHandle);
}

void kqPixelShaderAttr::reset() { deleteDeviceShader(_pixelShaderHandle); }

// The device shader is given up before the base class releases the rest.
void kqPixelShaderAttr::userRelease()
{
    reset();
    kqShaderAttr::userRelease();
}

// The device shader goes even when the reset is not a full one, so the next apply builds the
// program again from its definition.
void kqPixelShaderAttr::userReset(bool full)
{
    reset();
    kqShaderAttr::userReset(full);
}

// Both pointers are written without a test, so the caller has to pass two valid ones.
bool kqPixelShaderAttr::getStaticHandleParameters(int32_t* first, int32_t* end) const
{
    *first = kPixelShaderHandle;
    *end = kPixelShaderHandle + 1;
    return true;
}

// Follows the pixel version, with the same order of preference and the same 0 for nothing to build
// from. In addition the input list goes to the device with either form of the program.
int32_t kqVertexShaderAttr::createShader(kqVisualContext* device)
{
    Records::kqShaderDevice* shaders = shaderDevice(device);
    if (_vertexShaderHandle != -1 || !shaders)
        return _vertexShaderHandle;
    const Records::kqShaderStateList states = kqToStateList(_stateList);
    const Records::kqShaderInputList inputs = kqToInputList(_inputList);
    if (_binaryDefinition && _binaryDefinition->_count > 0)
        _vertexShaderHandle = shaders->createVertexShaderFromData(
            _binaryDefinition->begin(), size_t(_binaryDefinition->_count), &states, &inputs);
    else if (_textDefinition.c_str())
    {
        const Records::kqShaderDefineList defines = kqToDefineList(_defineList);
        _vertexShaderHandle = shaders->createVertexShaderFromSource(
            _textDefinition.c_str(), &states, _entryPoint.c_str(), _profile.c_str(), &defines, &inputs);
    }
    else
        return 0;
    return _vertexShaderHandle;
}

void kqVertexShaderAttr::apply(kqVisualContext* device)
{
    // As for pixel shaders, the waiting deletions come before anything new is created.
    deleteReleasedOn(device);
    createShader(device);
    if (Records::kqShaderDevice* shaders = shaderDevice(device))
        shaders->setVertexShader(_vertexShaderHandle);
}

// The input list is kept: this device reads it and never fills it, so emptying it here would
// lose what the file gave for the next creation.
void kqVertexShaderAttr::reset() { deleteDeviceShader(_vertexShaderHandle); }

void kqVertexShaderAttr::userRelease()
{
    reset();
    kqShaderAttr::userRelease();
}

// Deletes the device shader first and then lets the base class reset; the next apply creates it
// again.
void kqVertexShaderAttr::userReset(bool full)
{
    reset();
    kqShaderAttr::userReset(full);
}

bool kqVertexShaderAttr::getStaticHandleParameters(int32_t* first, int32_t* end) const
{
    *first = kVertexShaderHandle;
    *end = kVertexShaderHandle + 1;
    return true;
}

// ---- variants ------------------------------------------------------------------------------

namespace
{
// The device's form of each variant attribute's variant, kept while the variant lives.
std::mutex gVariantsLock;
// The key is the variant's address, so an entry must be erased before its variant is freed.
// Otherwise a new variant at the same address would find the old records. Callers hold
// gVariantsLock around every use of the map.
std::map<const Gfx::kqShaderVariant*, std::shared_ptr<Records::kqShaderVariant>>& deviceVariants()
{
    static std::map<const Gfx::kqShaderVariant*, std::shared_ptr<Records::kqShaderVariant>> variants;
    return variants;
}

// Setup runs before the handle is read, so a handle made there is the one returned. A null shader,
// or one of another class, gives -1.
int32_t programHandle(kqShaderAttr* shader, kqVisualContext* device)
{
    if (!shader)
        return -1;
    shader->setup(device);
    if (shader->isOfType(kqPlatformShaderAttr::getClassMetaSafe()))
        return static_cast<kqPlatformShaderAttr*>(shader)->_shaderHandle;
    if (shader->isOfType(kqVertexShaderAttr::getClassMetaSafe()))
        return static_cast<kqVertexShaderAttr*>(shader)->_vertexShaderHandle;
    if (shader->isOfType(kqPixelShaderAttr::getClassMetaSafe()))
        return static_cast<kqPixelShaderAttr*>(shader)->_pixelShaderHandle;
    return -1;
}

// Fills the owner's variant once; while it exists, later changes to the lists have no effect until
// dropVariant has cleared it. An empty name list builds nothing and leaves the variant null.
void buildVariant(kqVisualAttribute* owner, Gfx::kqShaderVariant*& variant, kqStringRefList* names,
                  kqIntList* elements, kqShaderAttrList* programs, kqVisualContext* device)
{
    if (variant || !names || names->_count == 0 || !device)
        return;
    Gfx::kqShaderConstantHelper* helper = device->getShaderConstantHelper();
    variant = static_cast<Gfx::kqShaderVariant*>(
        kqMetaObject::createInstance(Gfx::kqShaderVariant::getClassMetaSafe(), owner->getMemoryPool()));
    if (!variant)
        return;
    auto records = std::make_shared<Records::kqShaderVariant>();
    // Names and elements are paired by position, and an element that is missing counts as 0: three
    // names with the elements {4} give 4, 0, 0. The same values go into the variant and into the
    // device's records, which keeps the two forms in step.
    for (int32_t i = 0; i < names->_count; ++i)
    {
        const int32_t handle = helper ? helper->getConstantHandle((*names)[i]) : -1;
        const int32_t element = elements && i < elements->_count ? (*elements)[i] : 0;
        variant->_shaderConstantIndices->append(handle);
        variant->_elementIndices->append(element);
        records->_shaderConstantIndices.push_back(handle);
        records->_elementIndices.push_back(element);
    }
    if (programs)
        for (kqShaderAttr* program : *programs)
        {
            // A program without a device shader still adds its -1, so the positions in the handle
            // list match those in the program list.
            const int32_t handle = programHandle(program, device);
            variant->_shaderHandles->append(handle);
            records->_shaderHandles.push_back(handle);
        }
    // Just the store needs the lock: the new records are not reachable by other threads before it.
    std::lock_guard<std::mutex> hold(gVariantsLock);
    deviceVariants()[variant] = std::move(records);
}

// The shared pointer lets a user keep the records even if dropVariant erases the entry meanwhile.
// A null variant is not in the map and gives null.
std::shared_ptr<Records::kqShaderVariant> deviceVariant(const Gfx::kqShaderVariant* variant)
{
    std::lock_guard<std::mutex> hold(gVariantsLock);
    auto found = deviceVariants().find(variant);
    return found == deviceVariants().end() ? nullptr : found->second;
}

// The entry is erased while this reference still keeps the variant alive, so its address cannot be
// reused before the map forgets it. The null left behind lets buildVariant start again.
void dropVariant(Gfx::kqShaderVariant*& variant)
{
    if (!variant)
        return;
    {
        std::lock_guard<std::mutex> hold(gVariantsLock);
        deviceVariants().erase(variant);
    }
    variant->release();
    variant = nullptr;
}
} // namespace

void kqPixelShaderVariantAttr::setup(kqVisualContext* device)
{
    buildVariant(this, _variant, _shaderConstants, _elementIndices, _pixelShaders, device);
}

// Setup comes first so that the records exist when they are looked up. If nothing was built, the
// device gets a null variant.
void kqPixelShaderVariantAttr::apply(kqVisualContext* device)
{
    setup(device);
    if (Records::kqShaderDevice* shaders = shaderDevice(device))
        shaders->setPixelShaderVariant(deviceVariant(_variant));
}

void kqPixelShaderVariantAttr::reset() { dropVariant(_variant); }

void kqPixelShaderVariantAttr::userRelease()
{
    // The variant goes before the base class releases the attribute's other members.
    dropVariant(_variant);
    kqVisualAttribute::userRelease();
}

void kqVertexShaderVariantAttr::setup(kqVisualContext* device)
{
    buildVariant(this, _variant, _shaderConstants, _elementIndices, _vertexShaders, device);
}

// The same path as for pixel shaders: build if needed, then hand the device the records found
// under the variant's address.
void kqVertexShaderVariantAttr::apply(kqVisualContext* device)
{
    setup(device);
    if (Records::kqShaderDevice* shaders = shaderDevice(device))
        shaders->setVertexShaderVariant(deviceVariant(_variant));
}

void kqVertexShaderVariantAttr::reset() { dropVariant(_variant); }

void kqVertexShaderVariantAttr::userRelease()
{
    dropVariant(_variant);
    kqVisualAttribute::userRelease();
}

// ---- binds ---------------------------------------------------------------------------------

void kqPixelShaderBindAttr::apply(kqVisualContext* device)
{
    // A variant wins over a single program, and with neither the device goes back to its default.
    // The variant and the program each set themselves through their own apply.
    Records::kqShaderDevice* shaders = shaderDevice(device);
    if (_shaderVariant)
        _shaderVariant->apply(device);
    else if (_pixelShader)
    {
        // A variant left by an earlier bind is cleared before the single program is set.
        if (shaders)
            shaders->setPixelShaderVariant(nullptr);
        _pixelShader->apply(device);
    }
    else if (shaders)
        shaders->setPixelShader(-1); // the device's default program
}

// Just the single program is synchronised; a variant is left as it is.
void kqPixelShaderBindAttr::synchronizeDefault(kqVisualContext* device)
{
    if (_pixelShader)
        _pixelShader->synchronizeDefault(device);
}

bool kqPixelShaderBindAttr::getStaticHandleParameters(int32_t* first, int32_t* end) const
{
    *first = kPixelShaderBindHandle;
    *end = kPixelShaderBindHandle + 1;
    return true;
}

// The order of choice is that of the pixel bind: variant, then single program, then -1.
void kqVertexShaderBindAttr::apply(kqVisualContext* device)
{
    Records::kqShaderDevice* shaders = shaderDevice(device);
    if (_shaderVariant)
        _shaderVariant->apply(device);
    else if (_vertexShader)
    {
        // Clears an earlier variant first, so that the single program is not set while that
        // variant is still in force.
        if (shaders)
            shaders->setVertexShaderVariant(nullptr);
        _vertexShader->apply(device);
    }
    else if (shaders)
        shaders->setVertexShader(-1);
}

void kqVertexShaderBindAttr::synchronizeDefault(kqVisualContext* device)
{
    if (_vertexShader)
        _vertexShader->synchronizeDefault(device);
}

bool kqVertexShaderBindAttr::getStaticHandleParameters(int32_t* first, int32_t* end) const
{
    *first = kVertexShaderBindHandle;
    *end = kVertexShaderBindHandle + 1;
    return true;
}

// ---- registration --------------------------------------------------------------------------

#define KQ_OWNED_LIST(member) KQ_FIELD(member).construct(true).reconstruct(true)

KQ_IMPLEMENT_ABSTRACT_CLASS(kqShaderAttr)
KQ_NO_FIELDS(kqShaderAttr)

KQ_IMPLEMENT_ABSTRACT_CLASS(kqPlatformShaderAttr)
KQ_FIELDS(kqPlatformShaderAttr)
{
    KQ_OWNED_LIST(_stateList);
    KQ_FIELD(_shaderBuffer);
    KQ_FIELD_AS(_shaderBufferHandle, kqHandleMetaField).target<Gfx::kqShaderBuffer>();
    // The handle means something just to the device that made it, so it is not saved, and a copy
    // does not take it over. Setup finds the shared shader again through the buffer.
    KQ_FIELD(_shaderHandle).setDefault(-1).persistent(false).copy(kCopyByReset).reset(kResetByReference);
}

KQ_IMPLEMENT_CLASS(kqPlatformPixelShaderAttr)
KQ_NO_FIELDS(kqPlatformPixelShaderAttr)

KQ_IMPLEMENT_CLASS(kqPlatformVertexShaderAttr)
KQ_FIELDS(kqPlatformVertexShaderAttr) { KQ_OWNED_LIST(_inputList); }

KQ_IMPLEMENT_CLASS(kqPixelShaderAttr)
KQ_FIELDS(kqPixelShaderAttr)
{
    // Each attribute deletes its own device shader on reset, so a copy must not share the handle,
    // or the same shader would be deleted twice. The shallow comparison skips it, since two equal
    // programs have different handles.
    KQ_FIELD(_pixelShaderHandle)
        .setDefault(-1)
        .persistent(false)
        .copy(kCopyByNoCopy)
        .alikeShallow(kIsAlikeCompareNoCompare);
    KQ_FIELD(_textDefinition);
    // Used when a file names no entry point.
    KQ_FIELD(_entryPoint).setDefault("main");
    KQ_FIELD(_profile);
    KQ_FIELD(_samplerList);
    KQ_OWNED_LIST(_stateList);
    KQ_OWNED_LIST(_defineList);
    KQ_FIELD(_binaryDefinition);
    KQ_FIELD(_name);
}

KQ_IMPLEMENT_CLASS(kqVertexShaderAttr)
KQ_FIELDS(kqVertexShaderAttr)
{
    KQ_FIELD(_binaryDefinition);
    KQ_FIELD(_textDefinition);
    KQ_FIELD(_entryPoint).setDefault("main");
    KQ_FIELD(_profile);
    KQ_FIELD(_dxDeclaration);
    // Treated like the pixel handle: a copy makes its own device shader, and comparing two
    // attributes ignores it.
    KQ_FIELD(_vertexShaderHandle)
        .setDefault(-1)
        .persistent(false)
        .copy(kCopyByNoCopy)
        .alikeShallow(kIsAlikeCompareNoCompare);
    KQ_FIELD(_usageFlags);
    KQ_OWNED_LIST(_stateList);
    KQ_OWNED_LIST(_inputList);
    KQ_OWNED_LIST(_defineList);
    KQ_FIELD(_name);
}

KQ_OBJECT_LIST_ROWS(kqShaderAttrList, kqShaderAttr)
KQ_OBJECT_LIST_ROWS(kqPixelShaderAttrList, kqPixelShaderAttr)
KQ_OBJECT_LIST_ROWS(kqVertexShaderAttrList, kqVertexShaderAttr)

KQ_IMPLEMENT_CLASS(kqPixelShaderVariantAttr)
KQ_FIELDS(kqPixelShaderVariantAttr)
{
    KQ_OWNED_LIST(_shaderConstants);
    KQ_OWNED_LIST(_elementIndices);
    KQ_OWNED_LIST(_pixelShaders);
    // Not saved, because setup builds it again from the three lists above.
    KQ_FIELD(_variant).persistent(false);
}

KQ_IMPLEMENT_CLASS(kqVertexShaderVariantAttr)
KQ_FIELDS(kqVertexShaderVariantAttr)
{
    KQ_OWNED_LIST(_shaderConstants);
    KQ_OWNED_LIST(_elementIndices);
    KQ_OWNED_LIST(_vertexShaders);
    // Rebuilt by setup from the constants, elements and vertex programs, so files do not carry it.
    KQ_FIELD(_variant).persistent(false);
}

KQ_IMPLEMENT_CLASS(kqPixelShaderBindAttr)
KQ_FIELDS(kqPixelShaderBindAttr)
{
    KQ_FIELD(_pixelShader);
    KQ_FIELD(_shaderVariant);
}

KQ_IMPLEMENT_CLASS(kqVertexShaderBindAttr)
KQ_FIELDS(kqVertexShaderBindAttr)
{
    KQ_FIELD(_vertexShader);
    KQ_FIELD(_shaderVariant);
}

KQ_IMPLEMENT_CLASS(kqRozirShaderSpecifierAttr)
KQ_FIELDS(kqRozirShaderSpecifierAttr)
{
    KQ_FIELD(_isVertexShader);
    KQ_FIELD(_shader);
}

} // namespace Vyx::Attrs
