// Nibble lists and the image-layout check of the platform object file.
#include "engine/core/objectfiles/kqKQZFormat.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <cstdarg>
#include <cstdio>

namespace Vyx::Core::kqKQZ
{

// Packs lists of rising offsets into nibbles and reads them back, plans which places in an
// object's image need handling, tests whether a class can be laid out as such an image, and
// describes a file's layout as text. The nibble writer and reader mirror each other, so a change
// to one needs the same change in the other. Plans are built on first request and kept per class
// and per element kind, and the plan of a class points at the plans of the elements its blocks
// hold. The layout description works on raw bytes alone and uses none of the other parts.
void kqKQZNibbleWriter::putNibble(uint32_t nibble)
{
    if (_highFree)
    {
        // The low half of a byte is filled first: the nibbles 5 and 10 give the byte 0xA5.
        _bytes.back() = uint8_t(_bytes.back() | ((nibble & 15u) << 4));
        _highFree = false;
    }
    else
    {
        _bytes.push_back(uint8_t(nibble & 15u));
        _highFree = true;
    }
}

// Stores three bits per nibble, lowest first, with the top bit saying that more follow. 20 is
// 10100 in binary and becomes the nibbles 12 (4 plus the mark) and 2. Zero still takes one nibble.
void kqKQZNibbleWriter::putNumber(uint32_t v)
{
    while (v > 7)
    {
        putNibble((v & 7u) | 8u);
        v >>= 3;
    }
    putNibble(v);
}

// Accepts only strictly rising multiples of 4, starting at 4 or later. The whole list is tested
// before anything is put, so a refusal leaves the writer unchanged.
bool kqKQZNibbleWriter::putLocations(const uint32_t* locations, size_t count)
{
    uint32_t previous = 0;
    for (size_t i = 0; i < count; ++i)
        if (locations[i] <= previous || (locations[i] & 3u) || (i == 0 && locations[i] < 4))
            return false;
        else
            previous = locations[i];
    previous = 0;
    for (size_t i = 0; i < count; ++i)
    {
        // Neighbours are at least 4 apart, so the gap is stored in words less one: 4, 8, 20
        // becomes 0, 0, 2, and the closest spacing costs a single nibble.
        putNumber((((locations[i] - previous) >> 2) - 1) & 0x3FFFFFFFu);
        previous = locations[i];
    }
    return true;
}

// Hands over the bytes, padded with zeros to a multiple of 4 (5 bytes become 8), and leaves the
// writer empty for another list.
std::vector<uint8_t> kqKQZNibbleWriter::finish()
{
    std::vector<uint8_t> out = std::move(_bytes);
    while (out.size() % 4)
        out.push_back(0);
    // A vector that was moved from has no promised contents, so it is emptied explicitly.
    _bytes.clear();
    _highFree = false;
    return out;
}

// Undoes putNumber. It returns false when the bytes run out before a nibble without the mark, or
// when the number needs more than 32 bits.
bool kqKQZNibbleReader::getNumber(uint32_t& v)
{
    v = 0;
    for (uint32_t shift = 0;; shift += 3)
    {
        // Eleven nibbles, at shifts 0 to 30, are enough for 32 bits; a twelfth means damaged
        // input.
        if (_at >= _size || shift > 30)
            return false;
        uint32_t nibble = _high ? (_bytes[_at] >> 4) : (_bytes[_at] & 15u);
        if (_high)
            ++_at;
        // The byte position moves on only after the high half, so two reads are made from each
        // byte.
        _high = !_high;
        uint64_t part = uint64_t(nibble & 7u) << shift;
        // Matters at shift 30, where just two bits are left: a payload of 3 still fits, one of 4
        // would reach 2 to the power of 32.
        if (part > 0xFFFFFFFFu)
            return false;
        v |= uint32_t(part);
        if (!(nibble & 8u))
            return true;
    }
}

// Undoes putLocations: 0, 0, 2 gives 4, 8, 20 again. When it returns false, out may hold the
// entries read up to then.
bool kqKQZNibbleReader::getLocations(uint32_t count, std::vector<uint32_t>& out)
{
    out.clear();
    if (count > _size * 2)
        return false; // each entry takes at least one nibble
    out.reserve(count);
    // The sum is kept in 64 bits, so that passing the 32-bit range is seen before the value is
    // narrowed.
    uint64_t previous = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t d;
        if (!getNumber(d))
            return false;
        previous += 4u * (uint64_t(d) + 1u);
        if (previous > 0xFFFFFFFFu)
            return false;
        out.push_back(uint32_t(previous));
    }
    return true;
}

// The plans sit on the heap behind the map entries, so references handed out and pointers kept in
// other plans stay valid while the maps grow.
struct kqKQZPlans::Tables
{
    std::unordered_map<kqMetaObject*, std::unique_ptr<kqKQZPlan>> classes;
    std::unordered_map<kqMetaField*, std::unique_ptr<kqKQZPlan>> elements;
};

kqKQZPlans::kqKQZPlans() : _tables(new Tables) {}
kqKQZPlans::~kqKQZPlans()
{
    delete _tables;
}

namespace
{
// Adds the slots of count values of kind at offset to the plan.
void addValues(kqKQZPlans& plans, kqKQZPlan& plan, kqMetaField* kind, uint32_t count, uint32_t offset, int depth)
{
    // Limits how deep compounds may nest. The kind reached at that depth is noted, which marks the
    // plan as refused.
    if (depth > kqKQZWalk::kMaxDepth)
    {
        plan.refused = kind;
        return;
    }
    uint32_t stride = kqKQZWalk::elementSize(kind);
    // Compounds are flattened into their members. For two elements of 16 bytes at offset 32, a
    // member at offset 4 is planned at 36 and 52.
    if (auto* compound = dynamic_cast<kqCompoundMetaField*>(kind))
    {
        for (uint32_t e = 0; e < count; ++e)
            for (int32_t m = 0; m < compound->_fieldList.count; ++m)
            {
                kqMetaField* member = compound->_fieldList.items[m];
                uint32_t one = member->computeTypeSize();
                addValues(plans, plan, member, one ? member->_size / one : 0,
                          offset + e * stride + uint32_t(compound->memberOffset(m)), depth + 1);
            }
        return;
    }
    auto slots = [&](kqKQZSlot what) {
        for (uint32_t e = 0; e < count; ++e)
            plan.items.push_back({offset + e * stride, kqKQZPlan::kSlot, what, kind, nullptr, nullptr});
    };
    auto blocks = [&](kqKQZPlan::Op op, kqMetaField* element) {
        const kqKQZPlan* elements = element ? &plans.ofElement(element) : nullptr;
        // An element that cannot be planned makes the block's owner unplannable too.
        if (elements && elements->refused)
            plan.refused = elements->refused;
        // The element plan is attached only when it has something to do; for plain elements the
        // pointer stays null.
        for (uint32_t e = 0; e < count; ++e)
            plan.items.push_back({offset + e * stride, op, kqKQZSlot::kRaw, kind, element,
                                  elements && (!elements->items.empty() || !elements->bools.empty()) ? elements
                                                                                                     : nullptr});
    };
    // Kinds holding an address or handle get a slot or block item, booleans only have their offset
    // noted, and plain values and enumerations add nothing. A kind that fits none of these refuses
    // the plan.
    if (dynamic_cast<kqStringMetaField*>(kind))
        slots(kqKQZSlot::kString);
    else if (dynamic_cast<kqObjectRefMetaField*>(kind))
        slots(kqKQZSlot::kObject);
    else if (dynamic_cast<kqRawRefMetaField*>(kind))
        slots(kqKQZSlot::kRaw);
    else if (dynamic_cast<kqVirtualCFuncMetaField*>(kind))
        slots(kqKQZSlot::kFunction);
    else if (dynamic_cast<kqHandleMetaField*>(kind))
        slots(kqKQZSlot::kHandle);
    else if (dynamic_cast<kqMemoryRefHandleMetaField*>(kind))
        slots(kqKQZSlot::kMemoryHandle);
    else if (auto* memory = dynamic_cast<kqMemoryRefMetaField*>(kind))
        blocks(kqKQZPlan::kMemory, memory->_memType);
    else if (auto* vector = dynamic_cast<kqVectorMetaField*>(kind))
        blocks(kqKQZPlan::kVector, vector->_memType);
    else if (dynamic_cast<kqBoolMetaField*>(kind))
        for (uint32_t e = 0; e < count; ++e)
            plan.bools.push_back(offset + e * stride);
    else if (!kind->isPlainValue() && !dynamic_cast<kqEnumMetaField*>(kind))
        plan.refused = kind;
}
} // namespace

const kqKQZPlan& kqKQZPlans::ofElement(kqMetaField* element)
{
    auto found = _tables->elements.find(element);
    if (found != _tables->elements.end())
        return *found->second;
    // The entry exists before addValues runs, so a kind whose elements lead back to itself finds
    // this plan and the recursion ends.
    auto& plan = _tables->elements[element];
    plan = std::make_unique<kqKQZPlan>();
    kqKQZPlan* p = plan.get();
    p->stride = kqKQZWalk::elementSize(element);
    // The kind finds its value at its offset in an object: an element is seen from there.
    addValues(*this, *p, element, 1, 0, 1);
    return *p;
}

// Plans the fields that enter the image and records in unused the byte ranges no such field
// describes.
const kqKQZPlan& kqKQZPlans::ofClass(kqMetaObject* meta)
{
    auto found = _tables->classes.find(meta);
    if (found != _tables->classes.end())
        return *found->second;
    auto& plan = _tables->classes[meta];
    plan = std::make_unique<kqKQZPlan>();
    kqKQZPlan* p = plan.get();
    uint32_t size = uint32_t(meta->_sizeofSize > 0 ? meta->_sizeofSize : 0);
    p->stride = size;
    std::vector<uint8_t> described(size, 0);
    for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
    {
        kqMetaField* f = meta->getIndexedMetaField(i);
        // A field reaching past the object is left out as well, and its bytes count as
        // undescribed.
        if (!kqKQZWalk::entersImage(f) || f->_offset < 0 || uint32_t(f->_offset) + f->_size > size)
            continue;
        memset(described.data() + f->_offset, 1, f->_size);
        // Their bytes are marked as described, but they add no item to the plan.
        if (dynamic_cast<kqBitFieldMetaField*>(f) || dynamic_cast<kqPropertyFieldMetaField*>(f))
            continue;
        uint32_t one = f->computeTypeSize();
        addValues(*this, *p, f, one ? f->_size / one : 0, uint32_t(f->_offset), 0);
    }
    // The virtual table and the header word are never the file's.
    for (uint32_t i = 0; i < size && i < sizeof(kqObject) - 4; ++i)
        described[i] = 0;
    // Gathers the undescribed bytes into runs of start and length. The marks 0 0 1 1 0 give the
    // runs (0, 2) and (4, 1).
    for (uint32_t i = 0; i < size;)
    {
        uint32_t j = i;
        while (j < size && !described[j])
            ++j;
        if (j > i)
            p->unused.emplace_back(i, j - i);
        while (j < size && described[j])
            ++j;
        i = j;
    }
    return *p;
}

bool isUncheckedContainer(kqMetaObject* meta)
{
    // The pair lists' records are two bare addresses of this process, described as a plain
    // structure: stored, they would carry addresses out and take any address back in.
    for (const char* name : {"kqHashTable", "kqPool", "kqQueue", "kqHandlePool", "kqMetaFunctionPairList",
                             "kqMetaObjectPoolNamePairList", "kqInvFuncPairList", "kqPoolNamePairList"})
        if (kqMetaObject* base = kqFindMetaObject(name))
            if (meta->isOfType(base))
                return true;
    return false;
}

// Fills keys and values together or not at all, so callers need to test only keys. Both element
// sizes are then above zero.
kqKQZTableFields tableFieldsOf(kqMetaObject* meta)
{
    kqKQZTableFields t;
    kqMetaObject* table = kqFindMetaObject("kqHashTable");
    if (!meta || !table || !meta->isOfType(table))
        return t;
    auto* keys = dynamic_cast<kqMemoryRefMetaField*>(meta->getField("_keys"));
    auto* values = dynamic_cast<kqMemoryRefMetaField*>(meta->getField("_values"));
    if (!keys || !values || !keys->_memType || !values->_memType ||
        dynamic_cast<kqUnsignedCharMetaField*>(keys->_memType))
        return t;
    t.keySize = keys->_memType->computeTypeSize();
    t.valueSize = values->_memType->computeTypeSize();
    if (t.keySize && t.valueSize)
        t.keys = keys, t.values = values;
    return t;
}

// Unlike isUncheckedContainer, this does not refuse hash tables as such, but only those whose keys
// are of the kqIntPtrMetaField kind. Classes derived from the listed ones are refused with them,
// and names that are not registered are passed over.
bool isRefusedInPlace(kqMetaObject* meta)
{
    for (const char* name : {"kqPool", "kqQueue", "kqHandlePool", "kqMetaFunctionPairList",
                             "kqMetaObjectPoolNamePairList", "kqInvFuncPairList", "kqPoolNamePairList"})
        if (kqMetaObject* base = kqFindMetaObject(name))
            if (meta->isOfType(base))
                return true;
    kqKQZTableFields table = tableFieldsOf(meta);
    return table.keys && dynamic_cast<kqIntPtrMetaField*>(table.keys->_memType);
}

// Tries the raw constructor on zeroed memory and looks at the bytes it leaves. The class passes
// when its table pointer is at the start and nothing is set outside plain fields, so a constructor
// that stores an address in a reference field fails the test.
bool kqKQZClassHasImageLayout(kqMetaObject* meta)
{
    if (!meta || !meta->_rawConstruct || !meta->_vTablePointer || meta->_sizeofSize < int32_t(sizeof(kqObject)))
        return false;
    // The raw constructor installs the virtual tables and the plain members' initial
    // values. With single inheritance and no virtual bases the one table pointer is at
    // offset 0, and every byte outside the plain fields stays zero.
    size_t size = size_t(meta->_sizeofSize);
    std::vector<uint8_t> plain(size, 0);
    for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
    {
        kqMetaField* f = meta->getIndexedMetaField(i);
        if (kqKQZWalk::entersImage(f) && f->_offset >= int32_t(sizeof(kqObject)) - 4 &&
            uint64_t(f->_offset) + f->_size <= size && (f->isPlainValue() || dynamic_cast<kqEnumMetaField*>(f)))
            memset(plain.data() + f->_offset, 1, f->_size);
    }
    // Words of 8 bytes give the trial object its alignment. A size of 20 is rounded up to 3 words,
    // and one more is added as spare.
    std::vector<uint64_t> storage((size + 7) / 8 + 1, 0);
    auto* bytes = reinterpret_cast<uint8_t*>(storage.data());
    meta->_rawConstruct(bytes);
    void* vtable;
    memcpy(&vtable, bytes, sizeof(vtable));
    if (vtable != meta->_vTablePointer)
        return false;
    // Starts behind the table pointer, which is naturally not zero and was compared above.
    for (size_t i = sizeof(void*); i < size; ++i)
        if (bytes[i] && !plain[i])
            return false;
    return true;
}

} // namespace Vyx::Core::kqKQZ

namespace Vyx::Core::kqKQZ
{

const char* chunkName(uint32_t code)
{
    // The code is the index, so the order must not change. Codes 4 and 14 share one name and can
    // be told apart only by number.
    static const char* const names[kChunkCodeCount] = {
        "meta",          "strings",        "externalids",         "externalnames",         "resolve_strings",
        "resolve_vtables", "resolve_offsets", "resolve_externals", "kqz_root",              "metadata",
        "memoryhandles", "resolve_memoryhandles", "metaSizes",    "kqz_names",             "resolve_strings",
        "resolve_mempoolindices", "resolve_namedexternals", "resolve_handles", "dependencies"};
    return code < kChunkCodeCount ? names[code] : "(unknown)";
}

namespace
{
void appendf(std::string& out, const char* format, ...) KQ_PRINTF_FORMAT(2, 3);
void appendf(std::string& out, const char* format, ...)
{
    // A longer line is cut to 255 characters, since vsnprintf keeps within the size it is given.
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    out += line;
}
} // namespace

// Appends as it goes and stops with false at the first part that does not fit. What was described
// before that stays in out, followed by the reason.
bool describeLayout(const uint8_t* bytes, size_t size, std::string& out)
{
    if (size < kFixedHeaderSize || load32(bytes) != kMagic)
        return out += "not a platform object file of this byte order\n", false;
    appendf(out, "header: version %u, content version %u\n", load32(bytes + 4), load32(bytes + 8));
    uint32_t blockOffset = load32(bytes + 16), blockSize = load32(bytes + 20);
    appendf(out, "header block: offset %u, size %u\n", blockOffset, blockSize);
    // Added in 64 bits, so an offset and size near the 32-bit limit cannot wrap around and seem to
    // fit.
    if (uint64_t(blockOffset) + blockSize > size || blockSize < kBlockHeaderSize)
        return out += "the header block lies outside the file\n", false;
    for (uint32_t i = 0; i < kMaxSections; ++i)
    {
        const uint8_t* e = bytes + kSectionTableOffset + 16 * i;
        uint32_t sectionSize = load32(e + 8);
        // A size of zero ends the table before kMaxSections is reached.
        if (!sectionSize)
            break;
        uint32_t nameOffset = load32(e);
        char name[kMaxNameLength + 1] = "?";
        if (nameOffset < kNamesSize)
        {
            // The length is bounded by the name limit and by the rest of the names area, so the
            // name needs no closing zero in the file. An offset outside the area leaves the name
            // as "?".
            size_t n = strnlen(reinterpret_cast<const char*>(bytes + kNamesOffset + nameOffset),
                               std::min<size_t>(kMaxNameLength, kNamesSize - nameOffset));
            memcpy(name, bytes + kNamesOffset + nameOffset, n);
            name[n] = 0;
        }
        // The marker value is not a length: such a section is shown and checked as 4 bytes.
        uint32_t stored = sectionSize == kEmptySection ? 4u : sectionSize;
        appendf(out, "section %u \"%s\": offset %u, size %u, alignment %u\n", i, name, load32(e + 4), stored,
                load32(e + 12));
        if (uint64_t(load32(e + 4)) + stored > size)
            return appendf(out, "section %u lies outside the file\n", i), false;
    }
    const uint8_t* block = bytes + blockOffset;
    uint16_t platform;
    // Copied bytewise, since the block's offset comes from the file and may be odd.
    memcpy(&platform, block + 8, 2);
    appendf(out, "platform %u, pointer width %u, %u chunks\n", platform, load32(block + 24), load32(block + 16));
    uint32_t at = load32(block + 20);
    for (uint32_t i = 0; i < load32(block + 16); ++i)
    {
        // The chunk's header must fit before its fields are read.
        if (uint64_t(at) + kChunkHeaderSize > blockSize)
            return out += "a chunk lies outside the header block\n", false;
        const uint8_t* c = block + at;
        uint32_t code = load32(c), total = load32(c + 16);
        appendf(out, "chunk %u %s: count %u, size %u\n", code, chunkName(code), load32(c + 12), total);
        // The total includes the header, so a smaller one is damage; accepting it would make the
        // next chunk start inside this one.
        if (total < kChunkHeaderSize || uint64_t(at) + total > blockSize)
            return out += "a chunk's extent is damaged\n", false;
        at += total;
    }
    return true;
}

} // namespace Vyx::Core::kqKQZ
