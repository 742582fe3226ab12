#pragma once
// The platform object file (.kqz): its fixed numbers, the nibble-packed location lists and
// the one walk over an object image that names every slot the loader patches. The writer
// and the loader both follow that walk, so a slot is listed exactly where the loader will
// look for it.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqMetaObject.h"

namespace Vyx::Core
{

namespace kqKQZ
{
inline constexpr uint32_t kMagic = 0x4B515A01u;
inline constexpr uint32_t kVersion = 5;
inline constexpr uint32_t kFixedHeaderSize = 2048;
inline constexpr uint32_t kMaxSections = 85;
inline constexpr uint32_t kSectionTableOffset = 28;
inline constexpr uint32_t kNamesOffset = 1388;
inline constexpr uint32_t kNamesSize = 660;
inline constexpr uint32_t kMaxNameLength = 63;
inline constexpr uint32_t kBlockHeaderSize = 28;
inline constexpr uint32_t kChunkHeaderSize = 24;
inline constexpr uint32_t kEmptySection = 0xFFFFFFFFu;
inline constexpr uint32_t kMaxSectionSize = 0x8000000u;
inline constexpr uint32_t kOffsetMask = 0xFFFFFFu;
inline constexpr uint16_t kPlatformThis = 4;
// Width of a pointer slot in the images, kept in the header block's reserved word: 0 for
// 4-byte slots (the word's old value), 8 for 8-byte ones.
inline constexpr uint32_t pointerWidthWord(size_t slotBytes)
{
    return slotBytes == 4 ? 0u : uint32_t(slotBytes);
}
inline constexpr uint32_t kPointerWidth = pointerWidthWord(sizeof(void*));
inline constexpr uint32_t kCountedBit = 0x80000000u;
inline constexpr const char* kMetaDataName = "MetaData";
// Static strings live in sections of the engine's string pool, which hold nothing else.
inline constexpr const char* kStringSectionName = "String";
inline constexpr uint32_t kStringAlignment = 2;

enum Chunk : uint32_t
{
    kChunkMeta = 0,
    kChunkStrings = 1,
    kChunkExternalIds = 2,
    kChunkExternalNames = 3,
    kChunkResolveStrings = 4,
    kChunkResolveVtables = 5,
    kChunkResolveOffsets = 6,
    kChunkResolveExternals = 7,
    kChunkRoot = 8,
    kChunkMetaData = 9,
    kChunkMemoryHandles = 10,
    kChunkResolveMemoryHandles = 11,
    kChunkMetaSizes = 12,
    kChunkNames = 13,
    kChunkResolveStaticStrings = 14,
    kChunkResolvePoolIndices = 15,
    kChunkResolveNamedExternals = 16,
    kChunkResolveHandles = 17,
    kChunkDependencies = 18,
    kChunkCodeCount = 19,
};

inline uint32_t encode(uint32_t section, uint32_t offset)
{
    return (section << 24) | (offset & kOffsetMask);
}
inline uint32_t sectionOf(uint32_t encoded)
{
    return encoded >> 24;
}
inline uint32_t offsetOf(uint32_t encoded)
{
    return encoded & kOffsetMask;
}

inline uint32_t load32(const void* at)
{
    uint32_t v;
    memcpy(&v, at, 4);
    return v;
}
inline void store32(void* at, uint32_t v)
{
    memcpy(at, &v, 4);
}

// Writes numbers as nibbles: 3 bits a nibble, lowest group first, bit 3 for "more".
class kqKQZNibbleWriter
{
public:
    void putNumber(uint32_t v);
    // A strictly increasing list of 4-aligned locations, as deltas. False when the list
    // is not increasing or not aligned (nothing is written then).
    bool putLocations(const uint32_t* locations, size_t count);
    // The bytes, padded with zeros to a multiple of 4.
    std::vector<uint8_t> finish();
    const std::vector<uint8_t>& bytes() const { return _bytes; }

private:
    void putNibble(uint32_t nibble);
    std::vector<uint8_t> _bytes;
    bool _highFree = false;
};

// Reads numbers back from a nibble stream of a known length.
class kqKQZNibbleReader
{
public:
    kqKQZNibbleReader(const uint8_t* bytes, size_t size) : _bytes(bytes), _size(size) {}
    // False at the end of the stream or for a number wider than 32 bits.
    bool getNumber(uint32_t& v);
    // count locations (deltas), each checked to stay below 2^32.
    bool getLocations(uint32_t count, std::vector<uint32_t>& out);
    // The same locations handed one by one to f (bool f(uint32_t)), which may stop the walk.
    template <class F>
    bool forEachLocation(uint32_t count, F&& f);

private:
    const uint8_t* _bytes;
    size_t _size;
    size_t _at = 0;
    bool _high = false;
};

template <class F>
bool kqKQZNibbleReader::forEachLocation(uint32_t count, F&& f)
{
    if (count > _size * 2)
        return false; // each entry takes at least one nibble
    uint64_t previous = 0;
    size_t nibble = _at * 2 + (_high ? 1 : 0); // the first nibble of the next number
    while (count)
    {
        // The 16 nibbles from the byte holding `nibble` (fewer at the end of the stream),
        // always starting at a number: every number ending in them is decoded from this one
        // window, so the chain from one number to the next is only a bit cleared in `ends`.
        size_t at = nibble / 2, left = _size - at;
        uint64_t window = 0;
        if (left >= 8)
            memcpy(&window, _bytes + at, 8);
        else
            for (size_t i = 0; i < left; ++i)
                window |= uint64_t(_bytes[at + i]) << (8 * i);
        unsigned skip = unsigned(nibble & 1);
        window >>= 4 * skip;
        size_t valid = (left < 8 ? 2 * left : 16) - skip;
        uint64_t ends = ~window & 0x8888888888888888ull; // bit 3 clear: a number's last nibble
        if (valid < 16)
            ends &= (uint64_t(1) << (4 * valid)) - 1;
        if (!ends)
            return false; // the number is wider than 11 nibbles or the stream ends inside it
        // The 3-bit groups of the 16 nibbles pushed together: pairs, then pairs of pairs.
        uint64_t v = window & 0x7777777777777777ull;
        v = (v & 0x0707070707070707ull) | ((v & 0x7070707070707070ull) >> 1);
        v = (v & 0x003F003F003F003Full) | ((v & 0x3F003F003F003F00ull) >> 2);
        v = (v & 0x00000FFF00000FFFull) | ((v & 0x0FFF00000FFF0000ull) >> 4);
        v = (v & 0x0000000000FFFFFFull) | ((v & 0x00FFFFFF00000000ull) >> 8);
        unsigned start = 0; // the number's first nibble in the window
        do
        {
            unsigned last = unsigned(__builtin_ctzll(ends)) / 4;
            unsigned length = last + 1 - start;
            uint64_t d = (v >> (3 * start)) & ((uint64_t(1) << (3 * length)) - 1);
            if ((length > 11) | (d > 0xFFFFFFFFu))
                return false; // wider than 32 bits
            previous += 4u * (d + 1u);
            if (previous > 0xFFFFFFFFu || !f(uint32_t(previous)))
                return false;
            start = last + 1;
            ends &= ends - 1;
        } while (--count && ends);
        nibble += start;
    }
    _at = nibble / 2;
    _high = (nibble & 1) != 0;
    return true;
}

// What one slot of an image holds, as the running class's fields describe it.
enum class kqKQZSlot
{
    kString,       // kqStringRef
    kObject,       // object pointer
    kRaw,          // raw pointer: never stored, always 0
    kFunction,     // function address: never stored, found again from the class
    kHandle,       // handle pointer
    kMemoryHandle, // memory-handle pointer
};

// The slots of a class's image (or of one element of a block), found once from its fields
// and kept as a flat list: the walks over every object then make no kind tests.
struct kqKQZPlan
{
    enum Op : uint8_t
    {
        kSlot,   // a pointer-wide slot of kind `what`
        kMemory, // a memory reference
        kVector, // a vector (count, reserved word, memory reference at +8)
    };
    struct Item
    {
        uint32_t offset;
        Op op;
        kqKQZSlot what;
        kqMetaField* kind;         // the slot's kind, or the memory or vector field
        kqMetaField* element;      // memory and vector: the element kind (null: raw bytes)
        const kqKQZPlan* elements; // the plan of one element, or null
    };
    std::vector<Item> items;
    // Offsets of the bool values: a file may hold any byte there, and only 0 and 1 are bools.
    std::vector<uint32_t> bools;
    // Byte ranges no field describes (objects only): they are zero in every image.
    std::vector<std::pair<uint32_t, uint32_t>> unused;
    uint32_t stride = 1;
    kqMetaField* refused = nullptr; // a kind no image can hold
};

// The plans of the classes and element kinds met during one write or load.
class kqKQZPlans
{
public:
    kqKQZPlans();
    ~kqKQZPlans();
    kqKQZPlans(const kqKQZPlans&) = delete;
    kqKQZPlans& operator=(const kqKQZPlans&) = delete;
    const kqKQZPlan& ofClass(kqMetaObject* meta);
    const kqKQZPlan& ofElement(kqMetaField* element);

private:
    struct Tables;
    Tables* _tables;
};

// The walk over what a plan describes. The visitor has
//   bool slot(kqKQZSlot what, kqMetaField* kind, uint8_t* at, bool held)   pointer-wide slot;
//        held: the slot's owner gives back what the slot holds when it goes (a field of
//        the object, or an element of a block whose field releases its elements)
//   uint8_t* block(kqMetaField* owner, kqMemoryRefValue* ref, kqMetaField* element,
//                  uint32_t& count, bool isVector)                          memory reference
//   bool boolean(uint8_t* at)                                               a bool value
// block returns where the elements of the block are (null: not walked) and sets their
// count; a block returned once is never returned again, so the walk ends.
struct kqKQZWalk
{
    template <class V>
    static bool run(const kqKQZPlan& plan, uint8_t* at, uint32_t count, V& v, int depth = 0, bool held = true)
    {
        if (depth > kMaxDepth)
            return false;
        for (uint32_t e = 0; e < count; ++e)
        {
            uint8_t* base = at + size_t(e) * plan.stride;
            for (uint32_t b : plan.bools)
                if (!v.boolean(base + b))
                    return false;
            for (const kqKQZPlan::Item& item : plan.items)
            {
                uint8_t* p = base + item.offset;
                if (item.op == kqKQZPlan::kSlot)
                {
                    if (!v.slot(item.what, item.kind, p, held))
                        return false;
                    continue;
                }
                auto* ref = reinterpret_cast<kqMemoryRefValue*>(item.op == kqKQZPlan::kVector ? p + 8 : p);
                uint32_t n = 0;
                uint8_t* elements = v.block(item.kind, ref, item.element, n, item.op == kqKQZPlan::kVector);
                // Blocks give back their elements only through a counted field.
                if (elements && item.elements &&
                    !run(*item.elements, elements, n, v, depth + 1, static_cast<kqRefMetaField*>(item.kind)->_refCounted))
                    return false;
            }
        }
        return true;
    }
    // The element size of a block of kind element (1 for raw bytes).
    static uint32_t elementSize(kqMetaField* element)
    {
        uint32_t s = element ? element->computeTypeSize() : 1;
        return s ? s : 1;
    }
    // Fields of the class that enter an image, in class order.
    static bool entersImage(kqMetaField* f) { return !f->getStatic() && f->_size > 0; }
    static constexpr int kMaxDepth = 32;
};

// Whether objects of the class can be stored as images on this host: single inheritance
// without virtual bases, so the raw-initialised object starts with its one virtual-table
// pointer and the header word follows it.
bool kqKQZClassHasImageLayout(kqMetaObject* meta);
// Containers whose plain fields index their blocks in ways no field describes (hash tables,
// pools, queues), and the lists of address pairs: neither written nor loaded in place.
bool isUncheckedContainer(kqMetaObject* meta);
// Classes whose objects no .kqz holds: pools, queues and handle pools keep bookkeeping no
// field describes; the lists of address pairs and the tables keyed by address hold bare
// addresses of this process. Hash tables of other keys are stored and filled again on load.
bool isRefusedInPlace(kqMetaObject* meta);
// The key and value arrays of a hash table class whose elements have a kind; null for the
// generic byte tables (their user keeps its own layout) and for other classes.
struct kqKQZTableFields
{
    kqMemoryRefMetaField* keys = nullptr;
    kqMemoryRefMetaField* values = nullptr;
    uint32_t keySize = 0, valueSize = 0;
};
kqKQZTableFields tableFieldsOf(kqMetaObject* meta);

} // namespace kqKQZ

} // namespace Vyx::Core

namespace Vyx::Core::kqKQZ
{
// The layout of a file in memory as text: the fixed header, the sections, the chunks in
// file order with their counts. False (with what was read so far) for a damaged file.
bool describeLayout(const uint8_t* bytes, size_t size, std::string& out);
const char* chunkName(uint32_t code);
} // namespace Vyx::Core::kqKQZ
