// The XML object file's checks of what a file may make and set: classes a file never makes,
// fields it never sets, references of another class than their field's, and values brought
// back within what their object can hold.
#include <cstdio>
#include <mutex>

#include "engine/core/object/kqMetaEnum.h"
#include "engine/core/objectfiles/kqKQXShared.h"
#include "engine/core/system/kqBitMask.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Core
{

namespace
{
// Classes whose instances are engine services: a file never makes one.
const char* const kServiceClasses[] = {
    "kqSingleton",
    "kqMetaObject",
    "kqMetaField",
    "kqMetaEnum",
    "kqMemoryPool",
    "kqMemoryFrame",
    "kqMemoryFrameManager",
    "kqMemoryContext",
    "kqThread",
    "kqThreadManager",
    "kqStorageDevice",
    "kqFileContext",
    "kqFile",
    "kqFileDescriptor",
    "kqFileWorkItem",
    "kqSemaphore",
    "kqSignal",
    "kqAlarm",
    "kqReadWriteLock",
    "kqObjectLoader",
    "kqObjectSaver",
    "kqKQXFile",
    "kqKQBFile",
    "kqKQZLoader",
    "kqKQZSaver",
    "kqObjectDirectory",
    "kqReferenceResolverSet",
    "kqReferenceResolverContext",
    "kqObjectHandleManager",
    "kqRegistry",
    "kqXmlDocument",
    "kqLibrary",
};

bool isServiceClass(kqMetaObject* meta)
{
    // The parent chain is cut and classes freed by unregistering under this lock.
    std::lock_guard<std::recursive_mutex> guard(kqMetaSystem::registrationLock());
    for (kqMetaObject* m = meta; m; m = m->_parent)
        for (const char* name : kServiceClasses)
            if (m->_name == name)
                return true;
    return false;
}
} // namespace

bool kqKQXFile::mayMakeClass(kqMetaObject* meta)
{
    // The root class stands for no whole object: an instance smaller than kqObject would
    // be filled past its end.
    kqMetaObject* object = kqObject::getClassMetaSafe();
    return meta && meta->isOfType(object) && meta->_sizeofSize >= object->_sizeofSize &&
           meta->_sizeofSize >= int32_t(sizeof(kqObject)) && !meta->isAbstract() && !isServiceClass(meta);
}

namespace kqKQX
{

// A container's own bookkeeping (counts, capacities, storage) follows from its items: a file
// setting it would let the counts and the storage disagree.
namespace
{
bool isOfClassNamed(kqMetaObject* meta, const char* className)
{
    kqMetaObject* target = metaNamed(className);
    return target && meta && meta->isOfType(target);
}
} // namespace

bool isNeverReadFieldOfClass(kqMetaObject* meta, const char* name)
{
    if (!strcmp(name, "_count") || !strcmp(name, "_capacity") || !strcmp(name, "_data"))
        return isOfClassNamed(meta, "kqDataList");
    if (!strcmp(name, "_hashItemCount") || !strcmp(name, "_keys") || !strcmp(name, "_values"))
        return isOfClassNamed(meta, "kqHashTable");
    // A pool's buckets and allocation map hold live elements; a read pool starts empty.
    if (!strcmp(name, "_bucket") || !strcmp(name, "_indices"))
        return isOfClassNamed(meta, "kqPool");
    return false;
}

bool referenceFits(kqMetaField* field, kqObject* target)
{
    if (!target || !field)
        return true;
    kqMetaObject* wanted = nullptr;
    if (auto* ref = kindOf<kqObjectRefMetaField>(field))
        wanted = ref->_metaObject;
    else if (auto* vec = kindOf<kqVectorMetaField>(field))
        wanted = vec->_elementType;
    else if (auto* mem = kindOf<kqMemoryRefMetaField>(field))
        if (auto* element = kindOf<kqObjectRefMetaField>(mem->_memType))
            wanted = element->_metaObject;
    return !wanted || target->isOfType(wanted);
}

bool needsSettling(kqMetaObject* meta, const char* name)
{
    return !strcmp(name, "_loadFactor") && isOfClassNamed(meta, "kqHashTable");
}

void settleReadField(kqObject* object, kqMetaField* field, const char* name)
{
    // A load factor outside (0, 1] would grow the table on every insert.
    if (needsSettling(object->getMeta(), name))
    {
        float factor = static_cast<kqHashTable*>(object)->getLoadFactor();
        if (!(factor > 0.0f && factor <= 1.0f))
            field->resetByValue(object);
    }
}

void settleReadItems(const char* file, const char* objectName, kqObject* object)
{
    // A mask's bits are read from its words: it may not claim more than they hold.
    if (isOfClassNamed(object, "kqBitMask"))
    {
        auto* mask = static_cast<kqBitMask*>(object);
        uint64_t held = uint64_t(mask->_count > 0 ? mask->_count : 0) * 32;
        if (mask->_bitCount > held)
        {
            kqReportHandler::reportWarning(
                "kqx: %s: object '%s': _bitCount %u is more than its %d words hold", file, objectName,
                mask->_bitCount, mask->_count);
            mask->_bitCount = unsigned(held);
        }
    }
}

void describeKind(kqMetaField* kind, char* out, size_t capacity)
{
    // A property's texts are its inner kind's.
    if (auto* property = kindOf<kqPropertyFieldMetaField>(kind); property && property->_innerMetaField)
        kind = property->_innerMetaField;
    // The enumeration, else the kind ("kqFloatMetaField": Float).
    std::snprintf(out, capacity, "value");
    if (auto* e = kindOf<kqEnumMetaField>(kind); e && e->getMetaEnum() && e->getMetaEnum()->_name.c_str())
        std::snprintf(out, capacity, "%s value", e->getMetaEnum()->_name.c_str());
    else if (const char* k = kind ? kind->getClassName() : nullptr)
    {
        if (!strncmp(k, "kq", 2))
            k += 2;
        size_t n = strlen(k);
        for (const char* suffix : {"ArrayMetaField", "MetaField"})
            if (n > strlen(suffix) && !strcmp(k + n - strlen(suffix), suffix))
            {
                n -= strlen(suffix);
                break;
            }
        std::snprintf(out, capacity, "%.*s value", int(n), k);
    }
}

void reportPartialText(const ValuePlace& place, kqMetaField* kind, const char* text, int32_t used)
{
    size_t length = strlen(text);
    if (used < 0 || size_t(used) > length)
        return;
    const char* rest = kqSkipTextBlanks(text + used);
    if (*rest == 0 && (used > 0 || kqSkipTextBlanks(text)[0] == 0))
        return; // read whole, or blank
    char what[128];
    describeKind(kind, what, sizeof(what));
    if (place.keyItself)
    {
        if (used == 0)
            kqReportHandler::reportWarning("kqx: %s: object '%s': key '%s' is no %s; item skipped", place.file,
                                           place.object, text, what);
        else
            kqReportHandler::reportWarning("kqx: %s: object '%s': key '%s' is no %s; only '%.*s' is read",
                                           place.file, place.object, text, what, used, text);
        return;
    }
    char where[400];
    if (place.key)
        std::snprintf(where, sizeof(where), "the item of key '%s'", place.key);
    else if (place.field && place.item >= 0)
        std::snprintf(where, sizeof(where), "field %s item %d", place.field, int(place.item));
    else if (place.field)
        std::snprintf(where, sizeof(where), "field %s", place.field);
    else
        std::snprintf(where, sizeof(where), "item %d", int(place.item));
    if (used == 0)
        kqReportHandler::reportWarning("kqx: %s: object '%s': %s: '%s' is no %s; %s", place.file, place.object,
                                       where, text, what,
                                       place.partlyStored ? "only its first elements are read"
                                       : place.key        ? "the item is kept with a zero value"
                                                          : "it keeps its value");
    else
        kqReportHandler::reportWarning("kqx: %s: object '%s': %s: '%s' is no %s; only '%.*s' is read",
                                       place.file, place.object, where, text, what, used, text);
}

} // namespace kqKQX

} // namespace Vyx::Core
