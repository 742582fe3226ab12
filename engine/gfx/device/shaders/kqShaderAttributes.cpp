/*
 * Turns shader and constant attributes into device state. Value attributes copy their data into
 * named records of a constant table, which chains the changed ones into a list until deliver
 * empties it. Platform shader attributes create their device shader on first use, share it through
 * the buffer, and then select it. Variant attributes gather constant handles, element indices and
 * shader handles into one variant, which the device resolves when it prepares a draw.
 */
#include "engine/gfx/device/shaders/kqShaderAttributes.h"

#include <atomic>
#include <cstring>

#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Gfx::Shaders
{

using Core::kqReportHandler;

// ---- constants ---------------------------------------------------------------------------

int32_t kqShaderConstantTable::registerConstant(const char* name)
{
    // Registering a known name gives its existing handle. Handles are positions in _constants, so
    // records must not be removed or reordered while handles are held.
    int32_t h = getConstantHandle(name);
    if (h != -1)
        return h;
    _constants.emplace_back();
    _constants.back()._name = name;
    return int32_t(_constants.size() - 1);
}

int32_t kqShaderConstantTable::getConstantHandle(const char* name) const
{
    if (!name)
        return -1;
    for (size_t i = 0; i < _constants.size(); ++i)
        if (_constants[i]._name == name)
            return int32_t(i);
    return -1;
}

kqShaderConstantRecord* kqShaderConstantTable::record(int32_t handle)
{
    return handle >= 0 && size_t(handle) < _constants.size() ? &_constants[size_t(handle)] : nullptr;
}

void kqShaderConstantTable::markChanged(kqShaderConstantRecord& r)
{
    // A record already on the list keeps its place and its sequence number. Starting from an empty
    // list and number 0, changing A, B and then A again gives B, A, _end with A at 1 and B at 2.
    if (r._nextChanged)
        return;
    r._nextChanged = _dirtyConstants;
    _dirtyConstants = &r;
    r._sequenceId = ++_dirtySequenceId;
}

void kqShaderConstantTable::deliver()
{
    while (_dirtyConstants != &_end)
    {
        kqShaderConstantRecord* r = _dirtyConstants;
        _dirtyConstants = r->_nextChanged;
        // The null link is what lets markChanged list the record again; without it later changes
        // would go unnoticed.
        r->_nextChanged = nullptr;
    }
}

kqShaderConstantRecord* kqShaderConstantData::resolve(kqShaderConstantTable& constants)
{
    // Only a found handle is kept. A name not yet registered is looked up again on each apply, so
    // an attribute may exist before its constant does.
    if (_handle == -1)
        _handle = constants.getConstantHandle(_name.c_str());
    return constants.record(_handle);
}

namespace
{
// The constant takes its own copy: the attribute's list may grow (moving its elements) or
// end while the constant is still delivered from.
void copyInto(kqShaderConstantTable& constants, kqShaderConstantRecord& r, uint32_t type, const float* data,
              size_t floats, uint32_t count)
{
    // The count is in elements of the type, not in floats. The record is marked changed even if
    // the new values equal the old ones.
    r._type = type;
    r._count = count;
    r._value.resize(floats * sizeof(float));
    if (floats)
        std::memcpy(r._value.data(), data, floats * sizeof(float));
    constants.markChanged(r);
}
} // namespace

void kqShaderConstantFloatList::apply(kqShaderConstantTable& constants)
{
    if (kqShaderConstantRecord* r = resolve(constants))
        copyInto(constants, *r, KQ_CONSTANT_TYPE_FLOAT, _data.data(), _data.size(), uint32_t(_data.size()));
}

void kqShaderConstantVectorList::apply(kqShaderConstantTable& constants)
{
    if (kqShaderConstantRecord* r = resolve(constants))
    {
        // For example, 10 floats give 2 vectors: 8 floats are copied and the last 2 are left out.
        const size_t vectors = _data.size() / 4; // a partial last vector is not a vector
        copyInto(constants, *r, KQ_CONSTANT_TYPE_VECTOR, _data.data(), vectors * 4, uint32_t(vectors));
    }
}

void kqShaderConstantBool::apply(kqShaderConstantTable& constants)
{
    kqShaderConstantRecord* r = resolve(constants);
    if (!r)
        return;
    const int32_t value = _data != 0 ? 1 : 0;
    // A record of another type or size cannot be compared with the new value, so it is rebuilt as
    // a bool and marked. After that, equal values return early and cause no upload.
    if (r->_type != KQ_CONSTANT_TYPE_BOOL || r->_value.size() != sizeof(int32_t))
    {
        r->_type = KQ_CONSTANT_TYPE_BOOL;
        r->_count = 1;
        r->_value.assign(sizeof(int32_t), 0);
        std::memcpy(r->_value.data(), &value, sizeof value);
        constants.markChanged(*r);
        return;
    }
    int32_t stored = 0;
    std::memcpy(&stored, r->_value.data(), sizeof stored);
    if (stored == value)
        return;
    std::memcpy(r->_value.data(), &value, sizeof value);
    constants.markChanged(*r);
}

// ---- shader attributes -------------------------------------------------------------------

namespace
{
std::atomic<kqShaderBufferLookup> gLookup{nullptr};
}

void kqSetShaderBufferLookup(kqShaderBufferLookup lookup) { gLookup.store(lookup); }

void kqPlatformShaderAttr::setup(kqShaderDevice* device)
{
    // Does nothing once a handle is held; after a failed creation the handle is still -1, so the
    // next call tries again.
    if (_shaderHandle != -1 || !device)
        return;
    std::shared_ptr<kqShaderBuffer> buffer = _shaderBuffer;
    // A buffer handle takes precedence over _shaderBuffer when a lookup is set, even if the lookup
    // finds nothing.
    if (_shaderBufferHandle != -1)
        if (kqShaderBufferLookup lookup = gLookup.load())
            buffer = lookup(_shaderBufferHandle);
    if (!buffer)
        return;
    // Attributes that share a buffer share its shader: the first creates it and the others pick up
    // the handle.
    _shaderHandle = buffer->_shaderHandle;
    if (_shaderHandle != -1)
        return;
    // The shader record keeps copies of the lists, so it never depends on the attribute.
    _shaderHandle = device->createShader(buffer, &_stateList, inputList(), false);
    // The shader record does not own this buffer, so the buffer must know its handle and device:
    // its destructor then deletes the shader through them.
    buffer->_shaderHandle = _shaderHandle;
    buffer->_device = _shaderHandle != -1 ? device : nullptr;
}

void kqPlatformVertexShaderAttr::apply(kqShaderDevice* device)
{
    if (!device)
        return;
    setup(device);
    device->setVertexShader(_shaderHandle);
}

void kqPlatformPixelShaderAttr::apply(kqShaderDevice* device)
{
    if (!device)
        return;
    setup(device);
    device->setPixelShader(_shaderHandle);
}

void kqShaderVariantAttr::setup(kqShaderDevice* device)
{
    if (_variant || _shaderConstants.empty() || !device)
        return;
    auto variant = std::make_shared<kqShaderVariant>();
    if (_elementIndices.size() != _shaderConstants.size())
        kqReportHandler::reportError("shader variant: %zu constant names and %zu element indices; the missing "
                                     "indices select the default shader",
                                     _shaderConstants.size(), _elementIndices.size());
    for (size_t i = 0; i < _shaderConstants.size(); ++i)
    {
        variant->_shaderConstantIndices.push_back(device->services().getConstantHandle(_shaderConstants[i].c_str()));
        // A missing index becomes -1, which makes resolveVariant fall back to the default shader.
        variant->_elementIndices.push_back(i < _elementIndices.size() ? _elementIndices[i] : -1);
    }
    for (const std::shared_ptr<kqShaderAttr>& a : _shaders)
    {
        if (a)
            a->setup(device);
        // A null attribute still adds an entry, because the position in this list is the bit
        // pattern that selects it.
        variant->_shaderHandles.push_back(a ? a->variantHandle(_vertex) : -1);
    }
    _variant = std::move(variant);
}

} // namespace Vyx::Gfx::Shaders
