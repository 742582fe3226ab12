/*
 * Keeps one process-wide list of named enumeration tables and translates between values and names.
 * A getter goes through its kqMetaEnumCache, which calls registerEnum on first use and afterwards
 * answers from two atomics without locking. Two locks are involved: the registration lock covers
 * filling the caches and the mass release, and the list's own mutex covers the entries; where both
 * are needed, the registration lock is taken first. The generation counter ties the caches to the
 * list, so a release makes getters register again. The end of the file attaches method records to
 * class descriptions and defines the Core enumerations.
 */
#include "engine/core/object/kqMetaEnum.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "engine/core/containers/kqStringRefList.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaFunction.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/strings/kqStringPool.h"

namespace Vyx::Core
{

namespace
{
struct EnumList
{
    std::mutex lock;
    kqMetaArray<kqMetaEnum> list{};
};
// The list is created on first call and is not deleted, so it can be used from static initialisers
// and destructors in whatever order they run.
EnumList& enums()
{
    static EnumList* e = new EnumList;
    return *e;
}
} // namespace

int32_t kqGetMetaEnumCount()
{
    std::lock_guard<std::mutex> guard(enums().lock);
    return enums().list.count;
}

// An index outside 0 to count - 1 gives null. The lock covers the lookup and not the use of the
// result, and kqRemoveMetaEnum moves the last entry into a gap, so neither the index nor the
// pointer is a lasting handle.
kqMetaEnum* kqGetMetaEnum(int32_t index)
{
    std::lock_guard<std::mutex> guard(enums().lock);
    return index >= 0 && index < enums().list.count ? enums().list[index] : nullptr;
}

namespace
{
// Starts above a fresh cache's 0, so an unfilled cache is never current.
std::atomic<uint32_t> gEnumGeneration{1};
kqMetaEnumCache gEmptyEnum;
} // namespace

kqMetaEnum* kqMetaEnumCache::get(const char* name, const char* const* names, const int32_t* values,
                                 int32_t count, bool flags)
{
    // The cache's generation first: the enumeration stored before it is then the one it
    // belongs to (or a later one), never the released one of an earlier generation.
    uint32_t generation = gEnumGeneration.load(std::memory_order_acquire);
    kqMetaEnum* e = _generation.load(std::memory_order_acquire) == generation
                        ? _enum.load(std::memory_order_acquire)
                        : nullptr;
    // A null is not accepted as cached, even with a matching generation, so a registration that
    // failed is tried again at the next call.
    if (e)
        return e;
    // The registration lock: registering an enumeration makes an object, and registration
    // may ask a getter while it holds the lock.
    std::lock_guard<std::recursive_mutex> guard(kqMetaSystem::registrationLock());
    // Both values are read again because another thread may have registered while this one waited.
    // kqReleaseMetaEnums advances the generation under this same lock, so the number read here
    // still holds when it is stored below.
    generation = gEnumGeneration.load(std::memory_order_acquire);
    e = _enum.load(std::memory_order_acquire);
    if (e && _generation.load(std::memory_order_acquire) == generation)
        return e;
    e = kqMetaEnum::registerEnum(name, names, values, count, flags);
    // The pointer has to be stored before the generation. In the opposite order a reader without
    // the lock could see the current generation beside a pointer from an earlier one.
    _enum.store(e, std::memory_order_release);
    _generation.store(generation, std::memory_order_release);
    return e;
}

void kqReleaseMetaEnums()
{
    std::lock_guard<std::recursive_mutex> guard(kqMetaSystem::registrationLock());
    // Advanced before the first release, so that the lock-free path in kqMetaEnumCache::get stops
    // accepting cached pointers before the objects behind them go.
    gEnumGeneration.fetch_add(1, std::memory_order_acq_rel);
    for (;;)
    {
        kqMetaEnum* e = nullptr;
        {
            // The list mutex is held just long enough to take one entry off the end. It is not
            // recursive, so releasing outside it lets code run by the release call the list
            // functions without deadlock.
            std::lock_guard<std::mutex> listGuard(enums().lock);
            if (enums().list.count == 0)
            {
                enums().list.clear();
                return;
            }
            e = enums().list.items[--enums().list.count];
            enums().list.items[enums().list.count] = nullptr;
        }
        e->release();
    }
}

kqResult kqRemoveMetaEnum(kqMetaEnum* metaEnum)
{
    if (!metaEnum)
        return kFailure;
    {
        std::lock_guard<std::mutex> guard(enums().lock);
        kqMetaArray<kqMetaEnum>& list = enums().list;
        int32_t at = list.count - 1;
        while (at >= 0 && list.items[at] != metaEnum)
            --at;
        if (at < 0)
            return kFailure;
        // Fills the gap with the last entry: removing index 1 of 4 moves entry 3 to index 1 and
        // leaves a count of 3. If the entry is itself the last, it is copied onto itself and then
        // nulled.
        list.items[at] = list.items[list.count - 1];
        list.items[--list.count] = nullptr;
    }
    metaEnum->release();
    return kSuccess;
}

kqMetaEnum* kqCoreGetEmptyMetaEnum()
{
    return gEmptyEnum.get("", nullptr, nullptr, 0, false);
}

// Both arrays must hold at least count entries, since they are read in step; a negative count is
// treated as 0. Returns null if the object cannot be made. If a list cannot be sized, the entries
// and _count are not filled in, but the enumeration is still listed and returned.
kqMetaEnum* kqMetaEnum::registerEnum(const char* name, const char* const* names, const int32_t* values,
                                     int32_t count, bool flags, kqStringPool* pool)
{
    kqMemoryPool* metaData = kqObjectPoolById(kqPoolId::kMetaData);
    kqMetaEnum* e = instantiateFromPool(metaData);
    if (!e)
        return nullptr;
    e->_flags = flags;
    e->_name.set(name, pool);
    if (count < 0)
        count = 0;
    e->_names = kqStringRefList::instantiateFromPool(metaData);
    e->_values = kqIntList::instantiateFromPool(metaData);
    if (e->_names && e->_values && e->_names->setCount(count) == kSuccess &&
        e->_values->setCount(count) == kSuccess)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            (*e->_names)[i].set(names[i], pool);
            (*e->_values)[i] = values[i];
        }
        e->_count = count;
    }
    {
        std::lock_guard<std::mutex> guard(enums().lock);
        enums().list.append(e);
    }
    // Drops the creation reference, leaving the list as the holder. The returned pointer is
    // therefore borrowed, and callers must not release it.
    e->release();
    return e;
}

void kqMetaEnum::userRelease()
{
    kqReleaseObject(_names);
    kqReleaseObject(_values);
    _names = nullptr;
    _values = nullptr;
    _count = 0;
}

// Returns 0 for an index out of range, which a caller cannot tell from an entry whose value is 0;
// check against getCount first if that matters.
int32_t kqMetaEnum::getValue(int32_t index) const
{
    return _values && index >= 0 && index < _count ? (*_values)[index] : 0;
}

kqStringRef kqMetaEnum::getValueName(int32_t index) const
{
    if (!_names || index < 0 || index >= _count)
        return kqStringRef();
    return (*_names)[index];
}

// For flags, joins the names of the entries contained in the value and appends leftover bits as a
// number: with A=1 and B=2, 3 gives "A B" and 7 gives "A B 4". A flags value of 0 takes the
// exact-match path below, so an entry worth 0 can name it. Among duplicate values the first entry
// wins.
kqStringRef kqMetaEnum::getValueString(int32_t value) const
{
    if (_flags && value != 0)
    {
        char buffer[1024];
        size_t length = 0;
        buffer[0] = 0;
        uint32_t remaining = uint32_t(value);
        for (int32_t i = 0; i < _count; ++i)
        {
            uint32_t v = uint32_t((*_values)[i]);
            // An entry of value 0 would match everything, so it is skipped. A multi-bit entry
            // needs all its bits still unclaimed, so table order matters: after A=1 has matched, a
            // later AB=3 no longer does.
            if (v && (v & remaining) == v)
            {
                length += size_t(snprintf(buffer + length, sizeof(buffer) - length, "%s%s", length ? " " : "",
                                          (*_names)[i].c_str()));
                // snprintf returns the length it wanted, not what it wrote. Clamping to 1023 keeps
                // the remaining size at 1 or more; otherwise the subtraction in the next call
                // would wrap to a huge size.
                if (length >= sizeof(buffer))
                    length = sizeof(buffer) - 1;
                remaining &= ~v;
            }
        }
        if (remaining)
            snprintf(buffer + length, sizeof(buffer) - length, "%s%d", length ? " " : "", int32_t(remaining));
        return kqStringRef(buffer);
    }
    for (int32_t i = 0; i < _count; ++i)
        if ((*_values)[i] == value)
            return (*_names)[i];
    char buffer[16];
    snprintf(buffer, sizeof(buffer), "%d", value);
    return kqStringRef(buffer);
}

int32_t kqMetaEnum::getIndexOfName(const char* text) const
{
    if (!_names || !text)
        return -1;
    for (int32_t i = 0; i < _count; ++i)
        if ((*_names)[i].c_str() && strcmp((*_names)[i].c_str(), text) == 0)
            return i;
    return -1;
}

// Writes *value on success only. Flags text is a list of names with exactly one space between
// them, so empty text or a leading, trailing or doubled space fails, as does a name over 255
// characters.
kqResult kqMetaEnum::getValueFromText(const char* text, int32_t* value) const
{
    if (!text || !value)
        return kFailure;
    if (_flags)
    {
        if (!_names)
            return kFailure;
        uint32_t combined = 0;
        const char* p = text;
        for (;;)
        {
            const char* space = strchr(p, ' ');
            size_t length = space ? size_t(space - p) : strlen(p);
            if (length == 0 || length > 255)
                return kFailure;
            char token[256];
            memcpy(token, p, length);
            token[length] = 0;
            int32_t index = getIndexOfName(token);
            if (index < 0)
                return kFailure;
            combined |= uint32_t((*_values)[index]);
            if (!space)
                break;
            p = space + 1;
        }
        *value = int32_t(combined);
        return kSuccess;
    }
    int32_t index = getIndexOfName(text);
    if (index >= 0)
    {
        *value = (*_values)[index];
        return kSuccess;
    }
    // Text that is no known name is read as unsigned decimal: "42" gives 4, then 42. A sign or
    // other character fails, empty text yields 0, and larger numbers wrap modulo 2^32, so
    // "4294967297" gives 1.
    uint32_t n = 0;
    for (const char* p = text; *p; ++p)
    {
        if (*p < '0' || *p > '9')
            return kFailure;
        n = n * 10 + uint32_t(*p - '0');
    }
    *value = int32_t(n);
    return kSuccess;
}

// ---- meta functions ------------------------------------------------------------------

kqResult kqMetaObject::setMetaFunctions(const void* records, const char* const* names)
{
    // The null that ends names sets the count; records must supply 16 bytes for each name in the
    // same order, so the record of names[2] starts at byte 32. If an object cannot be made midway,
    // the functions appended before it stay.
    int32_t count = 0;
    while (names && names[count])
        ++count;
    if (_metaFunctions.reserve(count) != kSuccess)
        return kFailure;
    auto* bytes = static_cast<const uint8_t*>(records);
    for (int32_t i = 0; i < count; ++i)
    {
        kqMetaFunction* f = kqMetaFunction::instantiateFromPool(kqObjectPoolById(kqPoolId::kMetaData));
        if (!f)
            return kFailure;
        f->_functionName = names[i];
        memcpy(&f->_functionPointer, bytes + 16 * size_t(i), 16);
        _metaFunctions.append(f);
        f->release();
    }
    return kSuccess;
}

kqMetaFunction* kqMetaObject::findOwnMetaFunction(const char* name) const
{
    if (!name)
        return nullptr;
    for (int32_t i = 0; i < _metaFunctions.count; ++i)
        if (_metaFunctions[i]->_functionName.c_str() &&
            strcmp(_metaFunctions[i]->_functionName.c_str(), name) == 0)
            return _metaFunctions[i];
    return nullptr;
}

kqMetaFunction* kqMetaObject::findMetaFunction(const char* name) const
{
    // The ancestor walk holds off unregister, which clears _parent.
    std::lock_guard<std::recursive_mutex> guard(kqMetaSystem::registrationLock());
    // Starts at the most derived class, so a function there hides one of the same name in an
    // ancestor.
    for (const kqMetaObject* m = this; m; m = m->_parent)
        if (kqMetaFunction* f = m->findOwnMetaFunction(name))
            return f;
    return nullptr;
}

// ---- registration --------------------------------------------------------------------

KQ_IMPLEMENT_CLASS(kqMetaEnum)
KQ_FIELDS(kqMetaEnum)
{
    KQ_FIELD(_flags);
    KQ_FIELD(_name);
    KQ_FIELD(_names);
    KQ_FIELD(_values);
}

KQ_IMPLEMENT_CLASS(kqMetaFunction)
KQ_FIELDS(kqMetaFunction)
{
    KQ_FIELD(_functionName);
    KQ_FIELD(_functionPointer).alignment(4);
}

namespace
{
// In these tables a name and its value are paired by position. The getters take the count from the
// values array, so a new entry must be added to both arrays at the same index.
const char* const kResetNames[] = {"kResetByValue", "kResetByValueShallow", "kResetByReference",
                                   "kResetByNoReset", "kResetTypeMax"};
const int32_t kResetValues[] = {0, 1, 2, 3, 4};
const char* const kCopyNames[] = {"kCopyByValue", "kCopyByReference", "kCopyByValueShallow",
                                  "kCopyByReset", "kCopyByNoCopy",    "kCopyTypeMax"};
const int32_t kCopyValues[] = {0, 1, 2, 3, 4, 5};
const char* const kAlikeNames[] = {"kIsAlikeCompareExactly", "kIsAlikeCompareDeep", "kIsAlikeCompareShallow",
                                   "kIsAlikeCompareNoCompare", "kIsAlikeCompareTypeMax"};
const int32_t kAlikeValues[] = {0, 1, 2, 3, 4};
const char* const kPropertyNames[] = {"kInheritance",   "kFields",      "kInternals",
                                      "kBusy",          "kAbstract",    "kHasAbstractProxy",
                                      "kHasWriteProxy", "kHasPoolName", "kRegistered"};
const int32_t kPropertyValues[] = {1, 2, 4, 8, 16, 32, 64, 128, 256};
} // namespace

KQ_META_ENUM_GETTER(kqGetResetTypeEnum, "ResetType", kResetNames, kResetValues, false)
KQ_META_ENUM_GETTER(kqGetCopyTypeEnum, "CopyType", kCopyNames, kCopyValues, false)
KQ_META_ENUM_GETTER(kqGetIsAlikeCompareTypeEnum, "IsAlikeCompareType", kAlikeNames, kAlikeValues, false)
KQ_META_ENUM_GETTER(kqGetMetaObjectPropertiesEnum, "Properties", kPropertyNames, kPropertyValues, false)

} // namespace Vyx::Core
