// Loading the platform object file: a state machine over the file context's work items,
// then one check of the whole file, then the patches. Nothing is patched before every
// check has passed, so a refused file leaves no trace but the blocks it read into.
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/catalogue/kqObjectFileClasses.h"
#include "engine/core/containers/kqDataList.h"
#include "engine/core/containers/kqHashTable.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/object/kqObjectEnds.h"
#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/objectfiles/kqKQZLoader.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/objectfiles/kqReferenceResolver.h"
#include "engine/core/strings/kqHandle.h"
#include "engine/core/text/kqRegistry.h"

namespace Vyx::Core
{

using namespace kqKQZ;
using State = kqKQZLoaderState;

namespace
{
std::atomic<bool> gFailAfterFixUps{false};
std::atomic<uint32_t> gPieceSize{0};
std::atomic<bool> gCheckLate{false};

// Largest header block read: far above what any directory's chunks take.
constexpr uint32_t kMaxHeaderBlock = 64u << 20;

bool failedItem(kqFileWorkItem* item)
{
    return !item || item->getStatus() > kqFileWorkItem::kStatusComplete;
}

// Pools a file may not name: the Core's own.
bool isCorePool(kqMemoryPool* pool)
{
    const int ids[] = {kqPoolId::kBootstrap, kqPoolId::kSystem, kqPoolId::kStatic,
                       kqPoolId::kMetaData,  kqPoolId::kString, kqPoolId::kTemporary};
    // A context may serve several of these from its Default pool: that one is content.
    if (pool && pool == kqObjectPoolById(kqPoolId::kDefault))
        return false;
    for (int id : ids)
        if (pool && kqObjectPoolById(id) == pool)
            return true;
    return false;
}

// The element size a list class works with, from a raw-initialised instance.
int32_t listElementSize(kqMetaObject* meta)
{
    std::vector<uint64_t> storage(size_t(meta->_sizeofSize + 7) / 8 + 1, 0);
    meta->_rawConstruct(storage.data());
    return reinterpret_cast<kqDataList*>(storage.data())->getElementSize();
}

// The class a typed object list takes (its elements' kind names none), or null.
kqMetaObject* typedListElement(kqMetaObject* meta)
{
    kqMetaObject* list = kqDataList::getClassMetaSafe();
    auto* data = meta->isOfType(list) ? dynamic_cast<kqMemoryRefMetaField*>(meta->getField("_data")) : nullptr;
    if (!data || !dynamic_cast<kqObjectRefMetaField*>(data->_memType))
        return nullptr;
    std::vector<uint64_t> storage(size_t(meta->_sizeofSize + 7) / 8 + 1, 0);
    meta->_rawConstruct(storage.data());
    kqMetaObject* type = reinterpret_cast<kqDataList*>(storage.data())->getElementType();
    return type && type != kqObject::getClassMetaSafe() ? type : nullptr;
}

// Keys that hash by address moved with the load, and a file's slots need not be where this
// process would probe: a table gets fresh arrays of its capacity and takes every stored
// entry again. The stored arrays stay in their section; what they held is released.
void refillTable(kqHashTable* table, const kqKQZTableFields& t)
{
    kqMemoryRefValue keys = *t.keys->value(table), values = *t.values->value(table);
    uint32_t capacity = table->getCapacity();
    if (!keys._block || !values._block || capacity == 0 || capacity != keys._size / t.keySize)
        return;
    std::vector<uint32_t> valid;
    for (uint32_t i = 0; i < capacity; ++i)
        if (table->isValid(i))
            valid.push_back(i);
    if (table->activate(capacity) != kSuccess)
        return; // the stored arrays stay: only address keys go unfound
    for (uint32_t i : valid)
        table->insertFromMemory(static_cast<uint8_t*>(keys._block) + size_t(i) * t.keySize,
                                static_cast<uint8_t*>(values._block) + size_t(i) * t.valueSize);
    t.keys->releaseElements(&keys, 0);
    t.values->releaseElements(&values, 0);
}

// A name with a hash or a text: one the directory keeps.
bool isNamed(const kqName& name)
{
    return !name.isEmpty() || name.hasText();
}

bool isPowerOfTwo(uint32_t v)
{
    return v && !(v & (v - 1));
}

const char* nameAt(const uint8_t* fixed, uint32_t offset)
{
    if (offset >= kNamesSize)
        return nullptr;
    const char* name = reinterpret_cast<const char*>(fixed + kNamesOffset + offset);
    size_t room = kNamesSize - offset;
    size_t n = strnlen(name, room);
    return n < room && n <= kMaxNameLength ? name : nullptr;
}
} // namespace

// The working state of one check-and-patch step: sections, chunks, lists and objects.
struct kqKQZLoader::Work
{
    struct Section
    {
        uint8_t* base;
        uint32_t size;
        kqMemoryPool* pool;
        bool textOnly; // a section of the string pool: characters, never an image or block
        uint32_t poolIndex; // of pool, asked once
    };
    struct Chunk
    {
        const uint8_t* data;
        uint32_t size;
        uint32_t count;
        bool present;
    };
    // What the set-up of every object of one class needs, found once per class.
    struct ClassInfo
    {
        const kqKQZPlan* plan = nullptr;
        int32_t listElementSize = -1; // 0: no list; -1: not known yet
        kqKQZTableFields table;
        bool functions = false; // the plan has function slots
        uint32_t objects = 0;
        uint32_t size = 0, alignment = 0; // of an image
    };
    // Small, since the walk goes through them all: the class is found by type.
    struct Object
    {
        uint32_t encoded;
        uint32_t type;
        kqObject* object;
    };
    std::vector<ClassInfo> classInfo; // by type index
    // One listed location: its byte holds code + 1 in bits 0-4, and bit 7 once a slot of an
    // image claimed it.
    static constexpr uint8_t kCodeMask = 0x1Fu;
    // Set by the walk on a listed location: an object slot whose patch takes a reference,
    // and an encoded pointer that is a memory reference's block.
    static constexpr uint8_t kCounts = 0x40u, kBlockPointer = 0x20u;
    struct Entry
    {
        uint8_t* byte;
        uint32_t code() const { return uint32_t(*byte & kCodeMask) - 1u; }
        // True the first time a slot claims the location.
        bool claim()
        {
            bool first = !(*byte & 0x80u);
            *byte |= 0x80u;
            return first;
        }
    };
    struct Block
    {
        uint32_t size;
        kqMetaField* element;
        uint32_t count; // elements checked and patched
        bool slots;     // its elements hold slots
    };
    // What the walk needs of an element kind, found once per kind: its size, and whether its
    // elements hold anything to check. Blocks of plain values are not walked, so the walk
    // never waits for their bytes.
    struct ElementInfo
    {
        kqMetaField* element;
        uint32_t size;
        bool slots, checked;
        kqObjectRefMetaField* references; // each element one object reference, and nothing else
    };
    std::vector<ElementInfo> elementInfo;
    const ElementInfo& elementOf(kqMetaField* element)
    {
        // Blocks of one kind come one after another as a rule.
        if (!elementInfo.empty() && elementInfo.back().element == element)
            return elementInfo.back();
        for (const ElementInfo& e : elementInfo)
            if (e.element == element)
                return e;
        const kqKQZPlan& plan = plans.ofElement(element);
        bool references = plan.items.size() == 1 && plan.bools.empty() && plan.stride == sizeof(void*) &&
                          plan.items[0].op == kqKQZPlan::kSlot && plan.items[0].what == kqKQZSlot::kObject &&
                          plan.items[0].offset == 0;
        elementInfo.push_back({element, kqKQZWalk::elementSize(element), !plan.items.empty(),
                               !plan.items.empty() || !plan.bools.empty(),
                               references ? static_cast<kqObjectRefMetaField*>(plan.items[0].kind) : nullptr});
        return elementInfo.back();
    }
    bool referenceBlock(uint32_t encoded, uint8_t* elements, uint32_t n, kqObjectRefMetaField* field, bool held);

    kqKQZLoader& loader;
    std::vector<Section> sections;
    Chunk chunks[kChunkCodeCount] = {};
    std::vector<kqMetaObject*> classes;
    std::vector<const char*> strings;
    std::vector<std::pair<uint32_t, uint32_t>> externals; // name hash, namespace hash
    std::vector<std::pair<uint32_t, uint32_t>> memoryHandleRecords; // Properties, encoded block
    std::vector<void*> memoryHandles;
    std::vector<std::pair<uint32_t, uint32_t>> namedRecords;          // name, directory string indexes
    std::vector<std::pair<const char*, const char*>> dependencyNames; // name, path
    kqReadDependencies dependencies;
    std::vector<kqObject*> namedObjects;                              // by named record, or null
    // Every listed location's byte, found in one step: the location's upper bits index the
    // 4 KiB pages of the sections, and a page holding listed slots has a byte per 8-byte slot
    // (every slot of an image lies on 8 bytes; a location between two is refused when read).
    // Pages with nothing listed (a file's plain blocks, as a rule) take no bytes.
    static constexpr uint32_t kPageShift = 12, kPageSlots = 1u << (kPageShift - 3);
    std::vector<uint32_t> pageIndex; // by location >> kPageShift: 1 + the page's number, or 0
    std::vector<uint8_t> pageBytes;  // kPageSlots bytes per page
    uint8_t* pageStart(uint32_t page) { return &pageBytes[size_t(page - 1) << (kPageShift - 3)]; }
    uint8_t* pageByte(uint32_t page, uint32_t location)
    {
        return pageStart(page) + ((location >> 3) & (kPageSlots - 1));
    }
    uint8_t* findListed(uint32_t location)
    {
        size_t page = location >> kPageShift;
        uint32_t i = page < pageIndex.size() ? pageIndex[page] : 0;
        uint8_t* byte = i ? pageByte(i, location) : nullptr;
        return byte && *byte ? byte : nullptr;
    }
    // The listed locations of each list, increasing: the patches follow them.
    std::vector<uint32_t> listedBy[kChunkCodeCount];
    uint32_t lastBlockStart = 0; // the highest block start met
    std::vector<uint32_t> vtables;                          // the objects' locations, increasing
    size_t listed = 0, claims = 0, pointers = 0;
    std::vector<Object> objects;                            // sorted by location
    std::vector<std::pair<uint32_t, Block>> blocks;         // by encoded pointer, as met
    std::unordered_map<uint32_t, uint32_t> blockIndex;      // made once a block is met again
    std::vector<kqStringRef> interned;
    std::vector<void*> handles;
    uint32_t root = 0, names = 0;
    bool metaDataSection = false;
    kqKQZPlans plans;

    explicit Work(kqKQZLoader& l) : loader(l) {}

    bool fail(const char* text)
    {
        loader.fail("%s", text);
        return false;
    }
    uint8_t* at(uint32_t encoded, uint32_t size) const
    {
        uint32_t s = sectionOf(encoded), o = offsetOf(encoded);
        if (s >= sections.size() || !sections[s].base || uint64_t(o) + size > sections[s].size || o < 4)
            return nullptr;
        return sections[s].base + o;
    }
    bool locate(const uint8_t* p, uint32_t& encoded)
    {
        for (size_t n = 0; n < sections.size(); ++n)
        {
            size_t s = (lastSection + n) % sections.size();
            // Past the first 16 MiB of its section no location can name a word.
            if (sections[s].base && p >= sections[s].base && p < sections[s].base + sections[s].size &&
                uintptr_t(p - sections[s].base) <= kOffsetMask)
            {
                lastSection = s;
                encoded = encode(uint32_t(s), uint32_t(p - sections[s].base));
                return true;
            }
        }
        return false;
    }
    size_t lastSection = 0;
    // The entry of the word at p in the sections (null: not listed), and its location.
    Entry entryAt(const uint8_t* p, uint32_t& location)
    {
        location = 0;
        if (sections.empty())
            return {nullptr};
        // The walk stays in one section as a rule (a section without a block has size 0).
        const Section& s = sections[lastSection];
        uintptr_t offset = uintptr_t(p) - uintptr_t(s.base);
        if (offset < s.size && offset <= kOffsetMask)
            location = encode(uint32_t(lastSection), uint32_t(offset));
        else if (!locate(p, location))
            return {nullptr};
        if (location & 7u)
            return {nullptr};
        return {findListed(location)};
    }
    Entry entry(uint32_t location)
    {
        if (location & 7u)
            return {nullptr};
        return {findListed(location)};
    }
    // Before patching: the class of the image that starts at encoded, or null.
    // The objects are the vtable-listed locations.
    kqMetaObject* classAt(uint32_t encoded)
    {
        const Object* o = objectAt(encoded);
        return o ? classes[o->type] : nullptr;
    }
    // The first object at or after encoded. The walk asks in file order as a rule, so the
    // answer before is tried first.
    mutable size_t objectHint = 0, extentHint = 0;
    std::vector<Object>::const_iterator firstFrom(uint32_t encoded, size_t& hint) const
    {
        size_t h = hint;
        for (size_t i = h; i < h + 2 && i <= objects.size(); ++i)
            if ((i == objects.size() || objects[i].encoded >= encoded) && (i == 0 || objects[i - 1].encoded < encoded))
                return objects.begin() + ptrdiff_t(hint = i);
        auto it = std::lower_bound(objects.begin(), objects.end(), encoded,
                                   [](const Object& o, uint32_t e) { return o.encoded < e; });
        hint = size_t(it - objects.begin());
        return it;
    }
    const Object* objectAt(uint32_t encoded) const
    {
        auto it = firstFrom(encoded, objectHint);
        return it != objects.end() && it->encoded == encoded ? &*it : nullptr;
    }
    // Whether [encoded, encoded + size) meets an object image.
    bool meetsObject(uint32_t encoded, uint32_t size) const
    {
        auto it = firstFrom(encoded + size, extentHint);
        if (it == objects.begin())
            return false;
        --it;
        return sectionOf(it->encoded) == sectionOf(encoded) &&
               uint64_t(it->encoded) + classInfo[it->type].size > encoded;
    }

    // isOfType takes the registration lock: each pair of classes is asked once.
    struct Compatibility
    {
        kqMetaObject* meta;
        kqMetaObject* wanted;
        bool result;
    };
    std::vector<Compatibility> compatibility;
    bool compatible(kqMetaObject* meta, kqMetaObject* wanted)
    {
        // The walk asks the same pair many times over as a rule.
        if (!compatibility.empty() && compatibility.back().meta == meta && compatibility.back().wanted == wanted)
            return compatibility.back().result;
        for (Compatibility& c : compatibility)
            if (c.meta == meta && c.wanted == wanted)
            {
                std::swap(c, compatibility.back());
                return compatibility.back().result;
            }
        compatibility.push_back({meta, wanted, meta->isOfType(wanted)});
        return compatibility.back().result;
    }

    // Texts stored inside the sections: each checked once (ended inside its section) and
    // interned before anything is patched.
    std::vector<std::pair<uint32_t, const char*>> staticTexts; // encoded, characters
    std::vector<kqStringRef> staticInterned;
    bool staticText(uint32_t encoded)
    {
        const uint8_t* p = at(encoded, 1);
        if (!p || !ensure(sectionOf(encoded), sections[sectionOf(encoded)].size))
            return false;
        const Section& s = sections[sectionOf(encoded)];
        if (!memchr(p, 0, size_t(s.base + s.size - p)))
            return false;
        staticTexts.emplace_back(encoded, reinterpret_cast<const char*>(p));
        return true;
    }
    size_t staticIndex(uint32_t encoded) const
    {
        auto it = std::lower_bound(staticTexts.begin(), staticTexts.end(), encoded,
                                   [](const std::pair<uint32_t, const char*>& t, uint32_t e) { return t.first < e; });
        return size_t(it - staticTexts.begin());
    }

    // The pieces of each section in file order and how far each section has landed: the
    // checks follow the pieces while the later ones are still being read.
    struct Piece
    {
        kqFileWorkItem* item;
        uint32_t end; // in the section
    };
    std::vector<std::vector<Piece>> pieces;
    std::vector<uint32_t> landed;
    std::vector<size_t> nextPiece;
    void setPieces(kqFileWorkItemList* items);
    int takePiece(uint32_t s, bool wait); // 1 landed, 0 not yet, -1 failed
    bool ensure(uint32_t s, uint64_t end);
    bool ensureAll();
    // Objects are typed in file order, as their bytes land: objects[0, typed) are known.
    size_t typed = 0;
    uint32_t lastImage = 0, lastImageSize = 0; // the last object typed
    bool typeObject();
    bool typeLanded();
    // Exact answers about objects need every object below the bytes asked about typed.
    bool typedBelow(uint64_t encodedEnd) const
    {
        return typed == vtables.size() || vtables[typed] >= encodedEnd;
    }
    // Checks whose objects were not typed yet when met: made once every object is.
    std::vector<std::pair<uint32_t, kqMetaObject*>> laterReferences; // target, wanted class
    std::vector<std::pair<uint32_t, uint32_t>> laterBlocks;          // start, size

    bool readHeaderBlock(const uint8_t* block, uint32_t size);
    bool readTables();
    bool readLists();
    bool checkRoot(uint32_t encoded, kqMetaObject* meta, const char* what);
    bool walkAll();
    bool checkMemoryHandles();
    bool checkBlocksApart();
    bool loadDependencies();
    void acquire();
    void release();

    // Visitor of kqKQZWalk: checks every slot and block once and marks on each listed
    // location what its patch will need, so patching is one pass over the lists.
    bool slot(kqKQZSlot what, kqMetaField* kind, uint8_t* p, bool held)
    {
        // The usual slots in a few steps: a string of the table, a reference to an object
        // already typed. Everything else, and every fault, takes the whole way.
        uint64_t value;
        memcpy(&value, p, 8);
        uint32_t location;
        Entry e = entryAt(p, location);
        if (!e.byte || (value >> 32))
            return slotInFull(what, kind, p, held);
        uint32_t word = uint32_t(value), code = e.code();
        if (what == kqKQZSlot::kString && code == kChunkResolveStrings && word < strings.size())
            return claims += e.claim(), true;
        if (what == kqKQZSlot::kObject && code == kChunkResolveOffsets && typedBelow(uint64_t(word) + 1))
        {
            const Object* o = objectAt(word);
            auto* field = static_cast<kqObjectRefMetaField*>(kind);
            if (o && (!field->_metaObject || compatible(classes[o->type], field->_metaObject)))
            {
                claims += e.claim();
                if (held && field->counted())
                    *e.byte |= kCounts;
                return true;
            }
        }
        return slotInFull(what, kind, p, held);
    }
    bool slotInFull(kqKQZSlot what, kqMetaField* kind, uint8_t* p, bool held);
    uint8_t* block(kqMetaField* owner, kqMemoryRefValue* ref, kqMetaField* element, uint32_t& count, bool isVector);
    bool boolean(uint8_t* p) { return *p <= 1 || fail("a bool holds neither 0 nor 1"); }
    // The field of each reference found outside the file, by location: its class and count.
    std::unordered_map<uint32_t, kqMetaField*> externalKinds;
    // The patches follow the lists; the walk's bits on each location say what it is. False
    // when a reference would take an object's count past kMaxFileCount (every slot still
    // patched): the count bits must keep room for the program's own references.
    static constexpr uint32_t kMaxFileCount = kqHeader::kCountMask >> 1;
    // The root list's slots, [rootSlotsFrom, rootSlotsTo) as encoded before the patches: the
    // first slot naming each object of this load takes over the loader's own reference of it
    // (handed, by object index) instead of counting one more; the directory takes the list's
    // references at the end, and the loader has nothing left to release of those objects.
    uint32_t rootSlotsFrom = 0, rootSlotsTo = 0;
    std::vector<uint8_t> handed;
    bool patchAll();
    void unpatchAll();
    std::vector<uint32_t> stringUses, staticUses; // references the patches took, per text
    void patchBlock(kqMemoryRefValue* ref, bool pointer);
    bool failed = false;
};

bool kqKQZLoader::Work::readHeaderBlock(const uint8_t* block, uint32_t size)
{
    if (size < kBlockHeaderSize || load32(block) != kMagic || load32(block + 4) != kVersion)
        return fail("the header block is damaged");
    uint16_t platform, vtableOffset;
    memcpy(&platform, block + 8, 2);
    memcpy(&vtableOffset, block + 10, 2);
    if (platform != kPlatformThis)
        return fail("the file was written for another platform");
    if (vtableOffset != 0 || load32(block + 24) != kPointerWidth)
        return fail("the file's images have another pointer width or layout");
    uint32_t count = load32(block + 16), offset = load32(block + 20);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (offset < kBlockHeaderSize || uint64_t(offset) + kChunkHeaderSize > size || (offset & 3u))
            return fail("a chunk lies outside the header block");
        const uint8_t* c = block + offset;
        uint32_t code = load32(c), n = load32(c + 12), total = load32(c + 16), data = load32(c + 20);
        if (total < kChunkHeaderSize || (total & 3u) || uint64_t(offset) + total > size || data < kChunkHeaderSize ||
            data > total || (data & 3u))
            return fail("a chunk's extent is damaged");
        if (code >= kChunkCodeCount || chunks[code].present)
            return fail("a chunk code is unknown or repeated");
        chunks[code] = {c + data, total - data, n, true};
        offset += total;
    }
    return true;
}

bool kqKQZLoader::Work::readTables()
{
    // One file holds one kind of string list.
    if (chunks[kChunkResolveStaticStrings].present && chunks[kChunkResolveStrings].present)
        return fail("the file uses a chunk this loader does not take");
    const Chunk& meta = chunks[kChunkMeta];
    const Chunk& sizes = chunks[kChunkMetaSizes];
    if (!meta.present || !sizes.present || meta.count != sizes.count || meta.count == 0 ||
        uint64_t(sizes.count) * 4 > sizes.size)
        return fail("the class tables are missing or differ");
    if (!chunks[kChunkRoot].present || chunks[kChunkRoot].count != 1 || chunks[kChunkRoot].size < 4)
        return fail("the file has no root list");
    root = load32(chunks[kChunkRoot].data);
    if (chunks[kChunkNames].present)
    {
        if (chunks[kChunkNames].count != 1 || chunks[kChunkNames].size < 4)
            return fail("the root names are damaged");
        names = load32(chunks[kChunkNames].data);
    }
    auto texts = [&](const Chunk& c, std::vector<const char*>& out) {
        const char* p = reinterpret_cast<const char*>(c.data);
        const char* end = p + c.size;
        for (uint32_t i = 0; i < c.count; ++i)
        {
            const char* zero = static_cast<const char*>(memchr(p, 0, size_t(end - p)));
            if (!zero)
                return false;
            out.push_back(p);
            p = zero + 1;
        }
        return true;
    };
    std::vector<const char*> classNames;
    if (!texts(meta, classNames))
        return fail("the class names are damaged");
    for (uint32_t i = 0; i < meta.count; ++i)
    {
        kqMetaObject* m = kqFindMetaObject(classNames[i]);
        if (!m || !kqKQXFile::mayMakeClass(m) || !kqKQZClassHasImageLayout(m))
            return fail("the file names a class that is unknown or cannot be loaded in place");
        if (kqKQZ::isRefusedInPlace(m))
            return fail("the file holds a container whose bookkeeping cannot be checked in place");
        if (load32(sizes.data + 4 * i) != uint32_t(m->_sizeofSize))
            return fail("the file names a class of another size");
        classes.push_back(m);
    }
    if (chunks[kChunkStrings].present && !texts(chunks[kChunkStrings], strings))
        return fail("the strings are damaged");
    if (chunks[kChunkExternalIds].present)
    {
        const Chunk& c = chunks[kChunkExternalIds];
        if (uint64_t(c.count) * 8 > c.size)
            return fail("the handle table is damaged");
        for (uint32_t i = 0; i < c.count; ++i)
            externals.emplace_back(load32(c.data + 8 * i), load32(c.data + 8 * i + 4));
    }
    if (chunks[kChunkExternalNames].present)
    {
        const Chunk& c = chunks[kChunkExternalNames];
        if (uint64_t(c.count) * 8 > c.size)
            return fail("the named references are damaged");
        for (uint32_t i = 0; i < c.count; ++i)
        {
            uint32_t name = load32(c.data + 8 * i), space = load32(c.data + 8 * i + 4);
            if (name >= strings.size() || space >= strings.size())
                return fail("a named reference names no string of the file");
            namedRecords.emplace_back(name, space);
        }
    }
    if (chunks[kChunkDependencies].present)
    {
        const Chunk& c = chunks[kChunkDependencies];
        const char* p = reinterpret_cast<const char*>(c.data);
        const char* end = p + c.size;
        for (;;)
        {
            const char* zero = static_cast<const char*>(memchr(p, 0, size_t(end - p)));
            if (!zero)
                return fail("the dependencies are damaged");
            if (zero == p)
                break;
            const char* path = zero + 1;
            const char* pathEnd = path < end ? static_cast<const char*>(memchr(path, 0, size_t(end - path))) : nullptr;
            if (!pathEnd || pathEnd == path)
                return fail("the dependencies are damaged");
            dependencyNames.emplace_back(p, path);
            p = pathEnd + 1;
            if (p >= end)
                return fail("the dependencies are damaged");
        }
    }
    if (chunks[kChunkMemoryHandles].present)
    {
        const Chunk& c = chunks[kChunkMemoryHandles];
        if (uint64_t(c.count) * 8 > c.size)
            return fail("the memory-handle table is damaged");
        for (uint32_t i = 0; i < c.count; ++i)
            memoryHandleRecords.emplace_back(load32(c.data + 8 * i), load32(c.data + 8 * i + 4));
    }
    // Code 9 points at the metadata section, which follows the loaded ones and is not read.
    if (chunks[kChunkMetaData].present &&
        (!metaDataSection || chunks[kChunkMetaData].count != 1 || chunks[kChunkMetaData].size < 4 ||
         load32(chunks[kChunkMetaData].data) != encode(uint32_t(sections.size()), 0)))
        return fail("the metadata chunk names no metadata section");
    return true;
}

bool kqKQZLoader::Work::readLists()
{
    const uint32_t codes[] = {kChunkResolveStrings,      kChunkResolveVtables,        kChunkResolveOffsets,
                              kChunkResolvePoolIndices, kChunkResolveHandles,        kChunkResolveMemoryHandles,
                              kChunkResolveNamedExternals, kChunkResolveStaticStrings, kChunkResolveExternals};
    // Encoded offsets stay below 16 MiB: each section has 1 << (24 - kPageShift) pages.
    pageIndex.assign(sections.size() << (24 - kPageShift), 0);
    uint32_t pageCount = 0;
    for (uint32_t code : codes)
    {
        const Chunk& c = chunks[code];
        if (!c.present)
            continue;
        if (c.count > uint64_t(c.size) * 2)
            return fail("a location list is damaged"); // each entry takes at least one nibble
        std::vector<uint32_t>& list = listedBy[code];
        list.reserve(c.count);
        // A list increases, so its locations come section by section and page by page.
        uint32_t section = ~0u, size = 0, page = ~0u;
        uint8_t* bytes = nullptr; // the page's bytes
        const char* error = nullptr;
        auto take = [&](uint32_t location) {
            if (location >> kPageShift != page)
            {
                if (sectionOf(location) != section)
                {
                    section = sectionOf(location);
                    size = section < sections.size() && sections[section].base ? sections[section].size : 0;
                }
                if (offsetOf(location) < 4 || uint64_t(offsetOf(location)) + 4 > size)
                    return !(error = "a location lies outside its section");
                page = location >> kPageShift;
                uint32_t& number = pageIndex[page];
                if (!number)
                {
                    number = ++pageCount;
                    pageBytes.resize(size_t(pageCount) << (kPageShift - 3));
                }
                bytes = pageStart(number);
            }
            if (offsetOf(location) < 4 || uint64_t(offsetOf(location)) + 4 > size)
                return !(error = "a location lies outside its section");
            if (location & 7u)
                return !(error = "a listed location is no slot of an image");
            uint8_t* byte = bytes + ((location >> 3) & (kPageSlots - 1));
            if (*byte)
                return !(error = "a location is listed twice");
            *byte = uint8_t(code + 1);
            list.push_back(location);
            return true;
        };
        if (!kqKQZNibbleReader(c.data, c.size).forEachLocation(c.count, take))
            return fail(error ? error : "a location list is damaged");
        listed += c.count;
        if (code == kChunkResolveOffsets)
            pointers += c.count;
    }
    // The objects are typed from their own list; no patch follows it.
    vtables.swap(listedBy[kChunkResolveVtables]);
    return true;
}

void kqKQZLoader::Work::setPieces(kqFileWorkItemList* items)
{
    pieces.assign(sections.size(), {});
    landed.assign(sections.size(), 0);
    nextPiece.assign(sections.size(), 0);
    size_t s = 0;
    for (int32_t i = 0; items && i < items->getCount(); ++i)
    {
        kqFileWorkItem* item = (*items)[i];
        if (!item)
            continue;
        auto* p = static_cast<uint8_t*>(item->_buffer);
        while (s < sections.size() && !(sections[s].base && p >= sections[s].base && p < sections[s].base + sections[s].size))
            ++s;
        if (s == sections.size())
            break;
        pieces[s].push_back({item, uint32_t(p + item->_size - sections[s].base)});
    }
}

int kqKQZLoader::Work::takePiece(uint32_t s, bool wait)
{
    Piece& piece = pieces[s][nextPiece[s]];
    if (!piece.item->isFinished())
    {
        if (!wait)
            return 0;
        kqFileContext::getInstance()->waitForBackgroundItem(piece.item);
    }
    if (piece.item->getStatus() != kqFileWorkItem::kStatusComplete || piece.item->_bytesProcessed != piece.item->_size)
        return fail("the file could not be read whole"), -1;
    landed[s] = piece.end;
    ++nextPiece[s];
    return 1;
}

bool kqKQZLoader::Work::ensure(uint32_t s, uint64_t end)
{
    if (s >= sections.size() || landed[s] >= end)
        return true;
    end = std::min<uint64_t>(end, sections[s].size);
    while (landed[s] < end && nextPiece[s] < pieces[s].size())
        if (takePiece(s, true) < 0)
            return false;
    return true;
}

bool kqKQZLoader::Work::ensureAll()
{
    for (uint32_t s = 0; s < sections.size(); ++s)
        if (!ensure(s, sections[s].size))
            return false;
    return true;
}

bool kqKQZLoader::Work::typeObject()
{
    static constexpr uint64_t kZero8 = 0;
    uint32_t location = vtables[typed], s = sectionOf(location), offset = offsetOf(location);
    if (s < sections.size() && landed[s] < uint64_t(offset) + 8 && !ensure(s, uint64_t(offset) + 8))
        return false;
    const uint8_t* p = at(location, 8);
    uint32_t type = p ? load32(p) : ~0u;
    if (!p || type >= classes.size() || load32(p + 4) != 0)
        return fail("an object names no class of the file");
    ClassInfo& info = classInfo[type];
    if (!info.plan)
    {
        kqMetaObject* meta = classes[type];
        info.plan = &plans.ofClass(meta);
        for (const kqKQZPlan::Item& item : info.plan->items)
            info.functions |= item.op == kqKQZPlan::kSlot && item.what == kqKQZSlot::kFunction;
        info.listElementSize = meta->isOfType(kqDataList::getClassMetaSafe()) ? listElementSize(meta) : 0;
        info.table = tableFieldsOf(meta);
        info.size = uint32_t(meta->_sizeofSize);
        info.alignment = std::max<uint32_t>(meta->_requiredAlignment, alignof(void*));
    }
    uint32_t alignment = info.alignment, size = info.size;
    bool aligned = isPowerOfTwo(alignment) ? !(offset & (alignment - 1)) : !(offset % alignment);
    if (!aligned || uint64_t(offset) + size > sections[s].size)
        return fail("an object lies outside its section or unaligned");
    if (sections[s].textOnly)
        return fail("an object lies in the strings' section");
    // The objects come in increasing order: only the one before can reach this one.
    if (typed && sectionOf(lastImage) == s && lastImage + lastImageSize > location)
        return fail("two objects overlap");
    if (landed[s] < uint64_t(offset) + size && !ensure(s, uint64_t(offset) + size))
        return false;
    if (Entry e = entry(location); e.byte)
        claims += e.claim();
    // The image's own words are set while it is at hand: no check reads them, and a refused
    // file's sections go whole. Bytes no field describes start as zero, as in an object made
    // by its class; the header holds the loader's own reference, dropped once the directory
    // holds what it keeps.
    auto* image = const_cast<uint8_t*>(p);
    for (const auto& range : info.plan->unused)
        if (range.second == 4)
            store32(image + range.first, 0); // the usual gap before an 8-byte member
        else if (range.second == 8)
            memcpy(image + range.first, &kZero8, 8);
        else
            memset(image + range.first, 0, range.second);
    memcpy(image, &classes[type]->_vTablePointer, sizeof(void*));
    uint32_t pool = sections[s].poolIndex & kqHeader::kPoolMask;
    reinterpret_cast<kqObject*>(image)->initHeader(1u | kqHeader::kNotPoolOwned | (pool << kqHeader::kPoolShift));
    ++info.objects;
    objects.push_back({location, type, reinterpret_cast<kqObject*>(const_cast<uint8_t*>(p))});
    lastImage = location;
    lastImageSize = size;
    ++typed;
    return true;
}

bool kqKQZLoader::Work::typeLanded()
{
    // Without waiting: the objects whose bytes are in, so that references to them are
    // checked at once rather than after the last read.
    while (typed < vtables.size() && !gCheckLate.load(std::memory_order_relaxed))
    {
        uint32_t location = vtables[typed], s = sectionOf(location);
        if (s >= sections.size())
            return typeObject(); // refused there
        uint64_t offset = offsetOf(location);
        while (nextPiece[s] < pieces[s].size() && landed[s] < offset + 8)
            if (int r = takePiece(s, false); r <= 0)
            {
                if (r < 0)
                    return false;
                break;
            }
        if (landed[s] < offset + 8)
            return true;
        uint32_t type = load32(sections[s].base + offset);
        uint64_t end = type < classes.size() ? offset + uint32_t(classes[type]->_sizeofSize) : 0;
        while (nextPiece[s] < pieces[s].size() && landed[s] < end)
            if (int r = takePiece(s, false); r <= 0)
            {
                if (r < 0)
                    return false;
                break;
            }
        if (landed[s] < end)
            return true;
        if (!typeObject())
            return false;
    }
    return true;
}

bool kqKQZLoader::Work::checkRoot(uint32_t encoded, kqMetaObject* meta, const char* what)
{
    const Object* o = objectAt(encoded);
    if (!o || classes[o->type] != meta)
        return fail(what);
    return true;
}

bool kqKQZLoader::Work::patchAll()
{
    static_assert(sizeof(kqStringRef) == sizeof(const char*), "a string slot is one pointer");
    // Every location was checked: it lies in its section, and so does what it points at.
    auto place = [this](uint32_t location) { return sections[sectionOf(location)].base + offsetOf(location); };
    auto put = [](uint8_t* p, const void* value) { memcpy(p, &value, sizeof(value)); };
    bool full = false;
    // A counted slot's reference; none when the file would take the count near the header's
    // flags, which refuses it (the images go whole, what was taken goes back).
    auto counted = [](kqObject* target, bool shared) {
        if ((target->getHeader() & kqHeader::kCountMask) >= kMaxFileCount)
            return false;
        if (shared)
            target->addRef();
        else
            target->addRefUnshared();
        return true;
    };
    // Each string slot takes a reference: counted per text and added once.
    if (!listedBy[kChunkResolveStrings].empty())
    {
        std::vector<uint32_t>& uses = stringUses;
        uses.assign(interned.size(), 0);
        for (uint32_t location : listedBy[kChunkResolveStrings])
        {
            uint8_t* p = place(location);
            uint32_t word = load32(p);
            put(p, interned[word].c_str());
            ++uses[word];
        }
        for (size_t i = 0; i < uses.size(); ++i)
            if (uses[i])
                kqStringPoolEntry::fromText(interned[i].c_str())->refs.fetch_add(uses[i], std::memory_order_relaxed);
    }
    if (!listedBy[kChunkResolveStaticStrings].empty())
    {
        std::vector<uint32_t>& uses = staticUses;
        uses.assign(staticInterned.size(), 0);
        for (uint32_t location : listedBy[kChunkResolveStaticStrings])
        {
            uint8_t* p = place(location);
            size_t i = staticIndex(load32(p));
            put(p, staticInterned[i].c_str());
            ++uses[i];
        }
        for (size_t i = 0; i < uses.size(); ++i)
            if (uses[i])
                kqStringPoolEntry::fromText(staticInterned[i].c_str())->refs.fetch_add(uses[i],
                                                                                       std::memory_order_relaxed);
    }
    uint32_t page = ~0u;
    const uint8_t* bytes = nullptr; // the bytes of the page the list is on
    handed.assign(objects.size(), 0);
    size_t handedCount = 0;
    for (uint32_t location : listedBy[kChunkResolveOffsets])
    {
        uint8_t* p = place(location);
        if (location >> kPageShift != page)
        {
            page = location >> kPageShift;
            bytes = pageStart(pageIndex[page]);
        }
        uint8_t bits = bytes[(location >> 3) & (kPageSlots - 1)];
        if (bits & kBlockPointer)
        {
            patchBlock(reinterpret_cast<kqMemoryRefValue*>(p - 8), true);
            continue;
        }
        const uint32_t word = load32(p);
        auto* target = reinterpret_cast<kqObject*>(place(word));
        // The root list naming itself is a slot of the file holding it: that slot counts,
        // and the hand-over is undone below.
        if ((bits & kCounts) && location - rootSlotsFrom < rootSlotsTo - rootSlotsFrom && word != root)
            if (const Object* o = objectAt(word); o && !handed[size_t(o - objects.data())])
            {
                handed[size_t(o - objects.data())] = 1;
                ++handedCount;
                bits &= uint8_t(~kCounts);
            }
        // The images are no one else's yet: their counts need no atomic operation.
        if ((bits & kCounts) && !counted(target, false))
            full = true;
        put(p, target);
    }
    // A root list that something of the file holds may outlive the load's hand-over to the
    // directory: its slots count as every other slot then.
    if (handedCount && objectAt(root)->object->getRefCount() > 1)
        for (size_t i = 0; i < objects.size(); ++i)
            if (handed[i])
            {
                handed[i] = 0;
                full = !counted(objects[i].object, false) || full;
            }
    for (uint32_t location : listedBy[kChunkResolvePoolIndices])
        patchBlock(reinterpret_cast<kqMemoryRefValue*>(place(location)), false);
    for (uint32_t code : {kChunkResolveExternals, kChunkResolveNamedExternals})
        for (uint32_t location : listedBy[code])
        {
            // Found by name in a dependency or through its handle; what is not found, or is
            // of another class, is null.
            uint8_t* p = place(location);
            uint32_t word = load32(p);
            kqObject* target = nullptr;
            if (code == kChunkResolveNamedExternals)
                target = namedObjects[word & ~kCountedBit];
            else if (void* handle = handles[word & ~kCountedBit])
                target = static_cast<kqHandle::Data*>(handle)->object;
            kqMetaObject* wanted = static_cast<kqObjectRefMetaField*>(externalKinds[location])->_metaObject;
            if (target && wanted && !compatible(target->getMeta(), wanted))
                target = nullptr;
            if (uint8_t* bits = findListed(location); target && (*bits & kCounts) && !counted(target, true))
            {
                full = true;
                *bits &= uint8_t(~kCounts); // nothing taken, nothing to give back
            }
            put(p, target);
        }
    for (uint32_t location : listedBy[kChunkResolveMemoryHandles])
    {
        uint8_t* p = place(location);
        void* handle = memoryHandles[load32(p)];
        if (handle)
            kqGetMemoryHandleServices()->addRef(handle);
        put(p, handle);
    }
    for (uint32_t location : listedBy[kChunkResolveHandles])
    {
        uint8_t* p = place(location);
        void* handle = handles[load32(p)];
        if (handle)
            kqGetHandleServices()->addRef(handle);
        put(p, handle);
    }
    return !full || fail("an object is referenced more often than its count holds");
}

void kqKQZLoader::Work::unpatchAll()
{
    auto slotValue = [this](uint32_t location) {
        void* value;
        memcpy(&value, sections[sectionOf(location)].base + offsetOf(location), sizeof(value));
        return value;
    };
    for (size_t i = 0; i < stringUses.size(); ++i)
        if (stringUses[i])
            kqStringPoolEntry::fromText(interned[i].c_str())->refs.fetch_sub(stringUses[i], std::memory_order_relaxed);
    for (size_t i = 0; i < staticUses.size(); ++i)
        if (staticUses[i])
            kqStringPoolEntry::fromText(staticInterned[i].c_str())->refs.fetch_sub(staticUses[i],
                                                                                   std::memory_order_relaxed);
    stringUses.clear();
    staticUses.clear();
    for (uint32_t code : {kChunkResolveExternals, kChunkResolveNamedExternals})
        for (uint32_t location : listedBy[code])
            if (auto* target = static_cast<kqObject*>(slotValue(location)); target && (*findListed(location) & kCounts))
                target->release();
    if (const kqMemoryHandleServices* memory = kqGetMemoryHandleServices())
        for (uint32_t location : listedBy[kChunkResolveMemoryHandles])
            if (void* handle = slotValue(location))
                memory->release(handle);
    if (const kqHandleServices* services = kqGetHandleServices())
        for (uint32_t location : listedBy[kChunkResolveHandles])
            if (void* handle = slotValue(location))
                services->release(handle);
}

bool kqKQZLoader::Work::slotInFull(kqKQZSlot what, kqMetaField* kind, uint8_t* p, bool held)
{
    uint32_t location;
    uint64_t value;
    memcpy(&value, p, 8);
    Entry e = entryAt(p, location);
    if (!e.byte)
        return value == 0 || fail("a pointer slot holds a value no list names");
    if (value >> 32)
        return fail("a listed slot holds more than 32 bits");
    claims += e.claim();
    uint32_t word = uint32_t(value);
    // What the patch needs to know of the slot goes with its location; a failed check fails
    // the load, so nothing recorded before it is ever applied.
    if (what == kqKQZSlot::kObject && held && static_cast<kqObjectRefMetaField*>(kind)->counted())
        *e.byte |= kCounts;
    switch (what)
    {
    case kqKQZSlot::kString:
        if (e.code() == kChunkResolveStaticStrings)
            return staticText(word) || fail("a string slot points outside the sections");
        return (e.code() == kChunkResolveStrings && word < strings.size()) || fail("a string slot is damaged");
    case kqKQZSlot::kObject:
    {
        if (e.code() == kChunkResolveNamedExternals || e.code() == kChunkResolveExternals)
            externalKinds.emplace(location, kind);
        if (e.code() == kChunkResolveNamedExternals)
            return (word & ~kCountedBit) < namedRecords.size() || fail("a named reference is damaged");
        if (e.code() == kChunkResolveExternals)
            return (word & ~kCountedBit) < externals.size() || fail("a reference through a handle is damaged");
        kqMetaObject* wanted = static_cast<kqObjectRefMetaField*>(kind)->_metaObject;
        if (e.code() == kChunkResolveOffsets && !typedBelow(uint64_t(word) + 1))
        {
            laterReferences.emplace_back(word, wanted);
            return true;
        }
        kqMetaObject* target = e.code() == kChunkResolveOffsets ? classAt(word) : nullptr;
        if (!target)
            return fail("an object reference points into a block or the middle of an object");
        return !wanted || compatible(target, wanted) || fail("an object reference names an incompatible class");
    }
    case kqKQZSlot::kHandle:
        return (e.code() == kChunkResolveHandles && word < externals.size()) || fail("a handle slot is damaged");
    case kqKQZSlot::kMemoryHandle:
    {
        kqMetaField* element = static_cast<kqMemoryRefHandleMetaField*>(kind)->_memType;
        return (e.code() == kChunkResolveMemoryHandles && word < memoryHandleRecords.size() &&
                (!element || element->isPlainValue())) ||
               fail("a memory-handle slot is damaged");
    }
    default:
        return fail("a slot that is never stored is listed");
    }
}

void kqKQZLoader::Work::patchBlock(kqMemoryRefValue* ref, bool pointer)
{
    uint32_t keep = ref->_properties & (kqMemoryRefValue::kAlignMask << kqMemoryRefValue::kAlignShift);
    if (pointer)
    {
        uint64_t blockWord;
        memcpy(&blockWord, &ref->_block, 8);
        uint32_t encoded = uint32_t(blockWord);
        ref->_properties = keep | kqMemoryRefValue::kNotOwned | sections[sectionOf(encoded)].poolIndex;
        ref->_block = at(encoded, ref->_size);
    }
    else
        ref->_properties = keep | sections[ref->_properties & kqMemoryRefValue::kPoolMask].poolIndex;
}

uint8_t* kqKQZLoader::Work::block(kqMetaField* owner, kqMemoryRefValue* ref, kqMetaField* element, uint32_t& count,
                                  bool vector)
{
    if (failed)
        return nullptr;
    auto refuseBlock = [&](const char* text) -> uint8_t* {
        failed = true;
        fail(text);
        return nullptr;
    };
    uint8_t* p = reinterpret_cast<uint8_t*>(ref);
    uint32_t propsAt, pointerAt;
    Entry props = entryAt(p, propsAt);
    // The pointer lies 8 bytes on, in the same section unless the reference straddles its end.
    bool sameSection = propsAt && offsetOf(propsAt) + 8u <= kOffsetMask &&
                       offsetOf(propsAt) + 16u <= sections[sectionOf(propsAt)].size;
    Entry pointer = sameSection ? entry(propsAt + 8) : entryAt(p + 8, pointerAt);
    uint32_t* vectorCount = vector ? reinterpret_cast<uint32_t*>(p - 8) : nullptr;
    uint64_t blockWord;
    memcpy(&blockWord, &ref->_block, 8);
    if (ref->_properties & kqMemoryRefValue::kInPlace)
        return refuseBlock("a memory reference is damaged");
    uint32_t alignment = ref->alignment();
    if (alignment && (!isPowerOfTwo(alignment) || alignment > 128))
        return refuseBlock("a memory reference has a bad alignment");
    uint32_t others = ref->_properties & ~(kqMemoryRefValue::kAlignMask << kqMemoryRefValue::kAlignShift);
    if (vector && p[-4] | p[-3] | p[-2] | p[-1])
        return refuseBlock("a vector is damaged");
    if (!pointer.byte)
    {
        if (blockWord || ref->_size || (vector && *vectorCount))
            return refuseBlock("a memory slot holds a value no list names");
        if (props.byte)
        {
            claims += props.claim();
            if (props.code() != kChunkResolvePoolIndices || others >= sections.size())
                return refuseBlock("a memory pool slot is damaged");
        }
        else if (others)
            return refuseBlock("a memory slot holds a value no list names");
        return nullptr;
    }
    claims += pointer.claim();
    *pointer.byte |= kBlockPointer;
    uint32_t encoded = uint32_t(blockWord);
    static const ElementInfo kBytes{nullptr, 1, false, false, nullptr};
    const ElementInfo& kind = element ? elementOf(element) : kBytes;
    uint32_t elementSize = kind.size;
    if (props.byte || pointer.code() != kChunkResolveOffsets || (blockWord >> 32) || others != kqMemoryRefValue::kNotOwned ||
        ref->_size == 0 || !at(encoded, ref->_size) || (alignment && offsetOf(encoded) & (alignment - 1)))
        return refuseBlock("a memory reference points outside a block of the file");
    if (!typedBelow(uint64_t(encoded) + ref->_size))
        laterBlocks.emplace_back(encoded, ref->_size);
    // Past the end of the last object (every object typed) a block meets none.
    else if (!(typed == vtables.size() && typed &&
               (sectionOf(encoded) > sectionOf(lastImage) || encoded >= lastImage + lastImageSize)) &&
             meetsObject(encoded, ref->_size))
        return refuseBlock("a memory reference points outside a block of the file");
    if (vector && uint64_t(*vectorCount) * elementSize > ref->_size)
        return refuseBlock("a vector counts more than its block holds");
    if (elementSize > 1 && ref->_size % elementSize)
        return refuseBlock("a block does not hold whole elements");
    uint32_t elements = elementSize > 1 ? ref->_size / elementSize : ref->_size;
    // Elements are read in place: a block of them starts where any value may.
    if (element && offsetOf(encoded) % 8)
        return refuseBlock("a block of elements is not aligned");
    // Blocks are met in file order as a rule: one past every start met so far is new.
    auto it = blockIndex.end();
    if (!blocks.empty() && encoded <= lastBlockStart)
    {
        if (blockIndex.empty())
            for (uint32_t i = 0; i < blocks.size(); ++i)
                blockIndex.emplace(blocks[i].first, i);
        it = blockIndex.find(encoded);
    }
    if (it != blockIndex.end())
    {
        const Block& first = blocks[it->second].second;
        // Elements past those walked the first time would be neither checked nor patched.
        uint32_t n = vector ? *vectorCount : elements;
        if (first.size != ref->_size || first.element != element || n > first.count)
            return refuseBlock("one block is read as two different things");
        // Only the first reference's elements are counted: a later counted one would
        // release them a second time when it goes.
        if (kind.slots && static_cast<kqRefMetaField*>(owner)->_refCounted)
            return refuseBlock("one block of references is held twice");
        return nullptr;
    }
    count = vector ? *vectorCount : elements;
    lastBlockStart = std::max(lastBlockStart, encoded);
    if (!blockIndex.empty())
        blockIndex.emplace(encoded, uint32_t(blocks.size()));
    blocks.push_back({encoded, {ref->_size, element, count, kind.slots}});
    if (!kind.checked)
        return nullptr;
    // The walk goes on into the elements: their bytes must be in.
    if (!ensure(sectionOf(encoded), uint64_t(offsetOf(encoded)) + ref->_size))
    {
        failed = true;
        return nullptr;
    }
    if (kind.references && uint64_t(offsetOf(encoded)) + uint64_t(count) * sizeof(void*) <= uint64_t(kOffsetMask) + 1)
    {
        if (!referenceBlock(encoded, at(encoded, ref->_size), count, kind.references,
                            static_cast<kqRefMetaField*>(owner)->_refCounted))
            failed = true;
        return nullptr;
    }
    return at(encoded, ref->_size);
}

// A block of object references, the commonest block of slots (every root list is one): each
// element checked as the walk's slot is, the block's place found once. Anything unusual goes
// the whole way, so the faults and their messages are the walk's own.
bool kqKQZLoader::Work::referenceBlock(uint32_t encoded, uint8_t* elements, uint32_t n, kqObjectRefMetaField* field,
                                       bool held)
{
    kqMetaObject* wanted = field->_metaObject;
    bool counts = held && field->counted();
    for (uint32_t i = 0; i < n; ++i)
    {
        uint8_t* p = elements + size_t(i) * sizeof(void*);
        uint64_t value;
        memcpy(&value, p, 8);
        uint8_t* byte = findListed(encoded + i * uint32_t(sizeof(void*)));
        if (!byte && !value)
            continue;
        uint32_t word = uint32_t(value);
        const Object* o = byte && !(value >> 32) && (*byte & kCodeMask) == kChunkResolveOffsets + 1 &&
                                  typedBelow(uint64_t(word) + 1)
                              ? objectAt(word)
                              : nullptr;
        if (!o || (wanted && !compatible(classes[o->type], wanted)))
        {
            if (!slotInFull(kqKQZSlot::kObject, field, p, held))
                return false;
            continue;
        }
        claims += Entry{byte}.claim();
        if (counts)
            *byte |= kCounts;
    }
    return true;
}

bool kqKQZLoader::Work::walkAll()
{
    constexpr size_t kWalkAhead = 8;
    objects.reserve(vtables.size());
    classInfo.resize(classes.size());
    blocks.reserve(pointers);
    for (size_t j = 0; j < vtables.size(); ++j)
    {
        while (typed <= j)
            if (!typeObject())
                return false;
        if (typed < vtables.size() && !typeLanded())
            return false;
        const Object& o = objects[j];
        // The images were typed a while ago and the reads have run through the caches since.
        if (j + kWalkAhead < typed)
            __builtin_prefetch(objects[j + kWalkAhead].object);
        const kqKQZPlan& plan = *classInfo[o.type].plan;
        if (plan.refused)
            return fail("a class has a field kind that cannot be loaded in place");
        if (!kqKQZWalk::run(plan, reinterpret_cast<uint8_t*>(o.object), 1, *this) || failed)
            return loader._error[0] ? false : fail("blocks nest too deep");
    }
    // Every object is typed: what had to wait for that is checked now. The bytes of plain
    // blocks may still be landing; nothing looks at them before the objects' own steps.
    for (auto& [target, wanted] : laterReferences)
    {
        kqMetaObject* meta = classAt(target);
        if (!meta)
            return fail("an object reference points into a block or the middle of an object");
        if (wanted && !compatible(meta, wanted))
            return fail("an object reference names an incompatible class");
    }
    for (auto& [start, size] : laterBlocks)
        if (meetsObject(start, size))
            return fail("a memory reference points outside a block of the file");
    return true;
}

bool kqKQZLoader::Work::loadDependencies()
{
    const char* file = loader._fileName.c_str();
    std::string folder = file;
    size_t slash = folder.find_last_of("/\\");
    folder = slash != std::string::npos ? folder.substr(0, slash) : folder.substr(0, folder.find(':') + 1);
    for (auto& [name, path] : dependencyNames)
    {
        char resolved[1024];
        if (!kqDependencyPathWithin(file, folder.c_str(), path, resolved, sizeof(resolved)))
            return fail("a dependency names a path outside the file's device");
        kqObjectFileOptions options;
        options.pool = loader._loadingPool;
        options.rootAllObjects = loader._rootAllObjects;
        kqObjectDirectory* dependency = kqObjectDirectory::loadDependency(resolved, name, kBlocking, &options);
        bool loaded = dependency != nullptr;
        if (!dependency)
        {
            bool blind = false;
            if (kqRegistry* registry = kqGetObjectFileRegistry())
                registry->getBool("Core/@blindDependencies", blind, false);
            if (!blind)
                return fail("a dependency cannot be loaded");
            dependency = kqObjectDirectory::instantiateFromPool(loader.getMemoryPool());
            if (!dependency)
                return fail("no memory for a dependency");
            dependency->setName(name);
            dependency->setPathString(resolved);
        }
        dependencies.add(dependency, loaded);
    }
    // Named references are found in every directory reachable through the dependencies.
    struct List : std::vector<kqObjectDirectory*>
    {
        int32_t find(kqObjectDirectory* d) const
        {
            auto at = std::find(begin(), end(), d);
            return at == end() ? -1 : int32_t(at - begin());
        }
        void append(kqObjectDirectory* d) { push_back(d); }
    } reachable;
    for (kqObjectDirectory* d : dependencies)
        if (reachable.find(d) < 0)
        {
            reachable.append(d);
            d->collectDependencies(nullptr, reachable);
        }
    kqReferenceResolverSet* global = kqExternalReferenceSystem::getInstance()->getGlobalSet();
    kqReferenceResolverContext* context = loader._resolverContext;
    if (context)
    {
        context->setRootObjects(loader._output->_objectList);
        context->setBasePath(loader._fileName.c_str());
    }
    for (auto& record : namedRecords)
    {
        kqName space(strings[record.second]), name(strings[record.first]);
        kqObject* found = nullptr;
        for (kqObjectDirectory* d : reachable)
            if (d->_name.getHash() == space.getHash())
                if (kqObject* o = d->getObjectByName(name))
                    found = o;
        // Else the load's own reference resolvers, then the global ones.
        if (!found && loader._referenceResolverSet && context)
            found = loader._referenceResolverSet->resolveReference(kqHandleName(space, name), context);
        if (!found && global && context)
            found = global->resolveReference(kqHandleName(space, name), context);
        namedObjects.push_back(found);
    }
    return true;
}

bool kqKQZLoader::Work::checkMemoryHandles()
{
    for (auto& record : memoryHandleRecords)
    {
        uint32_t size = record.first & 0x7FFFFFFu, alignment = 4u << ((record.first >> 27) & 15u);
        if (!record.second)
            continue;
        if (!size || alignment > 128 || !at(record.second, size) || offsetOf(record.second) % alignment ||
            meetsObject(record.second, size))
            return fail("a memory handle's block lies outside a block of the file");
    }
    return true;
}

bool kqKQZLoader::Work::checkBlocksApart()
{
    // A slot inside two blocks would be patched twice, the second time from an address;
    // bytes a handle writes must not be another block's slots. One block may be shared
    // only whole, and by a handle only when it holds no slots.
    struct Extent
    {
        uint32_t start, size;
        bool slots;
    };
    std::vector<Extent> extents;
    extents.reserve(blocks.size() + memoryHandleRecords.size());
    for (auto& [start, b] : blocks)
        extents.push_back({start, b.size, b.slots});
    for (auto& record : memoryHandleRecords)
        if (record.second)
            extents.push_back({record.second, record.first & 0x7FFFFFFu, false});
    auto before = [](const Extent& a, const Extent& b) {
        return a.start < b.start || (a.start == b.start && a.slots > b.slots);
    };
    // Blocks are met in file order as a rule: then there is nothing to sort.
    if (!std::is_sorted(extents.begin(), extents.end(), before))
        std::sort(extents.begin(), extents.end(), before);
    for (const Extent& x : extents)
        if (sectionOf(x.start) < sections.size() && sections[sectionOf(x.start)].textOnly)
            return fail("a block lies in the strings' section");
    for (size_t i = 1; i < extents.size(); ++i)
    {
        const Extent& a = extents[i - 1];
        const Extent& b = extents[i];
        if (sectionOf(a.start) != sectionOf(b.start) || uint64_t(a.start) + a.size <= b.start)
            continue;
        if (a.start != b.start || a.size != b.size || a.slots)
            return fail("two blocks of the file overlap");
    }
    return true;
}

void kqKQZLoader::Work::acquire()
{
    interned.reserve(strings.size());
    for (const char* s : strings)
        interned.emplace_back(s);
    std::sort(staticTexts.begin(), staticTexts.end(),
              [](const std::pair<uint32_t, const char*>& a, const std::pair<uint32_t, const char*>& b) {
                  return a.first < b.first;
              });
    staticTexts.erase(std::unique(staticTexts.begin(), staticTexts.end()), staticTexts.end());
    for (auto& text : staticTexts)
        staticInterned.emplace_back(text.second);
    const kqHandleServices* services = kqGetHandleServices();
    for (auto& id : externals)
        handles.push_back(services && services->getHandle ? services->getHandle(id.second, nullptr, id.first, nullptr)
                                                          : nullptr);
    // The blocks lie in the sections: the handles never free them.
    const kqMemoryHandleServices* memory = kqGetMemoryHandleServices();
    for (auto& record : memoryHandleRecords)
    {
        void* handle = nullptr;
        if (record.second && memory && memory->create)
        {
            kqMemoryRefValue block{};
            uint32_t alignment = 4u << ((record.first >> 27) & 15u);
            block._properties = kqMemoryRefValue::kNotOwned | (alignment << kqMemoryRefValue::kAlignShift) |
                                sections[sectionOf(record.second)].poolIndex;
            block._size = record.first & 0x7FFFFFFu;
            block._block = at(record.second, block._size);
            handle = memory->create(block, false);
        }
        memoryHandles.push_back(handle);
    }
}

void kqKQZLoader::Work::release()
{
    const kqHandleServices* services = kqGetHandleServices();
    for (void* h : handles)
        if (h && services)
            services->release(h);
    handles.clear();
    if (const kqMemoryHandleServices* memory = kqGetMemoryHandleServices())
        for (void* h : memoryHandles)
            if (h)
                memory->release(h);
    memoryHandles.clear();
    interned.clear();
    staticInterned.clear();
}

// ---- the loader ---------------------------------------------------------------------------

kqResult kqKQZLoader::fail(const char* format, ...)
{
    if (!_error[0])
    {
        va_list args;
        va_start(args, format);
        vsnprintf(_error, sizeof(_error), format, args);
        va_end(args);
    }
    return kFailure;
}

kqResult kqKQZLoader::read(const char* fileName, kqObjectDirectory* directory, bool blocking,
                           kqMemoryPool* loadingPool)
{
    _fileName = fileName;
    _state = State::kStateIdle;
    _loadingPool = loadingPool;
    _error[0] = 0;
    kqAddRefObject(directory);
    kqReleaseObject(_output);
    _output = directory;
    kqAddRefObject(directory);
    kqReleaseObject(_objectDirectory);
    _objectDirectory = directory;
    if (!fileName || !directory)
        return fail("nothing to read"), _state = State::kStateFailed, kFailure;
    return updateRead(blocking);
}

namespace
{
// Sections are read in pieces of about this size, in order: the checks of a blocking load
// follow the pieces that have landed while the later ones are read.
constexpr uint32_t kPieceSize = 1u << 20;

// The item is queued without blocking; a blocking load hands it to the file context's
// service thread and waits for each piece only when it needs its bytes.
bool queuePiece(kqFileDescriptor* file, kqFileWorkItemList* items, uint8_t* buffer, uint32_t bytes, uint32_t offset,
                bool background)
{
    kqFileContext* files = kqFileContext::getInstance();
    kqFileWorkItem* item = files->queueRead(buffer, bytes, offset, file, false);
    bool failed = failedItem(item);
    if (!failed && background)
        failed = files->serviceInBackground(item) != kSuccess;
    items->append(item);
    kqReleaseObject(item);
    return !failed;
}

// The pieces of one load hold work items until it ends, and the file context has few of
// them (the game's 64 serve every file): a load takes at most an eighth of them for its
// pieces, which grow with the file to stay within that.
uint32_t pieceSizeFor(uint64_t fileSize)
{
    if (uint32_t forTest = gPieceSize.load(std::memory_order_relaxed))
        return forTest;
    uint64_t pieces = std::max(1, kqGetFileObjectCount() / 8);
    return uint32_t(std::clamp<uint64_t>((fileSize + pieces - 1) / pieces, kPieceSize, kMaxSectionSize));
}

bool queueSectionRead(kqFileDescriptor* file, kqFileWorkItemList* items, uint8_t* block, uint32_t bytes, uint32_t offset,
                      uint32_t piece, bool background)
{
    // Sections lie back to back, so they rarely start on the device's media alignment: a
    // device then reads the whole piece through its own buffer and copies it over. The
    // head up to the next aligned offset goes that way; the rest lands in the block directly.
    kqStorageDevice* device = file ? file->_device : nullptr;
    uint32_t media = device ? device->getReadMediaAlignment() : 1;
    uint32_t memory = device ? device->getMemoryAlignment() : 1;
    uint32_t head = media > 1 ? (media - offset % media) % media : 0;
    if (!(head && uint64_t(head) + 2u * media <= bytes && (memory <= 1 || head % memory == 0)))
        head = 0;
    if (head && !queuePiece(file, items, block, head, offset, background))
        return false;
    // Whole pieces; a short remainder joins the last one, so that no piece is small enough
    // to go through the device's buffer.
    for (uint32_t at = head; at < bytes;)
    {
        uint32_t n = std::min(piece, bytes - at);
        if (bytes - at - n < piece / 4)
            n = bytes - at;
        if (!queuePiece(file, items, block + at, n, offset + at, background))
            return false;
        at += n;
    }
    return true;
}

// The kernel copies the page cache's 4 KiB pages fastest to a destination in step with them:
// on this host a copy whose destination lies a few bytes to a few hundred ahead of its
// source within a page runs at a fraction of the speed (the loads alias the stores just
// made). A large section's block therefore has a page more than it needs, and the section
// starts where it keeps its file offset's place in a page, to its alignment.
constexpr uint32_t kPageSize = 4096, kLeadFrom = 64u << 10;
// The bytes before the section in its block.
uint32_t sectionLead(const void* block, uint32_t offset, uint32_t alignment)
{
    return uint32_t((offset - reinterpret_cast<uintptr_t>(block)) % kPageSize) & ~(alignment - 1);
}
} // namespace

kqResult kqKQZLoader::startSectionReads(bool blocking)
{
    const uint8_t* fixed = _fixedHeader.bytes;
    uint64_t fileSize = _file ? _file->_size : 0;
    uint32_t headerOffset = load32(fixed + 16), headerSize = load32(fixed + 20);
    if (headerOffset != kFixedHeaderSize || headerSize < kBlockHeaderSize || headerSize > kMaxHeaderBlock ||
        uint64_t(headerOffset) + headerSize > fileSize)
        return fail("the header block lies outside the file");
    // The read fills the whole block: no zeroing first.
    _header = kqGetObjectMemoryHooks().allocate(getMemoryPool(), headerSize, 16);
    if (!_header)
        return fail("no memory for the header block");
    _headerSize = headerSize;
    kqFileContext* files = kqFileContext::getInstance();
    kqReleaseObject(_fileWorkItem);
    // A blocking load has every read serviced behind its back, the header block first.
    _fileWorkItem = files->queueRead(_header, headerSize, headerOffset, _file, false);
    if (failedItem(_fileWorkItem) || (blocking && files->serviceInBackground(_fileWorkItem) != kSuccess))
        return fail("the header block cannot be read");
    // Sections follow each other in table order: no two read the same bytes.
    uint64_t firstFree = uint64_t(kFixedHeaderSize) + headerSize;
    const uint32_t piece = pieceSizeFor(fileSize);
    for (uint32_t i = 0; i < kMaxSections; ++i)
    {
        const uint8_t* e = fixed + kSectionTableOffset + 16 * i;
        uint32_t nameOffset = load32(e), offset = load32(e + 4), size = load32(e + 8), alignment = load32(e + 12);
        if (size == 0)
            break;
        const char* name = nameAt(fixed, nameOffset);
        if (!name)
            return fail("a section name lies outside the names");
        if (strcmp(name, kMetaDataName) == 0)
        {
            // Never loaded, and always the last section.
            const uint8_t* next = e + 16;
            if (i + 1 < kMaxSections && load32(next + 8) != 0)
                return fail("the metadata section is not the last");
            break;
        }
        uint32_t bytes = size == kEmptySection ? 0 : size;
        uint32_t stored = size == kEmptySection ? 4 : size;
        if (bytes >= kMaxSectionSize || (bytes && bytes < 5) || !isPowerOfTwo(alignment) || alignment > 128 ||
            uint64_t(offset) + stored > fileSize || offset < firstFree)
            return fail("a section's size, alignment or place is damaged");
        firstFree = uint64_t(offset) + stored;
        // A suffix picks a pool of its own for the section when there is one.
        kqMemoryPool* pool = nullptr;
        if (_memPoolSuffix.c_str() && _memPoolSuffix.c_str()[0])
        {
            std::string suffixed = std::string(name) + _memPoolSuffix.c_str();
            pool = kqObjectPoolByName(suffixed.c_str());
        }
        if (!pool)
            pool = kqObjectPoolByName(name);
        // The string pool takes the characters of static strings, and nothing else.
        if (isCorePool(pool) && strcmp(name, kStringSectionName) != 0)
            return fail("a section names one of the Core's own pools");
        if (_loadingPool && (!pool || pool == kqObjectPoolById(kqPoolId::kDefault)))
            pool = _loadingPool;
        if (!pool)
            pool = kqObjectPoolById(kqPoolId::kDefault);
        kqFieldMemory record;
        uint8_t* base = nullptr;
        if (bytes)
        {
            // At least the host's widest alignment: offsets checked against a class's
            // alignment are then aligned in memory too.
            alignment = std::max<uint32_t>(alignment, 16);
            // The page more only when the pool has room to spare (a heap rounds large
            // requests up by as much as a sixteenth): a refused allocation is reported, and the
            // load would then go on with the exact size.
            uint32_t extra =
                bytes >= kLeadFrom && pool && pool->getFreeSize() >= size_t(bytes) + bytes / 16 + 4 * kPageSize
                    ? kPageSize
                    : 0;
            record._block = kqGetObjectMemoryHooks().allocate(pool, size_t(bytes) + extra, alignment);
            if (!record._block && extra)
            {
                extra = 0;
                record._block = kqGetObjectMemoryHooks().allocate(pool, bytes, alignment);
            }
            if (!record._block)
                return fail("no memory for a section");
            const uint32_t lead = extra ? sectionLead(record._block, offset, alignment) : 0;
            base = static_cast<uint8_t*>(record._block) + lead;
            // The read fills the section: only the bytes around it are zeroed.
            memset(record._block, 0, lead);
            memset(base + bytes, 0, extra - lead);
            record._size = bytes + extra;
            record._properties = kqObjectPoolIndex(pool);
            record.setAlignment(alignment);
        }
        _loadedData->append(record);
        _loadedPointers->append(base);
        _loadedPools->append(pool);
        if (!bytes)
            _workItemSections->append(nullptr);
        else if (!queueSectionRead(_file, _workItemSections, base, bytes, offset,
                                   piece, blocking))
            return fail("a section cannot be read");
    }
    return kSuccess;
}


kqResult kqKQZLoader::fixUp()
{
    Work w(*this);
    for (uint32_t i = 0; i < kMaxSections; ++i)
    {
        const uint8_t* e = _fixedHeader.bytes + kSectionTableOffset + 16 * i;
        if (!load32(e + 8))
            break;
        const char* name = nameAt(_fixedHeader.bytes, load32(e));
        w.metaDataSection = w.metaDataSection || (name && strcmp(name, kMetaDataName) == 0);
    }
    for (int32_t i = 0; i < _loadedData->getCount(); ++i)
    {
        kqFieldMemory& m = (*_loadedData)[i];
        const char* name = nameAt(_fixedHeader.bytes, load32(_fixedHeader.bytes + kSectionTableOffset + 16 * i));
        auto* pool = static_cast<kqMemoryPool*>((*_loadedPools)[i]);
        // A large section lies inside its block, at the place its reads went to.
        auto* base = static_cast<uint8_t*>((*_loadedPointers)[i]);
        const uint32_t size = load32(_fixedHeader.bytes + kSectionTableOffset + 16 * i + 8);
        w.sections.push_back({base, m._block ? size : 0, pool,
                              name && strcmp(name, kStringSectionName) == 0, kqObjectPoolIndex(pool)});
    }
    w.setPieces(_workItemSections);
    if (!w.readHeaderBlock(static_cast<const uint8_t*>(_header), _headerSize) || !w.readTables() ||
        !w.readLists() || !w.walkAll() ||
        !w.checkRoot(w.root, kqObjectList::getClassMetaSafe(), "the root is not an object list") ||
        (w.names && !w.checkRoot(w.names, kqNameList::getClassMetaSafe(), "the root names are not a name list")) ||
        !w.checkMemoryHandles() || !w.checkBlocksApart())
        return kFailure;
    // Lists index their blocks by count and capacity: both must fit the block.
    kqMetaObject* listClass = kqDataList::getClassMetaSafe();
    const int32_t countAt = listClass->getField("_count")->_offset;
    const int32_t capacityAt = listClass->getField("_capacity")->_offset;
    const int32_t dataAt = listClass->getField("_data")->_offset;
    // Per type: whether its list's elements hold anything beyond plain values.
    std::vector<int8_t> holding(w.classes.size(), -1);
    auto heldPastCount = [&](uint32_t type) {
        if (holding[type] < 0)
        {
            const auto* field = dynamic_cast<kqMemoryRefMetaField*>(w.classes[type]->getField("_data"));
            holding[type] = field && field->_memType && !field->_memType->isPlainValue();
        }
        return holding[type] > 0;
    };
    for (const Work::Object& o : w.objects)
    {
        const Work::ClassInfo& info = w.classInfo[o.type];
        if (!info.listElementSize && !info.table.keys)
            continue;
        if (info.listElementSize)
        {
            // The image is no object yet: its fields are read where the class puts them.
            const uint8_t* image = reinterpret_cast<const uint8_t*>(o.object);
            int32_t count, capacity;
            kqMemoryRefValue data;
            memcpy(&count, image + countAt, sizeof(count));
            memcpy(&capacity, image + capacityAt, sizeof(capacity));
            memcpy(&data, image + dataAt, sizeof(data));
            uint64_t room = data._block ? data._size : 0;
            if (count < 0 || capacity < count || info.listElementSize <= 0 ||
                uint64_t(capacity) * uint64_t(info.listElementSize) > room)
                return fail("a list counts more than its block holds");
            // Past its count a list of references holds nothing: what a slot there held would
            // be lost to the next append.
            if (heldPastCount(o.type) && capacity > count)
            {
                uint64_t word;
                memcpy(&word, &data._block, sizeof(word));
                const uint8_t* block = w.at(uint32_t(word), uint32_t(room));
                if (!block)
                    return fail("a list counts more than its block holds");
                const uint8_t* from = block + size_t(count) * size_t(info.listElementSize);
                const uint8_t* to = block + size_t(capacity) * size_t(info.listElementSize);
                if (std::any_of(from, to, [](uint8_t b) { return b != 0; }))
                    return fail("a list holds elements past its count");
            }
        }
        // A table's key and value arrays hold the same number of whole elements.
        if (const kqKQZTableFields& t = info.table; t.keys)
        {
            const uint8_t* image = reinterpret_cast<const uint8_t*>(o.object);
            kqMemoryRefValue keys, values;
            memcpy(&keys, image + t.keys->_offset, sizeof(keys));
            memcpy(&values, image + t.values->_offset, sizeof(values));
            uint64_t kb = keys._block ? keys._size : 0, vb = values._block ? values._size : 0;
            if (kb % t.keySize || vb % t.valueSize || kb / t.keySize != vb / t.valueSize)
                return fail("a hash table's keys and values do not pair up");
        }
    }
    if (w.claims != w.listed)
        return fail("a listed location is no slot of an image");
    // A typed list takes objects of its class only: those of the file are checked now, the
    // ones found outside it once they are found (null when of another class).
    // Per type index: whether its class is a typed list, and of which element class.
    std::vector<std::pair<bool, kqMetaObject*>> listTypes(w.classes.size(), {false, nullptr});
    struct Outside
    {
        kqObject** slot;
        kqMetaObject* type;
        bool counted; // the patch took a reference
    };
    std::vector<Outside> typedOutside;
    auto checkTyped = [&](uint8_t* block, uint32_t n, kqMetaObject* type, bool counted) {
        for (uint32_t i = 0; block && i < n; ++i)
        {
            uint8_t* slot = block + i * sizeof(void*);
            uint32_t location = 0, word = load32(slot);
            w.locate(slot, location);
            Work::Entry e = w.entry(location);
            if (!word || !e.byte)
                continue;
            if (e.code() != kChunkResolveOffsets)
                typedOutside.push_back({reinterpret_cast<kqObject**>(slot), type, counted});
            else if (kqMetaObject* target = w.classAt(word); !target || !w.compatible(target, type))
                return false;
        }
        return true;
    };
    kqMetaObject* anyObject = kqObject::getClassMetaSafe();
    // Per type index, once: whether its objects hold anything typed at all.
    std::vector<bool> typedVectors(w.classes.size());
    for (size_t t = 0; t < w.classes.size(); ++t)
        if (const kqKQZPlan* plan = w.classInfo[t].plan)
        {
            listTypes[t] = {true, typedListElement(w.classes[t])};
            for (const kqKQZPlan::Item& item : plan->items)
            {
                auto* vector = item.op == kqKQZPlan::kVector ? static_cast<kqVectorMetaField*>(item.kind) : nullptr;
                typedVectors[t] = typedVectors[t] || (vector && dynamic_cast<kqObjectRefMetaField*>(vector->_memType) &&
                                                      vector->_elementType && vector->_elementType != anyObject);
            }
        }
    for (const Work::Object& o : w.objects)
    {
        auto type = listTypes.begin() + ptrdiff_t(o.type);
        if (!type->second && !typedVectors[o.type])
            continue;
        uint8_t* image = reinterpret_cast<uint8_t*>(o.object);
        kqMemoryRefValue data;
        if (type->second)
        {
            auto* dataField = static_cast<kqMemoryRefMetaField*>(w.classes[o.type]->getField("_data"));
            bool counted = dataField->_refCounted && static_cast<kqObjectRefMetaField*>(dataField->_memType)->counted();
            memcpy(&data, image + dataField->_offset, sizeof(data));
            uint8_t* block = data._block ? w.at(load32(&data._block), data._size) : nullptr;
            if (!checkTyped(block, data._size / uint32_t(sizeof(void*)), type->second, counted))
                return fail("a typed list holds an object of another class");
        }
        // Vectors that name their elements' class.
        for (const kqKQZPlan::Item& item : w.classInfo[o.type].plan->items)
        {
            auto* vector = item.op == kqKQZPlan::kVector ? static_cast<kqVectorMetaField*>(item.kind) : nullptr;
            auto* element = vector ? dynamic_cast<kqObjectRefMetaField*>(vector->_memType) : nullptr;
            if (!element || !vector->_elementType || vector->_elementType == anyObject)
                continue;
            uint32_t count = load32(image + item.offset);
            memcpy(&data, image + item.offset + 8, sizeof(data));
            uint8_t* block = data._block && count ? w.at(load32(&data._block), data._size) : nullptr;
            if (!checkTyped(block, count, vector->_elementType, vector->_refCounted && element->counted()))
                return fail("a typed vector holds an object of another class");
        }
    }
    // Everything is checked: load the dependencies, take what the slots will hold, then patch.
    if (!w.loadDependencies())
        return kFailure;
    w.acquire();
    // The plain blocks' bytes are wanted from here on. A read that does not land whole
    // fails the load: the images never became objects, so what their slots took goes back.
    // The root's slots, as encoded: where the loader's own references are handed over.
    const uint8_t* rootImage = reinterpret_cast<const uint8_t*>(w.objectAt(w.root)->object);
    kqMemoryRefValue rootData;
    memcpy(&rootData, rootImage + dataAt, sizeof(rootData));
    uint64_t rootBlock;
    memcpy(&rootBlock, &rootData._block, sizeof(rootBlock));
    w.rootSlotsFrom = uint32_t(rootBlock);
    w.rootSlotsTo = rootBlock ? w.rootSlotsFrom + rootData._size : w.rootSlotsFrom;
    bool patched = w.patchAll();
    // While the last pieces land: room in the directory for what it will hold, and the
    // objects' lines asked for, since each of the steps after the last piece visits them.
    if (patched)
    {
        int32_t rootCount;
        memcpy(&rootCount, rootImage + countAt, sizeof(rootCount));
        _output->reserveObjects(_rootAllObjects ? int32_t(w.objects.size()) : rootCount);
        for (const Work::Object& o : w.objects)
            __builtin_prefetch(o.object);
    }
    if (!patched || !w.ensureAll())
    {
        w.unpatchAll();
        w.release();
        return kFailure;
    }
    for (size_t type = 0; type < w.classInfo.size(); ++type)
        if (w.classInfo[type].objects)
            w.classes[type]->_instanceCount.fetch_add(int32_t(w.classInfo[type].objects), std::memory_order_relaxed);
    for (const Outside& x : typedOutside)
        if (*x.slot && !w.compatible((*x.slot)->getMeta(), x.type))
        {
            if (x.counted)
                kqReleaseObject(*x.slot);
            *x.slot = nullptr;
        }
    w.release();
    if (gFailAfterFixUps)
    {
        // Every count came from the lists: dropping the loader's own references unwinds it all
        // (those the root's slots took go with the root).
        for (size_t i = 0; i < w.objects.size(); ++i)
            if (!w.handed[i])
                w.objects[i].object->release();
        return fail("made to fail after the fix-ups");
    }
    // Function addresses come from the running class, never from the file. Each pass over
    // the objects here follows the last piece: this one only when a class has such slots.
    if (std::any_of(w.classInfo.begin(), w.classInfo.end(),
                    [](const Work::ClassInfo& c) { return c.functions && c.objects; }))
        for (Work::Object& o : w.objects)
            if (w.classInfo[o.type].functions)
                for (const kqKQZPlan::Item& item : w.classInfo[o.type].plan->items)
                    if (item.op == kqKQZPlan::kSlot && item.what == kqKQZSlot::kFunction)
                        item.kind->resetByValue(o.object);
    for (Work::Object& o : w.objects)
    {
        o.object->userInstantiate(true);
        if (const kqKQZTableFields& t = w.classInfo[o.type].table; t.keys)
            refillTable(static_cast<kqHashTable*>(o.object), t);
        o.object->postRead();
    }
    for (Work::Object& o : w.objects)
        o.object->finishRead();
    kqObject* rootList = w.objectAt(w.root)->object;
    kqObject* nameList = w.names ? w.objectAt(w.names)->object : nullptr;
    kqAddRefObject(rootList);
    kqReleaseObject(_root);
    _root = static_cast<kqObjectList*>(rootList);
    kqAddRefObject(nameList);
    kqReleaseObject(_names);
    _names = static_cast<kqNameList*>(nameList);
    // Discarded names go from the list itself too: with every object rooted the directory
    // holds it.
    if (_names && _discardObjectNames)
        for (int32_t i = 0; i < _names->getCount(); ++i)
            (*_names)[i] = kqName();
    if (_names && _names->getCount() != _root->getCount())
    {
        kqReleaseObject(_names);
        _names = nullptr;
    }
    // The caller watches the made objects: the directory's reset reports any still held.
    if (_debugObjects)
        for (Work::Object& o : w.objects)
            _output->watchDebugObject(o.object);
    bool appended = true;
    if (_rootAllObjects)
    {
        // Every object joins the directory in file order, those of the root under their names
        // (an object the root lists twice under its first that is not empty).
        std::vector<kqObject*> all;
        all.reserve(w.objects.size());
        for (Work::Object& o : w.objects)
            all.push_back(o.object);
        std::vector<kqName> names;
        if (rootNamed())
        {
            std::unordered_map<const kqObject*, size_t> at;
            at.reserve(all.size());
            for (size_t i = 0; i < all.size(); ++i)
                at.emplace(all[i], i);
            names.resize(all.size());
            std::vector<bool> given(all.size());
            for (int32_t i = 0; i < _root->getCount(); ++i)
                if (auto it = at.find((*_root)[i]); it != at.end() && !given[it->second] && isNamed((*_names)[i]))
                {
                    names[it->second] = (*_names)[i];
                    given[it->second] = true;
                }
            _output->reserveNames(_root->getCount());
        }
        appended = _output->appendObjects(all.data(), names.empty() ? nullptr : names.data(),
                                          int32_t(all.size())) == kSuccess;
    }
    w.dependencies.handTo(_output);
    appended = finish() && appended;
    // The directory holds what it keeps; what nothing holds goes now. Each release is a
    // locked instruction, behind which no later load runs ahead: the objects a few places
    // on are fetched meanwhile.
    constexpr size_t kFetchAhead = 8;
    for (size_t i = 0; i < w.objects.size(); ++i)
    {
        if (i + kFetchAhead < w.objects.size() && !w.handed[i + kFetchAhead])
            __builtin_prefetch(w.objects[i + kFetchAhead].object, 1);
        if (!w.handed[i])
            w.objects[i].object->release();
    }
    // The sections stay the directory's either way: what the objects' own steps handed out
    // may still name them.
    if (!appended)
        return fail("no memory for the directory's lists");
    return kSuccess;
}

bool kqKQZLoader::rootNamed() const
{
    // The directory's own names are empty: all-empty names need not be appended.
    bool named = false;
    if (_names && !_discardObjectNames)
        for (int32_t i = 0; i < _names->getCount() && !named; ++i)
            named = isNamed((*_names)[i]);
    return named;
}

bool kqKQZLoader::finish()
{
    bool appended = true;
    if (!_rootAllObjects)
    {
        // The root's objects in its order, the empty slots left out. A root without empty
        // slots is appended from its own array, names and all.
        const bool named = rootNamed();
        kqObject* const* rootObjects = _root->data();
        const int32_t rootCount = _root->getCount();
        if (named)
            _output->reserveNames(rootCount);
        const bool gaps = std::find(rootObjects, rootObjects + rootCount, nullptr) != rootObjects + rootCount;
        std::vector<kqObject*> objects;
        std::vector<kqName> names;
        if (gaps)
        {
            objects.reserve(size_t(rootCount));
            if (named)
                names.reserve(size_t(rootCount));
            for (int32_t i = 0; i < rootCount; ++i)
                if (kqObject* object = rootObjects[i])
                {
                    objects.push_back(object);
                    if (named)
                        names.push_back((*_names)[i]);
                }
        }
        // A root list nothing else holds (the loader's reference and _root's; this load made
        // it, so a reference of another thread would show in the count) hands its references
        // to the directory instead of the directory counting each object again and the
        // list's end releasing each.
        const bool handOver = _root->getRefCount() == 2;
        kqObject* const* appending = gaps ? objects.data() : rootObjects;
        const kqName* rootNames = !named ? nullptr : gaps ? names.data() : _names->data();
        const int32_t count = gaps ? int32_t(objects.size()) : rootCount;
        appended = (handOver ? _output->appendTakenObjects(appending, rootNames, count)
                             : _output->appendObjects(appending, rootNames, count)) == kSuccess;
        if (appended && handOver)
            _root->forgetAll();
    }
    // From now on the directory owns the section blocks.
    for (int32_t i = 0; i < _loadedData->getCount(); ++i)
        if ((*_loadedData)[i]._block)
            _output->appendMemory((*_loadedData)[i]);
    _loadedData->setCount(0);
    return appended;
}

void kqKQZLoader::cleanUp()
{
    kqFileContext* files = kqFileContext::getInstanceIfCreated();
    // No block goes while a read may still land in it.
    if (files)
    {
        // The close below needs one of the context's items too: those the service thread
        // still holds become free once it lets them go.
        auto settle = [files](kqFileWorkItem* item) {
            if (item && !item->isFinished())
                files->waitForBackgroundItem(item);
            files->waitForBackgroundRelease(item);
        };
        settle(_fileWorkItem);
        for (int32_t i = 0; _workItemSections && i < _workItemSections->getCount(); ++i)
            settle((*_workItemSections)[i]);
    }
    // The reads' items go first: a load refused for want of items must still get one to
    // close its file with.
    kqReleaseObject(_fileWorkItem);
    _fileWorkItem = nullptr;
    if (_workItemSections)
        _workItemSections->clear();
    if (_file && files)
        kqReleaseObject(files->close(_file, true));
    kqReleaseObject(_file);
    _file = nullptr;
    if (_header)
        kqObjectFree(getMemoryPool(), _header, _headerSize);
    _header = nullptr;
    // The objects placed in the loaded blocks end before the blocks go.
    const size_t waiting = kqWaitingEndsMark();
    kqReleaseObject(_root);
    _root = nullptr;
    kqReleaseObject(_names);
    _names = nullptr;
    kqFinishEndsAbove(waiting);
    if (_loadedData)
    {
        for (int32_t i = 0; i < _loadedData->getCount(); ++i)
            (*_loadedData)[i].freeBlock();
        _loadedData->setCount(0);
    }
    if (_loadedPointers)
        _loadedPointers->setCount(0);
    if (_loadedPools)
        _loadedPools->setCount(0);
    kqReleaseObject(_output);
    _output = nullptr;
    kqReleaseObject(_objectDirectory);
    _objectDirectory = nullptr;
}

void kqKQZLoader::userRelease()
{
    cleanUp();
}

kqResult kqKQZLoader::updateRead(bool blocking)
{
    kqResult result = kSuccess;
    kqFileContext* files = kqFileContext::getInstance();
    for (;;)
    {
        if (result != kSuccess || _state == State::kStateFailed)
        {
            _state = State::kStateFailed;
            cleanUp();
            return kFailure;
        }
        if (_state == State::kStateFinished)
        {
            cleanUp();
            return kSuccess;
        }
        if (_state == State::kStateOpening || _state == State::kStateReadingFixedHeader ||
            _state == State::kStateReadingSections)
        {
            bool pending = false;
            auto test = [&](kqFileWorkItem* item) {
                if (!item)
                    return true;
                uint8_t status = item->getStatus();
                if (status > kqFileWorkItem::kStatusComplete ||
                    (status == kqFileWorkItem::kStatusComplete && item->_type == kqFileWorkItem::kTypeRead &&
                     item->_bytesProcessed != item->_size))
                {
                    result = fail("the file could not be read whole");
                    return false;
                }
                pending = status != kqFileWorkItem::kStatusComplete;
                return !pending;
            };
            // A blocking load waits for the header block only: the check-and-patch step waits
            // for each piece of the sections when it needs its bytes.
            bool sectionsLater = blocking && _state == State::kStateReadingSections;
            if (sectionsLater && _fileWorkItem)
                files->waitForBackgroundItem(_fileWorkItem);
            bool all = test(_fileWorkItem);
            for (int32_t i = 0; all && !sectionsLater && _workItemSections && i < _workItemSections->getCount(); ++i)
                all = test((*_workItemSections)[i]);
            if (result != kSuccess)
                continue;
            if (pending)
                return kSuccess;
            _state = State(int32_t(_state) + 1);
        }
        switch (_state)
        {
        case State::kStateIdle:
            // The reads after the fixed header go to the service thread: it wakes meanwhile.
            if (blocking)
                files->expectBackgroundWork();
            _fileWorkItem = files->open(_fileName.c_str(), kqFileWorkItem::kModeRead, _file, blocking);
            if (failedItem(_fileWorkItem))
                result = fail("the file cannot be opened");
            _state = State::kStateOpening;
            break;
        case State::kStateOpened:
            kqReleaseObject(_fileWorkItem);
            _fileWorkItem = files->queueRead(_fixedHeader.bytes, kFixedHeaderSize, 0, _file, blocking);
            if (failedItem(_fileWorkItem))
                result = fail("the fixed header cannot be read");
            _state = State::kStateReadingFixedHeader;
            break;
        case State::kStateReadFixedHeader:
        {
            const uint8_t* fixed = _fixedHeader.bytes;
            if (load32(fixed) != kMagic)
                result = fail("the file is no platform object file of this byte order");
            else if (load32(fixed + 4) < kVersion || load32(fixed + 4) > kVersion)
                result = fail("the file has another format version");
            else if (load32(fixed + 8) != kqObjectDirectory::_kqzVersion)
                result = fail("the file has another content version");
            else
                result = startSectionReads(blocking);
            _state = State::kStateReadingSections;
            break;
        }
        case State::kStateReadSections:
            result = fixUp();
            _state = State::kStateFinished;
            break;
        case State::kStateFinished:
            break;
        default:
            result = kFailure;
            break;
        }
    }
}

void kqKQZFailAfterFixUpsForTest(bool fail)
{
    gFailAfterFixUps = fail;
}

void kqKQZPiecesForTest(uint32_t pieceSize, bool checkLate)
{
    gPieceSize = pieceSize;
    gCheckLate = checkLate;
}

// ---- the file-type handler ----------------------------------------------------------------

KQ_IMPLEMENT_LOADER_CLASS(kqKQZObjectLoader)
KQ_NO_FIELDS(kqKQZObjectLoader)

bool kqKQZObjectLoader::testFileMemory(const void* bytes, uint32_t count) const
{
    return bytes && count >= 4 && load32(bytes) == kMagic;
}

kqResult kqKQZObjectLoader::read(kqObjectDirectory* directory, const char* fileName, kqBlockingType blocking,
                                 const kqObjectFileOptions* options)
{
    kqKQZLoader* loader = kqKQZLoader::instantiateFromPool(kqObjectPoolById(kqPoolId::kTemporary));
    if (!loader)
        return kFailure;
    kqMemoryPool* pool = nullptr;
    if (options)
    {
        loader->_rootAllObjects = options->rootAllObjects;
        loader->_discardObjectNames = options->discardObjectNames;
        loader->_debugObjects = options->debugObjects;
        kqAddRefObject(options->referenceResolverSet);
        kqReleaseObject(loader->_referenceResolverSet);
        loader->_referenceResolverSet = options->referenceResolverSet;
        pool = options->pool;
    }
    kqResult result = loader->read(fileName, directory, blocking == kBlocking, pool);
    if (result == kSuccess && !loader->isDone())
    {
        kqAddRefObject(loader);
        kqReleaseObject(directory->_loaderData);
        directory->_loaderData = loader;
        kqAddRefObject(this);
        kqReleaseObject(directory->_loader);
        directory->_loader = this;
    }
    else if (result != kSuccess)
        kqReportHandler::reportError("kqz: %s: %s", fileName ? fileName : "(null)", loader->getLastError());
    loader->release();
    return result;
}

kqResult kqKQZObjectLoader::updateRead(kqObjectDirectory* directory, kqBlockingType blocking)
{
    auto* loader = directory ? dynamic_cast<kqKQZLoader*>(directory->_loaderData) : nullptr;
    if (!loader)
        return kFailure;
    kqResult result = loader->updateRead(blocking == kBlocking);
    if (result != kSuccess || loader->isDone())
    {
        if (result != kSuccess)
            kqReportHandler::reportError("kqz: %s: %s", loader->_fileName.c_str(), loader->getLastError());
        directory->_loaderData = nullptr;
        kqObjectLoader* self = directory->_loader;
        directory->_loader = nullptr;
        loader->release();
        kqReleaseObject(self);
    }
    return result;
}

} // namespace Vyx::Core
