// The XML object file: the reader, the writer and their loader and saver.
#include "engine/core/objectfiles/kqKQXFile.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/core/catalogue/kqCoreLists.h"
#include "engine/core/files/kqFile.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/memory/kqAllocation.h"
#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/system/kqBitMask.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/core/text/kqXmlNode.h"
#include "engine/core/text/kqXmlOutput.h"

namespace Vyx::Core
{

bool kqKQXFile::_useLegacyLoadingMethod = false;

namespace
{
std::atomic<kqRegistry*> sRegistry{nullptr};
} // namespace

void kqSetObjectFileRegistry(kqRegistry* registry)
{
    sRegistry.store(registry, std::memory_order_release);
}

kqRegistry* kqGetObjectFileRegistry()
{
    return sRegistry.load(std::memory_order_acquire);
}

KQ_IMPLEMENT_CLASS(kqKQXFile)
KQ_FIELDS(kqKQXFile)
{
    r.ensure(&kqHandleMemoryList::getClassMetaSafe);
    // Borrowed with a reference: resets and copies let go of or share the pool and the
    // sets, never reset or clone them (the sets are the caller's and the process's).
    KQ_FIELD(_targetMemoryPool).reset(kResetByReference).deepCopy(kCopyByReference);
    KQ_FIELD(_fileName);
    KQ_FIELD(_kqxName);
    // The file's own parse state: a reset makes a fresh document and copies keep their own.
    KQ_OWNED(_document).reset(kResetByReference).copy(kCopyByNoCopy);
    KQ_OWNED(_objectList);
    KQ_OWNED(_nameList);
    KQ_OWNED(_ownedObjectList);
    KQ_OWNED(_nameIndexHash);
    KQ_OWNED(_unresolvedReferences);
    KQ_OWNED(_unresolvedBinaries);
    KQ_FIELD(_binaryBlockIndex);
    KQ_OWNED(_deferredBinaries);
    KQ_FIELD(_rootAllObjects);
    KQ_FIELD(_referenceResolverSet).reset(kResetByReference).deepCopy(kCopyByReference);
    KQ_FIELD(_globalReferenceResolverSet).reset(kResetByReference).deepCopy(kCopyByReference);
    KQ_OWNED(_resolverContext);
    KQ_STATIC_FIELD("_useLegacyLoadingMethod", kqBoolMetaField, &kqKQXFile::_useLegacyLoadingMethod);
    KQ_FIELD(_ignoreUnknownTypes);
    KQ_FIELD(_dependencies).target<kqObjectDirectory>().elements<kqObjectRefMetaField>();
    KQ_FIELD(_discardObjectNames);
}

void kqKQXFile::setTargetMemoryPool(kqMemoryPool* pool)
{
    kqAddRefObject(pool);
    kqReleaseObject(_targetMemoryPool);
    _targetMemoryPool = pool;
}

void kqKQXFile::resetNameIndex(uint32_t capacity)
{
    if (!_nameIndexHash)
        return;
    // Emptied first: a fresh activation drops held keys without letting their texts go.
    _nameIndexHash->reset();
    _nameIndexHash->activate(capacity);
}

bool kqKQXFile::lookupNameIndex(const char* name, int32_t& index) const
{
    return name && _nameIndexHash && _nameIndexHash->getCapacity() > 0 &&
           _nameIndexHash->lookup(kqStringRef(name), index);
}

void kqKQXFile::userRelease()
{
    // The made objects go before the lists do, in the order the reader keeps.
    if (_objectList)
        _objectList->clear();
    if (_nameList)
        _nameList->setCount(0);
    if (_ownedObjectList)
        _ownedObjectList->clear();
    if (_unresolvedReferences)
        _unresolvedReferences->setCount(0);
    if (_unresolvedBinaries)
        _unresolvedBinaries->setCount(0);
    if (_deferredBinaries)
        _deferredBinaries->setCount(0);
    _deferredBinaryHandles.setCount(0);
    dependencies().clear();
}

kqResult kqKQXFile::fail(const char* format, ...)
{
    char what[200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(what, sizeof(what), format, args);
    va_end(args);
    std::snprintf(_error, sizeof(_error), "%s: %s", _fileName.c_str() ? _fileName.c_str() : "(text)", what);
    kqReportHandler::reportError("kqx: %s", _error);
    return kFailure;
}

// ---- shared helpers ------------------------------------------------------------------------

namespace
{
using rapidxml::node_element;

const char* attr(kqXmlNode* node, const char* name)
{
    kqXmlAttribute* a = node->first_attribute(name);
    return a ? a->value() : nullptr;
}

bool named(kqXmlNode* node, const char* name)
{
    return node->type() == node_element && strcmp(node->name(), name) == 0;
}

template <class K> K* kindOf(kqMetaField* field)
{
    return dynamic_cast<K*>(field);
}

bool isByteKind(kqMetaField* kind)
{
    return !kind || kindOf<kqUnsignedCharMetaField>(kind) || kindOf<kqCharMetaField>(kind);
}

bool isSingle(kqMetaField* field)
{
    return field->_size == field->computeTypeSize();
}

// Kinds whose values are addresses of the running program: never stored, never read.
bool isUnsafeKind(kqMetaField* field)
{
    return kindOf<kqRawRefMetaField>(field) || kindOf<kqVirtualCFuncMetaField>(field);
}

// A reference text split at its first '.'; each part cut to 255 characters.
struct RefText
{
    char ns[256];
    char name[256];
    size_t nsLength; // before the cut: a handle's namespace must be under 256 characters
    bool valid;
};

RefText splitRef(const char* text)
{
    RefText r{};
    const char* dot = text ? strchr(text, '.') : nullptr;
    if (!dot)
        return r;
    size_t n = size_t(dot - text);
    r.nsLength = n;
    n = n > 255 ? 255 : n;
    memcpy(r.ns, text, n);
    r.ns[n] = 0;
    size_t m = strlen(dot + 1);
    m = m > 255 ? 255 : m;
    memcpy(r.name, dot + 1, m);
    r.name[m] = 0;
    r.valid = true;
    return r;
}

// Classes looked up by name during one read or write: the container classes are asked
// for on every object. The table lives only as long as that call.
struct ClassScope
{
    struct Entry
    {
        const char* name;
        kqMetaObject* meta;
    };
    Entry entries[8];
    int32_t count = 0;
    ClassScope* outer;
    ClassScope();
    ~ClassScope();
};

thread_local ClassScope* tClassScope = nullptr;

ClassScope::ClassScope() : outer(tClassScope)
{
    tClassScope = this;
}

ClassScope::~ClassScope()
{
    tClassScope = outer;
}

kqMetaObject* metaNamed(const char* name)
{
    ClassScope* scope = tClassScope;
    if (!scope)
        return kqFindMetaObject(name);
    for (int32_t i = 0; i < scope->count; ++i)
        if (scope->entries[i].name == name || strcmp(scope->entries[i].name, name) == 0)
            return scope->entries[i].meta;
    kqMetaObject* meta = kqFindMetaObject(name);
    if (scope->count < 8)
        scope->entries[scope->count++] = {name, meta};
    return meta;
}

// Container classes are recognised by their registered names.
bool isOfClassNamed(kqObject* object, const char* className)
{
    kqMetaObject* target = metaNamed(className);
    return target && object && object->isOfType(target);
}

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

// Copies of array fields that describe one element (their enumeration and kind kept).
struct ElementKinds
{
    kqMetaField* array[64];
    kqMetaField* element[64];
    int32_t count = 0;

    ~ElementKinds()
    {
        for (int32_t i = 0; i < count; ++i)
            element[i]->release();
    }
    kqMetaField* of(kqMetaField* field)
    {
        // Strings and handles carry nothing per field: their shared kinds describe an element.
        if (dynamic_cast<kqStringArrayMetaField*>(field))
            return kqStringMetaField::getGenericMetaFieldSafe();
        if (dynamic_cast<kqHandleArrayMetaField*>(field))
            return kqHandleMetaField::getGenericMetaFieldSafe();
        for (int32_t i = 0; i < count; ++i)
            if (array[i] == field)
                return element[i];
        auto* copy = static_cast<kqMetaField*>(field->createCopy(0));
        if (!copy)
            return nullptr;
        copy->_size = uint16_t(field->computeTypeSize());
        setNumOne(copy);
        if (count == 64)
        {
            element[0]->release();
            memmove(array, array + 1, sizeof(array[0]) * 63);
            memmove(element, element + 1, sizeof(element[0]) * 63);
            --count;
        }
        array[count] = field;
        element[count++] = copy;
        return copy;
    }
    static void setNumOne(kqMetaField* f)
    {
        // Array kinds keep _num; an element copy counts one.
#define KQ_SET_NUM(K)                                                                                        \
    if (auto* k = dynamic_cast<K*>(f))                                                                       \
    {                                                                                                        \
        k->_num = 1;                                                                                         \
        return;                                                                                              \
    }
        KQ_SET_NUM(kqBoolArrayMetaField)
        KQ_SET_NUM(kqCharArrayMetaField)
        KQ_SET_NUM(kqUnsignedCharArrayMetaField)
        KQ_SET_NUM(kqShortArrayMetaField)
        KQ_SET_NUM(kqUnsignedShortArrayMetaField)
        KQ_SET_NUM(kqIntArrayMetaField)
        KQ_SET_NUM(kqUnsignedIntArrayMetaField)
        KQ_SET_NUM(kqLongArrayMetaField)
        KQ_SET_NUM(kqUnsignedLongArrayMetaField)
        KQ_SET_NUM(kqIntPtrArrayMetaField)
        KQ_SET_NUM(kqUnsignedIntPtrArrayMetaField)
        KQ_SET_NUM(kqSizeTypeArrayMetaField)
        KQ_SET_NUM(kqPtrDiffTypeArrayMetaField)
        KQ_SET_NUM(kqFloatArrayMetaField)
        KQ_SET_NUM(kqDoubleArrayMetaField)
        KQ_SET_NUM(kqEnumArrayMetaField)
        KQ_SET_NUM(kqStringArrayMetaField)
        KQ_SET_NUM(kqHandleArrayMetaField)
        KQ_SET_NUM(kqStructArrayMetaField)
#undef KQ_SET_NUM
    }
};

// The element storage and kind of a data-list object (its _data field).
struct ListView
{
    kqDataList* list = nullptr;
    kqMetaField* kind = nullptr;
    uint32_t size = 0;
};

ListView viewList(kqObject* object)
{
    ListView v;
    if (!isOfClassNamed(object, "kqDataList"))
        return v;
    v.list = static_cast<kqDataList*>(object);
    kqMetaField* data = object->getMeta()->getField("_data");
    if (auto* m = data ? kindOf<kqMemoryRefMetaField>(data) : nullptr)
        v.kind = m->_memType;
    v.size = uint32_t(v.list->getElementSize());
    return v;
}

// Key and value storage and kinds of a hash-table object.
struct TableView
{
    kqHashTable* table = nullptr;
    kqMetaField* keyKind = nullptr;
    kqMetaField* valueKind = nullptr;
    kqMemoryRefValue* keys = nullptr;
    kqMemoryRefValue* values = nullptr;
};

TableView viewTable(kqObject* object)
{
    TableView v;
    if (!isOfClassNamed(object, "kqHashTable"))
        return v;
    kqMetaObject* meta = object->getMeta();
    auto* k = kindOf<kqMemoryRefMetaField>(meta->getField("_keys"));
    auto* val = kindOf<kqMemoryRefMetaField>(meta->getField("_values"));
    if (!k || !val || !k->_memType || !val->_memType)
        return v;
    v.table = static_cast<kqHashTable*>(object);
    v.keyKind = k->_memType;
    v.valueKind = val->_memType;
    v.keys = k->value(object);
    v.values = val->value(object);
    return v;
}

bool isObjectKind(kqMetaField* kind)
{
    return kind && kindOf<kqObjectRefMetaField>(kind);
}

// Fields a data list or hash table stores as items, not as vars.
bool isContainerOwnField(kqObject* object, kqMetaField* field, bool list, bool table)
{
    const char* n = field->name();
    if (!n)
        return false;
    if (list && (!strcmp(n, "_count") || !strcmp(n, "_capacity") || !strcmp(n, "_data")))
        return true;
    // A pool's live storage, which the reader never takes back.
    if ((!strcmp(n, "_bucket") || !strcmp(n, "_indices")) && isOfClassNamed(object, "kqPool"))
        return true;
    return table && (!strcmp(n, "_values") || !strcmp(n, "_keys") || !strcmp(n, "_hashItemCount") ||
                     !strcmp(n, "_autoRehash") || !strcmp(n, "_loadFactor"));
}

bool isBitFieldStorage(kqMetaObject* meta, kqMetaField* field)
{
    if (!kindOf<kqUnsignedIntMetaField>(field) || !isSingle(field))
        return false;
    for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
    {
        kqMetaField* f = meta->getIndexedMetaField(i);
        if (f != field && f->_offset == field->_offset && kindOf<kqBitFieldMetaField>(f))
            return true;
    }
    return false;
}

// The fields that are written as vars, in class order.
template <class Visit> void forEachWrittenField(kqObject* object, kqMetaObject* meta, Visit visit)
{
    bool list = isOfClassNamed(object, "kqDataList");
    bool table = isOfClassNamed(object, "kqHashTable");
    for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
    {
        kqMetaField* f = meta->getIndexedMetaField(i);
        if (!f->isPersistent() || f->getStatic() || isUnsafeKind(f))
            continue;
        if (isContainerOwnField(object, f, list, table) || isBitFieldStorage(meta, f))
            continue;
        visit(f);
    }
}

kqMetaObject* writeClassOf(kqObject* object)
{
    kqMetaObject* meta = object->getMeta();
    if (meta && meta->hasProperty(kqMetaObject::kHasWriteProxy))
        if (kqMetaGetter fn = meta->getWriteProxyFunction())
            if (kqMetaObject* proxy = fn())
                return proxy;
    return meta;
}
} // namespace

void kqForEachReachedObject(kqObject* object, void (*visit)(kqObject*, void*), void* user)
{
    if (isOfClassNamed(object, "kqObjectList") || isOfClassNamed(object, "kqNonRefCountedObjectList"))
    {
        auto* list = static_cast<kqDataList*>(object);
        for (int32_t i = 0; i < list->_count; ++i)
            visit(static_cast<kqObject**>(list->getData())[i], user);
    }
    else if (ListView lv = viewList(object); lv.list && isObjectKind(lv.kind))
    {
        for (int32_t i = 0; i < lv.list->_count; ++i)
            visit(static_cast<kqObject**>(lv.list->getData())[i], user);
    }
    else if (TableView tv = viewTable(object); tv.table)
    {
        uint32_t c = tv.table->getCapacity();
        for (uint32_t i = 0; i < c; ++i)
        {
            if (!tv.table->isValid(i))
                continue;
            if (isObjectKind(tv.keyKind))
                visit(static_cast<kqObject**>(tv.keys->_block)[i], user);
            if (isObjectKind(tv.valueKind))
                visit(static_cast<kqObject**>(tv.values->_block)[i], user);
        }
    }
    kqMetaObject* meta = writeClassOf(object);
    forEachWrittenField(object, meta,
                        [&](kqMetaField* field)
                        {
                            if (auto* ref = kindOf<kqObjectRefMetaField>(field))
                            {
                                for (uint32_t i = 0; i < ref->elementCount(); ++i)
                                    visit(ref->slots(object)[i], user);
                            }
                            else if (auto* mem = kindOf<kqMemoryRefMetaField>(field))
                            {
                                kqMemoryRefValue* m = mem->value(object);
                                if (isSingle(field) && isObjectKind(mem->_memType) && m->_block)
                                    for (uint32_t i = 0; i < m->_size / sizeof(void*); ++i)
                                        visit(static_cast<kqObject**>(m->_block)[i], user);
                            }
                            else if (auto* vec = kindOf<kqVectorMetaField>(field))
                            {
                                kqVectorValue* v = vec->value(object);
                                if (isObjectKind(vec->_memType) && v->_storage._block)
                                    for (uint32_t i = 0; i < v->_count; ++i)
                                        visit(static_cast<kqObject**>(v->_storage._block)[i], user);
                            }
                        });
}

bool kqDependencyPathWithin(const char* referringFile, const char* basePath, const char* path, char* out,
                            size_t capacity)
{
    const char* file = referringFile ? referringFile : "";
    const char* fileColon = strchr(file, ':');
    const char* fileSlash = strpbrk(file, "/\\");
    size_t fileDevice = fileColon && (!fileSlash || fileColon < fileSlash) ? size_t(fileColon - file) + 1 : 0;
    for (const char* p = path; *p;)
    {
        const char* end = strpbrk(p, "/\\");
        size_t n = end ? size_t(end - p) : strlen(p);
        if (n == 2 && p[0] == '.' && p[1] == '.')
            return false;
        p += n;
        if (*p)
            ++p;
    }
    const char* colon = strchr(path, ':');
    const char* slash = strpbrk(path, "/\\");
    if (colon && (!slash || colon < slash))
    {
        size_t device = size_t(colon - path) + 1;
        if (device != fileDevice || strncmp(path, file, device) != 0)
            return false;
        return std::snprintf(out, capacity, "%s", path) < int(capacity);
    }
    if (path[0] == '/' || path[0] == '\\' || colon)
        return false;
    const char* base = basePath ? basePath : "";
    int n = base[0] ? std::snprintf(out, capacity, "%s/%s", base, path) : std::snprintf(out, capacity, "%s", path);
    return n >= 0 && size_t(n) < capacity;
}

// A dependency beside the written file is named relative to it: readers keep
// dependencies on the referring file's device and folder tree.
const char* kqDependencyPathRelativeTo(const char* dependency, const char* written)
{
    const char* slash = written ? strrchr(written, '/') : nullptr;
    if (!slash)
        return dependency;
    size_t folder = size_t(slash - written) + 1;
    if (strncmp(dependency, written, folder) == 0 && dependency[folder])
        return dependency + folder;
    // Two device names may serve one folder: compare where they lead.
    kqFileContext* files = kqFileContext::getInstanceIfCreated();
    kqStringBuffer nativeDependency, nativeWritten;
    if (!files || !files->getNativePathOf(dependency, nativeDependency) ||
        !files->getNativePathOf(written, nativeWritten))
        return dependency;
    const char* w = nativeWritten.c_str();
    const char* nativeSlash = strrchr(w, '/');
    if (!nativeSlash)
        return dependency;
    size_t nativeFolder = size_t(nativeSlash - w) + 1;
    const char* d = nativeDependency.c_str();
    if (strncmp(d, w, nativeFolder) != 0 || !d[nativeFolder] || strpbrk(d + nativeFolder, "/\\"))
        return dependency;
    // The same folder: the name after the dependency's last separator.
    const char* name = strrchr(dependency, '/');
    return name && name[1] ? name + 1 : dependency;
}

// ---- reading -------------------------------------------------------------------------------

bool kqKQXFile::mayMakeClass(kqMetaObject* meta)
{
    // The root class stands for no whole object: an instance smaller than kqObject would
    // be filled past its end.
    kqMetaObject* object = kqObject::getClassMetaSafe();
    return meta && meta->isOfType(object) && meta->_sizeofSize >= object->_sizeofSize &&
           meta->_sizeofSize >= int32_t(sizeof(kqObject)) && !meta->isAbstract() && !isServiceClass(meta);
}

void kqKQXFile::prepare(const char* path, kqObjectDirectory* directory)
{
    if (!_targetMemoryPool)
        setTargetMemoryPool(kqObjectPoolById(kqPoolId::kDefault));
    kqExternalReferenceSystem::holdGlobalSet(_globalReferenceResolverSet);
    if (_resolverContext)
    {
        _resolverContext->setRootObjects(directory ? directory->_objectList : nullptr);
        _resolverContext->setBasePath(path);
    }
    _fileName = path;
    _error[0] = 0;
    if (!_document)
        _document = kqXmlDocument::instantiateFromPool(nullptr);
}

struct kqKQXReader
{
    kqKQXReader(kqKQXFile& file, kqObjectDirectory* d) : f(file), directory(d) { fieldShapes.activate(64); }
    kqTUHashTable<kqMetaField*, int32_t> fieldShapes;
    kqKQXFile& f;
    kqObjectDirectory* directory;
    int32_t directoryStart = 0;
    ElementKinds elements;
    struct TypeCache
    {
        const char* name;
        kqMetaObject* meta;
        bool allowed;
    } types[16] = {};
    int32_t typeCount = 0;
    bool failed = false;
    const char* currentName = nullptr; // refname of the object whose children are read

    bool isThisNamespace(const char* ns) const
    {
        return strcmp(ns, "this") == 0 || (f._kqxName.c_str() && strcmp(ns, f._kqxName.c_str()) == 0);
    }

    kqMetaObject* classFor(const char* type, bool* allowed)
    {
        for (int32_t i = 0; i < typeCount; ++i)
            if (strcmp(types[i].name, type) == 0)
            {
                *allowed = types[i].allowed;
                return types[i].meta;
            }
        kqMetaObject* meta = metaNamed(type);
        // An abstract class with a proxy is made as the proxy, as its creation would be.
        if (meta && meta->isAbstract())
            meta = kqMetaObject::resolveAbstractProxy(meta);
        bool ok = kqKQXFile::mayMakeClass(meta);
        if (typeCount == 16)
            typeCount = 0;
        types[typeCount++] = {type, meta, ok};
        *allowed = ok;
        return meta;
    }

    // An object outside the file, one reference for the caller.
    kqObject* resolveOutside(const char* ns, const char* name)
    {
        kqName nsName(ns), objectName(name);
        for (kqObjectDirectory* d : f.dependencies())
            if (d->_name._hash == nsName._hash)
                if (kqObject* o = d->getObjectByName(objectName))
                {
                    o->addRef();
                    return o;
                }
        kqHandleName handleName(nsName, objectName);
        if (f._referenceResolverSet)
            if (kqObject* o = f._referenceResolverSet->resolveReference(handleName, f._resolverContext))
                return o;
        if (f._globalReferenceResolverSet)
            if (kqObject* o = f._globalReferenceResolverSet->resolveReference(handleName, f._resolverContext))
                return o;
        if (kqObjectHandleManager* handles = kqObjectHandleManager::getCurrent())
        {
            if (f._discardObjectNames)
                handleName = kqHandleName(kqName::fromHash(nsName._hash), kqName::fromHash(objectName._hash));
            kqHandle h = handles->lookupHandle(handleName);
            kqObject* o = h.getObject();
            kqAddRefObject(o);
            return o;
        }
        return nullptr;
    }

    kqObject* resolveText(const char* text)
    {
        if (!text || strcmp(text, "(null)") == 0)
            return nullptr;
        RefText r = splitRef(text);
        if (!r.valid)
            return nullptr;
        if (!isThisNamespace(r.ns))
        {
            kqObject* o = resolveOutside(r.ns, r.name);
            // The file's list holds outside objects met this way; the caller's field takes its own.
            if (o)
            {
                f._ownedObjectList->append(nullptr); // keeps positions stable: never read back
                f._ownedObjectList->setCount(f._ownedObjectList->_count - 1);
                f._objectList->append(o);
                o->release();
            }
            return o;
        }
        int32_t index = -1;
        f.lookupNameIndex(r.name, index);
        if (index < 0)
        {
            // The table's keys point into the document; look the name up by its text.
            for (int32_t i = 0; i < f._nameList->_count; ++i)
                if ((*f._nameList)[i] == r.name)
                    index = i;
        }
        return index >= 0 && index < f._objectList->_count ? (*f._objectList)[index] : nullptr;
    }

    void addUnresolved(kqTDataList<kqKQXUnresolvedEntry>& list, kqObject* object, kqMetaField* field,
                       int32_t index, const char* key, const char* value)
    {
        list.append(kqKQXUnresolvedEntry{object, field, index, key, value});
    }

    static uint32_t countChildren(kqXmlNode* node, const char* name)
    {
        uint32_t n = 0;
        for (kqXmlNode* c = node->first_node(); c; c = c->next_sibling())
            if (named(c, name))
                ++n;
        return n;
    }

    // A count attribute: never more than the items the element holds.
    static uint32_t boundedCount(kqXmlNode* node, const char* itemName)
    {
        const char* text = attr(node, "count");
        uint32_t items = countChildren(node, itemName);
        if (!text)
            return items;
        char* end = nullptr;
        unsigned long long v = strtoull(text, &end, 10);
        if (end == text || text[0] == '-')
            return 0;
        return v < items ? uint32_t(v) : items;
    }

    void setHandleElement(kqMetaField* kind, void* address, const char* text)
    {
        if (!text || !kqIsHandleNameText(text))
            return;
        RefText r = splitRef(text);
        if (!r.valid || r.nsLength >= 256)
            return;
        char qualified[kqKQXFile::kMaxReferenceText + 2];
        if (isThisNamespace(r.ns))
        {
            std::snprintf(qualified, sizeof(qualified), "%s.%s", f._kqxName.c_str() ? f._kqxName.c_str() : "",
                          r.name);
            text = qualified;
        }
        kind->fromText(address, text, nullptr);
    }

    // Items of an owner: list elements, array elements, memory and vector elements.
    void readItems(kqObject* owner, kqMetaField* field, uint8_t* destination, kqMetaField* kind,
                   uint32_t elementSize, const char* itemName, kqXmlNode* node, uint32_t count,
                   ListView* grow)
    {
        uint32_t index = 0;
        for (kqXmlNode* c = node->first_node(); c; c = c->next_sibling())
        {
            if (c->type() != node_element)
                continue;
            if (named(c, "var"))
            {
                // A list's vars sit among its items; inside a field's items a var could
                // reallocate the very block being filled.
                if (grow)
                    readVar(owner, c);
                continue;
            }
            if (strcmp(c->name(), itemName) != 0)
                continue;
            if (index >= count)
            {
                if (!grow || !grow->list)
                    continue;
                // Doubling keeps a list of many items without count linear to read.
                if (int64_t(index) >= grow->list->_capacity)
                {
                    int64_t want = int64_t(grow->list->_capacity) * 2;
                    want = want < 4 ? 4 : want > INT32_MAX ? INT32_MAX : want;
                    if (grow->list->setCapacity(int32_t(want), int32_t(elementSize)) != kSuccess &&
                        grow->list->setCapacity(int32_t(index + 1), int32_t(elementSize)) != kSuccess)
                        continue;
                }
                grow->list->_count = int32_t(index + 1);
                memset(static_cast<uint8_t*>(grow->list->getData()) + size_t(index) * elementSize, 0,
                       elementSize);
                destination = static_cast<uint8_t*>(grow->list->getData());
                count = index + 1;
            }
            if (isObjectKind(kind))
            {
                if (const char* ref = attr(c, "ref"))
                    addUnresolved(*f._unresolvedReferences, owner, field, int32_t(index), nullptr, ref);
            }
            else if (kind && kindOf<kqHandleMetaField>(kind))
            {
                const char* text = attr(c, "ref");
                setHandleElement(kind, destination + size_t(index) * elementSize,
                                 text ? text : attr(c, "value"));
            }
            else if (kind && !isUnsafeKind(kind))
            {
                if (const char* value = attr(c, "value"))
                    kind->fromText(destination + size_t(index) * elementSize, value, nullptr);
            }
            ++index;
        }
    }

    // A container's own bookkeeping (counts, capacities, storage) follows from its items:
    // a file setting it would let the counts and the storage disagree.
    static bool isNeverReadField(kqObject* object, const char* name)
    {
        if (!strcmp(name, "_count") || !strcmp(name, "_capacity") || !strcmp(name, "_data"))
            return isOfClassNamed(object, "kqDataList");
        if (!strcmp(name, "_hashItemCount") || !strcmp(name, "_keys") || !strcmp(name, "_values"))
            return isOfClassNamed(object, "kqHashTable");
        // A pool's buckets and allocation map hold live elements; a read pool starts empty.
        if (!strcmp(name, "_bucket") || !strcmp(name, "_indices"))
            return isOfClassNamed(object, "kqPool");
        return false;
    }

    void readVar(kqObject* object, kqXmlNode* node)
    {
        const char* name = attr(node, "name");
        kqMetaField* field = name ? object->getMeta()->getField(name) : nullptr;
        if (!field)
        {
            // A field the class lost (or never had) keeps nothing: said, so a conversion knows.
            kqReportHandler::reportWarning("kqx: %s: object '%s': class %s has no field %s: value skipped",
                                           f._fileName.c_str() ? f._fileName.c_str() : "(text)",
                                           currentName ? currentName : "", object->getMeta()->getName(),
                                           name ? name : "(unnamed)");
            return;
        }
        // Run-time state (descriptors, handles of open files) is never taken from a file.
        if (!field->isPersistent() || isNeverReadField(object, name))
        {
            kqReportHandler::reportWarning("kqx: %s: object '%s': field %s is never read from a file",
                                           f._fileName.c_str() ? f._fileName.c_str() : "(text)",
                                           currentName ? currentName : "", name);
            return;
        }
        readVarValue(object, field, node);
        // A load factor outside (0, 1] would grow the table on every insert.
        if (!strcmp(name, "_loadFactor") && isOfClassNamed(object, "kqHashTable"))
        {
            float factor = static_cast<kqHashTable*>(object)->getLoadFactor();
            if (!(factor > 0.0f && factor <= 1.0f))
                field->resetByValue(object);
        }
    }

    void readVarValue(kqObject* object, kqMetaField* field, kqXmlNode* node)
    {
        // Most fields are single plain values: their kind is sorted out once per read.
        int32_t shape = 0;
        if (!fieldShapes.lookup(field, shape))
        {
            bool plain = !field->getStatic() && !isUnsafeKind(field) && isSingle(field) &&
                         !kindOf<kqRefMetaField>(field);
            bool skipped = field->getStatic() || isUnsafeKind(field);
            shape = plain ? 1 : skipped ? 3 : 2;
            fieldShapes.insert(field, shape);
        }
        if (shape == 1)
        {
            if (const char* value = attr(node, "value"))
                field->fromTextInObject(object, value, nullptr);
            return;
        }
        if (shape == 3)
            return;
        if (auto* mem = kindOf<kqMemoryRefMetaField>(field))
        {
            if (!isSingle(field))
                return;
            if (isByteKind(mem->_memType))
            {
                if (const char* binary = attr(node, "binary"))
                    addUnresolved(*f._unresolvedBinaries, object, field, 0, attr(node, "alignment"), binary);
                return;
            }
            uint32_t count = boundedCount(node, "arrayitem");
            mem->value(object)->freeBlock();
            kqMemoryPool* pool = nullptr;
            if (const char* poolName = field->getMemoryPoolName(); poolName && *poolName)
                pool = kqObjectPoolByName(poolName);
            if (mem->allocate(object, count, pool ? pool : object->getMemoryPool()) != kSuccess)
                return;
            kqMemoryRefValue* m = mem->value(object);
            if (m->_block)
                memset(m->_block, 0, m->_size);
            readItems(object, field, static_cast<uint8_t*>(m->_block), mem->_memType, mem->elementSize(),
                      "arrayitem", node, count, nullptr);
            return;
        }
        if (kindOf<kqMemoryRefHandleMetaField>(field))
        {
            if (isSingle(field))
                if (const char* binary = attr(node, "binary"))
                    addUnresolved(*f._unresolvedBinaries, object, field, 0, attr(node, "alignment"), binary);
            return;
        }
        if (auto* vec = kindOf<kqVectorMetaField>(field))
        {
            uint32_t count = countChildren(node, "vectoritem");
            kqVectorValue* v = vec->value(object);
            if (vec->elementsAreObjects())
                vec->releaseObjects(v);
            v->_count = 0;
            if (vec->setCapacity(v, count) != kSuccess)
                return;
            v->_count = count;
            if (v->_storage._block)
                memset(v->_storage._block, 0, size_t(count) * vec->elementSize());
            readItems(object, field, static_cast<uint8_t*>(v->_storage._block), vec->_memType,
                      vec->elementSize(), "vectoritem", node, count, nullptr);
            return;
        }
        if (isSingle(field))
        {
            if (auto* ref = kindOf<kqObjectRefMetaField>(field))
            {
                if (const char* text = attr(node, "ref"))
                    addUnresolved(*f._unresolvedReferences, object, field, 0, nullptr, text);
                else
                    ref->setReference(object, nullptr);
                return;
            }
            if (kindOf<kqHandleMetaField>(field))
            {
                const char* text = attr(node, "ref");
                RefText r = splitRef(text);
                if (text && kqIsHandleNameText(text) && r.valid && r.nsLength < 256)
                    setHandleElement(field, field->address(object), text);
                else
                    field->resetByValue(object);
                return;
            }
            if (const char* value = attr(node, "value"))
                field->fromTextInObject(object, value, nullptr);
            return;
        }
        uint32_t typeSize = field->computeTypeSize();
        if (typeSize == 0)
            return;
        kqMetaField* element = kindOf<kqObjectRefMetaField>(field) ? field : elements.of(field);
        readItems(object, field, static_cast<uint8_t*>(field->address(object)), element, typeSize,
                  "arrayitem", node, field->_size / typeSize, nullptr);
    }

    void readObjectChildren(kqObject* object, kqXmlNode* node)
    {
        if (isOfClassNamed(object, "kqObjectList") || isOfClassNamed(object, "kqNonRefCountedObjectList"))
        {
            auto* list = static_cast<kqDataList*>(object);
            uint32_t count = boundedCount(node, "listitem");
            // Exactly count slots, as the written list held after its pre-write trim.
            if (attr(node, "count") && list->setCapacity(int32_t(count), list->getElementSize()) == kSuccess)
            {
                list->_count = int32_t(count);
                if (count)
                    memset(list->getData(), 0, size_t(count) * size_t(list->getElementSize()));
            }
            int32_t index = 0;
            for (kqXmlNode* c = node->first_node(); c; c = c->next_sibling())
            {
                if (named(c, "var"))
                    readVar(object, c);
                else if (named(c, "listitem"))
                {
                    if (const char* ref = attr(c, "ref"))
                        addUnresolved(*f._unresolvedReferences, object, nullptr, index, nullptr, ref);
                    ++index;
                }
            }
            return;
        }
        ListView lv = viewList(object);
        if (lv.list)
        {
            uint32_t count = boundedCount(node, "listitem");
            if (attr(node, "count"))
            {
                if (lv.list->setCapacity(int32_t(count), int32_t(lv.size)) != kSuccess)
                    count = 0;
                lv.list->_count = int32_t(count);
                if (count)
                    memset(lv.list->getData(), 0, size_t(count) * lv.size);
            }
            else
                count = uint32_t(lv.list->_count);
            readItems(object, nullptr, static_cast<uint8_t*>(lv.list->getData()), lv.kind, lv.size,
                      "listitem", node, count, &lv);
            // A mask's bits are read from its words: it may not claim more than they hold.
            if (isOfClassNamed(object, "kqBitMask"))
            {
                auto* mask = static_cast<kqBitMask*>(object);
                uint64_t held = uint64_t(mask->_count > 0 ? mask->_count : 0) * 32;
                if (mask->_bitCount > held)
                {
                    kqReportHandler::reportWarning("kqx: %s: object '%s': _bitCount %u is more than its %d words hold",
                                                   f._fileName.c_str() ? f._fileName.c_str() : "(text)",
                                                   currentName ? currentName : "", mask->_bitCount, mask->_count);
                    mask->_bitCount = unsigned(held);
                }
            }
            return;
        }
        TableView tv = viewTable(object);
        if (tv.table)
        {
            uint32_t capacity = boundedCount(node, "dictitem");
            tv.table->activate(capacity < 4 ? 4 : capacity);
            for (kqXmlNode* c = node->first_node(); c; c = c->next_sibling())
            {
                if (named(c, "var"))
                    readVar(object, c);
                else if (named(c, "dictitem"))
                {
                    const char* key = attr(c, "key");
                    if (!key)
                        continue;
                    // An object key or value waits for the end of the read: the object
                    // it names may come later in the file.
                    if (isObjectKind(tv.valueKind))
                    {
                        if (const char* ref = attr(c, "ref"))
                            addUnresolved(*f._unresolvedReferences, object, nullptr, 0, key, ref);
                    }
                    else if (const char* value = attr(c, "value"))
                    {
                        if (isObjectKind(tv.keyKind))
                            addUnresolved(*f._unresolvedReferences, object, nullptr, 0, key, value);
                        else if (!insertTexts(tv, key, value, nullptr))
                            skippedKey(object, key);
                    }
                }
            }
            return;
        }
        for (kqXmlNode* c = node->first_node(); c; c = c->next_sibling())
            if (named(c, "var"))
                readVar(object, c);
    }

    kqObject* createObject(kqMetaObject* meta)
    {
        bool container = isOfClassNamedMeta(meta, "kqDataList") || isOfClassNamedMeta(meta, "kqHashTable");
        if (container || kqKQXFile::_useLegacyLoadingMethod)
            return kqMetaObject::createInstance(meta, f._targetMemoryPool);
        kqObject* object = kqMetaObject::createInstanceRaw(meta, f._targetMemoryPool);
        if (!object)
            return nullptr;
        for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
            meta->getIndexedMetaField(i)->allocateField(object);
        for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
        {
            kqMetaField* field = meta->getIndexedMetaField(i);
            if (!field->isConstructed())
                field->resetField(object);
        }
        return object;
    }

    static bool isOfClassNamedMeta(kqMetaObject* meta, const char* className)
    {
        kqMetaObject* target = metaNamed(className);
        return target && meta->isOfType(target);
    }

    void readDependency(kqXmlNode* node)
    {
        const char* name = attr(node, "name");
        const char* path = attr(node, "path");
        if (!name || !path)
            return;
        char resolved[1024];
        if (!dependencyPath(path, resolved, sizeof(resolved)))
        {
            kqReportHandler::reportWarning("kqx: %s: dependency '%s' names a path outside its device: '%s'",
                                           f._fileName.c_str(), name, path);
            return;
        }
        kqObjectFileOptions options;
        options.pool = f._targetMemoryPool;
        options.rootAllObjects = f._rootAllObjects;
        options.referenceResolverSet = f._referenceResolverSet;
        kqObjectDirectory* dependency =
            kqObjectDirectory::loadDependency(resolved, name, kBlocking, &options);
        bool loaded = dependency != nullptr;
        if (!dependency)
        {
            bool blind = false;
            if (kqRegistry* registry = kqGetObjectFileRegistry())
                registry->getBool("Core/@blindDependencies", blind, false);
            if (blind)
            {
                dependency = kqObjectDirectory::instantiateFromPool(f.getMemoryPool());
                if (dependency)
                {
                    dependency->setName(name);
                    dependency->setPathString(resolved);
                }
            }
        }
        if (dependency)
        {
            // The counted load goes with the dependency: the directory gives it back.
            if (loaded)
                directory->addLoadedDependency(dependency);
            else
                directory->addDependency(dependency);
            dependency->release();
        }
        directory->collectDependencies(directory, f.dependencies());
    }

    bool dependencyPath(const char* path, char* out, size_t capacity)
    {
        return kqDependencyPathWithin(f._fileName.c_str(), f._resolverContext ? f._resolverContext->getBasePath() : "",
                                      path, out, capacity);
    }

    void readObject(kqXmlNode* node)
    {
        const char* refname = attr(node, "refname");
        const char* ref = attr(node, "ref");
        const char* root = attr(node, "root");
        kqObject* object = nullptr;
        bool owned = false;
        if (ref)
        {
            RefText r = splitRef(ref);
            if (!r.valid)
                return;
            object = resolveOutside(r.ns, r.name);
            if (!object)
                return;
        }
        else
        {
            const char* type = attr(node, "type");
            if (!refname || !type)
                return;
            bool allowed = false;
            kqMetaObject* meta = classFor(type, &allowed);
            if (!meta)
            {
                kqReportHandler::reportWarning("kqx: %s: no registered class %s: object '%s' skipped",
                                               f._fileName.c_str() ? f._fileName.c_str() : "(text)", type,
                                               refname);
                return;
            }
            if (!allowed)
            {
                f.fail("objects of class %s cannot be made from a file (object '%s')", type, refname);
                failed = true;
                return;
            }
            object = createObject(meta);
            if (!object)
                return;
            owned = true;
            f._ownedObjectList->append(object);
        }
        const char* nameText = refname ? refname : "";
        kqStringRef interned(nameText);
        f._objectList->append(object);
        f._nameList->append(interned);
        if (f._nameIndexHash)
            f._nameIndexHash->insert(interned, f._objectList->_count - 1);
        if ((root && strcmp(root, "true") == 0) || (f._rootAllObjects && !ref))
        {
            kqName entry(interned);
            if (f._discardObjectNames)
                entry = kqName::fromHash(entry._hash);
            directory->appendNamedObject(object, entry);
        }
        currentName = nameText;
        if (node->first_node())
            readObjectChildren(object, node);
        object->release();
        (void)owned;
    }

    bool readBinary(kqXmlNode* node)
    {
        const char* refname = attr(node, "refname");
        const char* countText = attr(node, "count");
        if (!refname || !countText)
            return true;
        int32_t at = -1;
        for (int32_t i = 0; i < f._unresolvedBinaries->_count && at < 0; ++i)
        {
            RefText r = splitRef((*f._unresolvedBinaries)[i]._value);
            if (r.valid && isThisNamespace(r.ns) && strcmp(r.name, refname) == 0)
                at = i;
        }
        if (at < 0)
            return true;
        kqKQXUnresolvedEntry entry = (*f._unresolvedBinaries)[at];
        f._unresolvedBinaries->remove(at, 1, int32_t(sizeof(kqKQXUnresolvedEntry)));
        // The block can be no larger than its parts decode to.
        uint64_t available = 0;
        for (kqXmlNode* c = node->first_node(); c; c = c->next_sibling())
            if (c->type() == node_element)
                if (kqXmlAttribute* v = c->first_attribute("value"))
                    available += v->value_size() / 4 * 3;
        char* end = nullptr;
        unsigned long long count = strtoull(countText, &end, 10);
        if (end == countText || countText[0] == '-' || count > available || count > UINT32_MAX)
            return !f.fail("binary '%s' claims %s bytes but holds at most %llu", refname, countText,
                           (unsigned long long)available);
        uint32_t alignment = 0;
        if (entry._key)
            alignment = uint32_t(strtoul(entry._key, nullptr, 10));
        if (alignment > 4096 || (alignment & (alignment - 1)) != 0)
            return !f.fail("binary '%s' has a bad alignment '%s'", refname, entry._key);
        kqMemoryPool* pool = nullptr;
        if (const char* poolName = entry._field->getMemoryPoolName(); poolName && *poolName)
            pool = kqObjectPoolByName(poolName);
        if (!pool)
            pool = entry._object->getMemoryPool();
        kqMemoryRefValue block{};
        block.setPoolIndex(kqObjectPoolIndex(pool));
        if (block.allocate(uint32_t(count), alignment ? alignment : 4) != kSuccess)
            return !f.fail("binary '%s': no memory for %llu bytes", refname, count);
        uint64_t filled = 0;
        for (kqXmlNode* c = node->first_node(); c; c = c->next_sibling())
        {
            if (c->type() != node_element)
                continue;
            kqXmlAttribute* v = c->first_attribute("value");
            if (!v)
                continue;
            int64_t got =
                kqBase64Decode(v->value(), v->value_size(), static_cast<uint8_t*>(block._block) + filled,
                               size_t(count - filled));
            if (got < 0)
            {
                block.freeBlock();
                return !f.fail("binary '%s' has a part that is not base64 of its remaining bytes", refname);
            }
            filled += uint64_t(got);
        }
        if (filled != count)
        {
            block.freeBlock();
            return !f.fail("binary '%s' holds %llu of its %llu bytes", refname, (unsigned long long)filled,
                           count);
        }
        if (auto* mem = kindOf<kqMemoryRefMetaField>(entry._field))
        {
            kqMemoryRefValue* m = mem->value(entry._object);
            m->freeBlock();
            uint32_t keep =
                m->_properties &
                ~(kqMemoryRefValue::kInPlace | kqMemoryRefValue::kNotOwned | kqMemoryRefValue::kPoolMask |
                  (kqMemoryRefValue::kAlignMask << kqMemoryRefValue::kAlignShift));
            *m = block;
            m->_properties |= keep;
            return true;
        }
        const kqMemoryHandleServices* services = kqGetMemoryHandleServices();
        void* handle = services && services->create ? services->create(block, true) : nullptr;
        if (!handle)
        {
            block.freeBlock();
            return true;
        }
        void** slot = static_cast<void**>(entry._field->address(entry._object));
        if (*slot && services->release)
            services->release(*slot);
        *slot = handle;
        return true;
    }

    // A reference never holds an object of another class than its field names.
    static bool fits(kqMetaField* field, kqObject* target)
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

    void resolveAll()
    {
        for (const kqKQXUnresolvedEntry& e : *f._unresolvedReferences)
        {
            if (!e._field && e._key)
                if (TableView tv = viewTable(e._object); tv.table && isObjectKind(tv.keyKind))
                {
                    insertObjectKeyed(tv, e);
                    continue;
                }
            kqObject* target = resolveText(e._value);
            if (!fits(e._field, target))
            {
                kqReportHandler::reportWarning("kqx: %s: '%s' is a %s, not the class field %s holds",
                                               f._fileName.c_str(), e._value, target->getClassName(),
                                               e._field->name());
                target = nullptr;
            }
            // A typed object list's users take its items as its element class.
            if (!e._field && !e._key && target && isOfClassNamed(e._object, "kqDataList"))
                if (kqMetaObject* element = static_cast<kqDataList*>(e._object)->getElementType();
                    element && !target->isOfType(element))
                {
                    kqReportHandler::reportWarning("kqx: %s: '%s' is a %s, not the class a %s holds",
                                                   f._fileName.c_str(), e._value, target->getClassName(),
                                                   e._object->getClassName());
                    target = nullptr;
                }
            if (e._field)
            {
                if (auto* arr = kindOf<kqObjectRefArrayMetaField>(e._field))
                {
                    if (e._index >= 0 && uint32_t(e._index) < arr->elementCount())
                        arr->store(e._object, arr->slots(e._object) + e._index, target);
                }
                else if (auto* ref = kindOf<kqObjectRefMetaField>(e._field))
                    ref->setReference(e._object, target);
                else if (auto* mem = kindOf<kqMemoryRefMetaField>(e._field))
                {
                    kqMemoryRefValue* m = mem->value(e._object);
                    if (m->_block && e._index >= 0 && uint64_t(e._index + 1) * sizeof(void*) <= m->_size)
                        storeSlot(static_cast<kqObject**>(m->_block) + e._index, target, mem->_refCounted);
                }
                else if (auto* vec = kindOf<kqVectorMetaField>(e._field))
                {
                    kqVectorValue* v = vec->value(e._object);
                    if (v->_storage._block && e._index >= 0 && uint32_t(e._index) < v->_count)
                        storeSlot(static_cast<kqObject**>(v->_storage._block) + e._index, target,
                                  vec->_refCounted);
                }
                continue;
            }
            bool counted = isOfClassNamed(e._object, "kqObjectList");
            if (counted || isOfClassNamed(e._object, "kqNonRefCountedObjectList"))
            {
                auto* list = static_cast<kqDataList*>(e._object);
                if (e._index >= list->_count &&
                    list->setCount(e._index + 1, list->getElementSize()) != kSuccess)
                    continue;
                storeSlot(static_cast<kqObject**>(list->getData()) + e._index, target, counted);
                continue;
            }
            // Other lists of objects (the object stacks) hold their elements by slot; the
            // counting stack owns one reference to each, as its pushes do.
            if (ListView lv = viewList(e._object); lv.list && isObjectKind(lv.kind))
            {
                if (e._index >= 0 && e._index < lv.list->_count)
                    storeSlot(static_cast<kqObject**>(lv.list->getData()) + e._index, target,
                              isOfClassNamed(e._object, "kqObjectStack"));
                continue;
            }
            TableView tv = viewTable(e._object);
            if (tv.table && e._key && !insertTexts(tv, e._key, nullptr, target))
                skippedKey(e._object, e._key);
        }
        f._unresolvedReferences->setCount(0);
    }

    void skippedKey(kqObject* table, const char* key)
    {
        const char* name = "";
        for (int32_t i = 0; i < f._objectList->_count && i < f._nameList->_count; ++i)
            if ((*f._objectList)[i] == table && (*f._nameList)[i].c_str())
                name = (*f._nameList)[i].c_str();
        kqReportHandler::reportWarning("kqx: %s: object '%s': a key of %zu characters cannot be kept; item skipped",
                                       f._fileName.c_str() ? f._fileName.c_str() : "(text)", name, strlen(key));
    }

    // An item of a table keyed by objects: the key names an object of the file or outside
    // it; the value is an object reference or a value text, by the table's value kind.
    void insertObjectKeyed(const TableView& tv, const kqKQXUnresolvedEntry& e)
    {
        kqObject* key = resolveText(e._key);
        kqObject* value = isObjectKind(tv.valueKind) ? resolveText(e._value) : nullptr;
        const char* problem = !key                          ? "names no object"
                              : !fits(tv.keyKind, key)      ? "is of another class than the table's keys"
                              : !fits(tv.valueKind, value) ? "has a value of another class than the table's"
                                                            : nullptr;
        if (problem)
        {
            kqReportHandler::reportWarning("kqx: %s: the key '%s' of a %s %s; the item is skipped",
                                           f._fileName.c_str(), e._key, e._object->getClassName(), problem);
            return;
        }
        insertTexts(tv, nullptr, isObjectKind(tv.valueKind) ? nullptr : e._value, value, key);
    }

    // A key from its text or an object and a value from its text or an object, through the
    // table's kinds; false for a key the kind could not keep (a text too long to intern reads
    // as null).
    static bool insertTexts(const TableView& tv, const char* key, const char* value, kqObject* object,
                            kqObject* keyObject = nullptr)
    {
        uint32_t keySize = tv.keyKind->computeTypeSize(), valueSize = tv.valueKind->computeTypeSize();
        if (keySize > 64 || valueSize > 64 || isObjectKind(tv.keyKind) != (keyObject != nullptr) ||
            isUnsafeKind(tv.keyKind) || isUnsafeKind(tv.valueKind))
            return true;
        alignas(16) uint8_t k[64] = {}, v[64] = {};
        if (keyObject)
            memcpy(k, &keyObject, sizeof(keyObject));
        else if (tv.keyKind->fromText(k, key, nullptr) <= 0 && key[0])
            return false;
        if (kindOf<kqStringMetaField>(tv.keyKind) && !reinterpret_cast<kqStringRef*>(k)->c_str())
            return false;
        if (object)
            memcpy(v, &object, sizeof(object));
        else if (value)
            tv.valueKind->fromText(v, value, nullptr);
        tv.table->insertFromMemory(k, v);
        // Texts made by the kinds hold a reference of their own.
        if (kindOf<kqStringMetaField>(tv.keyKind))
            reinterpret_cast<kqStringRef*>(k)->~kqStringRef();
        if (!object && kindOf<kqStringMetaField>(tv.valueKind))
            reinterpret_cast<kqStringRef*>(v)->~kqStringRef();
        return true;
    }

    static void storeSlot(kqObject** slot, kqObject* target, bool counted)
    {
        kqObject* old = *slot;
        *slot = target;
        if (counted)
        {
            kqAddRefObject(target);
            kqReleaseObject(old);
        }
    }

    // Lets go of every object an object holds, without descending into them (a long chain
    // must not exhaust the stack).
    static void dropReferences(kqObject* o)
    {
        if (isOfClassNamed(o, "kqObjectList"))
        {
            // Typed object lists share the class's meta parent, not its C++ class: the slots
            // are released through the common list storage.
            auto* list = static_cast<kqDataList*>(o);
            auto** slots = static_cast<kqObject**>(list->getData());
            while (slots && list->_count > 0)
            {
                --list->_count;
                kqObject* held = slots[list->_count];
                slots[list->_count] = nullptr;
                kqReleaseObject(held);
            }
        }
        else if (isOfClassNamed(o, "kqHashTable"))
            static_cast<kqHashTable*>(o)->reset();
        kqMetaObject* meta = o->getMeta();
        for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
        {
            kqMetaField* field = meta->getIndexedMetaField(i);
            if (field->getStatic())
                continue;
            if (auto* ref = kindOf<kqObjectRefMetaField>(field))
            {
                for (uint32_t k = 0; k < ref->elementCount(); ++k)
                    ref->store(o, ref->slots(o) + k, nullptr);
            }
            else if (auto* mem = kindOf<kqMemoryRefMetaField>(field); mem && mem->elementsAreObjects())
            {
                for (uint32_t k = 0; k < mem->elementCount(); ++k)
                {
                    kqMemoryRefValue* m = mem->value(o, k);
                    if (mem->_refCounted)
                        mem->releaseElements(m, 0);
                    else if (m->_block)
                        memset(m->_block, 0, m->_size);
                }
            }
            else if (auto* vec = kindOf<kqVectorMetaField>(field); vec && vec->elementsAreObjects())
            {
                if (vec->_refCounted)
                    vec->releaseObjects(vec->value(o));
                vec->value(o)->_count = 0;
            }
        }
    }

    // Undoes a read that failed part-way: the directory loses what this read added.
    void discard()
    {
        while (directory->getObjectCount() > directoryStart)
            directory->removeObject(directory->getObject(directory->getObjectCount() - 1));
        // Break references among the made objects so each goes with the lists; raw-made
        // objects join their class's count first, as their release leaves it.
        for (kqObject* o : *f._ownedObjectList)
            if (o)
            {
                if (!kqKQXFile::_useLegacyLoadingMethod && !isOfClassNamed(o, "kqDataList") &&
                    !isOfClassNamed(o, "kqHashTable"))
                    o->getMeta()->_instanceCount.fetch_add(1, std::memory_order_relaxed);
                dropReferences(o);
            }
        f._unresolvedReferences->setCount(0);
        f._objectList->clear();
        f._nameList->setCount(0);
        f._ownedObjectList->clear();
    }

    kqResult run()
    {
        kqXmlNode* first = f._document->getFirstNode();
        if (!first || first->type() != node_element || strcmp(first->name(), "kqx") != 0)
            return f.fail("the first node is not a kqx element");
        const char* name = attr(first, "name");
        char stem[256];
        if (!name)
        {
            kqFileStem(f._fileName.c_str() ? f._fileName.c_str() : "", stem, sizeof(stem));
            name = stem;
        }
        f._kqxName = name;
        f._objectList->clear();
        f._ownedObjectList->clear();
        f._nameList->setCount(0);
        f.dependencies().clear();
        f.resetNameIndex(50);
        directoryStart = directory->getObjectCount();
        for (kqXmlNode* c = first->first_node(); c && !failed; c = c->next_sibling())
        {
            if (c->type() != node_element)
                continue;
            if (named(c, "dependency"))
                readDependency(c);
            else if (named(c, "object"))
                readObject(c);
            else if (named(c, "binary"))
                failed = !readBinary(c);
        }
        if (failed)
        {
            discard();
            f.dependencies().clear();
            return kFailure;
        }
        resolveAll();
        if (!kqKQXFile::_useLegacyLoadingMethod)
        {
            kqObject** owned = f._ownedObjectList->data();
            int32_t n = f._ownedObjectList->_count;
            for (int32_t i = n - 1; i >= 0; --i)
            {
                kqObject* o = owned[i];
                if (isOfClassNamed(o, "kqDataList") || isOfClassNamed(o, "kqHashTable"))
                {
                    o->userAllocateFields(false);
                    o->userReset(false);
                    o->userInstantiate(true);
                }
                else
                    o->instantiateAfterRead();
            }
            for (int32_t i = n - 1; i >= 0; --i)
                owned[i]->postRead();
            for (int32_t i = n - 1; i >= 0; --i)
                owned[i]->finishRead();
        }
        f.dependencies().clear();
        return kSuccess;
    }
};

kqResult kqKQXFile::readText(const char* text, size_t length, const char* path, kqObjectDirectory* directory)
{
    if (!directory)
        return kFailure;
    prepare(path, directory);
    if (_document->readText(text, length, path ? path : "text") != kSuccess)
        return fail("not readable XML");
    ClassScope scope;
    kqKQXReader reader(*this, directory);
    return reader.run();
}

kqResult kqKQXFile::read(const char* path, kqObjectDirectory* directory)
{
    if (!path || !directory)
        return kFailure;
    _fileName = path;
    kqFile* file = new kqFile();
    kqResult result = kFailure;
    if (file->open(path, kqFile::kModeRead) != kSuccess)
        result = fail("cannot be opened");
    else
    {
        int64_t size = file->getSize();
        char* buffer = size >= 0 ? static_cast<char*>(kqDefaultAllocate(size_t(size) + 1)) : nullptr;
        if (!buffer)
            result = fail("no memory for %lld bytes", (long long)size);
        else if (file->read(buffer, size) != size)
            result = fail("shorter than its size");
        else
            result = readText(buffer, size_t(size), path, directory);
        kqFreeMemory(buffer);
        file->close();
    }
    delete file;
    return result;
}

// ---- writing -------------------------------------------------------------------------------

struct kqKQXWriter
{
    kqKQXWriter(kqKQXFile& file, kqObjectDirectory* d) : f(file), directory(d) {}
    kqKQXFile& f;
    kqObjectDirectory* directory;
    kqXmlRapidDocument* doc = nullptr;
    kqXmlNode* root = nullptr;
    ElementKinds elements;
    kqTUHashTable<kqObject*, int32_t> seenIndex;
    kqTUHashTable<kqObject*, int32_t> directoryIndex;
    kqTUHashTable<const char*, int32_t> usedNames;
    // Objects named by the previous read of this file object.
    kqTUHashTable<kqObject*, int32_t> previousIndex;
    kqObjectList previousObjects;
    kqTDataList<kqStringRef> previousNames;
    kqTDataList<uint8_t> outside; // per seen object: 1 when outside the file
    kqTDataList<kqHandleName> outsideNames;
    bool outOfMemory = false; // a binary block could not be kept for writing

    // The name of an object that lives outside the file; false when it lives in the file.
    bool nameOutside(kqObject* object, kqHandleName& name)
    {
        // Every dependency is asked: when several name the object, the later one wins.
        bool found = false;
        for (kqObjectDirectory* d : f.dependencies())
        {
            const kqName& n = d->findObjectName(object);
            if (n._hash != 0)
            {
                name = kqHandleName(d->_name, n);
                found = true;
            }
        }
        if (found)
            return true;
        if (f._referenceResolverSet &&
            f._referenceResolverSet->makeReference(object, f._resolverContext, name) == kSuccess)
            return true;
        if (f._globalReferenceResolverSet &&
            f._globalReferenceResolverSet->makeReference(object, f._resolverContext, name) == kSuccess)
            return true;
        if (kqObjectHandleManager* handles = kqObjectHandleManager::getCurrent())
            if (handles->isInListedNamespace(object))
            {
                name = handles->getHandleName(object);
                return !name.isEmpty();
            }
        return false;
    }

    template <class Visit> void forEachReached(kqObject* object, Visit visit)
    {
        kqForEachReachedObject(object, [](kqObject* r, void* user) { (*static_cast<Visit*>(user))(r); }, &visit);
    }

    void collect(kqObject* start)
    {
        // Depth first with an explicit stack (deep graphs must not exhaust the call stack):
        // each object is listed before the objects it reaches, and everything a reached
        // object reaches comes before that object's later siblings. Reached objects are
        // pushed in reverse field order and tested when they come off the stack, which
        // lists them exactly as a recursive walk would.
        kqTDataList<kqObject*> stack;
        kqTDataList<kqObject*> reached;
        stack.append(start);
        while (stack._count > 0)
        {
            kqObject* o = stack[stack._count - 1];
            stack.setCount(stack._count - 1);
            int32_t known = -1;
            if (!o || seenIndex.lookup(o, known))
                continue;
            seenIndex.insert(o, f._objectList->_count);
            f._objectList->append(o);
            kqHandleName name;
            bool out = nameOutside(o, name);
            outside.append(out ? 1 : 0);
            outsideNames.append(name);
            if (out)
                continue; // listed, not entered
            reached.setCount(0);
            forEachReached(o,
                           [&](kqObject* r)
                           {
                               if (r && !seenIndex.lookup(r, known))
                                   reached.append(r);
                           });
            for (int32_t i = reached._count - 1; i >= 0; --i)
                stack.append(reached[i]);
        }
    }

    void giveNames()
    {
        usedNames.activate(uint32_t(f._objectList->_count * 2 + 8));
        for (int32_t i = 0; i < f._objectList->_count; ++i)
        {
            kqObject* o = (*f._objectList)[i];
            kqStringRef base;
            int32_t prev = -1;
            if (previousIndex.lookup(o, prev) && prev >= 0 && prev < previousNames._count)
                base = previousNames[prev];
            int32_t at = -1;
            if (base.isNull() && directoryIndex.lookup(o, at))
                base = directory->getObjectName(at)._string;
            if (base.isNull() || !base.c_str()[0])
                base = writeClassOf(o) ? writeClassOf(o)->_name : kqStringRef("object");
            kqStringRef name = base;
            int32_t dummy = 0;
            if (usedNames.lookup(name.c_str(), dummy))
            {
                char text[600];
                for (uint32_t suffix = uint32_t(f._nameList->_count) + 1;; ++suffix)
                {
                    std::snprintf(text, sizeof(text), "%s%x", base.c_str(), suffix);
                    if (!usedNames.lookup(text, dummy))
                        break;
                }
                name = kqStringRef(text);
            }
            f._nameList->append(name);
            usedNames.insert((*f._nameList)[f._nameList->_count - 1].c_str(), i);
        }
    }

    const char* str(const char* text) { return doc->allocate_string(text); }

    void setAttr(kqXmlNode* node, const char* name, const char* value)
    {
        node->append_attribute(doc->allocate_attribute(name, str(value)));
    }

    void setIntAttr(kqXmlNode* node, const char* name, uint64_t value)
    {
        char text[24];
        std::snprintf(text, sizeof(text), "%llu", (unsigned long long)value);
        setAttr(node, name, text);
    }

    kqXmlNode* child(kqXmlNode* parent, const char* name)
    {
        kqXmlNode* n = doc->allocate_node(node_element, name);
        parent->append_node(n);
        return n;
    }

    void refText(kqObject* object, char* out)
    {
        if (!object)
        {
            strcpy(out, "(null)");
            return;
        }
        int32_t at = -1;
        if (seenIndex.lookup(object, at) && at >= 0 && at < f._nameList->_count)
        {
            std::snprintf(out, kqKQXFile::kMaxReferenceText, "this.%s", (*f._nameList)[at].c_str());
            return;
        }
        kqHandleName name;
        if (nameOutside(object, name))
        {
            std::snprintf(out, kqKQXFile::kMaxReferenceText, "%s.%s",
                          name._ns.getText() ? name._ns.getText() : "",
                          name._name.getText() ? name._name.getText() : "");
            return;
        }
        strcpy(out, "ERROR.ERROR");
    }

    void writeRefItem(kqXmlNode* parent, const char* itemName, kqObject* object)
    {
        char text[kqKQXFile::kMaxReferenceText + 1];
        refText(object, text);
        setAttr(child(parent, itemName), "ref", text);
    }

    void writeValueItem(kqXmlNode* parent, const char* itemName, kqMetaField* kind, const void* address)
    {
        kqXmlNode* item = child(parent, itemName);
        if (!kind)
            return;
        if (isObjectKind(kind))
        {
            char text[kqKQXFile::kMaxReferenceText + 1];
            refText(*static_cast<kqObject* const*>(address), text);
            setAttr(item, "ref", text);
            return;
        }
        kqStringRef text = kind->toText(address, nullptr);
        if (!text.isNull())
            setAttr(item, kindOf<kqHandleMetaField>(kind) ? "ref" : "value", text.c_str());
    }

    void deferBinary(kqXmlNode* var, const kqMemoryRefValue& m, void* handle)
    {
        if (!m._block && !handle)
            return;
        // The block stays its object's: the list only points at it.
        kqFieldMemory borrowed;
        static_cast<kqMemoryRefValue&>(borrowed) = m;
        borrowed._properties |= kqMemoryRefValue::kNotOwned;
        // The two lists stay the same length: a block whose handle cannot be kept is
        // taken back out, and the write reports the lost block.
        if (!f._deferredBinaries || f._deferredBinaries->append(borrowed) != kSuccess)
        {
            outOfMemory = true;
            return;
        }
        if (f._deferredBinaryHandles.append(handle) != kSuccess)
        {
            f._deferredBinaries->setCount(f._deferredBinaries->_count - 1);
            outOfMemory = true;
            return;
        }
        ++f._binaryBlockIndex;
        if (m.alignment() > 4)
            setIntAttr(var, "alignment", m.alignment());
        char text[32];
        std::snprintf(text, sizeof(text), "this.binary%x", uint32_t(f._binaryBlockIndex));
        setAttr(var, "binary", text);
    }

    void writeVar(kqXmlNode* element, kqObject* object, kqMetaField* field)
    {
        kqXmlNode* var = child(element, "var");
        setAttr(var, "name", field->name() ? field->name() : "");
        if (auto* mem = kindOf<kqMemoryRefMetaField>(field))
        {
            if (!isSingle(field))
                return;
            kqMemoryRefValue* m = mem->value(object);
            if (isByteKind(mem->_memType))
            {
                deferBinary(var, *m, nullptr);
                return;
            }
            uint32_t size = mem->elementSize();
            uint32_t n = size && m->_block ? m->_size / size : 0;
            setIntAttr(var, "count", n);
            for (uint32_t i = 0; i < n; ++i)
                writeValueItem(var, "arrayitem", mem->_memType,
                               static_cast<uint8_t*>(m->_block) + size_t(i) * size);
            return;
        }
        if (kindOf<kqMemoryRefHandleMetaField>(field))
        {
            void* handle = *static_cast<void**>(field->address(object));
            const kqMemoryHandleServices* services = kqGetMemoryHandleServices();
            kqMemoryRefValue locked{};
            if (isSingle(field) && handle && services && services->lock &&
                services->lock(handle, &locked) == kSuccess)
            {
                services->unlock(handle);
                deferBinary(var, locked, handle);
            }
            return;
        }
        if (auto* vec = kindOf<kqVectorMetaField>(field))
        {
            kqVectorValue* v = vec->value(object);
            uint32_t size = vec->elementSize();
            setIntAttr(var, "count", v->_count);
            for (uint32_t i = 0; i < v->_count && v->_storage._block; ++i)
                writeValueItem(var, "vectoritem", vec->_memType,
                               static_cast<uint8_t*>(v->_storage._block) + size_t(i) * size);
            return;
        }
        if (isSingle(field))
        {
            if (auto* ref = kindOf<kqObjectRefMetaField>(field))
            {
                kqObject* target = *ref->slots(object);
                if (target)
                {
                    char text[kqKQXFile::kMaxReferenceText + 1];
                    refText(target, text);
                    setAttr(var, "ref", text);
                }
                return;
            }
            kqStringRef text = field->toTextInObject(object, nullptr);
            if (!text.isNull())
                setAttr(var, kindOf<kqHandleMetaField>(field) ? "ref" : "value", text.c_str());
            return;
        }
        uint32_t typeSize = field->computeTypeSize();
        if (!typeSize)
            return;
        kqMetaField* one = kindOf<kqObjectRefMetaField>(field) ? nullptr : elements.of(field);
        uint8_t* base = static_cast<uint8_t*>(field->address(object));
        for (uint32_t i = 0; i < field->_size / typeSize; ++i)
        {
            if (!one)
                writeRefItem(var, "arrayitem", reinterpret_cast<kqObject**>(base)[i]);
            else
                writeValueItem(var, "arrayitem", one, base + size_t(i) * typeSize);
        }
    }

    void writeObject(kqXmlNode* element, int32_t index)
    {
        kqObject* object = (*f._objectList)[index];
        const char* refname = (*f._nameList)[index].c_str();
        int32_t at = -1;
        bool isRoot = f._rootAllObjects || object->rootAllInstances() || directoryIndex.lookup(object, at);
        if (outside[index])
        {
            const kqHandleName& name = outsideNames[index];
            char text[kqKQXFile::kMaxReferenceText + 1];
            std::snprintf(text, sizeof(text), "%s.%s", name._ns.getText() ? name._ns.getText() : "",
                          name._name.getText() ? name._name.getText() : "");
            setAttr(element, "ref", text);
            setAttr(element, "refname", refname);
            if (isRoot)
                setAttr(element, "root", "true");
            return;
        }
        kqMetaObject* meta = writeClassOf(object);
        setAttr(element, "refname", refname);
        setAttr(element, "type", meta->getName());
        if (isRoot)
            setAttr(element, "root", "true");
        bool objectList =
            isOfClassNamed(object, "kqObjectList") || isOfClassNamed(object, "kqNonRefCountedObjectList");
        ListView lv = viewList(object);
        TableView tv = viewTable(object);
        if (lv.list)
            setIntAttr(element, "count", uint64_t(lv.list->_count));
        else if (tv.table)
            setIntAttr(element, "count", uint64_t(tv.table->getCount()));
        object->prepareWrite();
        object->preWrite();
        if (objectList)
        {
            for (int32_t i = 0; i < lv.list->_count; ++i)
                writeRefItem(element, "listitem", static_cast<kqObject**>(lv.list->getData())[i]);
        }
        else if (lv.list)
        {
            for (int32_t i = 0; i < lv.list->_count; ++i)
                writeValueItem(element, "listitem", lv.kind,
                               static_cast<uint8_t*>(lv.list->getData()) + size_t(i) * lv.size);
        }
        else if (tv.table)
        {
            uint32_t keySize = tv.keyKind->computeTypeSize(), valueSize = tv.valueKind->computeTypeSize();
            for (uint32_t i = 0; i < tv.table->getCapacity(); ++i)
            {
                if (!tv.table->isValid(i))
                    continue;
                kqXmlNode* item = child(element, "dictitem");
                const uint8_t* key = static_cast<uint8_t*>(tv.keys->_block) + size_t(i) * keySize;
                const uint8_t* value = static_cast<uint8_t*>(tv.values->_block) + size_t(i) * valueSize;
                char text[kqKQXFile::kMaxReferenceText + 1];
                if (isObjectKind(tv.keyKind))
                    refText(*reinterpret_cast<kqObject* const*>(key), text), setAttr(item, "key", text);
                else if (kqStringRef k = tv.keyKind->toText(key, nullptr); !k.isNull())
                    setAttr(item, "key", k.c_str());
                if (isObjectKind(tv.valueKind))
                    refText(*reinterpret_cast<kqObject* const*>(value), text), setAttr(item, "ref", text);
                else if (kqStringRef v = tv.valueKind->toText(value, nullptr); !v.isNull())
                    setAttr(item, "value", v.c_str());
            }
        }
        forEachWrittenField(object, meta, [&](kqMetaField* field) { writeVar(element, object, field); });
        object->postWrite();
        object->finishWrite();
    }

    void writeBinaries()
    {
        char* text = static_cast<char*>(kqDefaultAllocate(2048));
        if (!text)
        {
            outOfMemory = f._deferredBinaries && f._deferredBinaries->_count > 0;
            return;
        }
        const kqMemoryHandleServices* services = kqGetMemoryHandleServices();
        int32_t count = f._deferredBinaries ? f._deferredBinaries->_count : 0;
        if (count > f._deferredBinaryHandles._count)
            count = f._deferredBinaryHandles._count;
        for (int32_t i = 0; i < count; ++i)
        {
            kqMemoryRefValue m = (*f._deferredBinaries)[i];
            void* handle = f._deferredBinaryHandles[i];
            if (handle)
            {
                if (!services || !services->lock || services->lock(handle, &m) != kSuccess)
                    continue;
            }
            kqXmlNode* binary = child(root, "binary");
            char name[32];
            std::snprintf(name, sizeof(name), "binary%x", uint32_t(i + 1));
            setAttr(binary, "refname", name);
            setIntAttr(binary, "count", m._size);
            const uint8_t* bytes = static_cast<const uint8_t*>(m._block);
            for (uint32_t done = 0; done < m._size && bytes;)
            {
                uint32_t n = m._size - done < kqKQXFile::kPartBytes ? m._size - done : kqKQXFile::kPartBytes;
                kqBase64Encode(bytes + done, n, text);
                setAttr(child(binary, "part"), "value", text);
                done += n;
            }
            if (handle)
                services->unlock(handle);
        }
        kqFreeMemory(text);
    }

    kqResult run(const char* path)
    {
        char stem[256];
        kqFileStem(path ? path : "", stem, sizeof(stem));
        f._kqxName = stem;
        // Names the previous read gave, kept for the same objects.
        previousObjects.appendList(*f._objectList);
        for (const kqStringRef& n : *f._nameList)
            previousNames.append(n);
        previousIndex.activate(uint32_t(previousObjects._count * 2 + 8));
        for (int32_t i = 0; i < previousObjects._count; ++i)
            if (previousObjects[i])
                previousIndex.insert(previousObjects[i], i);
        f.dependencies().clear();
        directory->getAllDependencies(f.dependencies());
        directoryIndex.activate(uint32_t(directory->getObjectCount() * 2 + 8));
        for (int32_t i = directory->getObjectCount() - 1; i >= 0; --i)
            if (kqObject* o = directory->getObject(i))
                directoryIndex.insert(o, i);
        f._objectList->clear();
        f._nameList->setCount(0);
        seenIndex.activate(1024);
        for (kqObject* o : *directory)
            collect(o);
        giveNames();
        doc = f._document->getRapidDocument();
        kqXmlNode* first = f._document->getFirstNode();
        kqTDataList<uint8_t> updated;
        updated.setCount(f._objectList->_count);
        if (f._objectList->_count)
            memset(updated.data(), 0, size_t(f._objectList->_count));
        if (first && first->type() == node_element)
        {
            root = first;
            if (kqXmlAttribute* a = root->first_attribute("name"))
                root->remove_attribute(a);
            f.resetNameIndex(uint32_t(f._nameList->_count * 2 + 8));
            for (int32_t i = 0; f._nameIndexHash && i < f._nameList->_count; ++i)
                f._nameIndexHash->insert((*f._nameList)[i], i);
        }
        else
        {
            f._document->clear();
            doc = f._document->getRapidDocument();
            root = f._document->createRootElement("kqx");
            if (!root)
                return f.fail("no memory for the document");
        }
        f._binaryBlockIndex = 0;
        if (f._deferredBinaries)
            f._deferredBinaries->setCount(0);
        f._deferredBinaryHandles.setCount(0);
        // Dependencies first: a reader needs them before the objects that use them.
        kqXmlNode* insertBefore = root->first_node();
        for (kqObjectDirectory* d : directory->dependencies())
        {
            kqXmlNode* dep = doc->allocate_node(node_element, "dependency");
            root->insert_node(insertBefore, dep);
            setAttr(dep, "name", d->_name.getText() ? d->_name.getText() : "");
            setAttr(dep, "path", kqDependencyPathRelativeTo(d->_path.c_str() ? d->_path.c_str() : "", path));
        }
        if (first == root)
        {
            for (kqXmlNode* c = insertBefore; c;)
            {
                kqXmlNode* next = c->next_sibling();
                if (named(c, "binary") || named(c, "dependency"))
                    root->remove_node(c);
                else if (named(c, "object"))
                {
                    const char* refname = attr(c, "refname");
                    int32_t at = -1;
                    if (!refname || !f.lookupNameIndex(refname, at) || at < 0)
                        root->remove_node(c);
                    else
                    {
                        kqObject* o = (*f._objectList)[at];
                        const char* type = attr(c, "type");
                        bool same = !outside[at] && type && writeClassOf(o) && writeClassOf(o)->_name == type;
                        if (same && !updated[at])
                        {
                            c->remove_all_nodes();
                            c->remove_all_attributes();
                            writeObject(c, at);
                            updated[at] = 1;
                        }
                    }
                }
                c = next;
            }
        }
        for (int32_t i = 0; i < f._objectList->_count; ++i)
            if (!updated[i])
                writeObject(child(root, "object"), i);
        writeBinaries();
        if (outOfMemory)
            return f.fail("no memory for the binary blocks");
        return kSuccess;
    }
};

kqResult kqKQXFile::buildDocument(const char* path, kqObjectDirectory* directory)
{
    if (!path || !directory)
        return kFailure;
    prepare(path, directory);
    ClassScope scope;
    kqKQXWriter writer(*this, directory);
    kqResult result = writer.run(path);
    dependencies().clear();
    return result;
}

kqResult kqKQXFile::writeText(const char* path, kqObjectDirectory* directory, kqXmlMemoryOutput& out)
{
    if (buildDocument(path, directory) != kSuccess)
        return kFailure;
    return _document->printTo(out);
}

kqResult kqKQXFile::write(const char* path, kqObjectDirectory* directory)
{
    kqXmlMemoryOutput out;
    if (writeText(path, directory, out) != kSuccess)
        return fail("the document could not be built");
    kqFile* file = new kqFile();
    kqResult result = kSuccess;
    if (file->open(path, kqFile::kModeWrite) != kSuccess)
        result = fail("cannot be opened for writing");
    else
    {
        if (file->write(out.getText(), int64_t(out.getSize())) != int64_t(out.getSize()))
            result = fail("writing failed");
        if (file->close() != kSuccess && result == kSuccess)
            result = fail("closing failed");
    }
    delete file;
    return result;
}

// ---- loader and saver ----------------------------------------------------------------------

KQ_IMPLEMENT_LOADER_CLASS(kqKQXObjectLoader)
KQ_NO_FIELDS(kqKQXObjectLoader)

bool kqKQXObjectLoader::testFileMemory(const void* bytes, uint32_t count) const
{
    return bytes && count >= 4 && strncmp(static_cast<const char*>(bytes), "<kqx", 4) == 0;
}

namespace
{
kqKQXFile* makeFile(const kqObjectFileOptions* options)
{
    kqKQXFile* file = kqKQXFile::instantiateFromPool(kqObjectPoolById(kqPoolId::kTemporary));
    if (file && options)
    {
        file->setTargetMemoryPool(options->pool);
        kqAddRefObject(options->referenceResolverSet);
        kqReleaseObject(file->_referenceResolverSet);
        file->_referenceResolverSet = options->referenceResolverSet;
        file->_rootAllObjects = options->rootAllObjects;
        file->_discardObjectNames = options->discardObjectNames;
    }
    return file;
}
} // namespace

kqResult kqKQXObjectLoader::read(kqObjectDirectory* directory, const char* fileName, kqBlockingType,
                                 const kqObjectFileOptions* options)
{
    kqKQXFile* file = makeFile(options);
    if (!file)
        return kFailure;
    kqResult result = file->read(fileName, directory);
    // The caller watches the made objects: the directory's reset reports any still held.
    if (result == kSuccess && options && options->debugObjects)
        for (kqObject* o : *file->_ownedObjectList)
            directory->watchDebugObject(o);
    file->release();
    return result;
}

KQ_IMPLEMENT_SAVER_CLASS(kqKQXObjectSaver)
KQ_NO_FIELDS(kqKQXObjectSaver)

kqResult kqKQXObjectSaver::write(kqObjectDirectory* directory, const char* fileName, int,
                                 const kqObjectFileOptions* options)
{
    kqKQXFile* file = makeFile(options);
    if (!file)
        return kFailure;
    kqResult result = file->write(fileName, directory);
    file->release();
    return result;
}

} // namespace Vyx::Core
