// Loading the platform object file, the checks: the header block, the tables and location
// lists, the walk over every image (each slot and block checked once, what its patch needs
// marked on its location), the blocks and the containers. A check that fails refuses the file
// before anything is patched.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/containers/kqDataList.h"
#include "engine/core/containers/kqHashTable.h"
#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqKQZLoaderShared.h"

namespace Vyx::Core
{

namespace
{
// A class name from the file as a report shows it: at most 32 characters, unprintable ones as '?'.
std::string printableName(const char* name)
{
    std::string shown;
    for (const char* p = name; *p && shown.size() < 32; ++p)
        shown += *p >= 0x20 && *p < 0x7F ? *p : '?';
    if (std::strlen(name) > 32)
        shown += "...";
    return shown;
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
} // namespace

bool kqKQZLoader::Work::checkAll()
{
    return readHeaderBlock(static_cast<const uint8_t*>(loader._header), loader._headerSize) && readTables() &&
           readLists() && walkAll() &&
           checkRoot(root, kqObjectList::getClassMetaSafe(), "the root is not an object list") &&
           (!names || checkRoot(names, kqNameList::getClassMetaSafe(), "the root names are not a name list")) &&
           checkMemoryHandles() && checkBlocksApart() && checkContainers();
}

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
        const char* why = !m                             ? "unknown"
                          : !kqKQXFile::mayMakeClass(m)  ? "not made from files"
                          : !kqKQZClassHasImageLayout(m) ? "no in-place layout"
                                                         : nullptr;
        // The error holds 160 characters: the name is cut, and shown printable, as the file is outside input.
        const std::string shown = printableName(classNames[i]);
        char text[160];
        if (why)
        {
            snprintf(text, sizeof text,
                     "the file names a class that is unknown or cannot be loaded in place: \"%s\" "
                     "(class table entry %u: %s)",
                     shown.c_str(), unsigned(i), why);
            return fail(text);
        }
        if (kqKQZ::isRefusedInPlace(m))
        {
            snprintf(text, sizeof text,
                     "the file holds a container whose bookkeeping cannot be checked in place: \"%s\" "
                     "(class table entry %u)",
                     shown.c_str(), unsigned(i));
            return fail(text);
        }
        if (load32(sizes.data + 4 * i) != uint32_t(m->_sizeofSize))
        {
            snprintf(
                text, sizeof text,
                "the file names a class of another size: \"%s\" (class table entry %u: %u bytes, %u here)",
                shown.c_str(), unsigned(i), unsigned(load32(sizes.data + 4 * i)), unsigned(m->_sizeofSize));
            return fail(text);
        }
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

bool kqKQZLoader::Work::checkContainers()
{
    // Lists index their blocks by count and capacity: both must fit the block.
    kqMetaObject* listClass = kqDataList::getClassMetaSafe();
    listCountAt = listClass->getField("_count")->_offset;
    const int32_t capacityAt = listClass->getField("_capacity")->_offset;
    listDataAt = listClass->getField("_data")->_offset;
    // Per type: whether its list's elements hold anything beyond plain values.
    std::vector<int8_t> holding(classes.size(), -1);
    auto heldPastCount = [&](uint32_t type) {
        if (holding[type] < 0)
        {
            const auto* field = dynamic_cast<kqMemoryRefMetaField*>(classes[type]->getField("_data"));
            holding[type] = field && field->_memType && !field->_memType->isPlainValue();
        }
        return holding[type] > 0;
    };
    for (const Object& o : objects)
    {
        const ClassInfo& info = classInfo[o.type];
        if (!info.listElementSize && !info.table.keys)
            continue;
        if (info.listElementSize)
        {
            // The image is no object yet: its fields are read where the class puts them.
            const uint8_t* image = reinterpret_cast<const uint8_t*>(o.object);
            int32_t count, capacity;
            kqMemoryRefValue data;
            memcpy(&count, image + listCountAt, sizeof(count));
            memcpy(&capacity, image + capacityAt, sizeof(capacity));
            memcpy(&data, image + listDataAt, sizeof(data));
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
                const uint8_t* block = at(uint32_t(word), uint32_t(room));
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
    if (claims != listed)
        return fail("a listed location is no slot of an image");
    // A typed list takes objects of its class only: those of the file are checked now, the
    // ones found outside it once they are found (null when of another class).
    // Per type index: whether its class is a typed list, and of which element class.
    std::vector<std::pair<bool, kqMetaObject*>> listTypes(classes.size(), {false, nullptr});
    auto checkTyped = [&](uint8_t* block, uint32_t n, kqMetaObject* type, bool counted) {
        for (uint32_t i = 0; block && i < n; ++i)
        {
            uint8_t* slot = block + i * sizeof(void*);
            uint32_t location = 0, word = load32(slot);
            locate(slot, location);
            Entry e = entry(location);
            if (!word || !e.byte)
                continue;
            if (e.code() != kChunkResolveOffsets)
                typedOutside.push_back({reinterpret_cast<kqObject**>(slot), type, counted});
            else if (kqMetaObject* target = classAt(word); !target || !compatible(target, type))
                return false;
        }
        return true;
    };
    kqMetaObject* anyObject = kqObject::getClassMetaSafe();
    // Per type index, once: whether its objects hold anything typed at all.
    std::vector<bool> typedVectors(classes.size());
    for (size_t t = 0; t < classes.size(); ++t)
        if (const kqKQZPlan* plan = classInfo[t].plan)
        {
            listTypes[t] = {true, typedListElement(classes[t])};
            for (const kqKQZPlan::Item& item : plan->items)
            {
                auto* vector = item.op == kqKQZPlan::kVector ? static_cast<kqVectorMetaField*>(item.kind) : nullptr;
                typedVectors[t] = typedVectors[t] || (vector && dynamic_cast<kqObjectRefMetaField*>(vector->_memType) &&
                                                      vector->_elementType && vector->_elementType != anyObject);
            }
        }
    for (const Object& o : objects)
    {
        auto type = listTypes.begin() + ptrdiff_t(o.type);
        if (!type->second && !typedVectors[o.type])
            continue;
        uint8_t* image = reinterpret_cast<uint8_t*>(o.object);
        kqMemoryRefValue data;
        if (type->second)
        {
            auto* dataField = static_cast<kqMemoryRefMetaField*>(classes[o.type]->getField("_data"));
            bool counted = dataField->_refCounted && static_cast<kqObjectRefMetaField*>(dataField->_memType)->counted();
            memcpy(&data, image + dataField->_offset, sizeof(data));
            uint8_t* block = data._block ? at(load32(&data._block), data._size) : nullptr;
            if (!checkTyped(block, data._size / uint32_t(sizeof(void*)), type->second, counted))
                return fail("a typed list holds an object of another class");
        }
        // Vectors that name their elements' class.
        for (const kqKQZPlan::Item& item : classInfo[o.type].plan->items)
        {
            auto* vector = item.op == kqKQZPlan::kVector ? static_cast<kqVectorMetaField*>(item.kind) : nullptr;
            auto* element = vector ? dynamic_cast<kqObjectRefMetaField*>(vector->_memType) : nullptr;
            if (!element || !vector->_elementType || vector->_elementType == anyObject)
                continue;
            uint32_t count = load32(image + item.offset);
            memcpy(&data, image + item.offset + 8, sizeof(data));
            uint8_t* block = data._block && count ? at(load32(&data._block), data._size) : nullptr;
            if (!checkTyped(block, count, vector->_elementType, vector->_refCounted && element->counted()))
                return fail("a typed vector holds an object of another class");
        }
    }
    return true;
}

} // namespace Vyx::Core
