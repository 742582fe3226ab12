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
// Width of a pointer slot in the images, kept in the header block's reserved word.
inline constexpr uint32_t kPointerWidth = sizeof(void*);
inline constexpr uint32_t kCountedBit = 0x80000000u;
inline constexpr const char* kMetaDataName = "MetaData";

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

private:
    const uint8_t* _bytes;
    size_t _size;
    size_t _at = 0;
    bool _high = false;
};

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

// The walk over the values of one kind. The visitor has
//   bool slot(kqKQZSlot what, kqMetaField* kind, uint8_t* at, bool held) pointer-wide slot;
//        held: the slot's owner gives back what the slot holds when it goes (a field of
//        the object, or an element of a block whose field releases its elements)
//   uint8_t* block(kqMetaField* kind, kqMemoryRefValue* ref, kqMetaField* element,
//                  uint32_t& count)                                    memory reference
//   bool refuse(kqMetaField* kind)                                     kind that cannot be stored
// block returns where the elements of the block are (null: not walked) and sets their
// count; a block returned once is never returned again, so the walk ends.
struct kqKQZWalk
{
    template <class V>
    static bool values(kqMetaField* kind, uint32_t count, uint8_t* at, V& v, int depth, bool held = true);
    template <class V> static bool object(kqMetaObject* meta, uint8_t* image, V& v);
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

template <class V>
bool kqKQZWalk::values(kqMetaField* kind, uint32_t count, uint8_t* at, V& v, int depth, bool held)
{
    if (depth > kMaxDepth)
        return v.refuse(kind);
    uint32_t stride = elementSize(kind);
    if (auto* compound = dynamic_cast<kqCompoundMetaField*>(kind))
    {
        for (uint32_t e = 0; e < count; ++e)
            for (int32_t m = 0; m < compound->_fieldList.count; ++m)
            {
                kqMetaField* member = compound->_fieldList.items[m];
                uint32_t n = member->computeTypeSize() ? member->_size / member->computeTypeSize() : 0;
                if (!values(member, n, at + e * stride + compound->memberOffset(m), v, depth + 1, held))
                    return false;
            }
        return true;
    }
    auto slots = [&](kqKQZSlot what) {
        for (uint32_t e = 0; e < count; ++e)
            if (!v.slot(what, kind, at + e * stride, held))
                return false;
        return true;
    };
    if (dynamic_cast<kqStringMetaField*>(kind))
        return slots(kqKQZSlot::kString);
    if (dynamic_cast<kqObjectRefMetaField*>(kind))
        return slots(kqKQZSlot::kObject);
    if (dynamic_cast<kqRawRefMetaField*>(kind))
        return slots(kqKQZSlot::kRaw);
    if (dynamic_cast<kqVirtualCFuncMetaField*>(kind))
        return slots(kqKQZSlot::kFunction);
    if (dynamic_cast<kqHandleMetaField*>(kind))
        return slots(kqKQZSlot::kHandle);
    if (dynamic_cast<kqMemoryRefHandleMetaField*>(kind))
        return slots(kqKQZSlot::kMemoryHandle);
    auto walkBlock = [&](kqMetaField* owner, kqMemoryRefValue* ref, kqMetaField* element) {
        uint32_t n = 0;
        uint8_t* elements = v.block(owner, ref, element, n);
        // Blocks give back their elements only through a counted field.
        return !elements || !element ||
               values(element, n, elements, v, depth + 1, static_cast<kqRefMetaField*>(owner)->_refCounted);
    };
    if (auto* memory = dynamic_cast<kqMemoryRefMetaField*>(kind))
    {
        for (uint32_t e = 0; e < count; ++e)
            if (!walkBlock(memory, reinterpret_cast<kqMemoryRefValue*>(at + e * stride), memory->_memType))
                return false;
        return true;
    }
    if (auto* vector = dynamic_cast<kqVectorMetaField*>(kind))
    {
        for (uint32_t e = 0; e < count; ++e)
            if (!walkBlock(vector, &reinterpret_cast<kqVectorValue*>(at + e * stride)->_storage, vector->_memType))
                return false;
        return true;
    }
    if (kind->isPlainValue() || dynamic_cast<kqEnumMetaField*>(kind))
        return true;
    return v.refuse(kind);
}

template <class V> bool kqKQZWalk::object(kqMetaObject* meta, uint8_t* image, V& v)
{
    for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
    {
        kqMetaField* f = meta->getIndexedMetaField(i);
        if (!entersImage(f))
            continue;
        if (dynamic_cast<kqBitFieldMetaField*>(f) || dynamic_cast<kqPropertyFieldMetaField*>(f))
            continue;
        uint32_t one = f->computeTypeSize();
        uint32_t n = one ? f->_size / one : 0;
        if (!values(f, n, image + f->_offset, v, 0))
            return false;
    }
    return true;
}

// Whether objects of the class can be stored as images on this host: single inheritance
// without virtual bases, so the raw-initialised object starts with its one virtual-table
// pointer and the header word follows it.
bool kqKQZClassHasImageLayout(kqMetaObject* meta);
// Containers whose plain fields index their blocks in ways no field describes (hash tables,
// pools, queues): neither written nor loaded in place.
bool isUncheckedContainer(kqMetaObject* meta);

} // namespace kqKQZ

} // namespace Vyx::Core

namespace Vyx::Core::kqKQZ
{
// The layout of a file in memory as text: the fixed header, the sections, the chunks in
// file order with their counts. False (with what was read so far) for a damaged file.
bool describeLayout(const uint8_t* bytes, size_t size, std::string& out);
const char* chunkName(uint32_t code);
} // namespace Vyx::Core::kqKQZ
