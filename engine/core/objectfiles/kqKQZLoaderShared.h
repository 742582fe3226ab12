#pragma once
// The working state of one .kqz load's check-and-patch step, shared by the loader's parts:
// the state machine and its reads (kqKQZLoader.cpp), the checks (kqKQZLoaderValidation.cpp),
// the dependencies (kqKQZLoaderDependencies.cpp) and the patches (kqKQZLoaderPatching.cpp).
// What the walk calls for every slot, block and piece is defined here, so it stays inlined.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/catalogue/kqObjectFileClasses.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"

namespace Vyx::Core
{

namespace kqKQZLoading
{
using namespace kqKQZ;

// Test seams (kqKQZFailAfterFixUpsForTest, kqKQZPiecesForTest).
extern std::atomic<bool> gFailAfterFixUps;
extern std::atomic<uint32_t> gPieceSize;
extern std::atomic<bool> gCheckLate;

inline bool isPowerOfTwo(uint32_t v)
{
    return v && !(v & (v - 1));
}

inline const char* nameAt(const uint8_t* fixed, uint32_t offset)
{
    if (offset >= kNamesSize)
        return nullptr;
    const char* name = reinterpret_cast<const char*>(fixed + kNamesOffset + offset);
    size_t room = kNamesSize - offset;
    size_t n = strnlen(name, room);
    return n < room && n <= kMaxNameLength ? name : nullptr;
}
} // namespace kqKQZLoading

using namespace kqKQZLoading;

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

    // Where the loaded sections lie, from the loader's lists and the fixed header.
    void takeSections();
    // Every check of the file, in order; nothing is patched before all have passed.
    bool checkAll();
    bool readHeaderBlock(const uint8_t* block, uint32_t size);
    bool readTables();
    bool readLists();
    bool checkRoot(uint32_t encoded, kqMetaObject* meta, const char* what);
    bool walkAll();
    bool checkMemoryHandles();
    bool checkBlocksApart();
    // Lists and tables whose counts their blocks hold, typed lists and vectors of their class.
    bool checkContainers();
    // A list's count and block in an image, found once by checkContainers.
    int32_t listCountAt = 0, listDataAt = 0;
    // A slot of a typed list or vector filled from outside the file: checked once it is.
    struct Outside
    {
        kqObject** slot;
        kqMetaObject* type;
        bool counted; // the patch took a reference
    };
    std::vector<Outside> typedOutside;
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

inline int kqKQZLoader::Work::takePiece(uint32_t s, bool wait)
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

inline bool kqKQZLoader::Work::ensure(uint32_t s, uint64_t end)
{
    if (s >= sections.size() || landed[s] >= end)
        return true;
    end = std::min<uint64_t>(end, sections[s].size);
    while (landed[s] < end && nextPiece[s] < pieces[s].size())
        if (takePiece(s, true) < 0)
            return false;
    return true;
}

} // namespace Vyx::Core
