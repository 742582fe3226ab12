#pragma once
// The working state of one binary object file write, shared by the writer's files: the
// entries found, the strings, classes and kinds of the file, and the writer the entries'
// slots call.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/catalogue/kqCoreRegistration.h"
#include "engine/core/files/kqFile.h"
#include "engine/core/memory/kqAllocation.h"
#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/objectfiles/kqKQBFieldSizes.h"
#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/kqKQBInfo.h"
#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/objectfiles/kqReferenceResolver.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Core::kqKQBWrite
{

inline constexpr bool kHostBig = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

inline uint32_t round4(uint32_t n)
{
    return (n + 3u) & ~3u;
}

inline uint32_t rev32(uint32_t v)
{
    return __builtin_bswap32(v);
}

// Appends numbers in the file's byte order.
struct Out
{
    std::vector<uint8_t>& b;
    bool swap;
    void u32(uint32_t v)
    {
        if (swap)
            v = rev32(v);
        uint8_t t[4];
        memcpy(t, &v, 4);
        b.insert(b.end(), t, t + 4);
    }
    void u16(uint16_t v)
    {
        if (swap)
            v = __builtin_bswap16(v);
        uint8_t t[2];
        memcpy(t, &v, 2);
        b.insert(b.end(), t, t + 2);
    }
    void text(const char* s, size_t n) { b.insert(b.end(), s, s + n); }
    void zeros(size_t n) { b.insert(b.end(), n, 0); }
};

inline bool storedField(kqMetaField* f)
{
    return !f->getStatic() && f->isPersistent();
}

// The field kinds of the meta-field table: the kinds in the Core registration driver's
// order, then any other kind in the order it registered; independent of which class
// happened to register first.
inline std::vector<kqMetaField*> fieldKindTable()
{
    std::vector<kqMetaField*> generics;
    for (int32_t i = 0; i < kqGetStaticMetaFieldCount(); ++i)
        if (kqMetaField* g = kqGetStaticMetaField(i))
            generics.push_back(g);
    std::vector<kqMetaField*> out;
    std::unordered_set<kqMetaField*> taken;
    int32_t count = 0;
    const kqCoreClassPlace* places = kqGetCoreClassPlaces(&count);
    for (int32_t i = 0; i < count; ++i)
    {
        kqMetaObject* meta = places[i].getClassMetaSafe ? kqFindMetaObject(places[i].name) : nullptr;
        if (!meta)
            continue;
        for (kqMetaField* g : generics)
            if (g->getMeta() == meta && taken.insert(g).second)
                out.push_back(g);
    }
    for (kqMetaField* g : generics)
        if (taken.insert(g).second)
            out.push_back(g);
    return out;
}

// The shared generic field of the field's own kind (its class), null when it has none.
inline kqMetaField* kindOf(kqMetaField* field)
{
    return field ? field->getGenericMetaField() : nullptr;
}

struct Writer : kqObjectWriterContext, kqKQBEntryCodec
{
    enum Kind
    {
        kObject,
        kMemory,
        kRaw,
        kExternal,      // an object of a file this one depends on
        kExternalObject, // an object a resolver or a listed handle names
        kInfo,           // an object an information object of an external directory keys
        kIndexed         // an object at an entry position of an external directory
    };
    struct Entry
    {
        Kind kind;
        const void* address;
        kqObject* object;
        uint32_t size; // memory: in-memory bytes
        kqMetaField* elementKind;
        int32_t alignment;
        bool counted;
        std::string name;
        int32_t typeIndex = -1;
        std::string directoryName = {}; // external: the file and the object's name in it
        std::string entryName = {};
        // info: the key (entryName) and the information object's name (directoryName);
        // both: the position in the external table; indexed: the other file's entry
        int32_t directoryIndex = -1, entryIndex = -1;
        kqMetaObject* entryType = nullptr;
        kqMetaObject* objectType = nullptr;
        int32_t objectTypeIndex = -1;
    };

    bool swap = false;
    std::string error;
    std::vector<Entry> entries;
    std::unordered_map<const void*, int32_t> positions;
    bool collecting = true;
    std::vector<std::string> strings;
    std::unordered_set<std::string> pending;
    kqMetaObjectStreamList classes;
    std::vector<kqMetaField*> kinds;
    std::unordered_map<kqMetaField*, int32_t> kindIndex;
    std::map<uint32_t, std::string> hashNames;
    std::vector<kqMemoryPool*> pools;

    ~Writer() override { classes.clear(); }

    int32_t findEntry(const void* address) override
    {
        auto it = positions.find(address);
        return it == positions.end() ? -1 : it->second;
    }
    int32_t add(Entry e)
    {
        int32_t at = int32_t(entries.size());
        positions.emplace(e.address, at);
        entries.push_back(std::move(e));
        return at;
    }
    int32_t addPointer(const void* address) override
    {
        if (!address || findEntry(address) >= 0)
            return -1;
        return add({kRaw, address, nullptr, 0, nullptr, -1, false, {}});
    }
    int32_t addMemory(const void* block, uint32_t size, kqMetaField* kind, int32_t alignment, bool counted) override
    {
        int32_t at = findEntry(block);
        if (at >= 0 || !block)
            return at;
        kqMetaField* k = kind ? kind : kqCharMetaField::getGenericMetaFieldSafe();
        // A block an element of another block holds is bytes to the element; the kind its
        // file gave it, when read, keeps it byte-reversed in the other order.
        if (k == kqCharMetaField::getGenericMetaFieldSafe() && blind)
            if (auto it = blind->blockKinds.find(block); it != blind->blockKinds.end() && it->second.bytes == size)
                if (uint32_t ts = it->second.kind->computeTypeSize(); ts && size % ts == 0)
                    k = it->second.kind;
        return add({kMemory, block, nullptr, size, k, alignment, counted, {}});
    }
    int32_t insertString(const char* text) override
    {
        if (!text)
            return -1;
        if (collecting)
        {
            pending.insert(text);
            return 0;
        }
        auto it = std::lower_bound(strings.begin(), strings.end(), text,
                                   [](const std::string& a, const char* b) { return strcmp(a.c_str(), b) < 0; });
        if (it == strings.end() || *it != text)
        {
            error = std::string("a string appeared after the string table was made: \"") + text + "\"";
            return -1;
        }
        return int32_t(it - strings.begin());
    }
    int32_t getMemoryPoolIndex(kqMemoryPool* pool) override
    {
        if (!pool)
            return -1;
        auto it = std::find(pools.begin(), pools.end(), pool);
        if (it != pools.end())
            return int32_t(it - pools.begin());
        pools.push_back(pool);
        return int32_t(pools.size() - 1);
    }
    void recordHashName(uint32_t hash, const char* text) override
    {
        if (text)
            hashNames.emplace(hash, text);
    }
    int32_t getTypeIndex(kqMetaObject* meta) override { return classes.addWithParents(meta); }
    int32_t kindPosition(kqMetaField* field)
    {
        auto it = kindIndex.find(kindOf(field));
        return it == kindIndex.end() ? -1 : it->second;
    }

    // A reached object another file names is written as a reference to that file's object.
    int32_t addReached(kqObject* object);
    std::vector<kqDirectory*> externalDirectories;
    std::unordered_map<const void*, kqDirEntry*> given; // the caller's info and indexed entries

    // The caller's own info or indexed entry for the object; -1 without one.
    int32_t addGiven(kqObject* object, const char* name);
    // An object of one of the external directories: by an information object's key first
    // (a name outlives the other file's order), else by its entry's position.
    // What each external directory holds, looked up once per write (not per reached object):
    // its named information objects, the place of each object in its object directory and
    // the first entry holding each object.
    struct ExternalLookup
    {
        std::vector<kqInfo*> infos;
        bool hasObjectDirectory = false;
        std::unordered_map<const kqObject*, int32_t> place;
        std::unordered_map<const kqObject*, kqDirEntry*> entry;
        std::unordered_map<const kqDirEntry*, int32_t> entryIndex;
    };
    std::vector<ExternalLookup> externalLookups;
    void buildExternalLookups();

    int32_t addInExternal(kqObject* object);
    std::vector<kqObjectDirectory*> dependencies;
    kqReferenceResolverSet* resolvers = nullptr;

    // The name another part of the program knows the object by: the file's resolvers, the
    // global ones, then a handle in a listed namespace.
    static bool usable(const kqHandleName& n) { return n._ns.getText() && n._name.getText() && n._name._hash; }
    bool nameOutside(kqObject* object, kqHandleName& named);

    int32_t addObject(kqObject* object, const char* name)
    {
        int32_t at = findEntry(object);
        if (at >= 0 || !object)
            return at;
        // An object the program knows by name (a class description, a bound handle) is
        // written as that name also when it is one of the directory's own.
        if (int32_t given = addGiven(object, name); given >= 0)
            return given;
        kqHandleName named;
        if (name && nameOutside(object, named))
            return add({kExternalObject, object, nullptr, 0, nullptr, -1, false, name, -1, named._ns.getText(),
                        named._name.getText()});
        return add({kObject, object, object, 0, nullptr, -1, false, name ? name : ""});
    }

    // Stored image of one block: count × the element kind's image.
    bool blockImage(const Entry& e, Out& out)
    {
        kqMetaField* k = e.elementKind;
        uint32_t ts = k->computeTypeSize(), ss = k->getImageSize();
        if (!ts || !ss)
            return error = "a memory block's element kind has no size", false;
        uint32_t count = e.size / ts;
        const uint8_t* src = static_cast<const uint8_t*>(e.address);
        size_t start = out.b.size();
        if (k->isPlainValue() && ts == ss)
        {
            out.b.insert(out.b.end(), src, src + size_t(count) * ts);
            if (swap)
                k->endianSwapMemory(out.b.data() + start, count);
        }
        else
        {
            out.b.resize(start + size_t(count) * ss);
            for (uint32_t i = 0; i < count; ++i)
                if (k->writeRawFieldMem(src + size_t(i) * ts, out.b.data() + start + size_t(i) * ss, this, swap) < 0)
                    return error = "a memory block's element does not fit its stored form", false;
        }
        out.zeros(round4(uint32_t(out.b.size() - start)) - (out.b.size() - start));
        return true;
    }
    // Objects read blind and their classes, listed after the program's classes.
    const kqKQBBlindStore* blind = nullptr;
    std::vector<const kqKQBBlindClass*> blindClasses;
    std::unordered_map<const kqKQBBlindClass*, int32_t> blindIndex;
    int32_t blindBase = 0;
    const kqKQBBlindObject* blindOf(kqObject* o) const { return blind && o ? blind->find(o) : nullptr; }
    int32_t addBlindClass(const kqKQBBlindClass* c);
    // A blind object's values beyond its known ancestor's, as the file stores them.
    void blindValues(const kqKQBBlindObject& b, Out& out);

    // The blocks, raw addresses, strings and objects a blind object's values name.
    void collectBlind(const kqKQBBlindObject& b);

    // The entries' write slots.
    std::vector<uint8_t> objectsOut, memoryOut;
    uint32_t memoryCount = 0;
    void recordClass(kqObjectDirEntry* oe) override
    {
        if (kqObject* o = oe->getObject())
            oe->setTypeMeta(o->getMeta());
    }
    kqResult countObject(kqObjectDirEntry* oe) override
    {
        oe->_typeMetaIndex = entries[size_t(oe->_index)].typeIndex;
        return kSuccess;
    }
    kqResult countBlock(kqMemoryDirEntry*) override
    {
        ++memoryCount;
        return kSuccess;
    }
    kqResult writeObject(kqObjectDirEntry* oe) override
    {
        const Entry& e = entries[size_t(oe->_index)];
        size_t at = objectsOut.size();
        objectsOut.resize(at + e.object->computeSerializedSize());
        if (e.object->serialize(objectsOut.data() + at, objectsOut.size() - at, this, swap) < 0)
        {
            error = std::string("an object of class ") + e.object->getClassName() + " cannot be written";
            return kFailure;
        }
        if (const kqKQBBlindObject* b = blindOf(e.object))
        {
            Out values{objectsOut, swap};
            blindValues(*b, values);
            uint32_t head[2] = {uint32_t(e.typeIndex), uint32_t(objectsOut.size() - at)};
            for (uint32_t& x : head)
                x = swap ? rev32(x) : x;
            memcpy(objectsOut.data() + at, head, 8);
        }
        return kSuccess;
    }
    kqResult writeBlock(kqMemoryDirEntry* me) override
    {
        Out out{memoryOut, swap};
        return blockImage(entries[size_t(me->_index)], out) ? kSuccess : kFailure;
    }

    uint32_t storedBlockSize(const Entry& e) const
    {
        uint32_t ts = e.elementKind->computeTypeSize();
        return ts ? e.size / ts * e.elementKind->getImageSize() : 0;
    }
};

// The external directory and dependency tables (kqKQBWriteOutside.cpp), empty when the
// file has none; failure names the problem in error.
kqResult writeOutsideTables(Writer& w, kqObjectDirectory* directory, const kqKQBWriteOptions& options,
                            std::vector<uint8_t>& extTable, std::vector<uint8_t>& depTable, bool& hasExternal,
                            bool& hasDependencies, std::string& error);

} // namespace Vyx::Core::kqKQBWrite
