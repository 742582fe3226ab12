// The XML object file's reading: a document's dependencies, objects and binary blocks into
// an object directory, its references gathered and resolved once the whole document is
// read, then the made objects instantiated.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/files/kqFile.h"
#include "engine/core/memory/kqAllocation.h"
#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/objectfiles/kqKQXShared.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Core
{

using namespace kqKQX;

// Turns a parsed document into live objects in two phases. run() walks the children of the kqx
// element in order: an object is created and its plain values are set at once, while its
// references and binary fields are queued in the file's unresolved lists, and a binary element
// serves its queued field when it is met. resolveAll() then fills the queued references by name,
// and three closing passes instantiate the made objects. Class facts are cached for one read, and
// names map to positions in the file's object list. A failure while walking ends in discard(),
// which takes the read's objects out of the directory again.
struct kqKQXReader
{
    kqKQXReader(kqKQXFile& file, kqObjectDirectory* d) : f(file), directory(d) {}
    kqKQXFile& f;
    kqObjectDirectory* directory;
    int32_t directoryStart = 0;
    ElementKinds elements;
    // The answers of classFor(), by type text. The names are pointers into the document and are
    // compared by content, so the document has to stay in place during the read.
    struct TypeCache
    {
        const char* name;
        kqMetaObject* meta;
        bool allowed;
    } types[16] = {};
    int32_t typeCount = 0;
    bool failed = false;
    const char* currentName = nullptr; // refname of the object whose children are read

    // What the reader asks of a class and its fields for every object, worked out once per
    // read: the container kinds, and per field its shape and whether a file may set it.
    enum Shape : uint8_t
    {
        kGeneral,   // blocks, vectors, handles, arrays: sorted out per var
        kPlain,     // one value read from its text
        kSkipped,   // static, or an address of the running program
        kReference, // one object reference
    };
    struct FieldInfo
    {
        const char* name;
        kqMetaField* field;
        Shape shape;
        bool neverRead;     // run-time state or a container's own bookkeeping
        bool settle;        // brought back within what its object can hold once read
        uint8_t plainSize;  // bytes of a plain value, kept to tell a value read in part
    };
    struct ClassInfo
    {
        kqMetaObject* meta = nullptr;
        bool objectList = false, nonRefObjectList = false, dataList = false, hashTable = false;
        bool uniqueNames = true;
        int32_t cursor = 0; // where the next var's field is looked for first
        kqTDataList<FieldInfo> fields;
        bool container() const { return dataList || hashTable; }

        // The field of that name, as kqMetaObject::getField finds it: the vars of an object
        // come in its class's field order, so the search starts after the last one found.
        const FieldInfo* find(const char* name)
        {
            // With fields A, B, C and the cursor at 1 after A, B is met on the first compare; a
            // cursor of 3 wraps to 0. When two fields share a name the cursor is left out and the
            // scan starts at 0, so the first of them is the one found.
            int32_t n = fields._count;
            for (int32_t k = 0; k < n; ++k)
            {
                int32_t i = uniqueNames ? (cursor + k) % n : k;
                if (strcmp(fields[i].name, name) == 0)
                {
                    cursor = i + 1;
                    return &fields[i];
                }
            }
            return nullptr;
        }
    };
    // The slots are reused in a ring: the 33rd class overwrites the first. A reference from
    // infoOf() therefore holds only until enough other classes have been asked for, so it is
    // fetched anew for each object and not kept.
    static constexpr int32_t kClassInfos = 32;
    ClassInfo classInfos[kClassInfos];
    int32_t classInfoNext = 0;
    // refname to index, keyed by the names' texts, for the references' look-ups.
    kqTUHashTable<const char*, int32_t> localNames;

    ClassInfo& infoOf(kqMetaObject* meta)
    {
        for (ClassInfo& c : classInfos)
            if (c.meta == meta)
                return c;
        // A miss fills the whole slot again, since a reused one still carries the flags, fields
        // and cursor of another class.
        ClassInfo& c = classInfos[classInfoNext];
        classInfoNext = (classInfoNext + 1) % kClassInfos;
        c.meta = meta;
        auto is = [&](const char* name)
        {
            kqMetaObject* target = metaNamed(name);
            return target && meta->isOfType(target);
        };
        c.objectList = is("kqObjectList");
        c.nonRefObjectList = is("kqNonRefCountedObjectList");
        c.dataList = is("kqDataList");
        c.hashTable = is("kqHashTable");
        c.cursor = 0;
        c.uniqueNames = true;
        c.fields.setCount(0);
        // Checked against an object of the class: the checks only ask for its class.
        for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
        {
            kqMetaField* field = meta->getIndexedMetaField(i);
            const char* name = field->name();
            if (!name)
                continue;
            // A repeated name turns off the cursor search for the class. Both fields are still
            // listed, in index order.
            for (const FieldInfo& other : c.fields)
                if (strcmp(other.name, name) == 0)
                    c.uniqueNames = false;
            FieldInfo info{name, field, kGeneral, false, false, 0};
            // The order readVarValue sorts a field in.
            bool single = isSingle(field);
            // The first test that matches decides. Static and unsafe kinds come first so that no
            // later branch can make them readable. A handle that reaches the last test stays
            // kGeneral, because readVarValue() has to check its text as a reference.
            if (field->getStatic() || isUnsafeKind(field))
                info.shape = kSkipped;
            else if (single && !kindOf<kqRefMetaField>(field))
                info.shape = kPlain;
            else if (kindOf<kqMemoryRefMetaField>(field) || kindOf<kqMemoryRefHandleMetaField>(field) ||
                     kindOf<kqVectorMetaField>(field) || !single)
                info.shape = kGeneral;
            else if (kindOf<kqObjectRefMetaField>(field))
                info.shape = kReference;
            else if (!kindOf<kqHandleMetaField>(field))
                info.shape = kPlain; // a single value of a counted kind (a string): read from its text
            info.neverRead = !field->isPersistent() || isNeverReadFieldOfClass(meta, name);
            info.settle = needsSettling(meta, name);
            // At most 64, so a byte holds it; 0 means that the value's bytes are not compared
            // around a read.
            info.plainSize = uint8_t(plainSizeOf(field, field->_size));
            c.fields.append(info);
        }
        return c;
    }

    const char* fileText() const { return f._fileName.c_str() ? f._fileName.c_str() : "(text)"; }
    const char* objectText() const { return currentName ? currentName : ""; }

    // A kind that stores its value in place (numbers, enumerations, vectors): its bytes before
    // a read tell whether a text that failed still changed it (a vector's first numbers).
    static uint32_t plainSizeOf(kqMetaField* kind, uint32_t size)
    {
        // The limit of 64 is the size of the before buffer in readValueText(); a larger value is
        // read without the comparison.
        return kind && kind->isPlainValue() && size <= 64 ? size : 0;
    }

    // A value read from its text at address (or into the field of object, when field is
    // given); what the kind did not read whole is reported at place.
    void readValueText(ValuePlace place, kqMetaField* kind, kqObject* object, uint8_t* address,
                       uint32_t plainSize, const char* text)
    {
        uint8_t before[64];
        // Callers may pass a null address when plainSize is 0, so the bytes must not be touched
        // without this test. With an object given, fromTextInObject() finds the field by itself.
        if (plainSize)
            memcpy(before, address, plainSize);
        int32_t used = object ? kind->fromTextInObject(object, text, nullptr) : kind->fromText(address, text, nullptr);
        // A text counts as read whole when used reaches its end: for a number, "12" gives 2 and
        // text[2] is the terminator. "12x" also gives 2 but stops at the x and is reported, as is
        // a text of which nothing was used. A negative result passes without a message.
        if (used >= 0 && !(used > 0 && text[used] == 0))
        {
            // Nothing counts as used and yet the bytes differ: the kind stored part of the value
            // before it gave up, and the message should say so.
            place.partlyStored = used == 0 && plainSize && memcmp(before, address, plainSize) != 0;
            reportPartialText(place, kind, text, used);
        }
    }

    bool isThisNamespace(const char* ns) const
    {
        // A file can be named by "this" or by its kqx name, so run() has to set _kqxName before it
        // reads the first child.
        return strcmp(ns, "this") == 0 || (f._kqxName.c_str() && strcmp(ns, f._kqxName.c_str()) == 0);
    }

    // Keeps its answer for a type text, a null class and a refusal included, so a long run of
    // objects of one class is looked up once. The caller tests the class for null before it looks
    // at allowed, as an unknown class and a forbidden one are treated differently.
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
        // A full cache starts over from empty. Entries from typeCount on are not searched, so the
        // old ones need no clearing.
        if (typeCount == 16)
            typeCount = 0;
        types[typeCount++] = {type, meta, ok};
        *allowed = ok;
        return meta;
    }

    // The result is borrowed: the file's lists hold the object, and whoever stores it takes a
    // reference of its own. Null stands alike for a missing text, "(null)", a malformed reference
    // and a name that is not found, so callers cannot tell these apart.
    kqObject* resolveText(const char* text)
    {
        if (!text || strcmp(text, "(null)") == 0)
            return nullptr;
        RefText r = splitRef(text);
        if (!r.valid)
            return nullptr;
        if (!isThisNamespace(r.ns))
        {
            kqObject* o = kqKQX::resolveOutside(f, r.ns, r.name);
            // The file's list holds outside objects met this way; the caller's field takes its own.
            if (o)
            {
                f._ownedObjectList->append(nullptr); // keeps positions stable: never read back
                f._ownedObjectList->setCount(f._ownedObjectList->_count - 1);
                // Appended behind the objects read from the document and without an entry in the
                // name list, so the positions kept in localNames stay right. The list's hold
                // replaces the reference resolveOutside() gave, which is released next.
                f._objectList->append(o);
                o->release();
            }
            return o;
        }
        int32_t index = -1;
        localNames.lookup(r.name, index);
        if (index < 0)
        {
            // The table's keys point into the document; look the name up by its text.
            for (int32_t i = 0; i < f._nameList->_count; ++i)
                if ((*f._nameList)[i] == r.name)
                    index = i;
        }
        return index >= 0 && index < f._objectList->_count ? (*f._objectList)[index] : nullptr;
    }

    // One entry shape serves several uses: a field, with an index for arrays, blocks and vectors;
    // a list slot, with an index and no field; a table item, with a key and no field; and a
    // binary, where key carries the alignment text. The texts are kept as pointers, so they have
    // to stay in place until resolveAll() or readBinary() has used them.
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
        // With three items present, "7" gives 3 and "2" gives 2, while a text that does not start
        // with a number gives 0. strtoull() would turn "-1" into a huge value that the bound then
        // cuts to 3, hence the separate test for the minus sign.
        unsigned long long v = strtoull(text, &end, 10);
        if (end == text || text[0] == '-')
            return 0;
        return v < items ? uint32_t(v) : items;
    }

    // The slot keeps what it has when the text is no handle name, cannot be split, or has a
    // namespace of 256 characters or more.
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
            // fromText() gets nothing but the text and cannot know which file "this" means. In a
            // file named "hero", "this.sword" is therefore passed on as "hero.sword".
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
        // Counts the items that were given a place; vars and elements of other names do not move
        // it. It is also the position under which an object item is queued for resolveAll().
        uint32_t index = 0;
        uint32_t plainSize = plainSizeOf(kind, elementSize);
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
                // Past the allotted count only a list can take more. A fixed array, or a block
                // allocated for a known number of items, passes over the surplus.
                if (!grow || !grow->list)
                    continue;
                // Doubling keeps a list of many items without count linear to read.
                if (int64_t(index) >= grow->list->_capacity)
                {
                    // Capacities go 0, 4, 8, 16 and so on, worked out in 64 bits and capped at
                    // INT32_MAX. If the doubled size cannot be had, room for just this item is
                    // tried; if that fails too, the item is passed over and index stays where it
                    // is.
                    int64_t want = int64_t(grow->list->_capacity) * 2;
                    want = want < 4 ? 4 : want > INT32_MAX ? INT32_MAX : want;
                    if (grow->list->setCapacity(int32_t(want), int32_t(elementSize)) != kSuccess &&
                        grow->list->setCapacity(int32_t(index + 1), int32_t(elementSize)) != kSuccess)
                        continue;
                }
                grow->list->_count = int32_t(index + 1);
                // The new slot is zeroed because an object item stays null until resolveAll(), and
                // a text that cannot be read may store nothing. The data pointer is fetched again
                // afterwards, since setCapacity() may have moved the block.
                memset(static_cast<uint8_t*>(grow->list->getData()) + size_t(index) * elementSize, 0,
                       elementSize);
                destination = static_cast<uint8_t*>(grow->list->getData());
                count = index + 1;
            }
            if (isObjectKind(kind))
            {
                // Only the queue entry is made here; the slot keeps its null until all objects of
                // the document exist.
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
                    readValueText({fileText(), objectText(), field ? field->name() : nullptr, int32_t(index)},
                                  kind, nullptr, destination + size_t(index) * elementSize, plainSize, value);
            }
            // Moved on even when the item had no usable attribute, so the items after it keep
            // their positions.
            ++index;
        }
    }

    void readVar(kqObject* object, kqXmlNode* node) { readVar(object, infoOf(object->getMeta()), node); }

    // A var that the class does not know, or that is marked neverRead, is reported and leaves the
    // object unchanged. Settling follows directly on the value, so for an object reference that
    // was just queued it sees the field before its target is stored.
    void readVar(kqObject* object, ClassInfo& ci, kqXmlNode* node)
    {
        const char* name = attr(node, "name");
        const FieldInfo* info = name ? ci.find(name) : nullptr;
        if (!info)
        {
            // A field the class lost (or never had) keeps nothing: said, so a conversion knows.
            kqReportHandler::reportWarning("kqx: %s: object '%s': class %s has no field %s: value skipped",
                                           f._fileName.c_str() ? f._fileName.c_str() : "(text)",
                                           currentName ? currentName : "", object->getMeta()->getName(),
                                           name ? name : "(unnamed)");
            return;
        }
        // Run-time state (descriptors, handles of open files) is never taken from a file.
        if (info->neverRead)
        {
            kqReportHandler::reportWarning("kqx: %s: object '%s': field %s is never read from a file",
                                           f._fileName.c_str() ? f._fileName.c_str() : "(text)",
                                           currentName ? currentName : "", name);
            return;
        }
        readVarValue(object, info->field, info->shape, info->plainSize, node);
        if (info->settle)
            settleReadField(object, info->field, name);
    }

    void readVarValue(kqObject* object, kqMetaField* field, Shape shape, uint32_t plainSize, kqXmlNode* node)
    {
        // Most fields are single plain values or references: their kinds are sorted out once.
        if (shape == kPlain)
        {
            // Without a value attribute the field keeps what the object's creation gave it.
            if (const char* value = attr(node, "value"))
                readValueText({fileText(), objectText(), field->name()}, field, object,
                              plainSize ? static_cast<uint8_t*>(field->address(object)) : nullptr, plainSize,
                              value);
            return;
        }
        if (shape == kSkipped)
            return;
        if (shape == kReference)
        {
            // A missing ref attribute means a null reference and takes effect at once. A present
            // one has to wait, as the object it names may come later in the document.
            if (const char* text = attr(node, "ref"))
                addUnresolved(*f._unresolvedReferences, object, field, 0, nullptr, text);
            else
                static_cast<kqObjectRefMetaField*>(field)->setReference(object, nullptr);
            return;
        }
        if (auto* mem = kindOf<kqMemoryRefMetaField>(field))
        {
            if (!isSingle(field))
                return;
            // The bytes of such a block stand in a binary element of their own, so only its name
            // is queued here. The alignment text travels in the entry's key, where readBinary()
            // picks it up.
            if (isByteKind(mem->_memType))
            {
                if (const char* binary = attr(node, "binary"))
                    addUnresolved(*f._unresolvedBinaries, object, field, 0, attr(node, "alignment"), binary);
                return;
            }
            uint32_t count = boundedCount(node, "arrayitem");
            // The old block goes first, so a failed allocation leaves the field without one. The
            // count is bounded by the items present, so a large count attribute alone cannot cause
            // a large allocation.
            mem->value(object)->freeBlock();
            kqMemoryPool* pool = nullptr;
            if (const char* poolName = field->getMemoryPoolName(); poolName && *poolName)
                pool = kqObjectPoolByName(poolName);
            if (mem->allocate(object, count, pool ? pool : object->getMemoryPool()) != kSuccess)
                return;
            kqMemoryRefValue* m = mem->value(object);
            // Object slots have to be null until resolveAll(): storeSlot() releases the old
            // content of a counted slot, and unset memory would be taken for an object.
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
            // The held objects are released while the count still covers them. The count is then 0
            // before the capacity changes, so a failure there leaves an empty vector.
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
                // The limits are those of setHandleElement(), so a text accepted here is not
                // dropped there. Any other text, or none, resets the field, so that no earlier
                // value remains.
                if (text && kqIsHandleNameText(text) && r.valid && r.nsLength < 256)
                    setHandleElement(field, field->address(object), text);
                else
                    field->resetByValue(object);
                return;
            }
            if (const char* value = attr(node, "value"))
                readValueText({fileText(), objectText(), field->name()}, field, object,
                              plainSize ? static_cast<uint8_t*>(field->address(object)) : nullptr, plainSize,
                              value);
            return;
        }
        // A size of zero would divide by zero in the item count below.
        uint32_t typeSize = field->computeTypeSize();
        if (typeSize == 0)
            return;
        kqMetaField* element = kindOf<kqObjectRefMetaField>(field) ? field : elements.of(field);
        // The class fixes the length of such an array: a field of 16 bytes with elements of 4
        // takes at most 4 items. No list is passed for growing, so further items are passed over.
        readItems(object, field, static_cast<uint8_t*>(field->address(object)), element, typeSize,
                  "arrayitem", node, field->_size / typeSize, nullptr);
    }

    // The class decides how the children are read. Objects that are no containers have vars only,
    // object lists queue their items as references, other lists go through a ListView and tables
    // through a TableView. A container that neither view fits is read by its vars alone.
    void readObjectChildren(kqObject* object, kqXmlNode* node)
    {
        ClassInfo& ci = infoOf(object->getMeta());
        if (!ci.container())
        {
            for (kqXmlNode* c = node->first_node(); c; c = c->next_sibling())
                if (named(c, "var"))
                    readVar(object, ci, c);
            return;
        }
        if (ci.objectList || ci.nonRefObjectList)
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
                    // An item without a ref still takes its index, so an empty place in the middle
                    // is kept: a, none, b get the indexes 0, 1 and 2. If the element had no count
                    // attribute, resolveAll() lengthens the list to reach them.
                    if (const char* ref = attr(c, "ref"))
                        addUnresolved(*f._unresolvedReferences, object, nullptr, index, nullptr, ref);
                    ++index;
                }
            }
            return;
        }
        ListView lv = ci.dataList ? viewList(object) : ListView{};
        if (lv.list)
        {
            uint32_t count = boundedCount(node, "listitem");
            // With a count attribute the list is sized and zeroed before its items are read.
            // Without one, items are written over those the list already has, and further ones are
            // appended.
            if (attr(node, "count"))
            {
                // If room for the stated count cannot be had, the list starts out empty and
                // readItems() tries to grow it as the items come.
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
            settleReadItems(f._fileName.c_str() ? f._fileName.c_str() : "(text)",
                            currentName ? currentName : "", object);
            return;
        }
        TableView tv = ci.hashTable ? viewTable(object) : TableView{};
        if (tv.table)
        {
            uint32_t capacity = boundedCount(node, "dictitem");
            // The table is activated with at least 4 places, also when it has no items or its
            // count attribute gives 0.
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
                        // The value text is queued where a reference would stand.
                        // insertObjectKeyed() tells from the table's value kind that it has to be
                        // read as a value.
                        if (isObjectKind(tv.keyKind))
                            addUnresolved(*f._unresolvedReferences, object, nullptr, 0, key, value);
                        else
                        {
                            // The -1 stays when a kind was not asked to read. On false nothing was
                            // inserted and skippedKey() gives the reason; otherwise both texts are
                            // checked for a rest that was not read.
                            int32_t used = -1, keyUsed = -1;
                            if (!insertTexts(tv, key, value, nullptr, nullptr, &used, &keyUsed))
                                skippedKey(object, tv, key, keyUsed);
                            else
                            {
                                checkKeyText(objectText(), tv, key, keyUsed);
                                checkValueText({fileText(), objectText(), nullptr, -1, key}, tv.valueKind,
                                               value, used);
                            }
                        }
                    }
                }
            }
            return;
        }
        for (kqXmlNode* c = node->first_node(); c; c = c->next_sibling())
            if (named(c, "var"))
                readVar(object, c);
    }

    // Containers are created in full at once, as their items are stored while the document is
    // read. Other objects are made raw, with their fields allocated and reset but not
    // instantiated, which run() does after the references are resolved. The legacy switch creates
    // objects of all classes in full, and run() then leaves its closing passes out.
    kqObject* createObject(kqMetaObject* meta)
    {
        if (infoOf(meta).container() || kqKQXFile::_useLegacyLoadingMethod)
            return kqMetaObject::createInstance(meta, f._targetMemoryPool);
        kqObject* object = kqMetaObject::createInstanceRaw(meta, f._targetMemoryPool);
        if (!object)
            return nullptr;
        // A pass of its own, so that each field is allocated before the first one is reset. Fields
        // that report themselves as constructed are not reset in the second pass.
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

    void readDependency(kqXmlNode* node)
    {
        const char* name = attr(node, "name");
        const char* path = attr(node, "path");
        // An element without a name or a path is passed over without a message.
        if (name && path)
            kqKQX::readDependency(f, directory, name, path);
    }

    // An element with a ref enters an outside object under its refname, so that references in the
    // file can use it; one without a ref makes a new object. An unknown class or a failed creation
    // skips just this object, while a class that a file may not make sets failed and ends the
    // whole read.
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
            object = kqKQX::resolveOutside(f, r.ns, r.name);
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
            // Only objects made here go into this list. The closing passes of run() and discard()
            // work through it, so an outside object must not get in.
            f._ownedObjectList->append(object);
        }
        const char* nameText = refname ? refname : "";
        // One interned text serves the name list, the name index and localNames. localNames stores
        // just the pointer, which stays good because the name list holds the text.
        kqStringRef interned(nameText);
        // The two lists grow together here, so an object and its refname share one position.
        // localNames and nameOf() depend on that.
        f._objectList->append(object);
        f._nameList->append(interned);
        if (f._nameIndexHash)
            f._nameIndexHash->insert(interned, f._objectList->_count - 1);
        if (interned.c_str())
            localNames.insert(interned.c_str(), f._objectList->_count - 1);
        // An element marked root="true" puts even an outside object into the directory, while
        // _rootAllObjects adds only objects made by this read.
        if ((root && strcmp(root, "true") == 0) || (f._rootAllObjects && !ref))
        {
            kqName entry(interned);
            // The directory entry keeps the hash, by which the object can still be matched, but
            // not the text.
            if (f._discardObjectNames)
                entry = kqName::fromHash(entry._hash);
            directory->appendNamedObject(object, entry);
        }
        currentName = nameText;
        if (ref)
        {
            // An object outside the file belongs to its own file or to the engine (a class
            // named through "metaobject"): a file never sets its fields or items.
            for (kqXmlNode* c = node->first_node(); c; c = c->next_sibling())
                if (c->type() == node_element)
                {
                    kqReportHandler::reportWarning(
                        "kqx: %s: object '%s' refers to '%s' outside the file: its children are not read",
                        fileText(), nameText, ref);
                    break;
                }
        }
        else if (node->first_node())
            readObjectChildren(object, node);
        // Gives up the reference from the creation or from resolveOutside(). From here on the
        // file's lists hold the object until the read is over.
        object->release();
        (void)owned;
    }

    // Returns false only for damage that ends the read. A binary without a refname or a count, or
    // one that no queued field waits for, is passed over with true. Fields are queued while
    // objects are read, so a binary element has to follow the object that uses it.
    bool readBinary(kqXmlNode* node)
    {
        const char* refname = attr(node, "refname");
        const char* countText = attr(node, "count");
        if (!refname || !countText)
            return true;
        int32_t at = -1;
        // The first waiting field of that name takes the element, and its entry is removed. When
        // two fields name the same binary, each of them needs an element of its own.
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
        // Four base64 characters decode to three bytes at most, so a part of 2044 characters adds
        // 1533. The stated count is held against this sum before any memory is taken for it.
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
        // Zero passes the bit test and becomes 4 at the allocation. For 16 the test is 16 & 15 = 0
        // and it is accepted; for 12 it is 12 & 11 = 8 and it is refused, as 12 is no power of
        // two.
        if (alignment > 4096 || (alignment & (alignment - 1)) != 0)
            return !f.fail("binary '%s' has a bad alignment '%s'", refname, entry._key);
        kqMemoryPool* pool = nullptr;
        if (const char* poolName = entry._field->getMemoryPoolName(); poolName && *poolName)
            pool = kqObjectPoolByName(poolName);
        // Taken when the field names no pool, or names one that is not found.
        if (!pool)
            pool = entry._object->getMemoryPool();
        // The data is decoded into a local block first. Until it has proved complete the field
        // keeps what it had, and a failure has only this block to free.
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
            // Each part is written behind the one before it, with the bytes still missing from the
            // stated count as its limit.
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
        // Parts that end early are an error as well; otherwise the object would get a block whose
        // tail was never written.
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
            // The in-place, ownership, pool and alignment bits describe a block, so they are taken
            // from the new one. The field's other property bits are saved here, because the
            // assignment overwrites them, and are put back after it.
            uint32_t keep =
                m->_properties &
                ~(kqMemoryRefValue::kInPlace | kqMemoryRefValue::kNotOwned | kqMemoryRefValue::kPoolMask |
                  (kqMemoryRefValue::kAlignMask << kqMemoryRefValue::kAlignShift));
            *m = block;
            m->_properties |= keep;
            return true;
        }
        const kqMemoryHandleServices* services = kqGetMemoryHandleServices();
        // On success the block is left to the new handle. Without the services, or when they give
        // no handle, the block is freed here and the read goes on with the field as it was.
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

    // The kind of an entry's field and whether a target of a class fits it, kept for the run
    // of entries of one field (a file's objects mostly come one class after another).
    struct EntryField
    {
        kqMetaField* field = nullptr;
        kqObjectRefArrayMetaField* array = nullptr;
        kqObjectRefMetaField* reference = nullptr;
        kqMemoryRefMetaField* memory = nullptr;
        kqVectorMetaField* vector = nullptr;
        kqMetaObject* fitting = nullptr; // a class of targets known to fit
    };

    // Entries that follow each other with the same field return at once and keep the fitting class
    // too; a new field clears both. The array kind is asked for first, so that an array which also
    // counts as a reference field is still stored by its index.
    void sortEntryField(EntryField& k, kqMetaField* field)
    {
        if (k.field == field)
            return;
        k = EntryField{};
        k.field = field;
        if ((k.array = kindOf<kqObjectRefArrayMetaField>(field)))
            return;
        if ((k.reference = kindOf<kqObjectRefMetaField>(field)))
            return;
        if ((k.memory = kindOf<kqMemoryRefMetaField>(field)))
            return;
        k.vector = kindOf<kqVectorMetaField>(field);
    }

    // A null target fits anywhere, and an entry without a field is left to the checks in
    // resolveAll(). Only the last fitting class is remembered, so a target of another class costs
    // a new referenceFits() call, and a refusal is asked again each time.
    bool fits(EntryField& k, kqObject* target)
    {
        if (!target || !k.field)
            return true;
        if (target->getMeta() == k.fitting)
            return true;
        if (!referenceFits(k.field, target))
            return false;
        k.fitting = target->getMeta();
        return true;
    }

    void resolveAll()
    {
        EntryField k;
        for (const kqKQXUnresolvedEntry& e : *f._unresolvedReferences)
        {
            // This has to come before resolveText(): in a table keyed by objects, _value may be a
            // plain value text and no reference at all.
            if (!e._field && e._key)
                if (TableView tv = viewTable(e._object); tv.table && isObjectKind(tv.keyKind))
                {
                    insertObjectKeyed(tv, e);
                    continue;
                }
            kqObject* target = resolveText(e._value);
            sortEntryField(k, e._field);
            if (!fits(k, target))
            {
                kqReportHandler::reportWarning("kqx: %s: '%s' is a %s, not the class field %s holds",
                                               f._fileName.c_str(), e._value, target->getClassName(),
                                               e._field->name());
                // A misfit is stored as null, not left out, so the place it was meant for does not
                // keep an earlier object.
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
                if (auto* arr = k.array)
                {
                    // An item beyond the end of the array is dropped here.
                    if (e._index >= 0 && uint32_t(e._index) < arr->elementCount())
                        arr->store(e._object, arr->slots(e._object) + e._index, target);
                }
                else if (auto* ref = k.reference)
                    ref->setReference(e._object, target);
                else if (auto* mem = k.memory)
                {
                    kqMemoryRefValue* m = mem->value(e._object);
                    // The index is checked against the block in bytes: with pointers of 8 bytes, a
                    // block of 16 takes the indexes 0 and 1.
                    if (m->_block && e._index >= 0 && uint64_t(e._index + 1) * sizeof(void*) <= m->_size)
                        storeSlot(static_cast<kqObject**>(m->_block) + e._index, target, mem->_refCounted);
                }
                else if (auto* vec = k.vector)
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
                // Reached by lists that were read without a count attribute. If the list cannot be
                // lengthened, this item is dropped and the loop goes on with the next entry.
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
            int32_t keyUsed = -1;
            // The values of such a table are objects, as tables keyed by objects were dealt with
            // at the top of the loop. A target that was not found is stored as null under its key.
            if (tv.table && e._key)
            {
                if (!insertTexts(tv, e._key, nullptr, target, nullptr, nullptr, &keyUsed))
                    skippedKey(e._object, tv, e._key, keyUsed);
                else
                    checkKeyText(nameOf(e._object), tv, e._key, keyUsed);
            }
        }
        // The entries hold bare pointers to objects and into the document, so none may be left
        // over for a later read.
        f._unresolvedReferences->setCount(0);
    }

    // The refname an object of the file was read under.
    const char* nameOf(kqObject* object) const
    {
        const char* name = "";
        // Stops at the shorter list, because resolveText() appends outside objects without names.
        // The last match counts, and an object that is not listed gives "". currentName cannot
        // serve while references are resolved, since it still names the last object read.
        for (int32_t i = 0; i < f._objectList->_count && i < f._nameList->_count; ++i)
            if ((*f._objectList)[i] == object && (*f._nameList)[i].c_str())
                name = (*f._nameList)[i].c_str();
        return name;
    }

    // A key its kind read nothing of (a word for a number), or a text too long to keep.
    void skippedKey(kqObject* table, const TableView& tv, const char* key, int32_t keyUsed)
    {
        // A count of 0 means that the kind found nothing to read, as with "abc" for a number.
        // String keys and negative counts get the message about the length instead.
        if (keyUsed == 0 && !kindOf<kqStringMetaField>(tv.keyKind))
        {
            char what[128];
            describeKind(tv.keyKind, what, sizeof(what));
            kqReportHandler::reportWarning("kqx: %s: object '%s': key '%s' is no %s; item skipped", fileText(),
                                           nameOf(table), key, what);
            return;
        }
        kqReportHandler::reportWarning(
            "kqx: %s: object '%s': a key of %zu characters cannot be kept; item skipped", fileText(),
            nameOf(table), strlen(key));
    }

    // A key its kind read only in part ("5x" for a number) is kept as what was read, and said.
    void checkKeyText(const char* objectName, const TableView& tv, const char* key, int32_t keyUsed)
    {
        // For "5x" keyUsed is 1 and key[1] is the x, so the rest is reported; for "5" key[1] is
        // the terminator. A negative count says that the key was not read and must not be used as
        // an index.
        if (keyUsed > 0 && key[keyUsed] != 0)
            reportPartialText({fileText(), objectName, nullptr, -1, nullptr, true}, tv.keyKind, key, keyUsed);
    }

    // An item of a table keyed by objects: the key names an object of the file or outside
    // it; the value is an object reference or a value text, by the table's value kind.
    void insertObjectKeyed(const TableView& tv, const kqKQXUnresolvedEntry& e)
    {
        kqObject* key = resolveText(e._key);
        kqObject* value = isObjectKind(tv.valueKind) ? resolveText(e._value) : nullptr;
        // The order matters: a null key is refused before anything asks for its class. The first
        // problem found is the one that is reported.
        const char* problem = !key                              ? "names no object"
                              : !referenceFits(tv.keyKind, key) ? "is of another class than the table's keys"
                              : !referenceFits(tv.valueKind, value)
                                  ? "has a value of another class than the table's"
                                  : nullptr;
        if (problem)
        {
            kqReportHandler::reportWarning("kqx: %s: the key '%s' of a %s %s; the item is skipped",
                                           f._fileName.c_str(), e._key, e._object->getClassName(), problem);
            return;
        }
        // Null for a table with object values, which also turns off the check of the value text
        // below.
        const char* valueText = isObjectKind(tv.valueKind) ? nullptr : e._value;
        int32_t used = -1;
        insertTexts(tv, nullptr, valueText, value, key, &used);
        if (valueText)
            checkValueText({fileText(), nameOf(e._object), nullptr, -1, e._key}, tv.valueKind, valueText,
                           used);
    }

    // A key from its text or an object and a value from its text or an object, through the
    // table's kinds; false for a key the kind could not keep (a text too long to intern reads
    // as null, a word for a number). valueUsed and keyUsed get what the kinds read of the texts.
    static bool insertTexts(const TableView& tv, const char* key, const char* value, kqObject* object,
                            kqObject* keyObject = nullptr, int32_t* valueUsed = nullptr,
                            int32_t* keyUsed = nullptr)
    {
        // The kinds write into buffers of 64 bytes, so larger ones are turned away, as is a table
        // whose key kind does not match the sort of key given. These cases return true with
        // nothing inserted, and the counts keep the -1 the callers set.
        uint32_t keySize = tv.keyKind->computeTypeSize(), valueSize = tv.valueKind->computeTypeSize();
        if (keySize > 64 || valueSize > 64 || isObjectKind(tv.keyKind) != (keyObject != nullptr) ||
            isUnsafeKind(tv.keyKind) || isUnsafeKind(tv.valueKind))
            return true;
        // The buffers start as zero, so a value given neither as an object nor as a text goes in
        // as null, and a string kind finds an empty reference to write to.
        alignas(16) uint8_t k[64] = {}, v[64] = {};
        if (keyObject)
            memcpy(k, &keyObject, sizeof(keyObject));
        else
        {
            int32_t used = tv.keyKind->fromText(k, key, nullptr);
            if (keyUsed)
                *keyUsed = used;
            // An empty key may read as nothing and still be kept, while any other text has to
            // yield something. For a string kind the test that follows can still refuse it.
            if (used <= 0 && key[0])
                return false;
        }
        if (kindOf<kqStringMetaField>(tv.keyKind) && !reinterpret_cast<kqStringRef*>(k)->c_str())
            return false;
        if (object)
            memcpy(v, &object, sizeof(object));
        else if (value)
        {
            int32_t used = tv.valueKind->fromText(v, value, nullptr);
            if (valueUsed)
                *valueUsed = used;
        }
        tv.table->insertFromMemory(k, v);
        // Texts made by the kinds hold a reference of their own.
        if (kindOf<kqStringMetaField>(tv.keyKind))
            reinterpret_cast<kqStringRef*>(k)->~kqStringRef();
        if (!object && kindOf<kqStringMetaField>(tv.valueKind))
            reinterpret_cast<kqStringRef*>(v)->~kqStringRef();
        return true;
    }

    // The new target is counted before the old one is released, so storing the object a slot
    // already holds cannot destroy it on the way. An uncounted slot just takes the pointer.
    // Callers check the index and have zeroed the slots they made, as the old content is taken for
    // an object.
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
                // The count and the slot are brought up to date before the release, because a
                // release can destroy the object, and the list must not show it any more by then.
                --list->_count;
                kqObject* held = slots[list->_count];
                slots[list->_count] = nullptr;
                kqReleaseObject(held);
            }
        }
        else if (isOfClassNamed(o, "kqHashTable"))
            static_cast<kqHashTable*>(o)->reset();
        kqMetaObject* meta = o->getMeta();
        // The fields are gone through for containers too, as a list or table class can have
        // reference fields besides its items.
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
                    // Counted elements are released; uncounted ones own nothing and are only
                    // zeroed, so that no pointer to a destroyed object stays behind.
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
                // Set in both cases: uncounted elements are simply forgotten, without a release.
                vec->value(o)->_count = 0;
            }
        }
    }

    // Undoes a read that failed part-way: the directory loses what this read added.
    void discard()
    {
        // Objects are removed from the end until the count noted by run() is reached, so those the
        // directory had before this read remain. This comes before the made objects are taken
        // apart below.
        while (directory->getObjectCount() > directoryStart)
            directory->removeObject(directory->getObject(directory->getObjectCount() - 1));
        // Break references among the made objects so each goes with the lists; raw-made
        // objects join their class's count first, as their release leaves it.
        for (kqObject* o : *f._ownedObjectList)
            if (o)
            {
                // Containers and objects made the legacy way came from createInstance() and are
                // left out. The raw ones are added here so that their release does not bring the
                // class's count too low.
                if (!kqKQXFile::_useLegacyLoadingMethod && !isOfClassNamed(o, "kqDataList") &&
                    !isOfClassNamed(o, "kqHashTable"))
                    o->getMeta()->_instanceCount.fetch_add(1, std::memory_order_relaxed);
                dropReferences(o);
            }
        // The entries point at objects without holding them, so they are dropped before the lists
        // let the objects go.
        f._unresolvedReferences->setCount(0);
        f._objectList->clear();
        f._nameList->setCount(0);
        f._ownedObjectList->clear();
    }

    // Room for the file's objects in the lists, tables and directory from the start, so that
    // none grows object by object: their count (and the roots' count) is known before reading.
    // Only elements that can give an object count (a reference, or a name and a class): a
    // file of elements that make nothing takes no room for them. The references are not
    // counted and grow as they come.
    void reserveFor(kqXmlNode* root)
    {
        int32_t objects = 0, roots = 0;
        for (kqXmlNode* c = root->first_node(); c; c = c->next_sibling())
            if (named(c, "object"))
            {
                const char* ref = attr(c, "ref");
                // These conditions, and the root test below, follow those of readObject(), so a
                // change there belongs here as well. A count that is off only costs spare room or
                // later growth.
                if (!ref && (!attr(c, "refname") || !attr(c, "type")))
                    continue;
                ++objects;
                const char* r = attr(c, "root");
                if ((r && strcmp(r, "true") == 0) || (f._rootAllObjects && !ref))
                    ++roots;
            }
        // Two places per object and 8 more: 100 objects ask for 208, and a document without
        // objects for 8.
        localNames.activate(uint32_t(objects) * 2 + 8);
        auto reserve = [](kqDataList* list, int32_t count)
        {
            // Only enlarges: a list that already has the room keeps it, and one that reports no
            // element size is left to grow by itself.
            if (list && list->_capacity < count && list->getElementSize() > 0)
                list->setCapacity(count, list->getElementSize());
        };
        reserve(f._objectList, objects);
        reserve(f._ownedObjectList, objects);
        reserve(f._nameList, objects);
        // run() has just set the index up with 50 places. 21 objects need exactly 50 and keep it,
        // while 22 need 52 and get a new one.
        if (uint32_t(objects) * 2 + 8 > 50)
            f.resetNameIndex(uint32_t(objects) * 2 + 8);
        directory->reserveObjects(roots);
        directory->reserveNames(roots);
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
            // Without a name attribute the stem of the file name becomes the namespace, so
            // references into "hero.kqx" can be written as "hero.sword" as well as "this.sword".
            kqFileStem(f._fileName.c_str() ? f._fileName.c_str() : "", stem, sizeof(stem));
            name = stem;
        }
        f._kqxName = name;
        // The lists belong to the file object and may still be filled from an earlier read. They
        // are emptied before room is reserved, as positions in them have to start at 0.
        f._objectList->clear();
        f._ownedObjectList->clear();
        f._nameList->setCount(0);
        f.dependencies().clear();
        f.resetNameIndex(50);
        reserveFor(first);
        // Noted before the first child is read, as discard() removes whatever the directory gains
        // after this point.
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
            // The references are not resolved and the closing passes have not run at this point,
            // so the objects are taken back before they were instantiated.
            discard();
            f.dependencies().clear();
            return kFailure;
        }
        // From here on the read succeeds. A reference that cannot be resolved no longer ends it,
        // but leaves a null or a skipped item.
        resolveAll();
        if (!kqKQXFile::_useLegacyLoadingMethod)
        {
            // Fetched after resolveAll(), because resolveText() can append to this list and so
            // move its data. The pointer and the count then serve all three passes, so nothing may
            // be added to the list while they run.
            kqObject** owned = f._ownedObjectList->data();
            int32_t n = f._ownedObjectList->_count;
            for (int32_t i = n - 1; i >= 0; --i)
            {
                kqObject* o = owned[i];
                // Containers were created in full and already hold their items, so they go through
                // these separate steps and not through instantiateAfterRead(), which completes the
                // objects that were made raw.
                if (infoOf(o->getMeta()).container())
                {
                    o->userAllocateFields(false);
                    o->userReset(false);
                    o->userInstantiate(true);
                }
                else
                    o->instantiateAfterRead();
            }
            // A loop of its own, so that all made objects are instantiated before the first
            // postRead(), and each postRead() is done before the first finishRead(). The three
            // passes run from the last object made to the first.
            for (int32_t i = n - 1; i >= 0; --i)
                owned[i]->postRead();
            for (int32_t i = n - 1; i >= 0; --i)
                owned[i]->finishRead();
        }
        // The list was needed until here, as references to outside objects are looked up in it.
        // The directory has dependencies of its own, which this does not touch.
        f.dependencies().clear();
        return kSuccess;
    }
};

kqResult kqKQXFile::readText(const char* text, size_t length, const char* path, kqObjectDirectory* directory)
{
    if (!directory)
        return kFailure;
    // Has to come first: it supplies the document that is parsed next, clears the last error and
    // sets the file name that fail() puts before its message.
    prepare(path, directory);
    if (_document->readText(text, length, path ? path : "text") != kSuccess)
        return fail("not readable XML");
    ClassScope scope;
    // The reader lives for this one read, so its class and name caches cannot carry over into the
    // next document.
    kqKQXReader reader(*this, directory);
    return reader.run();
}

kqResult kqKQXFile::read(const char* path, kqObjectDirectory* directory)
{
    if (!path || !directory)
        return kFailure;
    // Set before the file is opened, so that a failure to open is reported under this path;
    // prepare() sets it again when the text is read.
    _fileName = path;
    kqFile* file = new kqFile();
    kqResult result = kFailure;
    if (file->open(path, kqFile::kModeRead) != kSuccess)
        result = fail("cannot be opened");
    else
    {
        int64_t size = file->getSize();
        // One byte more than the size is asked for, so even an empty file requests a block that is
        // not of zero length. A negative size leaves the buffer null and ends in the same failure
        // as a lack of memory.
        char* buffer = size >= 0 ? static_cast<char*>(kqDefaultAllocate(size_t(size) + 1)) : nullptr;
        if (!buffer)
            result = fail("no memory for %lld bytes", (long long)size);
        else if (file->read(buffer, size) != size)
            result = fail("shorter than its size");
        else
            result = readText(buffer, size_t(size), path, directory);
        // Freed only after readText() has returned, so the text is there for the parsing and for
        // the resolving of references alike.
        kqFreeMemory(buffer);
        file->close();
    }
    delete file;
    return result;
}

} // namespace Vyx::Core
