// Shader constants and shader-parameter attributes: what they write into the device's
// constants, and their registration rows.
#include "engine/attrs/shader/kqShaderParameters.h"

#include <atomic>
#include <cstring>

#include "engine/attrs/texture/kqAttrUnits.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/gfx/device/constants/kqShaderConstantHelper.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"

namespace Vyx::Attrs
{

using namespace Core;
using Gfx::kqShaderConstantHelper;
using Gfx::kqVCConstant;
using Gfx::kqVisualContext;

namespace
{
// Null without a device, so callers test one pointer instead of two.
kqShaderConstantHelper* helperOf(kqVisualContext* device) { return device ? device->getShaderConstantHelper() : nullptr; }

// Points a device constant at storage of count elements of a type that the caller keeps.
void bindExternal(kqShaderConstantHelper* helper, int32_t handle, void* first, uint32_t count, uint32_t type)
{
    // A null helper, an unknown handle, null storage or a zero count all leave the device constant
    // as it was.
    kqVCConstant* c = helper ? helper->getConstant(handle) : nullptr;
    if (!c || !first || count == 0)
        return;
    // The stored count carries the kqVCExternal bit, so a constant holding the same number of
    // elements in its own storage does not match and is bound again below. The elements may have
    // been rewritten in place with pointer, type and count unchanged, which is why a match still
    // has to be marked as changed.
    if (c->_value == first && c->_type == type && c->_count == (Gfx::kqVCExternal | count))
    {
        helper->markChanged(c); // already pointing there: only queued again
        return;
    }
    // Any difference in address, type or count rebinds the constant by name, for instance after a
    // list grew into a new block.
    helper->bindConstant(c->_name, type, first, count);
}

// "Sg/@maxShaderParametersAttrs": 32 when absent (written back); a value below 1 or above the
// 32,767 units a 16-bit unit cache holds is refused with a report and 32 kept.
int32_t readMaxShaderParametersAttrs()
{
    constexpr int32_t kDefault = 32;
    int32_t value = kDefault;
    kqRegistry* registry = kqCoreGetRegistry();
    // The default is returned here rather than value, so the result does not depend on what a
    // failed read left in value.
    if (!registry || registry->getIntByPath("Sg/@maxShaderParametersAttrs", value, true) != kSuccess)
        return kDefault;
    // The upper bound is tested while the value is still 32 bits wide: 32767 passes, 32768 is
    // reported and becomes 32.
    if (value < 1 || value > INT16_MAX)
    {
        kqReportHandler::reportError("Sg/@maxShaderParametersAttrs: %d is outside 1 to %d; %d is used.", value,
                                     int32_t(INT16_MAX), kDefault);
        return kDefault;
    }
    return value;
}

} // namespace

// ---- shader constants ------------------------------------------------------------------

void kqShaderConstantData::apply(kqVisualContext*) {}

// Finds the handle by name once and keeps it in _handle. While it is still -1 each call asks the
// helper again, so a constant that becomes known later is picked up then. Without a helper the
// answer is -1 even if a handle is cached, so a caller that gets anything else may use the helper
// without testing it.
int32_t kqShaderConstantData::lookUp(kqVisualContext* device)
{
    kqShaderConstantHelper* helper = helperOf(device);
    if (_handle == -1 && helper && !_name.isNull())
        _handle = helper->getConstantHandle(_name);
    return helper ? _handle : -1;
}

// Shared by the list constants, whose apply calls it only with a non-null list of at least one
// element, so the cast of the count to unsigned cannot wrap. The device constant is pointed at the
// list's own elements, not given a copy, so the list must keep that storage while the constant is
// bound to it.
void kqShaderConstantData::applyList(kqVisualContext* device, void* first, uint32_t count, uint32_t type)
{
    const int32_t handle = lookUp(device);
    if (handle != -1)
        bindExternal(helperOf(device), handle, first, count, type);
}

// helperOf(device) is dereferenced unchecked because lookUp answers -1 whenever there is no
// helper. Keep the two in step: a lookUp that returned a cached handle without a helper would make
// each of these methods dereference null.
#define KQ_SHADER_CONSTANT_VALUE(X, T, expr)                                                                 \
    void X::apply(kqVisualContext* device)                                                                   \
    {                                                                                                        \
        const int32_t handle = lookUp(device);                                                               \
        if (handle != -1)                                                                                    \
            helperOf(device)->setConstant<T>(handle, expr);                                                  \
    }
// The stored value is reduced to a real bool: 0 gives false, and 1, 2 or -1 give true.
KQ_SHADER_CONSTANT_VALUE(kqShaderConstantBool, bool, _data != 0)
KQ_SHADER_CONSTANT_VALUE(kqShaderConstantInt, int32_t, _data)
KQ_SHADER_CONSTANT_VALUE(kqShaderConstantFloat, float, _data)
KQ_SHADER_CONSTANT_VALUE(kqShaderConstantVector, Math::kqVec4f, _data)
KQ_SHADER_CONSTANT_VALUE(kqShaderConstantInteger, Math::kqVec4i, _data)
KQ_SHADER_CONSTANT_VALUE(kqShaderConstantMatrix, Math::kqMatrix44f, _data)
#undef KQ_SHADER_CONSTANT_VALUE

#define KQ_SHADER_CONSTANT_LIST(X, type)                                                                     \
    void X::apply(kqVisualContext* device)                                                                   \
    {                                                                                                        \
        if (_data && _data->_count > 0)                                                                      \
            applyList(device, _data->begin(), uint32_t(_data->_count), type);                                \
    }
KQ_SHADER_CONSTANT_LIST(kqShaderConstantBoolList, Gfx::KQ_VC_TYPE_BOOL)
KQ_SHADER_CONSTANT_LIST(kqShaderConstantIntList, Gfx::KQ_VC_TYPE_INT)
KQ_SHADER_CONSTANT_LIST(kqShaderConstantFloatList, Gfx::KQ_VC_TYPE_FLOAT)
KQ_SHADER_CONSTANT_LIST(kqShaderConstantVectorList, Gfx::KQ_VC_TYPE_VEC4F)
KQ_SHADER_CONSTANT_LIST(kqShaderConstantVec4iList, Gfx::KQ_VC_TYPE_VEC4I)
KQ_SHADER_CONSTANT_LIST(kqShaderConstantMatrixList, Gfx::KQ_VC_TYPE_MATRIX)
#undef KQ_SHADER_CONSTANT_LIST

// ---- kqShaderParametersAttr ----------------------------------------------------------------

int32_t kqShaderParametersAttr::_maxUnitID = -1;
// Indexed by unit, each entry being the list of constants that stands for that unit's default.
// While it is null, synchronizeDefault changes nothing.
kqShaderConstantDataListList* kqShaderParametersAttr::_defaultParameters = nullptr;

// Null entries are allowed and skipped. Each constant finds its own handle, so one the device does
// not know does not stop those after it.
void kqShaderParametersAttr::apply(kqVisualContext* device)
{
    if (_dataList)
        for (kqShaderConstantData* constant : *_dataList)
            if (constant)
                constant->apply(device);
}

// Replaces this attribute's constants by the defaults of its unit and applies them. The entries
// appended are the default list's own constant objects, so both lists then refer to the same ones.
// With no defaults, no list or a unit outside the defaults, the attribute keeps its constants and
// nothing is applied.
void kqShaderParametersAttr::synchronizeDefault(kqVisualContext* device)
{
    if (!_defaultParameters || !_dataList || _cachedUnitID < 0 || _cachedUnitID >= _defaultParameters->_count)
        return;
    kqShaderConstantDataList* defaults = (*_defaultParameters)[_cachedUnitID];
    if (!defaults)
        return;
    // The old entries are released while the count still covers them; the count is then zeroed so
    // that the appends below start at index 0.
    _dataList->releaseAll();
    _dataList->_count = 0;
    for (kqShaderConstantData* constant : *defaults)
        _dataList->append(constant);
    apply(device);
}

// -1 means the registry has not been read yet. The first call reads it and later ones return the
// kept number, until dropParametersDefaults sets -1 again. The capability manager is not used,
// which is why finishRead can pass null.
int32_t kqShaderParametersAttr::getUnitCount(Gfx::kqCapabilityManager*)
{
    if (_maxUnitID == -1)
        _maxUnitID = readMaxShaderParametersAttrs();
    return _maxUnitID;
}

// The base class finishes first; then the stored _unitID is taken over against the number of
// units.
void kqShaderParametersAttr::finishRead()
{
    kqVisualAttribute::finishRead();
    kqTakeStoredUnit(*this, _unitID, getUnitCount(nullptr));
}

// ---- kqShaderParametersAttr2 ---------------------------------------------------------------

int32_t kqShaderParametersAttr2::_maxUnitID = -1;
// One slot per unit, created by the first valid setDefaultParameters call. Each filled slot holds
// one reference.
kqShaderParametersAttr2List* kqShaderParametersAttr2::_defaultParameters = nullptr;

// Appends a record and its name at the same index and returns that index, or -1 on failure. The
// new record has data offset -1 and count 0, so apply skips it until the caller has filled in an
// offset, such as one from allocateData, and a count. Without a current device the handle is -1 as
// well, which also makes apply skip it. Names are not checked for duplicates: adding one twice
// makes two records.
int32_t kqShaderParametersAttr2::addParameter(const kqStringRef& name, int32_t type)
{
    if (!_paramList || !_nameList)
        return -1;
    Gfx::kqBaseVisualContext* device = Gfx::kqBaseVisualContext::getCurrent();
    kqShaderConstantHelper* helper = device ? device->getShaderConstantHelper() : nullptr;
    const kqShaderParameter record{helper ? helper->getConstantHandle(name) : -1, -1, 0, type};
    if (_paramList->append(record) != kSuccess)
        return -1;
    if (_nameList->append(name) != kSuccess)
    {
        // Takes the record back out, because apply refuses the whole attribute when the two lists
        // differ in length.
        _paramList->setCount(_paramList->_count - 1);
        return -1;
    }
    return _paramList->_count - 1;
}

// The index found in the name list is also the record's index in _paramList, since addParameter
// keeps the two parallel.
int32_t kqShaderParametersAttr2::findParameter(const kqStringRef& name) const
{
    return _nameList ? _nameList->find(name) : -1;
}

// Hands out the next free range of the raw data and returns its byte offset, or -1 for negative
// arguments, a total above INT32_MAX or a failed allocation; on failure nothing has changed.
// Callers should keep the offset and not a pointer, because a later call may move the block.
int32_t kqShaderParametersAttr2::allocateData(int32_t elementSize, int32_t count)
{
    if (elementSize < 0 || count < 0 || _rawOffset < 0)
        return -1;
    // Rounds the size up to a multiple of 16, so ranges that start from an aligned offset stay
    // aligned. Three elements of 12 bytes give 36, plus 15 is 51, masked to 48; with _rawOffset at
    // 16 the range is 16 to 64. The product is taken in 64 bits, where two 31-bit factors cannot
    // overflow.
    const uint64_t bytes = (uint64_t(uint32_t(elementSize)) * uint32_t(count) + 15u) & ~uint64_t(15);
    const uint64_t end = uint64_t(uint32_t(_rawOffset)) + bytes;
    if (end > uint64_t(INT32_MAX))
        return -1;
    const int32_t offset = _rawOffset;
    if (end > _rawData._storage._size)
    {
        // Copies the descriptor to keep its other properties, then clears block, size and the
        // not-owned flag so that the new block belongs to this attribute even if the old one did
        // not. The old storage stays in place until the allocation has succeeded.
        kqMemoryRefValue grown = _rawData._storage;
        grown._block = nullptr;
        grown._size = 0;
        grown._properties &= ~kqMemoryRefValue::kNotOwned;
        if (grown.allocate(uint32_t(end), 16) != kSuccess)
            return -1;
        std::memset(grown._block, 0, size_t(end));
        // False for the very first block: no constant can point at earlier data then, so there is
        // nothing to copy or rebind.
        const bool moved = _rawData._storage._block != nullptr;
        if (moved)
            std::memcpy(grown._block, _rawData._storage._block, _rawData._count);
        _rawData._storage.freeBlock();
        _rawData._storage = grown;
        _rawData._count = uint32_t(end);
        _rawOffset = int32_t(end);
        // The device constants point into the old block: point them at the new one.
        if (moved)
            if (Gfx::kqBaseVisualContext* current = Gfx::kqBaseVisualContext::getCurrent())
                apply(static_cast<kqVisualContext*>(current));
        return offset;
    }
    // Only bytes beyond the counted data are cleared. With a count of 64 and an end of 96, bytes
    // 64 to 95 are zeroed; when the end lies within the count, nothing is cleared and the existing
    // bytes stay.
    std::memset(static_cast<uint8_t*>(_rawData._storage._block) + _rawData._count, 0,
                size_t(end > _rawData._count ? end - _rawData._count : 0));
    if (end > _rawData._count)
        _rawData._count = uint32_t(end);
    _rawOffset = int32_t(end);
    return offset;
}

// Puts an attribute, or null to clear it, into the default slot of a unit. Units outside 0 to
// _maxUnitID - 1 are ignored; while _maxUnitID is still -1 that is every unit.
void kqShaderParametersAttr2::setDefaultParameters(kqShaderParametersAttr2* attribute, int32_t unit)
{
    const int32_t units = _maxUnitID;
    if (unit < 0 || unit >= units)
        return;
    if (!_defaultParameters)
    {
        _defaultParameters = kqShaderParametersAttr2List::instantiateFromPool(nullptr);
        if (!_defaultParameters)
            return;
        // Fills the list with nulls so that each unit has a slot to index.
        for (int32_t i = 0; i < units; ++i)
            _defaultParameters->append(nullptr);
    }
    // Catches a list that came out shorter than the unit count, for example because an append
    // failed.
    if (unit >= _defaultParameters->_count)
        return;
    // The slot is written in place rather than through a list method, so the references are
    // counted by hand here. The new attribute is referenced before the old one is released;
    // otherwise setting the attribute already in the slot could destroy it in between.
    kqShaderParametersAttr2*& slot = _defaultParameters->data()[unit];
    if (attribute)
        attribute->addRef();
    if (slot)
        slot->release();
    slot = attribute;
}

// Returns the reason for the first problem found, or null. badRecord stays -1 when the lists
// differ in length, and finishRead picks its message by that. The range test is the same as in
// apply, and the two must change together, or records would be skipped without a report.
const char* kqShaderParametersAttr2::checkRecords(int32_t* badRecord) const
{
    *badRecord = -1;
    const int32_t records = _paramList ? _paramList->_count : 0;
    const int32_t names = _nameList ? _nameList->_count : 0;
    if (records != names)
        return "the parameter records and names differ in number";
    for (int32_t i = 0; i < records; ++i)
    {
        const kqShaderParameter& p = (*_paramList)[i];
        // A record without a handle or without data is legitimate and not an error.
        if (p._handle == -1 || p._dataOffset == -1)
            continue;
        const uint32_t bytes = Gfx::kqVCElementBytes(uint32_t(p._type));
        // The end is computed in 64 bits so that a large count cannot wrap past the test. With
        // 16-byte elements, offset 48 and count 2 the record ends at 80: it fits a raw count of 80
        // but not one of 64. An element size of 0 also rejects the record.
        if (p._dataOffset < 0 || p._count < 1 || bytes == 0 ||
            uint64_t(uint32_t(p._dataOffset)) + uint64_t(uint32_t(p._count)) * bytes > _rawData._count)
        {
            *badRecord = i;
            return "a parameter's data lies outside the raw data";
        }
    }
    return nullptr;
}

// Points each device constant at its range inside the raw data, so values written there later need
// no rebinding, only another apply to mark the constants as changed. If the lists differ in
// length, nothing is applied, as records and names could no longer be matched.
void kqShaderParametersAttr2::apply(kqVisualContext* device)
{
    kqShaderConstantHelper* helper = helperOf(device);
    if (!helper || !_paramList || !_nameList || _paramList->_count != _nameList->_count)
        return;
    uint8_t* raw = static_cast<uint8_t*>(_rawData._storage._block);
    for (int32_t i = 0; i < _paramList->_count; ++i)
    {
        const kqShaderParameter& p = (*_paramList)[i];
        if (p._handle == -1 || p._dataOffset == -1)
            continue;
        // A record outside the data is skipped (reported when the attribute was read).
        const uint32_t bytes = Gfx::kqVCElementBytes(uint32_t(p._type));
        // A bad record is skipped alone; the ones after it are still bound.
        if (!raw || p._dataOffset < 0 || p._count < 1 || bytes == 0 ||
            uint64_t(uint32_t(p._dataOffset)) + uint64_t(uint32_t(p._count)) * bytes > _rawData._count)
            continue;
        bindExternal(helper, p._handle, raw + p._dataOffset, uint32_t(p._count), uint32_t(p._type));
    }
}

// Copies the default attribute of this unit over this one. An attribute that is its own unit's
// default is left alone, so it is never copied onto itself.
void kqShaderParametersAttr2::synchronizeDefault(kqVisualContext* device)
{
    if (!_defaultParameters || _cachedUnitID < 0 || _cachedUnitID >= _defaultParameters->_count)
        return;
    kqShaderParametersAttr2* defaults = (*_defaultParameters)[_cachedUnitID];
    if (!defaults || defaults == this)
        return;
    kqObject::copy(this, defaults, 1);
    // Must follow the copy: the raw data may now lie in another block, and the device constants
    // have to point at the new one.
    apply(device);
}

// Copies the records and raw bytes, which their field rows exclude from the field copy, so that
// this attribute has its own of both. The records go element by element into the existing list.
void kqShaderParametersAttr2::userDeepCopy(const kqObject* source)
{
    kqVisualAttribute::userDeepCopy(source);
    const auto* from = static_cast<const kqShaderParametersAttr2*>(source);
    if (_paramList)
    {
        _paramList->setCount(0);
        if (from->_paramList)
            for (const kqShaderParameter& p : *from->_paramList)
                _paramList->append(p);
    }
    // A source without data leaves none counted here: the old bytes would otherwise be
    // handed out again by allocateData as if they were fresh (zeroed) data.
    _rawData._count = 0;
    const uint32_t bytes = from->_rawData._count;
    if (bytes && from->_rawData._storage._block)
    {
        // A block that is already large enough is reused, so constants bound to it keep a valid
        // address. Otherwise a new, owned block is allocated before the old one is freed. If that
        // fails, the count stays 0 and apply skips every record, since no range fits into empty
        // data.
        if (_rawData._storage._size < bytes)
        {
            kqMemoryRefValue grown = _rawData._storage;
            grown._block = nullptr;
            grown._size = 0;
            grown._properties &= ~kqMemoryRefValue::kNotOwned;
            if (grown.allocate(bytes, 16) != kSuccess)
                return;
            _rawData._storage.freeBlock();
            _rawData._storage = grown;
        }
        std::memcpy(_rawData._storage._block, from->_rawData._storage._block, bytes);
        _rawData._count = bytes;
    }
}

// Only reports. The records are left as they were read, and apply makes the same tests again
// before using them.
void kqShaderParametersAttr2::finishRead()
{
    kqVisualAttribute::finishRead();
    int32_t bad;
    if (const char* why = checkRecords(&bad))
    {
        if (bad >= 0)
            kqReportHandler::reportError("kqShaderParametersAttr2: %s (record %d); it is skipped when applied.", why,
                                         bad);
        else
            kqReportHandler::reportError("kqShaderParametersAttr2: %s (%d records, %d names); nothing is applied.",
                                         why, _paramList ? _paramList->_count : 0,
                                         _nameList ? _nameList->_count : 0);
    }
}

// ---- registration --------------------------------------------------------------------------

namespace
{
// Shutdown callback: drops the defaults and marks the unit count as unread, so a later
// getUnitCount reads the registry again.
void dropParametersDefaults()
{
    if (kqShaderParametersAttr::_defaultParameters)
        kqShaderParametersAttr::_defaultParameters->release();
    kqShaderParametersAttr::_defaultParameters = nullptr;
    kqShaderParametersAttr::_maxUnitID = -1;
}
// As above for the second attribute, whose unit count is read by its class hook and not on demand;
// until that runs again, setDefaultParameters refuses all units.
void dropParameters2Defaults()
{
    if (kqShaderParametersAttr2::_defaultParameters)
        kqShaderParametersAttr2::_defaultParameters->release();
    kqShaderParametersAttr2::_defaultParameters = nullptr;
    kqShaderParametersAttr2::_maxUnitID = -1;
}
void readParameters2Units() { kqShaderParametersAttr2::_maxUnitID = readMaxShaderParametersAttrs(); }
} // namespace

KQ_IMPLEMENT_ABSTRACT_CLASS(kqShaderConstantData)
KQ_FIELDS(kqShaderConstantData)
{
    KQ_FIELD(_enabled);
    // The handle belongs to the running device, so it is not stored; it starts at -1 and lookUp
    // finds it again from the name.
    KQ_FIELD(_handle).setDefault(-1).persistent(false);
}

#define KQ_SHADER_CONSTANT_ROWS(X)                                                                           \
    KQ_IMPLEMENT_CLASS(X)                                                                                    \
    KQ_FIELDS(X) { KQ_FIELD(_data); }
// For lists that are constructed along with their constant. The rows above do not ask for that, so
// a list registered with them may be null, which the list apply methods check.
#define KQ_SHADER_CONSTANT_OWNED_ROWS(X)                                                                     \
    KQ_IMPLEMENT_CLASS(X)                                                                                    \
    KQ_FIELDS(X) { KQ_FIELD(_data).construct(true).reconstruct(true); }
KQ_SHADER_CONSTANT_ROWS(kqShaderConstantBool)
KQ_SHADER_CONSTANT_ROWS(kqShaderConstantInt)
KQ_SHADER_CONSTANT_ROWS(kqShaderConstantFloat)
KQ_SHADER_CONSTANT_ROWS(kqShaderConstantVector)
KQ_SHADER_CONSTANT_ROWS(kqShaderConstantInteger)
KQ_SHADER_CONSTANT_ROWS(kqShaderConstantMatrix)
KQ_SHADER_CONSTANT_OWNED_ROWS(kqShaderConstantBoolList)
KQ_SHADER_CONSTANT_ROWS(kqShaderConstantIntList)
KQ_SHADER_CONSTANT_ROWS(kqShaderConstantFloatList)
KQ_SHADER_CONSTANT_OWNED_ROWS(kqShaderConstantVectorList)
KQ_SHADER_CONSTANT_ROWS(kqShaderConstantVec4iList)
KQ_SHADER_CONSTANT_OWNED_ROWS(kqShaderConstantMatrixList)
#undef KQ_SHADER_CONSTANT_ROWS
#undef KQ_SHADER_CONSTANT_OWNED_ROWS

KQ_OBJECT_LIST_ROWS(kqShaderConstantDataList, kqShaderConstantData)
KQ_OBJECT_LIST_ROWS(kqShaderConstantDataListList, kqShaderConstantDataList)

KQ_IMPLEMENT_CLASS(kqShaderParametersAttr)
KQ_FIELDS(kqShaderParametersAttr)
{
    // Registered together with the fields, so the static defaults declared below are released at
    // shutdown.
    kqCoreAddShutdownCallback(&dropParametersDefaults);
    KQ_FIELD(_dataList).construct(true).reconstruct(true);
    KQ_FIELD(_unitID).setDefault(-1);
    KQ_STATIC_FIELD("_maxUnitID", kqIntMetaField, &kqShaderParametersAttr::_maxUnitID).setDefault(-1);
    KQ_STATIC_FIELD("_defaultParameters", kqObjectRefMetaField, &kqShaderParametersAttr::_defaultParameters)
        .target<kqShaderConstantDataListList>();
}

KQ_OBJECT_LIST_ROWS(kqShaderParametersAttr2List, kqShaderParametersAttr2)

KQ_IMPLEMENT_CLASS_WITH_HOOK(kqShaderParametersAttr2, &readParameters2Units)
KQ_FIELDS(kqShaderParametersAttr2)
{
    kqCoreAddShutdownCallback(&dropParameters2Defaults);
    // Left out of the field copy because userDeepCopy copies the records itself.
    KQ_FIELD(_paramList).construct(true).reconstruct(true).deepCopy(kCopyByNoCopy);
    KQ_FIELD(_nameList).construct(true).reconstruct(true).deepCopy(kCopyByReference);
    // The 16-byte alignment matches the allocations in allocateData and userDeepCopy. The bytes
    // are also copied by userDeepCopy and not by the field copy.
    KQ_FIELD(_rawData)
        .elements<kqUnsignedCharMetaField>()
        .memTypeAlignment(16)
        .alignment(16)
        .deepCopy(kCopyByNoCopy);
    // The next free byte of the raw data, which allocateData advances; a negative value makes it
    // refuse to allocate.
    KQ_FIELD(_rawOffset);
    KQ_STATIC_FIELD("_maxUnitID", kqIntMetaField, &kqShaderParametersAttr2::_maxUnitID).setDefault(-1);
    KQ_STATIC_FIELD("_defaultParameters", kqObjectRefMetaField, &kqShaderParametersAttr2::_defaultParameters)
        .target<kqShaderParametersAttr2List>();
}

KQ_IMPLEMENT_CLASS(kqShaderParameterList)
KQ_FIELDS(kqShaderParameterList)
{
    // Gives the inherited data field the parameter record as its element type.
    r.inheritedAs<kqMemoryRefMetaField>("_data").elements<kqShaderParameterMetaField>().memSize(0);
}

KQ_IMPLEMENT_FIELD_KIND(kqShaderParameterMetaField)
KQ_NO_FIELDS(kqShaderParameterMetaField)

void kqShaderParameterMetaField::initKind()
{
    kqCompoundMetaField::initKind();
    // The members are added once; a second pass would append the four again.
    if (_fieldList.count != 0)
        return;
    // The offsets describe four 4-byte integers in a row and must match the layout of
    // kqShaderParameter. The initializer in addParameter relies on the same order: handle, data
    // offset, count, type.
    addMember(kqNewMetaField<kqIntMetaField>(getMemoryPool()), "_handle", 0);
    addMember(kqNewMetaField<kqIntMetaField>(getMemoryPool()), "_dataOffset", 4);
    addMember(kqNewMetaField<kqIntMetaField>(getMemoryPool()), "_count", 8);
    addMember(kqNewMetaField<kqIntMetaField>(getMemoryPool()), "_type", 12);
}

KQ_IMPLEMENT_FIELD_KIND(kqShaderParameterArrayMetaField)
KQ_COMPOUND_ARRAY_KIND_ROWS(kqShaderParameterArrayMetaField)

} // namespace Vyx::Attrs
