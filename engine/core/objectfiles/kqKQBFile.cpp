// The binary object file: writer, reader, loader and saver (docs/formats/kqb.md).
#include "engine/core/objectfiles/kqKQBFile.h"

#include <algorithm>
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
#include "engine/core/objectfiles/kqKQBInfo.h"
#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/objectfiles/kqReferenceResolver.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Core
{

bool kqKQBObjectSaver::_bigEndian = false;

namespace
{

constexpr bool kHostBig = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

uint32_t round4(uint32_t n)
{
    return (n + 3u) & ~3u;
}

uint32_t rev32(uint32_t v)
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

bool storedField(kqMetaField* f)
{
    return !f->getStatic() && f->isPersistent();
}

// The field kinds of the meta-field table: the kinds in the Core registration driver's
// order, then any other kind in the order it registered; independent of which class
// happened to register first.
std::vector<kqMetaField*> fieldKindTable()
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
kqMetaField* kindOf(kqMetaField* field)
{
    return field ? field->getGenericMetaField() : nullptr;
}

// ---- writing -------------------------------------------------------------------------------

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
    int32_t addReached(kqObject* object)
    {
        if (!object || findEntry(object) >= 0)
            return findEntry(object);
        for (kqObjectDirectory* d : dependencies)
            if (const kqName& n = d->findObjectName(object); n._hash != 0 && n.getText())
            {
                const char* file = d->_path.c_str() && *d->_path.c_str() ? d->_path.c_str() : d->_name.getText();
                if (file && *file)
                    return add({kExternal, object, nullptr, 0, nullptr, -1, false, {}, -1, file, n.getText()});
            }
        if (int32_t at = addGiven(object, nullptr); at >= 0)
            return at;
        if (int32_t at = addInExternal(object); at >= 0)
            return at;
        kqHandleName named;
        if (nameOutside(object, named))
            return add({kExternalObject, object, nullptr, 0, nullptr, -1, false, {}, -1, named._ns.getText(),
                        named._name.getText()});
        return addObject(object, nullptr);
    }
    std::vector<kqDirectory*> externalDirectories;
    std::unordered_map<const void*, kqDirEntry*> given; // the caller's info and indexed entries

    // The caller's own info or indexed entry for the object; -1 without one.
    int32_t addGiven(kqObject* object, const char* name)
    {
        auto it = given.find(object);
        if (it == given.end())
            return -1;
        Entry e{kInfo, object, nullptr, 0, nullptr, -1, false, name ? name : ""};
        if (auto* info = dynamic_cast<kqExternalInfoEntry*>(it->second))
        {
            e.entryName = info->_key.c_str() ? info->_key.c_str() : "";
            e.directoryName = info->_infoName.c_str() ? info->_infoName.c_str() : "";
            e.directoryIndex = info->_directoryIndex;
        }
        else
        {
            auto* indexed = static_cast<kqExternalIndexedEntry*>(it->second);
            e.kind = kIndexed;
            e.directoryIndex = indexed->_directoryIndex;
            e.entryIndex = indexed->_entryIndex;
            e.entryType = indexed->_entryType;
            e.objectType = indexed->_objectType ? indexed->_objectType : object->getMeta();
        }
        return add(std::move(e));
    }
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
    void buildExternalLookups()
    {
        externalLookups.resize(externalDirectories.size());
        for (size_t d = 0; d < externalDirectories.size(); ++d)
        {
            kqDirectory* x = externalDirectories[d];
            ExternalLookup& l = externalLookups[d];
            for (int32_t i = 0; i < x->getInfoCount(); ++i)
                l.infos.push_back(x->getInfo(i));
            for (int32_t i = 0; i < x->getEntryCount(); ++i)
            {
                kqDirEntry* other = x->getEntry(i);
                kqObject* held = nullptr;
                if (auto* oe = dynamic_cast<kqObjectDirEntry*>(other))
                {
                    held = oe->getObject();
                    // A binary file read into a registry lists its information objects as entries.
                    if (held && held->isOfType(kqInfo::getClassMetaSafe()))
                        l.infos.push_back(static_cast<kqInfo*>(held));
                }
                else if (auto* xe = dynamic_cast<kqExternalEntryBase*>(other))
                    held = xe->getObject();
                if (held && l.entry.emplace(held, other).second)
                    l.entryIndex.emplace(other, i);
            }
            // A reader finds information objects by name only.
            l.infos.erase(std::remove_if(l.infos.begin(), l.infos.end(),
                                         [](kqInfo* info) { return !info || !info->_name.c_str() || !*info->_name.c_str(); }),
                          l.infos.end());
            if (kqObjectDirectory* od = x->_objectDirectory)
            {
                l.hasObjectDirectory = true;
                for (int32_t i = 0; i < od->getObjectCount(); ++i)
                    if (kqObject* o = od->getObject(i))
                        l.place.emplace(o, i);
            }
        }
    }

    int32_t addInExternal(kqObject* object)
    {
        if (externalDirectories.empty())
            return -1;
        if (externalLookups.size() != externalDirectories.size())
            buildExternalLookups();
        for (size_t d = 0; d < externalDirectories.size(); ++d)
            for (kqInfo* info : externalLookups[d].infos)
            {
                kqStringRef key = info->makeReference(object, nullptr);
                if (key.c_str() && *key.c_str() && info->getObjectForKey(key.c_str()) == object)
                {
                    Entry e{kInfo, object, nullptr, 0, nullptr, -1, false, {}, -1, info->_name.c_str(), key.c_str()};
                    e.directoryIndex = int32_t(d);
                    return add(std::move(e));
                }
            }
        for (size_t d = 0; d < externalDirectories.size(); ++d)
        {
            const ExternalLookup& l = externalLookups[d];
            // Entries lie in address order, which the next load lays out anew: a directory
            // with an object directory names its objects by their place in it (the file's order).
            auto place = l.place.find(object);
            if (l.hasObjectDirectory && place == l.place.end())
                continue;
            auto held = l.entry.find(object);
            if (held == l.entry.end())
                continue;
            Entry e{kIndexed, object, nullptr, 0, nullptr, -1, false, {}};
            e.directoryIndex = int32_t(d);
            e.entryIndex = l.hasObjectDirectory ? place->second : l.entryIndex.at(held->second);
            e.entryType = held->second->getMeta();
            e.objectType = object->getMeta();
            return add(std::move(e));
        }
        return -1;
    }
    std::vector<kqObjectDirectory*> dependencies;
    kqReferenceResolverSet* resolvers = nullptr;

    // The name another part of the program knows the object by: the file's resolvers, the
    // global ones, then a handle in a listed namespace.
    static bool usable(const kqHandleName& n) { return n._ns.getText() && n._name.getText() && n._name._hash; }
    bool nameOutside(kqObject* object, kqHandleName& named)
    {
        if (resolvers && resolvers->makeReference(object, nullptr, named) == kSuccess && usable(named))
            return true;
        if (kqExternalReferenceSystem* system = kqExternalReferenceSystem::getInstance())
            if (kqReferenceResolverSet* global = system->getGlobalSet();
                global && global->makeReference(object, nullptr, named) == kSuccess && usable(named))
                return true;
        if (kqObjectHandleManager* handles = kqObjectHandleManager::getCurrent();
            handles && handles->isInListedNamespace(object))
        {
            named = handles->getHandleName(object);
            return usable(named);
        }
        return false;
    }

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
    int32_t addBlindClass(const kqKQBBlindClass* c)
    {
        if (auto it = blindIndex.find(c); it != blindIndex.end())
            return it->second;
        if (c->parent)
            addBlindClass(c->parent.get());
        int32_t at = blindBase + int32_t(blindClasses.size());
        blindClasses.push_back(c);
        blindIndex.emplace(c, at);
        return at;
    }
    // A blind object's values beyond its known ancestor's, as the file stores them.
    void blindValues(const kqKQBBlindObject& b, Out& out)
    {
        std::vector<kqKQBBlindClass::Field> fields;
        b.cls->fields(fields);
        for (size_t k = 0; k < fields.size(); ++k)
        {
            const kqKQBBlindClass::Field& f = fields[k];
            const kqKQBBlindObject::Value* v = k < b.values.size() ? &b.values[k] : nullptr;
            size_t start = out.b.size();
            uint32_t words = f.size / 4;
            if (dynamic_cast<kqStringMetaField*>(f.kind))
                for (uint32_t i = 0; i < words; ++i)
                    out.u32(uint32_t(v && i < v->texts.size() && !v->nulls[i] ? insertString(v->texts[i].c_str()) : -1));
            else if (dynamic_cast<kqObjectRefMetaField*>(f.kind))
                for (uint32_t i = 0; i < words; ++i)
                    out.u32(uint32_t(v && i < v->objects.size() && v->objects[i] ? findEntry(v->objects[i]) : -1));
            else if (f.kind->isPlainValue() && v && v->bytes.size() == f.size)
            {
                out.b.insert(out.b.end(), v->bytes.begin(), v->bytes.end());
                if (swap)
                    kqKQBSwapStoredValue(f.kind, out.b.data() + start, f.size);
            }
            else if (dynamic_cast<kqVectorMetaField*>(f.kind) && words >= 2)
            {
                const kqKQBBlindObject::Block* kb = v && !v->blocks.empty() ? &v->blocks[0] : nullptr;
                int32_t at = kb && kb->block ? findEntry(kb->block) : -1;
                out.u32(uint32_t(at));
                out.u32(at >= 0 ? v->count : 0);
            }
            else if (dynamic_cast<kqMemoryRefMetaField*>(f.kind))
                for (uint32_t i = 0; i < words; ++i)
                {
                    const kqKQBBlindObject::Block* kb = v && i < v->blocks.size() ? &v->blocks[i] : nullptr;
                    int32_t at = -1;
                    if (kb && kb->block)
                        at = findEntry(kb->block);
                    else if (kb && kb->onlyPool)
                        at = -2 - getMemoryPoolIndex(kb->onlyPool);
                    out.u32(uint32_t(at));
                }
            else if (dynamic_cast<kqHandleMetaField*>(f.kind))
                for (uint32_t i = 0; i < words; ++i)
                {
                    uint32_t hash = 0;
                    if (v && v->bytes.size() >= 4 * size_t(i + 1))
                        memcpy(&hash, v->bytes.data() + 4 * i, 4);
                    if (v && i < v->texts.size() && !v->nulls[i])
                        recordHashName(hash, v->texts[i].c_str());
                    out.u32(hash);
                }
            else if (dynamic_cast<kqRawRefMetaField*>(f.kind))
                for (uint32_t i = 0; i < words; ++i)
                    out.u32(uint32_t(v && i < v->texts.size() && !v->nulls[i] ? findEntry(&v->texts[i]) : -1));
            else if (auto* compound = dynamic_cast<kqCompoundMetaField*>(f.kind); compound && v && !v->memory.empty())
            {
                uint32_t ts = compound->computeTypeSize(), ss = compound->getImageSize();
                out.b.resize(start + round4(f.size));
                for (uint32_t i = 0; ts && ss && (i + 1) * ss <= f.size && size_t(i + 1) * ts <= v->memory.size(); ++i)
                    if (compound->writeRawFieldMem(v->memory.data() + size_t(i) * ts, out.b.data() + start + size_t(i) * ss,
                                                   this, swap) < 0)
                        error = "a value of an object read blind cannot be written";
            }
            else if (dynamic_cast<kqRefMetaField*>(f.kind))
                for (uint32_t i = 0; i < words; ++i)
                    out.u32(uint32_t(-1));
            out.zeros(start + round4(f.size) - out.b.size());
        }
    }

    // The blocks, raw addresses, strings and objects a blind object's values name.
    void collectBlind(const kqKQBBlindObject& b)
    {
        std::vector<kqKQBBlindClass::Field> fields;
        b.cls->fields(fields);
        for (size_t k = 0; k < b.values.size(); ++k)
        {
            const kqKQBBlindObject::Value& v = b.values[k];
            for (kqObject* o : v.objects)
                if (o)
                    addReached(o);
            for (const kqKQBBlindObject::Block& kb : v.blocks)
            {
                if (kb.onlyPool)
                    getMemoryPoolIndex(kb.onlyPool);
                if (!kb.block || !kb.kind)
                    continue;
                auto* ref = dynamic_cast<kqObjectRefMetaField*>(kb.kind);
                addMemory(kb.block, kb.bytes, kb.kind, kb.alignment, ref && ref->counted());
                if (uint32_t ts = kb.kind->computeTypeSize(); ref && ts == sizeof(kqObject*))
                    for (uint32_t i = 0; i < kb.bytes / ts; ++i)
                        if (kqObject* o = static_cast<kqObject* const*>(kb.block)[i])
                            addReached(o);
            }
            if (k >= fields.size())
                continue;
            if (dynamic_cast<kqRawRefMetaField*>(fields[k].kind))
                for (size_t i = 0; i < v.texts.size(); ++i)
                    if (!v.nulls[i])
                        if (int32_t at = addPointer(&v.texts[i]); at >= 0)
                            entries[size_t(at)].name = v.texts[i];
            if (uint32_t ts = fields[k].kind->computeTypeSize(); !v.memory.empty() && ts)
                for (size_t at = 0; at + ts <= v.memory.size(); at += ts)
                    fields[k].kind->collectReferences(v.memory.data() + at, this);
        }
    }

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

void collectObject(Writer& w, kqObject* object)
{
    kqMetaObject* meta = object->getMeta();
    for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
    {
        kqMetaField* f = meta->getIndexedMetaField(i);
        if (storedField(f))
            f->collectReferences(f->address(object), &w);
    }
}

template <class T> T* makeTemporary()
{
    return static_cast<T*>(kqMetaObject::createInstance(T::getClassMetaSafe(), kqObjectPoolById(kqPoolId::kTemporary)));
}

} // namespace

kqResult kqKQBBuildFile(kqObjectDirectory* directory, const kqKQBWriteOptions& options, std::vector<uint8_t>& bytes,
                        std::string& error)
{
    bytes.clear();
    if (!directory)
        return error = "no directory", kFailure;
    Writer w;
    w.swap = options.bigEndian != kHostBig;
    w.blind = directory->_blindStore;
    w.kinds = fieldKindTable();
    for (size_t i = 0; i < w.kinds.size(); ++i)
        w.kindIndex.emplace(w.kinds[i], int32_t(i));

    // The names travel in a "root" information object listing the objects in order.
    kqSmartPointer<kqInfoList> infos;
    infos.adopt(makeTemporary<kqInfoList>());
    kqSmartPointer<kqObjectDirectoryKQBInfo> root;
    root.adopt(makeTemporary<kqObjectDirectoryKQBInfo>());
    if (!infos.get() || !root.get() || root->fill(directory) != kSuccess)
        return error = "no memory for the root information object", kFailure;
    root->_name = "root";
    infos->append(root.get());
    for (kqObject* o : *directory)
        if (o && o->isOfType(kqInfo::getClassMetaSafe()))
            infos->append(static_cast<kqInfo*>(o));

    // Entry order: the information list, then first discovery through references, breadth
    // first; the same directory always gives the same file.
    for (kqObjectDirectory* d : directory->dependencies())
        if (d)
            w.dependencies.push_back(d);
    w.resolvers = options.resolvers;
    for (kqDirectory* x : options.externalDirectories)
        if (!x)
            return error = "an external directory of the file is missing", kFailure;
    w.externalDirectories = options.externalDirectories;
    for (kqDirEntry* e : options.externalEntries)
    {
        auto* xe = dynamic_cast<kqExternalEntryBase*>(e);
        bool kind = dynamic_cast<kqExternalInfoEntry*>(e) || dynamic_cast<kqExternalIndexedEntry*>(e);
        if (!xe || !kind || !xe->getObject())
            return error = "an external entry given is neither an info nor an indexed entry of an object", kFailure;
        int32_t at = dynamic_cast<kqExternalInfoEntry*>(e) ? static_cast<kqExternalInfoEntry*>(e)->_directoryIndex
                                                            : static_cast<kqExternalIndexedEntry*>(e)->_directoryIndex;
        if (at < 0 || size_t(at) >= w.externalDirectories.size())
            return error = "an external entry given names no directory of the file's external table", kFailure;
        w.given.emplace(xe->getObject(), e);
    }
    int32_t infoPlace = w.addObject(infos.get(), nullptr);
    for (int32_t i = 0; i < directory->getObjectCount(); ++i)
        w.addObject(directory->getObject(i), directory->getObjectName(i).getText());

    // The class table starts with the entry classes; every string is collected before any
    // position into the string table is written.
    w.classes.addWithParents(kqDirEntry::getClassMetaSafe());
    kqMetaObject* entryClasses[] = {kqObjectDirEntry::getClassMetaSafe(), kqMemoryDirEntry::getClassMetaSafe(),
                                    kqExternalDirEntry::getClassMetaSafe(), kqExternalObjectEntry::getClassMetaSafe(),
                                    kqExternalInfoEntry::getClassMetaSafe(),
                                    kqExternalIndexedEntry::getClassMetaSafe()};
    for (kqMetaObject* m : entryClasses)
        w.classes.addWithParents(m);
    // Until nothing new is found: objects reached (what objects read blind refer to too),
    // then their blocks, then the blocks elements of blocks name, then the objects those hold.
    size_t walked = 0, collected = 0, scanned = 0;
    std::unordered_set<size_t> elementHeld; // blocks only elements of other blocks were seen naming
    for (size_t known = SIZE_MAX; known != w.entries.size();)
    {
        known = w.entries.size();
        for (; walked < w.entries.size(); ++walked)
        {
            if (w.entries[walked].kind != Writer::kObject)
                continue;
            kqForEachReachedObject(
                w.entries[walked].object,
                [](kqObject* r, void* user)
                {
                    if (r)
                        static_cast<Writer*>(user)->addReached(r);
                },
                &w);
            if (const kqKQBBlindObject* b = w.blindOf(w.entries[walked].object))
                w.collectBlind(*b);
        }
        // Objects settle their storage before their blocks are listed (serialising runs it again).
        size_t objects = w.entries.size();
        for (size_t j = collected; j < objects; ++j)
            if (w.entries[j].kind == Writer::kObject)
            {
                w.entries[j].object->clean();
                w.entries[j].object->preWrite();
            }
        for (; collected < objects; ++collected)
            if (w.entries[collected].kind == Writer::kObject)
                collectObject(w, w.entries[collected].object);
        // A block of memory references names blocks of its own: listed too (and theirs), or
        // the elements would be written as "not in directory" and read back empty. Objects a
        // block of object references listed that way holds are written with it, as are
        // those a field's block holds.
        for (; scanned < w.entries.size(); ++scanned)
        {
            // Copied out: listing what the block names grows the entries.
            if (w.entries[scanned].kind != Writer::kMemory)
                continue;
            kqMetaField* kind = w.entries[scanned].elementKind;
            const void* address = w.entries[scanned].address;
            uint32_t size = w.entries[scanned].size;
            if (auto* ref = dynamic_cast<kqMemoryRefMetaField*>(kind))
            {
                if (uint32_t ts = ref->computeTypeSize(); ts == sizeof(kqMemoryRefValue))
                    for (uint32_t i = 0; i < size / ts; ++i)
                    {
                        size_t before = w.entries.size();
                        ref->collectReferences(static_cast<const uint8_t*>(address) + size_t(i) * ts, &w);
                        for (size_t k = before; k < w.entries.size(); ++k)
                            elementHeld.insert(k);
                    }
            }
            else if (dynamic_cast<kqObjectRefMetaField*>(kind) && elementHeld.count(scanned))
                for (uint32_t i = 0; i < size / sizeof(kqObject*); ++i)
                    if (kqObject* o = static_cast<kqObject* const*>(address)[i])
                        w.addReached(o);
        }
    }
    size_t objectCount = w.entries.size();
    std::vector<uint8_t> scratch;
    for (size_t j = 0; j < objectCount; ++j)
    {
        if (w.entries[j].kind != Writer::kObject)
            continue;
        kqObject* o = w.entries[j].object;
        // What its reader would refuse to make is not written (the file could not be read).
        if (!kqKQBMayMakeClass(o->getMeta()))
            return error = std::string("an object of class ") + o->getClassName() +
                           " cannot be written: binary files may not make objects of it",
                   kFailure;
        scratch.assign(o->computeSerializedSize(), 0);
        if (o->serialize(scratch.data(), scratch.size(), &w, w.swap) < 0)
            return error = std::string("an object of class ") + o->getClassName() + " cannot be written", kFailure;
        uint32_t t;
        memcpy(&t, scratch.data(), 4);
        w.entries[j].typeIndex = int32_t(w.swap ? rev32(t) : t);
    }
    // Indexed entries name the classes of the other file's entry and object.
    for (Writer::Entry& e : w.entries)
        if (e.kind == Writer::kIndexed)
        {
            e.typeIndex = e.entryType ? w.classes.addWithParents(e.entryType) : -1;
            e.objectTypeIndex = e.objectType ? w.classes.addWithParents(e.objectType) : -1;
        }
    // Every class of the program is listed now; an object read blind is of its own class.
    w.blindBase = w.classes.entries.count;
    for (Writer::Entry& e : w.entries)
        if (const kqKQBBlindObject* b = e.kind == Writer::kObject ? w.blindOf(e.object) : nullptr)
        {
            if (w.classes.indexOf(b->cls->known) < 0)
                return error = "an object read blind is no longer of its class's known ancestor", kFailure;
            e.typeIndex = w.addBlindClass(b->cls.get());
            for (const kqKQBBlindObject::Value& v : b->values)
                for (size_t i = 0; i < v.texts.size(); ++i)
                    if (!v.nulls[i])
                        w.pending.insert(v.texts[i]);
        }
    for (const Writer::Entry& e : w.entries)
    {
        if (!e.name.empty())
            w.pending.insert(e.name);
        if (e.kind == Writer::kExternal || e.kind == Writer::kExternalObject || e.kind == Writer::kInfo)
            w.pending.insert(e.directoryName), w.pending.insert(e.entryName);
    }
    for (Writer::Entry& e : w.entries)
        if (e.kind == Writer::kMemory && !e.elementKind->isPlainValue())
        {
            std::vector<uint8_t> tmp;
            Out o{tmp, w.swap};
            if (!w.blockImage(e, o))
                return error = w.error, kFailure;
        }
    w.strings.assign(w.pending.begin(), w.pending.end());
    std::sort(w.strings.begin(), w.strings.end());
    w.collecting = false;
    if (w.entries.size() > 0x7fffffff)
        return error = "too many entries", kFailure;

    // Entry records.
    std::vector<std::vector<uint8_t>> records;
    kqMemoryPool* temp = kqObjectPoolById(kqPoolId::kTemporary);
    // The file the entries' slots are given: this write is its codec.
    kqSmartPointer<kqKQBFile> slots;
    slots.adopt(kqKQBFile::instantiateFromPool(temp ? temp : kqObjectPoolById(kqPoolId::kDefault)));
    if (!slots.get())
        return error = "no memory for the file's working state", kFailure;
    slots->_entryCodec = &w;
    std::vector<kqSmartPointer<kqDirEntry>> made(w.entries.size());
    for (size_t j = 0; j < w.entries.size(); ++j)
    {
        const Writer::Entry& e = w.entries[j];
        kqSmartPointer<kqDirEntry>& entry = made[j];
        if (e.kind == Writer::kObject)
        {
            auto* oe = static_cast<kqObjectDirEntry*>(kqMetaObject::createInstance(kqObjectDirEntry::getClassMetaSafe(), temp));
            if (oe)
            {
                oe->_memoryPoolHandle = options.poolTables ? w.getMemoryPoolIndex(e.object->getMemoryPool()) : -1;
                oe->setRef(e.object);
            }
            entry.adopt(oe);
        }
        else if (e.kind == Writer::kMemory)
        {
            auto* me = static_cast<kqMemoryDirEntry*>(kqMetaObject::createInstance(kqMemoryDirEntry::getClassMetaSafe(), temp));
            if (me)
            {
                me->_memSize = int32_t(w.storedBlockSize(e));
                me->_memTypeIndex = w.kindPosition(e.elementKind);
                me->_refCounted = e.counted;
                // Elements widened in memory (references, names) are stored at 4 bytes and
                // aligned as a 32-bit writer aligns them: the file does not follow the host.
                bool widened = e.elementKind->computeTypeSize() != e.elementKind->getImageSize();
                me->_alignment = widened && e.alignment > 4 ? 4 : e.alignment;
                me->_memoryPoolHandle = -1;
            }
            entry.adopt(me);
        }
        else if (e.kind == Writer::kExternalObject)
        {
            auto* xe = static_cast<kqExternalObjectEntry*>(
                kqMetaObject::createInstance(kqExternalObjectEntry::getClassMetaSafe(), temp));
            if (xe)
            {
                xe->_resolveNamespace = e.directoryName.c_str();
                xe->_resolveName = e.entryName.c_str();
            }
            entry.adopt(xe);
        }
        else if (e.kind == Writer::kExternal)
        {
            auto* xe = static_cast<kqExternalDirEntry*>(
                kqMetaObject::createInstance(kqExternalDirEntry::getClassMetaSafe(), temp));
            if (xe)
            {
                xe->_directoryName = e.directoryName.c_str();
                xe->_entryName = e.entryName.c_str();
                xe->_entryIndex = -1;
            }
            entry.adopt(xe);
        }
        else if (e.kind == Writer::kInfo)
        {
            auto* xe = static_cast<kqExternalInfoEntry*>(
                kqMetaObject::createInstance(kqExternalInfoEntry::getClassMetaSafe(), temp));
            if (xe)
            {
                xe->_key = e.entryName.c_str();
                xe->_infoName = e.directoryName.c_str();
                xe->_directoryIndex = e.directoryIndex;
            }
            entry.adopt(xe);
        }
        else if (e.kind == Writer::kIndexed)
        {
            auto* xe = static_cast<kqExternalIndexedEntry*>(
                kqMetaObject::createInstance(kqExternalIndexedEntry::getClassMetaSafe(), temp));
            if (xe)
            {
                xe->_directoryIndex = e.directoryIndex;
                xe->_entryIndex = e.entryIndex;
                xe->_entryTypeIndex = e.typeIndex;
                xe->_objectTypeIndex = e.objectTypeIndex;
            }
            entry.adopt(xe);
        }
        else
            entry.adopt(static_cast<kqDirEntry*>(kqMetaObject::createInstance(kqDirEntry::getClassMetaSafe(), temp)));
        if (!entry.get())
            return error = "no memory for an entry", kFailure;
        if (!e.name.empty())
            entry->_name = e.name.c_str();
        entry->_index = int32_t(j);
        entry->prepareWriteEntry(slots.get());
        if (entry->countForWrite(slots.get()) != kSuccess)
            return error = w.error.empty() ? "an entry cannot be counted" : w.error, kFailure;
        std::vector<uint8_t> r(entry->computeSerializedSize());
        if (entry->serialize(r.data(), r.size(), &w, w.swap) < 0)
            return error = "an entry cannot be written", kFailure;
        records.push_back(std::move(r));
    }
    // Alike records are written once while their number fits the 16-bit index table.
    std::vector<uint32_t> index(records.size());
    std::vector<uint32_t> unique;
    bool shared = options.shareEntries;
    if (shared)
    {
        std::map<std::vector<uint8_t>, uint32_t> seen;
        for (size_t i = 0; i < records.size(); ++i)
        {
            auto [it, fresh] = seen.emplace(records[i], uint32_t(unique.size()));
            if (fresh)
                unique.push_back(uint32_t(i));
            index[i] = it->second;
        }
        if (unique.size() > std::min<uint32_t>(options.maxSharedRecords, 0xFFFF))
            shared = false;
    }
    if (!shared)
    {
        unique.clear();
        for (size_t i = 0; i < records.size(); ++i)
            unique.push_back(uint32_t(i)), index[i] = uint32_t(i);
    }

    // Object and memory sections, through each entry's write slots in position order.
    for (size_t j = 0; j < made.size(); ++j)
        if (made[j]->writeContents(slots.get()) != kSuccess || made[j]->writeData(slots.get()) != kSuccess)
            return error = w.error.empty() ? "an entry cannot be written" : w.error, kFailure;
    std::vector<uint8_t>& objects = w.objectsOut;
    std::vector<uint8_t>& memory = w.memoryOut;
    uint32_t memoryCount = w.memoryCount;
    if (!w.error.empty())
        return error = w.error, kFailure;

    // Tables.
    std::vector<uint8_t> strTable, mfTable, moTable, depTable, hnTable, poolTable, entryBuf, indexBuf;
    {
        Out o{strTable, w.swap};
        uint32_t size = 8;
        for (const std::string& s : w.strings)
            size += 4 + uint32_t(s.size()) + 1;
        o.u32(size);
        o.u32(uint32_t(w.strings.size()));
        for (const std::string& s : w.strings)
        {
            o.u32(uint32_t(s.size()) + 1);
            o.text(s.c_str(), s.size() + 1);
        }
    }
    {
        Out o{mfTable, w.swap};
        for (kqMetaField* k : w.kinds)
        {
            o.u32(uint32_t(strlen(k->getClassName())) + 1);
            o.u32(1);
            o.u32(0);
        }
        for (kqMetaField* k : w.kinds)
            o.text(k->getClassName(), strlen(k->getClassName()) + 1);
    }
    int32_t baseFields = kqObject::getClassMetaSafe()->getMetaFieldCount();
    {
        Out o{moTable, w.swap};
        std::vector<uint8_t> parts;
        Out po{parts, w.swap};
        if (w.classes.entries.count != w.blindBase)
            return error = "the class table grew while the objects were written", kFailure;
        std::string tooWide; // a field the table's 16-bit size cannot give
        // One class record and its variable part; a blind class adds its chain's fields to
        // those its known ancestor stores.
        auto writeClass = [&](const char* name, int32_t parent, kqMetaObject* m,
                              const std::vector<kqKQBBlindClass::Field>& extra)
        {
            std::vector<kqMetaField*> fields;
            int32_t nonStatic = 0;
            for (int32_t i = baseFields; i < m->getMetaFieldCount(); ++i)
            {
                kqMetaField* f = m->getIndexedMetaField(i);
                nonStatic += f->getStatic() ? 0 : 1;
                if (storedField(f))
                    fields.push_back(f);
            }
            uint32_t nameLength = (uint32_t(strlen(name)) + 2) & ~1u;
            o.u32(nameLength);
            o.u32(1);
            o.u32(0);
            o.u32(uint32_t(fields.size() + extra.size()));
            o.u32(uint32_t(parent));
            o.u32(uint32_t(baseFields + nonStatic + int32_t(extra.size())));
            po.text(name, strlen(name) + 1);
            po.zeros(nameLength - strlen(name) - 1);
            for (kqMetaField* f : fields)
            {
                po.u16(uint16_t(w.kindPosition(f)));
                po.u16(uint16_t(f->_internalIndex));
                // The size the 32-bit writer gives: the field's size in its memory.
                uint32_t tableSize = kqKQBTableSize(f);
                if (tableSize > 0xffff)
                    tooWide = std::string(m->getName()) + "->" + f->name();
                po.u16(uint16_t(tableSize));
            }
            for (size_t k = 0; k < extra.size(); ++k)
            {
                po.u16(uint16_t(w.kindPosition(extra[k].kind)));
                po.u16(uint16_t(m->getMetaFieldCount() + int32_t(k)));
                uint32_t tableSize = kqKQBTableSizeOfImage(extra[k].kind, extra[k].size);
                if (tableSize > 0xffff)
                    tooWide = std::string(name) + " (a value of an object read blind)";
                po.u16(uint16_t(tableSize));
            }
        };
        for (int32_t c = 0; c < w.classes.entries.count; ++c)
        {
            kqMetaObject* m = w.classes.entries[c];
            writeClass(m->getName(), m->_parent ? w.classes.indexOf(m->_parent) : -1, m, {});
        }
        for (const kqKQBBlindClass* b : w.blindClasses)
        {
            std::vector<kqKQBBlindClass::Field> extra;
            b->fields(extra);
            writeClass(b->name.c_str(), b->parent ? w.blindIndex[b->parent.get()] : w.classes.indexOf(b->known), b->known,
                       extra);
        }
        if (!tooWide.empty())
            return error = "field " + tooWide + " is larger in memory than the class table can say", kFailure;
        moTable.insert(moTable.end(), parts.begin(), parts.end());
    }
    // The external table: each directory by its name, named from the file's folder as
    // dependencies are (readers load them from there).
    std::vector<uint8_t> extTable;
    bool hasExternal = !w.externalDirectories.empty();
    if (hasExternal)
    {
        std::vector<std::string> names;
        uint32_t size = 12;
        for (kqDirectory* x : w.externalDirectories)
        {
            const char* name = x->_name.c_str() ? x->_name.c_str() : "";
            names.emplace_back(kqDependencyPathRelativeTo(name, options.path));
            if (names.back().empty())
                return error = "an external directory of the file has no name", kFailure;
            size += 4 + uint32_t(names.back().size()) + 1;
        }
        Out o{extTable, w.swap};
        o.u32(size);
        o.u32(1);
        o.u32(uint32_t(names.size()));
        for (const std::string& n : names)
            o.u32(uint32_t(n.size()) + 1);
        for (const std::string& n : names)
            o.text(n.c_str(), n.size() + 1);
    }
    bool hasDependencies = directory->getDependencyCount() > 0;
    if (hasDependencies)
    {
        std::vector<uint8_t> body;
        for (kqObjectDirectory* d : directory->dependencies())
        {
            const char* name = d && d->_name.getText() ? d->_name.getText() : "";
            const char* path = kqDependencyPathRelativeTo(d && d->_path.c_str() ? d->_path.c_str() : "",
                                                          options.path);
            body.insert(body.end(), name, name + strlen(name) + 1);
            body.insert(body.end(), path, path + strlen(path) + 1);
        }
        Out o{depTable, w.swap};
        o.u32(uint32_t(12 + body.size()));
        o.u32(1);
        o.u32(uint32_t(directory->getDependencyCount()));
        depTable.insert(depTable.end(), body.begin(), body.end());
    }
    if (!w.hashNames.empty())
    {
        Out o{hnTable, w.swap};
        uint32_t size = 12;
        for (auto& [k, v] : w.hashNames)
            size += 4 + uint32_t(v.size()) + 1;
        o.u32(size);
        o.u32(1);
        o.u32(uint32_t(w.hashNames.size()));
        for (auto& [k, v] : w.hashNames)
            o.u32(k);
        for (auto& [k, v] : w.hashNames)
            o.text(v.c_str(), v.size() + 1);
    }
    if (options.poolTables)
    {
        Out o{poolTable, w.swap};
        uint32_t size = 8;
        for (kqMemoryPool* p : w.pools)
            size += uint32_t(strlen(p->getName() ? p->getName() : "")) + 1;
        o.u32(size);
        o.u32(uint32_t(w.pools.size()));
        for (kqMemoryPool* p : w.pools)
        {
            const char* n = p->getName() ? p->getName() : "";
            o.text(n, strlen(n) + 1);
        }
        o.u32(4 + 4 * uint32_t(w.pools.size()));
        for (size_t i = 0; i < w.pools.size(); ++i)
            o.u32(uint32_t(i));
    }
    for (uint32_t u : unique)
        entryBuf.insert(entryBuf.end(), records[u].begin(), records[u].end());
    if (shared)
    {
        Out o{indexBuf, w.swap};
        o.u32(8 + 2 * uint32_t(index.size()));
        o.u32(uint32_t(index.size()));
        for (uint32_t v : index)
            o.u16(uint16_t(v));
    }

    // Header, then the sections in file order.
    Out h{bytes, w.swap};
    uint32_t objectRecords = 0;
    for (const Writer::Entry& e : w.entries)
        objectRecords += e.kind == Writer::kObject ? 1 : 0;
    h.u32(uint32_t(entryBuf.size()));
    h.u32(uint32_t(unique.size()));
    h.u32(uint32_t(moTable.size()));
    h.u32(uint32_t(w.classes.entries.count + int32_t(w.blindClasses.size())));
    h.u32(uint32_t(objects.size()));
    h.u32(objectRecords);
    h.u32(uint32_t(memory.size()));
    h.u32(memoryCount);
    h.u32(uint32_t(mfTable.size()));
    h.u32(uint32_t(w.kinds.size()));
    h.u32(kqKQBFormat::kMagic);
    h.u32(kqKQBFormat::kVersion | kqKQBFormat::kFlagInfo | (shared ? kqKQBFormat::kFlagShared : 0) |
          (options.poolTables ? kqKQBFormat::kFlagPools : 0) | (hasDependencies ? kqKQBFormat::kFlagDependencies : 0) |
          (w.hashNames.empty() ? 0 : kqKQBFormat::kFlagHandleNames) | (hasExternal ? kqKQBFormat::kFlagExternal : 0));
    for (auto* part : {&strTable, &mfTable, &moTable, &extTable, &depTable, &hnTable, &poolTable, &entryBuf, &indexBuf})
        bytes.insert(bytes.end(), part->begin(), part->end());
    h.u32(uint32_t(infoPlace));
    bytes.insert(bytes.end(), objects.begin(), objects.end());
    bytes.insert(bytes.end(), memory.begin(), memory.end());
    if (options.positionsWritten)
        *options.positionsWritten = uint32_t(w.entries.size());
    return kSuccess;
}

kqResult kqKQBWriteFile(kqObjectDirectory* directory, const char* path, const kqKQBWriteOptions& options,
                        std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!path)
        return error = "no path", kFailure;
    kqKQBWriteOptions named = options;
    if (!named.path)
        named.path = path;
    if (kqKQBBuildFile(directory, named, bytes, error) != kSuccess)
        return kFailure;
    // Past a file-size limit the write fails and its temporary file goes, not the process.
    kqIgnoreFileSizeSignal();
    return kqKQZWriteBytes(path, bytes, error);
}

bool kqKQBIsHeader(const void* bytes, size_t count, bool* otherOrder)
{
    if (!bytes || count < 44)
        return false;
    uint32_t word;
    memcpy(&word, static_cast<const uint8_t*>(bytes) + 40, 4);
    if (otherOrder)
        *otherOrder = word != kqKQBFormat::kMagic;
    return word == kqKQBFormat::kMagic || rev32(word) == kqKQBFormat::kMagic;
}

} // namespace Vyx::Core
