// The XML object file's writing: a directory and every object it reaches, named and listed
// depth first, built into a document (updating the one a previous read left) and printed.
#include <cstdio>
#include <cstring>

#include "engine/core/catalogue/kqCoreLists.h"
#include "engine/core/files/kqFile.h"
#include "engine/core/memory/kqAllocation.h"
#include "engine/core/objectfiles/kqKQXShared.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/text/kqXmlOutput.h"

namespace Vyx::Core
{

using namespace kqKQX;

// Turns a directory and the objects it reaches into an XML document, then prints that document to
// memory or to a file. The writer's run works in passes that depend on their order: collect lists
// the objects, giveNames names them, writeObject fills one element per listed object, and
// writeBinaries adds the byte blocks set aside on the way. The passes share one index, so entry i
// of the object list, the name list and the two outside lists is the same object. References are
// written as names, which is why the naming must be finished before the first element is filled.
// The document stays with the file object, and a later write updates it in place.
void kqForEachReachedObject(kqObject* object, void (*visit)(kqObject*, void*), void* user)
{
    // Only one of the three container branches runs for an object, and its fields are walked
    // afterwards in any case. Null entries are passed to visit as they are, so a callback has to
    // test for them.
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
        // Used slots lie scattered over the table, so the walk goes by capacity and not by count.
        // A table holding 3 entries in 16 slots is looked at 16 times, and isValid drops the other
        // 13.
        uint32_t c = tv.table->getCapacity();
        for (uint32_t i = 0; i < c; ++i)
        {
            if (!tv.table->isValid(i))
                continue;
            // Keys come before values within a slot, and that order shows in the order of the
            // objects listed.
            if (isObjectKind(tv.keyKind))
                visit(static_cast<kqObject**>(tv.keys->_block)[i], user);
            if (isObjectKind(tv.valueKind))
                visit(static_cast<kqObject**>(tv.values->_block)[i], user);
        }
    }
    // writeObject walks fields with this same class and this same function. The two must stay in
    // step: a reference written there but not visited here would point at an object that has no
    // element of its own.
    kqMetaObject* meta = writeClassOf(object);
    forEachWrittenField(object, meta,
                        [&](kqMetaField* field)
                        {
                            if (auto* ref = kindOf<kqObjectRefMetaField>(field))
                            {
                                // A field may be a fixed array of references, so its slots are
                                // walked by element count and a single reference is simply the
                                // case of one.
                                for (uint32_t i = 0; i < ref->elementCount(); ++i)
                                    visit(ref->slots(object)[i], user);
                            }
                            else if (auto* mem = kindOf<kqMemoryRefMetaField>(field))
                            {
                                kqMemoryRefValue* m = mem->value(object);
                                // The block's size is in bytes. With 8-byte pointers, a block of
                                // 24 bytes holds 3 references.
                                if (isSingle(field) && isObjectKind(mem->_memType) && m->_block)
                                    for (uint32_t i = 0; i < m->_size / sizeof(void*); ++i)
                                        visit(static_cast<kqObject**>(m->_block)[i], user);
                            }
                            else if (auto* vec = kindOf<kqVectorMetaField>(field))
                            {
                                kqVectorValue* v = vec->value(object);
                                // The storage pointer is tested apart from the count, since a
                                // vector is not trusted here to have a block whenever its count is
                                // above zero.
                                if (isObjectKind(vec->_memType) && v->_storage._block)
                                    for (uint32_t i = 0; i < v->_count; ++i)
                                        visit(static_cast<kqObject**>(v->_storage._block)[i], user);
                            }
                        });
}

// Holds the state of one write. The lists that outlive it belong to the file object f; the tables
// here are built by run for that single pass, so a writer is made afresh for each document.
struct kqKQXWriter
{
    kqKQXWriter(kqKQXFile& file, kqObjectDirectory* d) : f(file), directory(d) {}
    kqKQXFile& f;
    kqObjectDirectory* directory;
    kqXmlRapidDocument* doc = nullptr;
    kqXmlNode* root = nullptr;
    // Gives writeVar the kind of one element of a fixed array field, by which the elements are
    // turned into text.
    ElementKinds elements;
    // Maps an object to its index in f._objectList. It is both the visited mark of collect and the
    // way refText gets from an object to its name.
    kqTUHashTable<kqObject*, int32_t> seenIndex;
    // Maps an object to its position in the directory. An object found here may take its name from
    // the directory and is marked as a root.
    kqTUHashTable<kqObject*, int32_t> directoryIndex;
    // The keys point at text held by the entries of f._nameList, so those entries must stay alive
    // as long as this table is in use.
    kqTUHashTable<const char*, int32_t> usedNames;
    // Objects named by the previous read of this file object.
    kqTUHashTable<kqObject*, int32_t> previousIndex;
    // Copies taken before run empties the file object's own lists. previousIndex leads from an
    // object to its position in both.
    kqObjectList previousObjects;
    kqTDataList<kqStringRef> previousNames;
    kqTDataList<uint8_t> outside; // per seen object: 1 when outside the file
    // Runs parallel to outside. Objects that belong to the file have an entry too, so the indices
    // keep matching.
    kqTDataList<kqHandleName> outsideNames;
    bool outOfMemory = false; // a binary block could not be kept for writing

    // Fits a callable with captures to the plain function pointer kqForEachReachedObject takes:
    // the callable's address travels as the user pointer. The callable need only live until this
    // call returns.
    template <class Visit> void forEachReached(kqObject* object, Visit visit)
    {
        kqForEachReachedObject(
            object, [](kqObject* r, void* user) { (*static_cast<Visit*>(user))(r); }, &visit);
    }

    // Called once for each directory entry. seenIndex carries over between the calls, so an object
    // shared by two entries is listed once, where it was first met. If A refers to B and then C,
    // and B refers to D, the stack holds C below B, and the list becomes A, B, D, C.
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
            // An object can lie on the stack more than once, because the test before pushing knows
            // only objects that are already listed. This second test drops the repeats and also
            // ends cycles.
            if (!o || seenIndex.lookup(o, known))
                continue;
            // The index is taken before the append, so it equals the position the object is about
            // to get.
            seenIndex.insert(o, f._objectList->_count);
            f._objectList->append(o);
            kqHandleName name;
            bool out = kqKQX::nameOutside(f, o, name);
            outside.append(out ? 1 : 0);
            outsideNames.append(name);
            if (out)
                continue; // listed, not entered
            reached.setCount(0);
            forEachReached(o,
                           [&](kqObject* r)
                           {
                               // A first filter that keeps the stack small. Null references end
                               // here, as do references back to objects already listed.
                               if (r && !seenIndex.lookup(r, known))
                                   reached.append(r);
                           });
            for (int32_t i = reached._count - 1; i >= 0; --i)
                stack.append(reached[i]);
        }
    }

    // Picks a base name from the first source that has one: the previous read, the directory, the
    // class name, and last the word "object". The base is then made unique. Names are appended in
    // list order, so name i belongs to object i.
    void giveNames()
    {
        usedNames.activate(uint32_t(f._objectList->_count * 2 + 8));
        for (int32_t i = 0; i < f._objectList->_count; ++i)
        {
            kqObject* o = (*f._objectList)[i];
            kqStringRef base;
            int32_t prev = -1;
            // The position comes from the previous object list, while the names are a list of
            // their own, so it is checked against the length of that list as well.
            if (previousIndex.lookup(o, prev) && prev >= 0 && prev < previousNames._count)
                base = previousNames[prev];
            int32_t at = -1;
            if (base.isNull() && directoryIndex.lookup(o, at))
                base = directory->getObjectName(at)._string;
            // An empty name counts as none, so such an object is named after its class.
            if (base.isNull() || !base.c_str()[0])
                base = writeClassOf(o) ? writeClassOf(o)->_name : kqStringRef("object");
            kqStringRef name = base;
            int32_t dummy = 0;
            if (usedNames.lookup(name.c_str(), dummy))
            {
                char text[600];
                // The suffix is a hexadecimal number that starts at the position of the name being
                // given. If the third object clashes on "node", two names exist already and
                // "node3" is tried first, then "node4", until one is free. The tenth object would
                // start with "nodea".
                for (uint32_t suffix = uint32_t(f._nameList->_count) + 1;; ++suffix)
                {
                    std::snprintf(text, sizeof(text), "%s%x", base.c_str(), suffix);
                    if (!usedNames.lookup(text, dummy))
                        break;
                }
                name = kqStringRef(text);
            }
            f._nameList->append(name);
            // The key is the text of the stored entry and not of the local string, which ends with
            // this pass of the loop.
            usedNames.insert((*f._nameList)[f._nameList->_count - 1].c_str(), i);
        }
    }

    // Copies text into the document's own memory. Nodes and attributes keep pointers, so text from
    // a local buffer would be gone by the time the document is printed.
    const char* str(const char* text) { return doc->allocate_string(text); }

    // Only the value is copied. The attribute name is kept as a pointer, so callers pass string
    // literals.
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

    // Appends at the end of the parent, so the order of calls is the order of elements in the
    // file. The node name is kept as a pointer, like an attribute name.
    kqXmlNode* child(kqXmlNode* parent, const char* name)
    {
        kqXmlNode* n = doc->allocate_node(node_element, name);
        parent->append_node(n);
        return n;
    }

    // Writes one of four texts: "(null)" for no object, "this.name" for a listed one,
    // "namespace.name" for one known only outside, and "ERROR.ERROR" when neither lookup finds it.
    // The buffer must hold at least kMaxReferenceText characters, and longer names are cut to
    // that.
    void refText(kqObject* object, char* out)
    {
        if (!object)
        {
            strcpy(out, "(null)");
            return;
        }
        int32_t at = -1;
        // Listed objects outside the file are answered here too, with their local name. This works
        // because writeObject gives them an element that ties the local name to the outside one.
        if (seenIndex.lookup(object, at) && at >= 0 && at < f._nameList->_count)
        {
            std::snprintf(out, kqKQXFile::kMaxReferenceText, "this.%s", (*f._nameList)[at].c_str());
            return;
        }
        kqHandleName name;
        if (kqKQX::nameOutside(f, object, name))
        {
            std::snprintf(out, kqKQXFile::kMaxReferenceText, "%s.%s",
                          name._ns.getText() ? name._ns.getText() : "",
                          name._name.getText() ? name._name.getText() : "");
            return;
        }
        // The object was neither listed by collect nor named outside. The write goes on, and the
        // lost reference can be found in the file by this text.
        strcpy(out, "ERROR.ERROR");
    }

    void writeRefItem(kqXmlNode* parent, const char* itemName, kqObject* object)
    {
        char text[kqKQXFile::kMaxReferenceText + 1];
        refText(object, text);
        setAttr(child(parent, itemName), "ref", text);
    }

    // Adds an item even when it can give it no value, so the items after it keep their positions.
    // Handles go under "ref" like object references, other kinds under "value".
    void writeValueItem(kqXmlNode* parent, const char* itemName, kqMetaField* kind, const void* address)
    {
        kqXmlNode* item = child(parent, itemName);
        if (!kind)
            return;
        if (isObjectKind(kind))
        {
            char text[kqKQXFile::kMaxReferenceText + 1];
            // The address is that of the slot holding the pointer, not of the object, so it is
            // read once more to reach the object.
            refText(*static_cast<kqObject* const*>(address), text);
            setAttr(item, "ref", text);
            return;
        }
        kqStringRef text = kind->toText(address, nullptr);
        if (!text.isNull())
            setAttr(item, kindOf<kqHandleMetaField>(kind) ? "ref" : "value", text.c_str());
    }

    // Puts a block on the list for writeBinaries and leaves only a reference to it in the var
    // element. The number in the name is the block's position counted from 1, in hexadecimal: the
    // first block is "this.binary1", the tenth "this.binarya".
    void deferBinary(kqXmlNode* var, const kqMemoryRefValue& m, void* handle)
    {
        // With neither a block nor a handle there is nothing to store, and the var element keeps
        // only its name. A handle is enough by itself, since writeBinaries locks it to get the
        // block.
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
        // Counted only after both appends went through, so the number always equals the length of
        // the lists and matches the name writeBinaries derives from the index.
        ++f._binaryBlockIndex;
        // An alignment of 4 or less is left out of the file; 16, for example, is written.
        if (m.alignment() > 4)
            setIntAttr(var, "alignment", m.alignment());
        char text[32];
        std::snprintf(text, sizeof(text), "this.binary%x", uint32_t(f._binaryBlockIndex));
        setAttr(var, "binary", text);
    }

    // Chooses the form of a field by its kind: a byte block is deferred as binary, other blocks
    // and vectors become a count with items, a single value becomes one attribute, and a fixed
    // array a row of items. Blocks and handles are tested first, so fixed arrays of them end in
    // their own branches with only the name written.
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
            // Only whole elements are written: a block of 40 bytes with 8-byte elements gives 5
            // items. The test of size also prevents a division by zero.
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
                // The lock is needed only to read the block's description, so it ends at once. The
                // address may go stale after that, which is why the handle is passed on and
                // writeBinaries locks it again before reading bytes.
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
            // The count attribute is already written at this point; without storage no items
            // follow it.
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
                // A null single reference gets no "ref" attribute at all. In arrays and lists it
                // is written as "(null)" instead, because there the item has to hold its place.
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
        // The number of elements follows from the two sizes: a field of 12 bytes with a type size
        // of 4 gives 3 items. A type size of zero would divide by zero below.
        uint32_t typeSize = field->computeTypeSize();
        if (!typeSize)
            return;
        // References need no element kind, so null is used to send them to writeRefItem.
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

    // Fills an empty element for the object at index. Objects outside the file get only the link
    // from local name to outside name; the others get their attributes, then their items, then
    // their fields.
    void writeObject(kqXmlNode* element, int32_t index)
    {
        kqObject* object = (*f._objectList)[index];
        const char* refname = (*f._nameList)[index].c_str();
        int32_t at = -1;
        // A root is an object the directory names itself, or one whose file or class marks all of
        // its objects so. Objects that are merely reached stay without the attribute.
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
        // These classes take the reference path below whatever element kind viewList reports. That
        // path still reads lv.list, so viewList has to recognise them.
        bool objectList =
            isOfClassNamed(object, "kqObjectList") || isOfClassNamed(object, "kqNonRefCountedObjectList");
        ListView lv = viewList(object);
        TableView tv = viewTable(object);
        if (lv.list)
            setIntAttr(element, "count", uint64_t(lv.list->_count));
        else if (tv.table)
            setIntAttr(element, "count", uint64_t(tv.table->getCount()));
        // The hooks run before items and fields are read, so the values they set are the ones
        // written. The objects were collected earlier, so a reference first set in a hook has no
        // listed object behind it.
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
            // Keys and values lie in two blocks that share the slot number, each with its own
            // stride. Items therefore appear in slot order, not in the order of insertion.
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
                // An object value goes under "ref" and a plain one under "value". A value whose
                // text is null leaves the item with only its key.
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

    // Writes the deferred blocks as Base64, cut into parts. Base64 makes 4 characters of 3 bytes
    // and the text needs a closing zero, so kPartBytes may be at most 1533 for this buffer of 2048
    // characters.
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
            // A copy, so that locking a handle can replace the address and size without touching
            // the list.
            kqMemoryRefValue m = (*f._deferredBinaries)[i];
            void* handle = f._deferredBinaryHandles[i];
            if (handle)
            {
                if (!services || !services->lock || services->lock(handle, &m) != kSuccess)
                    continue;
            }
            kqXmlNode* binary = child(root, "binary");
            char name[32];
            // The name comes from the list index, not from a count of elements written, so a block
            // passed over does not shift the names of those after it.
            std::snprintf(name, sizeof(name), "binary%x", uint32_t(i + 1));
            setAttr(binary, "refname", name);
            setIntAttr(binary, "count", m._size);
            const uint8_t* bytes = static_cast<const uint8_t*>(m._block);
            // An empty block, or one without an address, gets its element with the count but no
            // parts. The last part holds whatever remains.
            for (uint32_t done = 0; done < m._size && bytes;)
            {
                uint32_t n = m._size - done < kqKQXFile::kPartBytes ? m._size - done : kqKQXFile::kPartBytes;
                kqBase64Encode(bytes + done, n, text);
                // setAttr copies the text, so the one buffer can serve the next part.
                setAttr(child(binary, "part"), "value", text);
                done += n;
            }
            if (handle)
                services->unlock(handle);
        }
        kqFreeMemory(text);
    }

    // Runs the passes in the order the shared lists need. An existing document is updated so that
    // elements of known objects keep their places; without one, a new root is made.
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
        // One mark per listed object, set once its old element has been refilled. Objects still
        // unmarked at the end get a new element.
        kqTDataList<uint8_t> updated;
        updated.setCount(f._objectList->_count);
        if (f._objectList->_count)
            memset(updated.data(), 0, size_t(f._objectList->_count));
        if (first && first->type() == node_element)
        {
            root = first;
            if (kqXmlAttribute* a = root->first_attribute("name"))
                root->remove_attribute(a);
            // The index is built over the names just given, so that the old elements can be
            // matched to objects by their refname.
            f.resetNameIndex(uint32_t(f._nameList->_count * 2 + 8));
            for (int32_t i = 0; f._nameIndexHash && i < f._nameList->_count; ++i)
                f._nameIndexHash->insert((*f._nameList)[i], i);
        }
        else
        {
            f._document->clear();
            // Fetched again, because a pointer taken before the clear need not be the current
            // document any more, and later nodes have to come from that one.
            doc = f._document->getRapidDocument();
            root = f._document->createRootElement("kqx");
            if (!root)
                return f.fail("no memory for the document");
        }
        // The counter and both lists start over together, since block names rely on the three
        // agreeing.
        f._binaryBlockIndex = 0;
        if (f._deferredBinaries)
            f._deferredBinaries->setCount(0);
        f._deferredBinaryHandles.setCount(0);
        // Dependencies first: a reader needs them before the objects that use them.
        kqXmlNode* insertBefore = root->first_node();
        writeDependencies(doc, root, insertBefore, directory, path);
        if (first == root)
        {
            // Starts at the node that was first before the dependencies were written. The new
            // dependency elements lie ahead of it, so the removal below meets only the old ones.
            for (kqXmlNode* c = insertBefore; c;)
            {
                // Taken before the node may be removed, after which its link to the next one could
                // not be followed.
                kqXmlNode* next = c->next_sibling();
                if (named(c, "binary") || named(c, "dependency"))
                    root->remove_node(c);
                else if (named(c, "object"))
                {
                    const char* refname = attr(c, "refname");
                    int32_t at = -1;
                    // The name belongs to no object of this write, so the element is left over
                    // from the previous contents and goes.
                    if (!refname || !f.lookupNameIndex(refname, at) || at < 0)
                        root->remove_node(c);
                    else
                    {
                        kqObject* o = (*f._objectList)[at];
                        const char* type = attr(c, "type");
                        bool same = !outside[at] && type && writeClassOf(o) && writeClassOf(o)->_name == type;
                        if (same && !updated[at])
                        {
                            // The element is emptied and refilled where it stands, so an object
                            // that was there before keeps its position in the file.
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
        // Objects without an old element follow the existing ones, in the order they were
        // collected.
        for (int32_t i = 0; i < f._objectList->_count; ++i)
            if (!updated[i])
                writeObject(child(root, "object"), i);
        // Has to come last: the list of blocks is complete only when the last object is written.
        writeBinaries();
        if (outOfMemory)
            return f.fail("no memory for the binary blocks");
        return kSuccess;
    }
};

// Prepares the file object, runs one writer and leaves the result in the kept document. The
// dependencies serve only this run and are cleared whether it succeeded or not.
kqResult kqKQXFile::buildDocument(const char* path, kqObjectDirectory* directory)
{
    if (!path || !directory)
        return kFailure;
    prepare(path, directory);
    // Lives until the return, so it spans the whole run.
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

// The whole text is built in memory before the file is opened, so a failed build leaves an
// existing file as it was.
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
        // A short count is a failure too, since the file would end in the middle of the text.
        if (file->write(out.getText(), int64_t(out.getSize())) != int64_t(out.getSize()))
            result = fail("writing failed");
        // A failed close counts only when nothing went wrong before it, so the first error is the
        // one kept.
        if (file->close() != kSuccess && result == kSuccess)
            result = fail("closing failed");
    }
    delete file;
    return result;
}

} // namespace Vyx::Core
