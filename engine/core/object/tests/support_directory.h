/*
 * Serves as both ends of storing: the writer side takes objects, blocks, strings and types and
 * answers with positions, and the reader side turns those positions back into what was stored. A
 * position is a plain index, and the methods only append, so one handed out keeps its meaning
 * while the directory lives. A test can therefore fill a directory through the writer calls and
 * pass the same one to a reader. Reader lookups that find nothing give nullptr or false instead of
 * failing.
 */
#pragma once
// A small in-memory object directory: the writer and reader tables an object file keeps
// (objects, memory blocks, unique strings, pools, hash names, the type list).
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/core/object/kqMetaField.h"

namespace Vyx::Core::Test
{

class kqTestDirectory : public kqObjectWriterContext, public kqObjectReaderContext
{
public:
    // One record for three uses: an object sets address and object, a bare pointer only the
    // address, and a memory block the address, bytes, alignment and kind. The reader side tells
    // them apart by object and bytes.
    struct Entry
    {
        const void* address;
        kqObject* object;
        std::vector<uint8_t> bytes; // memory blocks are copied, as a file would hold them
        uint32_t alignment;
        // Held without taking a reference, so the kind must outlive the entry.
        kqMetaField* kind;
    };

    std::vector<Entry> entries;
    std::vector<std::string> strings;
    std::map<uint32_t, std::string> hashNames;
    kqMetaObjectStreamList types;
    bool inPlaceStrings = false;
    // Indexed by type, in step with types.entries.
    std::vector<std::vector<uint16_t>> ordinals;

    ~kqTestDirectory() override { types.clear(); }

    // Adding the same object again gives its first position. An address already entered as a
    // pointer or a block keeps that entry unchanged.
    int32_t addObject(kqObject* object)
    {
        int32_t at = findEntry(object);
        if (at >= 0)
            return at;
        entries.push_back({object, object, {}, 0, nullptr});
        return int32_t(entries.size() - 1);
    }

    // Writer.
    int32_t findEntry(const void* address) override
    {
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].address == address)
                return int32_t(i);
        return -1;
    }
    int32_t addPointer(const void* address) override
    {
        // Unlike addObject and addMemory, this answers -1 for a known address too, so -1 does not
        // mean absent; findEntry gives the position.
        if (!address || findEntry(address) >= 0)
            return -1;
        entries.push_back({address, nullptr, {}, 0, nullptr});
        return int32_t(entries.size() - 1);
    }
    int32_t addMemory(const void* block, uint32_t size, kqMetaField* kind, int32_t alignment, bool) override
    {
        int32_t at = findEntry(block);
        if (at >= 0)
            return at;
        // A negative alignment stands for none given and becomes 4.
        Entry e{block, nullptr, {}, uint32_t(alignment < 0 ? 4 : alignment), kind};
        e.bytes.assign(static_cast<const uint8_t*>(block), static_cast<const uint8_t*>(block) + size);
        entries.push_back(std::move(e));
        return int32_t(entries.size() - 1);
    }
    int32_t insertString(const char* text) override
    {
        // Strings are compared by their text, so inserting "a", "b", "a" gives 0, 1, 0.
        for (size_t i = 0; i < strings.size(); ++i)
            if (strings[i] == text)
                return int32_t(i);
        strings.emplace_back(text);
        return int32_t(strings.size() - 1);
    }
    int32_t getMemoryPoolIndex(kqMemoryPool*) override { return -1; }
    void recordHashName(uint32_t hash, const char* text) override { hashNames[hash] = text; }
    int32_t getTypeIndex(kqMetaObject* meta) override
    {
        int32_t at = types.addWithParents(meta);
        // Adding a type can bring its parents into the list as well, so the table grows to the
        // whole new count, not by one.
        if (ordinals.size() < size_t(types.entries.count))
            ordinals.resize(size_t(types.entries.count));
        std::vector<uint16_t>& list = ordinals[size_t(at)];
        if (list.empty())
        {
            uint16_t n = 0;
            for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
            {
                kqMetaField* f = meta->getIndexedMetaField(i);
                // The number advances only for fields that are kept, so the ordinals have no gaps:
                // with a static field, a persistent one, a non-persistent one and another
                // persistent one, the list is 0, 1.
                if (!f->getStatic() && f->isPersistent())
                    list.push_back(n++);
            }
        }
        return at;
    }

    // Reader.
    kqObject* getObject(int32_t position) override
    {
        return position >= 0 && size_t(position) < entries.size() ? entries[size_t(position)].object
                                                                  : nullptr;
    }
    bool getMemory(int32_t position, kqMemoryEntry* out) override
    {
        // An object's position is refused here, just as getObject gives nullptr for a block's.
        if (position < 0 || size_t(position) >= entries.size() || entries[size_t(position)].object)
            return false;
        Entry& e = entries[size_t(position)];
        // Bare pointers and blocks of size 0 have no bytes to give.
        if (e.bytes.empty())
            return false;
        *out = {e.bytes.data(), uint32_t(e.bytes.size()), e.alignment, e.kind};
        return true;
    }
    const char* getString(int32_t position) override
    {
        // The text belongs to the stored string; a later insertString can move the strings, so the
        // pointer should not be kept across one.
        return position >= 0 && size_t(position) < strings.size() ? strings[size_t(position)].c_str()
                                                                  : nullptr;
    }
    bool stringsStoredInPlace() override { return inPlaceStrings; }
    kqMemoryPool* getMemoryPool(int32_t) override { return nullptr; }
    const char* getNameForHash(uint32_t hash) override
    {
        auto it = hashNames.find(hash);
        return it == hashNames.end() ? nullptr : it->second.c_str();
    }
    kqMetaObject* getType(int32_t index) override
    {
        return index >= 0 && index < types.entries.count ? types.entries[index] : nullptr;
    }
    const uint16_t* getFieldOrdinals(int32_t index, uint32_t* count) override
    {
        // Parents added along with another type have an empty list until getTypeIndex is asked for
        // them; they answer like an unknown index, with the count set to 0.
        if (index < 0 || size_t(index) >= ordinals.size() || ordinals[size_t(index)].empty())
        {
            *count = 0;
            return nullptr;
        }
        *count = uint32_t(ordinals[size_t(index)].size());
        return ordinals[size_t(index)].data();
    }
};

// References held on the interned text (the probe's own not counted).
inline uint32_t kqTestStringRefs(const char* text)
{
    // The probe interns the text if nobody has, so there is an entry to read in either case; text
    // nobody else holds gives 0.
    kqStringRef probe(text);
    return kqStringPoolEntry::fromText(probe.c_str())->refs.load() - 1;
}

} // namespace Vyx::Core::Test
