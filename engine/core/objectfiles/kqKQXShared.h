#pragma once
// What the XML object file's reading, checks, writing and dependencies share: attribute and
// element tests, the field kinds' shapes, reference texts, the container views and the
// fields a file holds. Only the kqKQX*.cpp files include it.
#include <cstring>

#include "engine/core/containers/kqHashTable.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/strings/kqName.h"
#include "engine/core/text/kqXmlNode.h"

namespace Vyx::Core::kqKQX
{
using rapidxml::node_element;

inline const char* attr(kqXmlNode* node, const char* name)
{
    kqXmlAttribute* a = node->first_attribute(name);
    return a ? a->value() : nullptr;
}

inline bool named(kqXmlNode* node, const char* name)
{
    return node->type() == node_element && strcmp(node->name(), name) == 0;
}

template <class K> K* kindOf(kqMetaField* field)
{
    return dynamic_cast<K*>(field);
}

inline bool isByteKind(kqMetaField* kind)
{
    return !kind || kindOf<kqUnsignedCharMetaField>(kind) || kindOf<kqCharMetaField>(kind);
}

inline bool isSingle(kqMetaField* field)
{
    return field->_size == field->computeTypeSize();
}

// Kinds whose values are addresses of the running program: never stored, never read.
inline bool isUnsafeKind(kqMetaField* field)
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

inline RefText splitRef(const char* text)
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

inline thread_local ClassScope* tClassScope = nullptr;

inline ClassScope::ClassScope() : outer(tClassScope)
{
    tClassScope = this;
}

inline ClassScope::~ClassScope()
{
    tClassScope = outer;
}

inline kqMetaObject* metaNamed(const char* name)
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
inline bool isOfClassNamed(kqObject* object, const char* className)
{
    kqMetaObject* target = metaNamed(className);
    return target && object && object->isOfType(target);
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

inline ListView viewList(kqObject* object)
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

inline TableView viewTable(kqObject* object)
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

inline bool isObjectKind(kqMetaField* kind)
{
    return kind && kindOf<kqObjectRefMetaField>(kind);
}

// Fields a data list or hash table stores as items, not as vars.
inline bool isContainerOwnField(kqObject* object, kqMetaField* field, bool list, bool table)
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

inline bool isBitFieldStorage(kqMetaObject* meta, kqMetaField* field)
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

inline kqMetaObject* writeClassOf(kqObject* object)
{
    kqMetaObject* meta = object->getMeta();
    if (meta && meta->hasProperty(kqMetaObject::kHasWriteProxy))
        if (kqMetaGetter fn = meta->getWriteProxyFunction())
            if (kqMetaObject* proxy = fn())
                return proxy;
    return meta;
}

// ---- checks of what a file may make and set (kqKQXValidation.cpp) ----------------------------

// Fields of the class a file never sets: a container's own bookkeeping and a pool's live
// storage.
bool isNeverReadFieldOfClass(kqMetaObject* meta, const char* name);
// Whether a reference may hold the target: never an object of another class than the field
// (an object reference, a vector or a block of references) names. Null always fits.
bool referenceFits(kqMetaField* field, kqObject* target);
// A field just read is brought back within what its object can hold; needsSettling says
// which fields of a class settleReadField may change.
bool needsSettling(kqMetaObject* meta, const char* name);
void settleReadField(kqObject* object, kqMetaField* field, const char* name);
// An object whose items were just read is brought back within what they hold.
void settleReadItems(const char* file, const char* objectName, kqObject* object);
// A value's text that its kind read only in part or not at all (a misspelt enumeration name,
// "1x" for a number) is reported with the file, the object, where in it (field, item index,
// table key: each null or -1 when it does not apply) and the text; the value is what the kind
// made of it. used is what the kind's text reader consumed, -1 when the text was not read. A
// blank text is no value and is not reported.
struct ValuePlace
{
    const char* file;
    const char* object;
    const char* field = nullptr;
    int32_t item = -1;
    const char* key = nullptr;
    bool keyItself = false;    // the text is the table key's own, not its item's value
    bool partlyStored = false; // a text read not at all still changed the value (a vector's first numbers)
};
// What a kind's texts stand for, for messages: "SongTempo value", "Int value".
void describeKind(kqMetaField* kind, char* out, size_t capacity);
void reportPartialText(const ValuePlace& place, kqMetaField* kind, const char* text, int32_t used);
inline void checkValueText(const ValuePlace& place, kqMetaField* kind, const char* text, int32_t used)
{
    if (used >= 0 && !(used > 0 && text[used] == 0))
        reportPartialText(place, kind, text, used);
}
// ---- references outside the file and the file's dependencies (kqKQXDependencies.cpp) ------

// An object outside the file named by namespace and name: in a dependency, through the
// resolver sets, or as an object handle. One reference for the caller, or null.
kqObject* resolveOutside(kqKQXFile& file, const char* ns, const char* name);
// The name of an object that lives outside the file; false when it lives in the file.
bool nameOutside(kqKQXFile& file, kqObject* object, kqHandleName& name);
// A dependency element: the directory is loaded (or found), added to the directory being
// read, and the file's list of every dependency brought up to date.
void readDependency(kqKQXFile& file, kqObjectDirectory* directory, const char* name, const char* path);
// The directory's dependency elements, inserted before the root's first child, before.
void writeDependencies(kqXmlRapidDocument* document, kqXmlNode* root, kqXmlNode* before,
                       kqObjectDirectory* directory, const char* path);

} // namespace Vyx::Core::kqKQX
