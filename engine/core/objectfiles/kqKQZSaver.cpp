// Writing the platform object file: layout of images and blocks, the location lists and
// the container.
#include "engine/core/objectfiles/kqKQZSaver.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <unordered_map>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/files/kqFile.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/platform/kqOsxStorageDevice.h"
#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqReferenceResolver.h"
#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/strings/kqStringBuffer.h"
#include "engine/core/text/kqRegistry.h"

namespace Vyx::Core
{

using namespace kqKQZ;

namespace
{

// Pools the file never names: what lives there belongs to the Core, and the loader never
// allocates from them.
bool isCorePool(kqMemoryPool* pool)
{
    // A null pool counts as one of the Core's, so an object or block without a pool ends up in a
    // section named "Default" instead of failing.
    if (!pool)
        return true;
    const int ids[] = {kqPoolId::kBootstrap, kqPoolId::kSystem, kqPoolId::kStatic,
                       kqPoolId::kMetaData,  kqPoolId::kString, kqPoolId::kTemporary};
    // A context may serve several of these from its Default pool: that one is content.
    if (pool && pool == kqObjectPoolById(kqPoolId::kDefault))
        return false;
    for (int id : ids)
        if (kqObjectPoolById(id) == pool)
            return true;
    return false;
}

// Two pools can get the same section name: a core pool, a pool without a name, one whose name is
// too long and one that would clash with the metadata section all become "Default". The sections
// themselves stay apart, because _poolSections is keyed by pool and not by name.
const char* sectionNameOf(kqMemoryPool* pool)
{
    if (isCorePool(pool))
        return "Default";
    const char* name = pool->getName();
    return name && *name && strlen(name) <= kMaxNameLength && strcmp(name, kMetaDataName) != 0 ? name
                                                                                               : "Default";
}

// Rounds v up to a multiple of a, which need not be a power of two: alignUp(13, 8) is 20 / 8 * 8 =
// 16. An alignment of 0 or 1 leaves v as it is. The sum is 32 bits wide, so v + a - 1 must not
// pass that range.
uint32_t alignUp(uint32_t v, uint32_t a)
{
    return a > 1 ? (v + a - 1) / a * a : v;
}

// The bytes of one section while it grows. Each reservation may move them, and a new section may
// move the Section itself, so code keeps encoded locations (section index and offset) across
// reservations, not pointers or references.
struct Section
{
    std::string name;
    std::vector<uint8_t> bytes;
    // Raised by reserve to the largest alignment of anything placed here, then written to the
    // section table.
    uint32_t maxAlignment = 4;
};

// Something laid out whose content is filled in later: an object image or a block.
struct Pending
{
    // Points at the live object or block. It is read only when the entry is filled, so the source
    // must stay where it is until layOut has finished.
    const uint8_t* source;
    kqMetaObject* meta;    // object images
    kqMetaField* element;  // blocks: the element kind (null: raw bytes)
    // Bytes to copy from the source. With an adjusted layout the room reserved in the section can
    // be larger than this.
    uint32_t size;
    // The place already reserved for the content, which is why others can refer to it before it is
    // filled.
    uint32_t encoded;
};

// Lays out everything reachable from a root, breadth first. writeObject and writeBlock reserve
// room and queue a Pending; layOut takes the queue entry by entry; fill copies the source and runs
// kqKQZWalk over the copy, which calls back slot and block, and these reserve and queue whatever
// the image refers to. container then joins sections and location lists. The tables are not reset
// in between, so one Writer serves one build or one measure.
class Writer
{
public:
    Writer(const kqKQZSaveOptions& options) : _options(options) {}
    ~Writer()
    {
        kqReleaseObject(_resolverContext);
        if (const kqMemoryHandleServices* services = kqGetMemoryHandleServices())
            for (void* handle : _lockedHandles)
                services->unlock(handle);
    }

    // out is written by container, the last step, and may be partly filled when that fails;
    // kqKQZBuildFile empties it then.
    kqResult build(kqObjectDirectory* directory, int targetPlatform, std::vector<uint8_t>& out);
    // Lays one object out without a file: the sections tell what it takes.
    kqResult measure(kqObject* object, kqObjectDirectory* directory, int targetPlatform);
    // Text of the first failure. It also serves as a stop signal: block returns null whether it
    // worked or not, so its failures are seen only here.
    std::string error;
    std::vector<Section> sections;
    // Pool and size of every section that holds more than its leading zero word.
    std::vector<kqKQZSectionStat> stats() const
    {
        std::vector<kqKQZSectionStat> out;
        for (const Section& s : sections)
            if (s.bytes.size() > 4)
                out.push_back({s.name, uint32_t(s.bytes.size())});
        return out;
    }

    // Visitor of kqKQZWalk over an image being filled.
    bool slot(kqKQZSlot what, kqMetaField* kind, uint8_t* at, bool held);
    uint8_t* block(kqMetaField* owner, kqMemoryRefValue* ref, kqMetaField* element, uint32_t& count, bool isVector);
    bool boolean(uint8_t*) { return true; } // the running object's bools are bools

private:
    bool fail(const char* format, ...) KQ_PRINTF_FORMAT(2, 3);
    int32_t sectionFor(kqMemoryPool* pool, uint32_t room);
    int32_t openSection(int32_t& current, const char* name, uint32_t maxAlignment, uint32_t room);
    bool reserve(kqMemoryPool* pool, uint32_t size, uint32_t alignment, uint32_t& encoded);
    bool writeObject(kqObject* object, uint32_t& encoded);
    bool writeBlock(const void* block, uint32_t size, uint32_t alignment, kqMemoryPool* pool,
                    kqMetaField* element, uint32_t& encoded);
    bool fill(const Pending& p);
    bool memoryHandle(kqMetaField* kind, void* handle, uint8_t* at);
    // Turns an address inside the buffer being filled into its location in the file. The offset
    // sits in the low bits of an encoded value, so adding is enough: an image at offset 0x40 with
    // a slot 8 bytes in gives offset 0x48. The 16 MB check made on reserving keeps the sum from
    // running into the section index.
    uint32_t locationOf(const uint8_t* at) const
    {
        return _current.encoded + uint32_t(at - _current.buffer);
    }
    uint32_t stringIndex(const char* text);
    bool staticString(const char* text, uint32_t& encoded);
    uint32_t externalIndex(void* handle);
    uint32_t externalIndexOf(uint32_t nameHash, uint32_t namespaceHash);
    bool handledExternal(kqObject* object, uint32_t& index);
    bool namedExternal(kqObject* object, uint32_t& index);
    bool imageClass(kqMetaObject* meta);
    // Adjusted layout of a class (only with objectAlignmentAdjust): field offsets and the
    // image size they need.
    struct Layout
    {
        // Indexed like the class's fields, inherited ones included; a field without storage holds
        // 0.
        std::vector<int32_t> offsets;
        uint32_t size = 0;
    };
    const Layout& adjustedLayout(kqMetaObject* meta);
    bool moveFields(const Pending& p, std::vector<uint8_t>& image, const size_t (&marks)[kChunkCodeCount]);
    int32_t metaDataSection();
    bool prepare(kqObjectDirectory* directory, int targetPlatform, bool withDependencies = true);
    bool layOut();
    bool container(uint32_t platform, uint32_t rootEncoded, uint32_t namesEncoded, std::vector<uint8_t>& out);

    // Held by reference, so the options must outlive the writer.
    const kqKQZSaveOptions& _options;
    // Makes a fresh map entry start at -1, meaning no section yet. A plain int32_t would start at
    // 0, which is the index of a real section.
    struct SectionIndex
    {
        int32_t index = -1;
        operator int32_t&() { return index; }
    };
    // The section now in use for each pool, with all core pools under the null key. When a section
    // is full its entry moves on to the next one, and the full section stays in sections.
    std::unordered_map<kqMemoryPool*, SectionIndex> _poolSections;
    int32_t _stringSection = -1;
    // Address of each object or block laid out so far, with its encoded place. It keeps shared
    // references shared, ends cycles, and lets each address into the queue only once.
    std::unordered_map<const void*, uint32_t> _pointerTable; // 64-bit addresses
    std::unordered_map<kqMetaObject*, bool> _imageClasses;
    // adjustedLayout hands out references into this map; they survive later insertions, as
    // unordered_map moves no elements when it grows.
    std::unordered_map<kqMetaObject*, Layout> _layouts;
    // A queue in place of recursion, so a long chain of objects does not deepen the stack.
    std::deque<Pending> _pending;
    kqKQZPlans _plans;
    // The position of a name here is the type index that fill stores in the first word of an
    // object image; _typeSizes runs parallel to it.
    std::vector<std::string> _typeNames;
    std::vector<uint32_t> _typeSizes;
    std::unordered_map<kqMetaObject*, uint32_t> _typeIndex;
    std::vector<std::string> _strings;
    std::unordered_map<std::string, uint32_t> _stringIndex;
    std::unordered_map<std::string, uint32_t> _staticStrings; // text -> encoded characters
    std::vector<std::pair<uint32_t, uint32_t>> _externals; // name hash, namespace hash
    std::vector<std::pair<uint32_t, uint32_t>> _memoryHandles; // Properties, encoded block
    std::vector<void*> _lockedHandles;
    std::vector<std::pair<uint32_t, uint32_t>> _namedExternals; // name, directory string indexes
    struct DirectoryList : std::vector<kqObjectDirectory*>
    {
        int32_t find(kqObjectDirectory* d) const
        {
            auto at = std::find(begin(), end(), d);
            return at == end() ? -1 : int32_t(at - begin());
        }
        void append(kqObjectDirectory* d) { push_back(d); }
    } _dependencies;
    kqObjectDirectory* _directory = nullptr;
    kqReferenceResolverContext* _resolverContext = nullptr;
    // For each chunk code, the encoded locations of the slots that need that kind of treatment on
    // loading. They are collected in the order of the walk, may still be shifted by moveFields,
    // and are sorted only in container.
    std::vector<uint32_t> _lists[kChunkCodeCount];
    // The image that fill is working on, for the callbacks of the walk. The buffer belongs to a
    // local vector of fill and means nothing once fill returns.
    struct
    {
        uint8_t* buffer = nullptr;
        uint32_t encoded = 0;
        kqMemoryPool* pool = nullptr;
    } _current;
};

// Keeps the first message only. Callers up the chain report failures of their own while unwinding,
// and those more general texts must not replace the cause. Always returns false, so callers can
// return its result directly; a text longer than 511 characters is cut.
bool Writer::fail(const char* format, ...)
{
    if (error.empty())
    {
        char text[512];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        error = text;
    }
    return false;
}

int32_t Writer::sectionFor(kqMemoryPool* pool, uint32_t room)
{
    return openSection(_poolSections[isCorePool(pool) ? nullptr : pool], sectionNameOf(pool), 4, room);
}

// The section in use for one pool (index < 0: none yet), a new one when the bytes would
// grow it past the allocation limit.
int32_t Writer::openSection(int32_t& current, const char* name, uint32_t maxAlignment, uint32_t room)
{
    if (current >= 0)
    {
        Section& s = sections[size_t(current)];
        // A section that holds only its leading word takes the item whatever its size, so one item
        // above the limit gets a section to itself rather than being turned away by each new one.
        // Otherwise the limit decides: with a limit of 0x1000, a section of 0xF00 bytes and room
        // 0x200 come to 0x1100, and a new section is opened.
        if (s.bytes.size() <= 4 || uint64_t(s.bytes.size()) + room <= _options.maxAllocation)
            return current;
    }
    if (sections.size() >= kMaxSections)
        return fail("more than %u sections", kMaxSections), -1;
    Section s;
    s.name = name;
    s.maxAlignment = maxAlignment;
    s.bytes.assign(4, 0); // no object or block at offset 0
    sections.push_back(std::move(s));
    // current refers to the caller's entry, in _poolSections or _stringSection, so later items of
    // the same pool go to the new section as well.
    current = int32_t(sections.size() - 1);
    return current;
}

bool Writer::reserve(kqMemoryPool* pool, uint32_t size, uint32_t alignment, uint32_t& encoded)
{
    // At least 4, so that every object and block, and the slots counted from its start, begin on a
    // word; the location lists need aligned entries.
    alignment = alignment < 4 ? 4 : alignment;
    // The alignment is added to cover the largest padding that could be needed, so the limit test
    // holds wherever the section happens to end.
    int32_t index = sectionFor(pool, size + alignment);
    if (index < 0)
        return false;
    Section& s = sections[size_t(index)];
    // With 4 bytes in the section, an alignment of 16 and a size of 40, the item starts at 16 and
    // the section grows to 56 bytes. The gap is filled with zeros.
    uint32_t at = alignUp(uint32_t(s.bytes.size()), alignment);
    // The section limit can be exceeded by a single large item, but this one cannot: a location
    // has no bits for an offset past kOffsetMask.
    if (uint64_t(at) + size > kOffsetMask + 1u)
        return fail("a section of pool '%s' grows past 16 MB", s.name.c_str());
    s.bytes.resize(at + size, 0);
    s.maxAlignment = std::max(s.maxAlignment, alignment);
    encoded = encode(uint32_t(index), at);
    return true;
}

// Asked for each object, so the answer is cached per class, refusals included.
bool Writer::imageClass(kqMetaObject* meta)
{
    auto found = _imageClasses.find(meta);
    if (found != _imageClasses.end())
        return found->second;
    bool ok = kqKQZClassHasImageLayout(meta) && !isRefusedInPlace(meta) && kqKQXFile::mayMakeClass(meta);
    _imageClasses[meta] = ok;
    return ok;
}

// Gives the object a place and queues it; its bytes are copied later by fill. An object met before
// only yields its known place, so calling this again costs one lookup and runs no hooks twice.
bool Writer::writeObject(kqObject* object, uint32_t& encoded)
{
    auto found = _pointerTable.find(object);
    if (found != _pointerTable.end())
    {
        encoded = found->second;
        return true;
    }
    kqMetaObject* meta = object->getMeta();
    // The object's first word must be the virtual table recorded for the class. The image keeps
    // only a type index in its place, so an object with some other table could not be told from a
    // plain instance of the class.
    if (!meta || !imageClass(meta) || meta->_vTablePointer != *reinterpret_cast<void* const*>(object))
        return fail("an object of class %s cannot be stored as an image", object->getClassName());
    uint32_t size = uint32_t(meta->_sizeofSize);
    uint32_t alignment = std::max<uint32_t>(meta->_requiredAlignment, alignof(void*));
    // Room for the larger of the two layouts, since moveFields can return an image longer than the
    // object: a size of 48 with an adjusted size of 56 reserves 56, while the Pending entry still
    // copies 48 bytes from the source.
    uint32_t room = _options.objectAlignmentAdjust ? std::max(size, adjustedLayout(meta).size) : size;
    if (!reserve(object->getMemoryPool(), room, alignment, encoded))
        return false;
    // Entered before any field is looked at, so an object that refers back to itself, directly or
    // through others, finds this place instead of being laid out again.
    _pointerTable[object] = encoded;
    auto type = _typeIndex.find(meta);
    if (type == _typeIndex.end())
    {
        // Types are numbered in the order they are first met: the name about to be appended will
        // sit at the current size of _typeNames.
        type = _typeIndex.emplace(meta, uint32_t(_typeNames.size())).first;
        _typeNames.push_back(meta->getName());
        _typeSizes.push_back(size);
    }
    // The type index is the first word of the image, so the object's own location is also the
    // slot's location. An adjusted layout does not change it, as the header stays in place.
    _lists[kChunkResolveVtables].push_back(encoded);
    // These hooks may change the object, so they run before fill copies its bytes. postWrite and
    // finishWrite follow in fill once the image has been walked.
    object->clean();
    object->prepareWrite();
    object->preWrite();
    _pending.push_back({reinterpret_cast<const uint8_t*>(object), meta, nullptr, size, encoded});
    return true;
}

// Computed once per class and kept for the writer's lifetime, as both writeObject and moveFields
// ask for it.
const Writer::Layout& Writer::adjustedLayout(kqMetaObject* meta)
{
    auto found = _layouts.find(meta);
    if (found != _layouts.end())
        return found->second;
    Layout layout;
    int32_t end = kqKQZAdjustedOffsets(meta, _options.objectAlignmentLimit, layout.offsets);
    // At least the image header, even for a class without stored fields, and rounded up to pointer
    // alignment: a last field ending at 45, beyond the header, gives 48.
    layout.size = alignUp(uint32_t(std::max(end, kKQZImageHeaderEnd)), uint32_t(alignof(void*)));
    return _layouts.emplace(meta, std::move(layout)).first->second;
}

// The image filled at the class's own offsets becomes the adjusted one: each field's bytes
// move to its adjusted offset, and so do the locations listed inside them.
bool Writer::moveFields(const Pending& p, std::vector<uint8_t>& image, const size_t (&marks)[kChunkCodeCount])
{
    // marks holds the length of each list before this image was walked, so the entries from there
    // on are the ones its walk added.
    const Layout& layout = adjustedLayout(p.meta);
    // Starts as zeros, and only the header and the fields are copied over, so bytes between fields
    // are not carried along.
    std::vector<uint8_t> moved(std::max<size_t>(image.size(), layout.size), 0);
    memcpy(moved.data(), image.data(), size_t(kKQZImageHeaderEnd));
    // Translates an offset in the class's own layout to the adjusted one. Header offsets stay.
    // Otherwise the field that covers the offset decides: for a field of 16 bytes that moved from
    // 24 to 32, a slot at 32 lies 8 bytes in and goes to 40. Returns false when no stored field
    // covers the offset.
    auto placeOf = [&](uint32_t at, uint32_t& to) {
        if (at < uint32_t(kKQZImageHeaderEnd))
            return to = at, true;
        for (int32_t i = 0; i < p.meta->getMetaFieldCount(); ++i)
        {
            kqMetaField* f = p.meta->getIndexedMetaField(i);
            uint32_t from = uint32_t(f->_offset);
            if (kqMetaMapper::hasStorage(f) && at >= from && at < from + f->_size)
                return to = uint32_t(layout.offsets[size_t(i)]) + (at - from), true;
        }
        return false;
    };
    for (int32_t i = 0; i < p.meta->getMetaFieldCount(); ++i)
    {
        kqMetaField* f = p.meta->getIndexedMetaField(i);
        if (!kqMetaMapper::hasStorage(f) || !f->_size)
            continue;
        // Both ends are checked before the copy: the source range against the image and the target
        // range against the moved buffer.
        if (uint32_t(f->_offset) + f->_size > image.size() || size_t(layout.offsets[size_t(i)]) + f->_size > moved.size())
            return fail("the field '%s' of class %s does not fit its image", f->name(), p.meta->getName());
        memcpy(moved.data() + layout.offsets[size_t(i)], image.data() + f->_offset, f->_size);
    }
    for (uint32_t code = 0; code < kChunkCodeCount; ++code)
        for (size_t n = marks[code]; n < _lists[code].size(); ++n)
        {
            uint32_t& location = _lists[code][n];
            // The walk also reserves new objects, and writeObject lists their type words at once.
            // Those entries come after the marks too but lie outside this image, so they must keep
            // their value.
            if (sectionOf(location) != sectionOf(p.encoded) || offsetOf(location) < offsetOf(p.encoded) ||
                offsetOf(location) >= offsetOf(p.encoded) + image.size())
                continue;
            uint32_t to;
            if (!placeOf(offsetOf(location) - offsetOf(p.encoded), to))
                return fail("a listed slot of class %s lies outside its fields", p.meta->getName());
            location = p.encoded + to;
        }
    // The image may now be longer than the source. fill copies image.size() bytes into the
    // section, which fits because writeObject reserved the larger size.
    image.swap(moved);
    return true;
}

// Counterpart of writeObject for memory without a class: reserves, records the address and queues
// the copy. A block shared by several references is stored once, and each of them gets the same
// location. A null element makes fill copy the bytes unwalked.
bool Writer::writeBlock(const void* block, uint32_t size, uint32_t alignment, kqMemoryPool* pool,
                        kqMetaField* element, uint32_t& encoded)
{
    auto found = _pointerTable.find(block);
    if (found != _pointerTable.end())
    {
        encoded = found->second;
        return true;
    }
    // Elements are read in place: their block starts where any value may.
    if (element)
        alignment = std::max<uint32_t>(alignment, 8);
    // A block without a pool goes with the object that refers to it. While a block is being filled
    // _current.pool is null, so a block found inside another one and lacking a pool goes to the
    // core pools' section.
    if (!reserve(pool ? pool : _current.pool, size, alignment, encoded))
        return false;
    _pointerTable[block] = encoded;
    _pending.push_back({static_cast<const uint8_t*>(block), nullptr, element, size, encoded});
    return true;
}

// Copies the characters right away instead of queueing them, since text refers to nothing else.
// The key is the text, not the address, so equal texts at different addresses share one copy.
bool Writer::staticString(const char* text, uint32_t& encoded)
{
    auto found = _staticStrings.find(text);
    if (found != _staticStrings.end())
    {
        encoded = found->second;
        return true;
    }
    // Every text once, in the string pool's own section: objects of any section share it.
    uint32_t size = uint32_t(strlen(text) + 1);
    int32_t index = openSection(_stringSection, kStringSectionName, kStringAlignment, size + kStringAlignment);
    if (index < 0)
        return false;
    Section& s = sections[size_t(index)];
    uint32_t at = alignUp(uint32_t(s.bytes.size()), kStringAlignment);
    if (uint64_t(at) + size > kOffsetMask + 1u)
        return fail("the strings' section grows past 16 MB");
    s.bytes.resize(at + size, 0);
    memcpy(s.bytes.data() + at, text, size);
    encoded = encode(uint32_t(index), at);
    _staticStrings.emplace(text, encoded);
    return true;
}

// Index of a text in the strings chunk, added on first use. Equal texts get equal indexes, and
// namedExternal relies on that when it compares records by index alone.
uint32_t Writer::stringIndex(const char* text)
{
    auto found = _stringIndex.find(text);
    if (found != _stringIndex.end())
        return found->second;
    uint32_t index = uint32_t(_strings.size());
    _strings.emplace_back(text);
    _stringIndex.emplace(text, index);
    return index;
}

// Tries to express an object as a name plus the name of what holds it, so that it is referred to
// and not copied into this file. False means nobody names it and the caller must try something
// else.
bool Writer::namedExternal(kqObject* object, uint32_t& index)
{
    // The first dependency that holds the object under a name names it.
    for (kqObjectDirectory* dependency : _dependencies)
    {
        const kqName& name = dependency->findObjectName(object);
        // A dependency that knows the object without a usable name, or that has no name itself, is
        // passed over and the next one is asked.
        if (!name.getHash() || !name.getText() || !dependency->_name.getText())
            continue;
        std::pair<uint32_t, uint32_t> record{stringIndex(name.getText()), stringIndex(dependency->_name.getText())};
        auto at = std::find(_namedExternals.begin(), _namedExternals.end(), record);
        // When the record is new, the search ends at end(), so the index is the current size, the
        // very position push_back fills.
        index = uint32_t(at - _namedExternals.begin());
        if (at == _namedExternals.end())
            _namedExternals.push_back(record);
        return true;
    }
    // Else the reference resolvers (class and field descriptions, by name) may name it.
    kqHandleName name;
    kqReferenceResolverSet* own = _options.referenceResolverSet;
    kqReferenceResolverSet* global = kqExternalReferenceSystem::getInstance()->getGlobalSet();
    // The options' own resolvers go first and the global ones are asked only if they fail or are
    // absent. Without a context no resolver is asked.
    bool made = _resolverContext && ((own && own->makeReference(object, _resolverContext, name) == kSuccess) ||
                                     (global && global->makeReference(object, _resolverContext, name) == kSuccess));
    // A resolver that succeeds but leaves either text unset counts as a failure, since the record
    // needs both.
    if (!made || !name._ns.getText() || !name._name.getText())
        return false;
    std::pair<uint32_t, uint32_t> record{stringIndex(name._name.getText()), stringIndex(name._ns.getText())};
    auto at = std::find(_namedExternals.begin(), _namedExternals.end(), record);
    index = uint32_t(at - _namedExternals.begin());
    if (at == _namedExternals.end())
        _namedExternals.push_back(record);
    return true;
}

// An object with a handle in a namespace the handle manager lists is found again through
// its handle. Marks the index with kCountedBit to tell it from a named reference.
bool Writer::handledExternal(kqObject* object, uint32_t& index)
{
    kqObjectHandleManager* manager = kqObjectHandleManager::getCurrent();
    if (!manager || !manager->isInListedNamespace(object))
        return false;
    kqHandle handle = manager->getHandleForObject(object);
    if (handle.isNull())
        return false;
    // Here kCountedBit only marks the origin of the index. slot reads the mark, clears it, and may
    // then set the same bit with its real meaning.
    index = externalIndexOf(handle.getName().getHash(), handle.getNamespace().getHash()) | kCountedBit;
    return true;
}

// Uses the handle services without a check; slot makes sure they exist before calling.
uint32_t Writer::externalIndex(void* handle)
{
    const kqHandleServices* services = kqGetHandleServices();
    return externalIndexOf(services->nameHash(handle), services->namespaceHash(handle));
}

// The pair's position is its index in the external ids chunk. Objects found through the handle
// manager and handle fields share this table, so one id is stored once for both.
uint32_t Writer::externalIndexOf(uint32_t nameHash, uint32_t namespaceHash)
{
    std::pair<uint32_t, uint32_t> id{nameHash, namespaceHash};
    auto at = std::find(_externals.begin(), _externals.end(), id);
    if (at != _externals.end())
        return uint32_t(at - _externals.begin());
    _externals.push_back(id);
    return uint32_t(_externals.size() - 1);
}

// Replaces one pointer-sized slot of the image by a 32-bit word, an index or an encoded location,
// and lists where the slot is. at points into the copy made by fill, never into the live object.
bool Writer::slot(kqKQZSlot what, kqMetaField* kind, uint8_t* at, bool held)
{
    void* value;
    memcpy(&value, at, sizeof(value));
    // Cleared before anything else, so no address of this run remains whichever way the function
    // returns. store32 later writes only four bytes, and the rest of the slot keeps these zeros.
    memset(at, 0, sizeof(value));
    if (!value)
        return true;
    uint32_t word = 0;
    uint32_t code = 0;
    switch (what)
    {
    case kqKQZSlot::kString:
        // With static strings the slot gets the location of the characters in the strings'
        // section; without them it gets an index into the strings chunk. The two go to different
        // lists because the words mean different things.
        if (_options.staticStrings)
        {
            if (!staticString(static_cast<const char*>(value), word))
                return false;
            code = kChunkResolveStaticStrings;
            break;
        }
        word = stringIndex(static_cast<const char*>(value));
        code = kChunkResolveStrings;
        break;
    case kqKQZSlot::kObject:
        // Names and handles are tried before the object is laid out; the other way round, objects
        // of the dependencies would be copied into this file.
        if (namedExternal(static_cast<kqObject*>(value), word) || handledExternal(static_cast<kqObject*>(value), word))
        {
            // The bit changes its meaning here. An index of 3 from handledExternal arrives as 3
            // with the bit set, which selects kChunkResolveExternals; the bit is cleared, and set
            // again only if the slot holds a counted reference. kind is read as an object
            // reference field only when held is true.
            code = word & kCountedBit ? kChunkResolveExternals : kChunkResolveNamedExternals;
            word &= ~kCountedBit;
            if (held && static_cast<kqObjectRefMetaField*>(kind)->counted())
                word |= kCountedBit;
            break;
        }
        if (!writeObject(static_cast<kqObject*>(value), word))
            return false;
        code = kChunkResolveOffsets;
        break;
    case kqKQZSlot::kHandle:
        if (!kqGetHandleServices())
            return fail("the handle of field '%s' cannot be named", kind->name());
        word = externalIndex(value);
        code = kChunkResolveHandles;
        break;
    case kqKQZSlot::kRaw:
    case kqKQZSlot::kFunction:
        return true; // addresses of this run are never stored
    case kqKQZSlot::kMemoryHandle:
        // Stores and lists its slot itself, and leaves an empty handle unlisted.
        return memoryHandle(kind, value, at);
    }
    // An index of 0 writes the same bytes as an empty slot. Only the entry in the list tells the
    // two apart, so a stored word and its list entry belong together.
    store32(at, word);
    _lists[code].push_back(locationOf(at));
    return true;
}

bool Writer::memoryHandle(kqMetaField* kind, void* handle, uint8_t* at)
{
    const kqMemoryHandleServices* services = kqGetMemoryHandleServices();
    kqMetaField* element = static_cast<kqMemoryRefHandleMetaField*>(kind)->_memType;
    // The block is queued without an element kind and therefore copied as raw bytes. Elements that
    // hold pointers would carry addresses of this run into the file.
    if (element && !element->isPlainValue())
        return fail("the memory handle of field '%s' holds elements that cannot be stored", kind->name());
    kqMemoryRefValue locked{};
    if (!services || !services->lock || services->lock(handle, &locked) != kSuccess)
        return fail("the memory handle of field '%s' could not be locked", kind->name());
    // Unlocked once the file is built: its block is copied only then.
    _lockedHandles.push_back(handle);
    // A handle without memory leaves the slot zero, as slot cleared it, and lists nothing.
    if (!locked._block || !locked._size)
        return true;
    if (locked._size >= kMaxSectionSize)
        return fail("the memory handle of field '%s' is too large", kind->name());
    uint32_t alignment = std::max<uint32_t>(locked.alignment(), 4);
    uint32_t encoded;
    if (!writeBlock(locked._block, locked._size, alignment, locked.pool(), nullptr, encoded))
        return false;
    uint32_t log = 0;
    // Finds the power of two in units of 4 bytes: an alignment of 4 gives 0, and 16 gives 2.
    while ((4u << log) < alignment)
        ++log;
    // The size takes the low 27 bits and the alignment's logarithm the bits above: 0x100 bytes
    // aligned to 16 give 0x100 | 2 << 27 = 0x10000100. The size test above keeps the size from
    // reaching the upper part.
    uint32_t properties = (locked._size & 0x7FFFFFFu) | (log << 27);
    uint32_t index = 0;
    // Matched by the block's location, so several handles to one block share a record. When none
    // matches, index ends at the size, which is the place of the new record.
    while (index < _memoryHandles.size() && _memoryHandles[index].second != encoded)
        ++index;
    if (index == _memoryHandles.size())
        _memoryHandles.emplace_back(properties, encoded);
    store32(at, index);
    _lists[kChunkResolveMemoryHandles].push_back(locationOf(at));
    return true;
}

// Rewrites a memory reference inside the image and queues the block behind it. The result is null
// in every case and the count argument is left alone; whether it worked shows in error.
uint8_t* Writer::block(kqMetaField* owner, kqMemoryRefValue* ref, kqMetaField* element, uint32_t&, bool isVector)
{
    if (!error.empty())
        return nullptr;
    uint32_t bytes = ref->_size;
    // A vector's block may be larger than its content, so only the counted elements are written: 3
    // elements of 16 bytes give 48 bytes even if the block holds 128. The product is formed in 64
    // bits, so a wild count cannot wrap round and pass the test.
    if (auto* vector = isVector ? static_cast<kqVectorMetaField*>(owner) : nullptr)
    {
        // For a vector, ref is a member of a kqVectorValue that starts 8 bytes before it; that is
        // how the count is reached from the reference.
        uint32_t count = reinterpret_cast<kqVectorValue*>(reinterpret_cast<uint8_t*>(ref) - 8)->_count;
        uint64_t used = uint64_t(count) * vector->elementSize();
        if (ref->_block && used > ref->_size)
            return fail("the vector '%s' counts more than its block holds", owner->name()), nullptr;
        bytes = ref->_block ? uint32_t(used) : 0;
        // Nothing is written for this vector, so its count must be 0 too, or the image would claim
        // elements without a block.
        if (!bytes)
            reinterpret_cast<kqVectorValue*>(reinterpret_cast<uint8_t*>(ref) - 8)->_count = 0;
    }
    // Alignment and pool are read first, because the code below overwrites the words of the
    // reference.
    uint32_t alignment = ref->alignment();
    uint32_t keep = (alignment & kqMemoryRefValue::kAlignMask) << kqMemoryRefValue::kAlignShift;
    kqMemoryPool* pool = ref->pool();
    if (ref->_block && bytes > 0)
    {
        uint32_t encoded;
        if (!writeBlock(ref->_block, bytes, alignment, pool, element, encoded))
            return nullptr;
        // Marked as not owned because the block will be part of a section and not an allocation of
        // its own. The alignment bits are kept.
        ref->_properties = keep | kqMemoryRefValue::kNotOwned;
        ref->_size = bytes;
        ref->_block = nullptr;
        store32(&ref->_block, encoded);
        // The listed location is that of the _block word inside the reference, not of the
        // reference itself, as this is the word that holds the encoded place.
        _lists[kChunkResolveOffsets].push_back(locationOf(reinterpret_cast<uint8_t*>(&ref->_block)));
        return nullptr;
    }
    ref->_properties = keep;
    ref->_size = 0;
    ref->_block = nullptr;
    if (pool && !isCorePool(pool))
    {
        // An empty reference still remembers its pool, by the index of that pool's section. This
        // may open a section that never receives any content; container marks such a section as
        // empty.
        int32_t section = sectionFor(pool, 0);
        if (section < 0)
            return nullptr;
        ref->_properties |= uint32_t(section);
        _lists[kChunkResolvePoolIndices].push_back(locationOf(reinterpret_cast<uint8_t*>(ref)));
    }
    return nullptr;
}

// Produces the final bytes of one queued entry and copies them to the reserved place. Walking the
// image can reserve room and queue further entries.
bool Writer::fill(const Pending& p)
{
    // All changes are made to this copy; the live object keeps its pointers.
    std::vector<uint8_t> image(p.source, p.source + p.size);
    _current.buffer = image.data();
    _current.encoded = p.encoded;
    bool ok = true;
    if (p.meta)
    {
        auto* object = const_cast<kqObject*>(reinterpret_cast<const kqObject*>(p.source));
        _current.pool = object->getMemoryPool();
        // Only what the fields describe is kept; the virtual table becomes the type index.
        const kqKQZPlan& plan = _plans.ofClass(p.meta);
        if (plan.refused)
            return fail("the field '%s' of class %s has a kind that cannot be stored in an image",
                        plan.refused->name(), p.meta->getName());
        // Bytes no field describes, such as padding, hold whatever memory held; zeros keep them
        // out of the file.
        for (const auto& range : plan.unused)
            memset(image.data() + range.first, 0, range.second);
        // Fields that are not persistent are written as their defaults: plain values with
        // the default's bytes, everything that refers to something as empty.
        for (int32_t i = 0; i < p.meta->getMetaFieldCount(); ++i)
        {
            // This has to happen before the walk. A reference cleared here is null to slot and
            // block, so what is reachable only through a field that is not persistent is not laid
            // out at all.
            kqMetaField* f = p.meta->getIndexedMetaField(i);
            if (f->isPersistent() || !kqKQZWalk::entersImage(f) || uint32_t(f->_offset) + f->_size > p.size)
                continue;
            const void* value = f->isPlainValue() ? f->getDefault() : nullptr;
            if (value)
                memcpy(image.data() + f->_offset, value, f->_size);
            else
                memset(image.data() + f->_offset, 0, f->_size);
        }
        store32(image.data(), _typeIndex[p.meta]);
        size_t marks[kChunkCodeCount];
        // Taken just before the walk, so that moveFields can tell the locations of this image from
        // those listed earlier.
        for (uint32_t code = 0; code < kChunkCodeCount; ++code)
            marks[code] = _lists[code].size();
        ok = kqKQZWalk::run(plan, image.data(), 1, *this);
        // Field offsets of the image: the class's own, or the adjusted layout.
        ok = ok && (!_options.objectAlignmentAdjust || moveFields(p, image, marks));
        object->postWrite();
        object->finishWrite();
    }
    else
    {
        // A block has no pool of its own to offer to the blocks it refers to.
        _current.pool = nullptr;
        if (p.element)
        {
            const kqKQZPlan& plan = _plans.ofElement(p.element);
            if (plan.refused)
                return fail("a block's elements have a kind that cannot be stored in an image");
            // The block is an array of elements placed one stride apart: 48 bytes with a stride of
            // 16 are walked as 3 elements.
            ok = kqKQZWalk::run(plan, image.data(), p.size / plan.stride, *this);
        }
    }
    // The error text is checked as well because block cannot report a failure by its result. The
    // message here is kept only if nothing more precise was recorded.
    if (!ok || !error.empty())
        return fail("a value could not be laid out");
    // Looked up only now: the walk may have added sections or enlarged this one, and a reference
    // taken before it could dangle.
    Section& s = sections[sectionOf(p.encoded)];
    memcpy(s.bytes.data() + offsetOf(p.encoded), image.data(), image.size());
    return true;
}

// Appends one chunk: a header, padding so that the data starts at a multiple of dataAlignment
// counted from the block's start, and the data. The total is rounded up to 4, so the next chunk
// begins on a word again.
void putChunk(std::vector<uint8_t>& block, uint32_t& chunks, uint32_t code, uint32_t count,
              const std::vector<uint8_t>& data, uint32_t dataAlignment = 1)
{
    size_t start = block.size();
    uint32_t dataOffset = kChunkHeaderSize;
    // Steps of 4 reach an alignment of 8 because start and header are multiples of 4: data that
    // would begin at 60 moves to 64.
    while ((start + dataOffset) % dataAlignment)
        dataOffset += 4;
    uint32_t total = alignUp(uint32_t(dataOffset + data.size()), 4);
    block.resize(start + total, 0);
    // Taken after the resize, which may have moved the block. The header words at 4 and 8 are not
    // set and stay zero.
    uint8_t* h = block.data() + start;
    store32(h + 0, code);
    store32(h + 12, count);
    store32(h + 16, total);
    store32(h + 20, dataOffset);
    if (!data.empty())
        memcpy(h + dataOffset, data.data(), data.size());
    ++chunks;
}

// Writes the texts one after another, each with its terminating zero. An empty text becomes a
// single zero byte, which container uses to close the list of dependencies.
std::vector<uint8_t> textsOf(const std::vector<std::string>& texts)
{
    std::vector<uint8_t> out;
    for (const std::string& t : texts)
        out.insert(out.end(), t.c_str(), t.c_str() + t.size() + 1);
    return out;
}

std::vector<uint8_t> wordsOf(const std::vector<uint32_t>& words)
{
    std::vector<uint8_t> out(words.size() * 4);
    // An empty vector may have a null data pointer, which memcpy must not be given even for a size
    // of 0.
    if (!words.empty())
        memcpy(out.data(), words.data(), out.size());
    return out;
}

// The "MetaData" section, last, when asked for and "Core/@saveKqzMeta" is on: the texts of
// every persistent field's kind and name, then per class its fields as nibble numbers.
int32_t Writer::metaDataSection()
{
    bool wanted = false;
    if (kqRegistry* registry = kqGetObjectFileRegistry())
        registry->getBool("Core/@saveKqzMeta", wanted, false);
    // -1 stands for "not wanted" here and for a failure below; container tells them apart by
    // whether error is set.
    if (!_options.saveMeta || !wanted)
        return -1;
    if (sections.size() >= kMaxSections)
        return fail("more than %u sections", kMaxSections), -1;
    std::vector<std::string> texts;
    kqKQZNibbleWriter numbers;
    numbers.putNumber(uint32_t(_typeNames.size()));
    for (size_t t = 0; t < _typeNames.size(); ++t)
    {
        // Classes are looked up again by name. One that is not found is written with a field count
        // of 0, so the entries stay in step with the type indexes.
        kqMetaObject* meta = kqFindMetaObject(_typeNames[t].c_str());
        std::vector<kqMetaField*> fields;
        for (int32_t i = 0; meta && i < meta->getMetaFieldCount(); ++i)
            if (kqMetaField* f = meta->getIndexedMetaField(i); f->isPersistent() && kqKQZWalk::entersImage(f))
                fields.push_back(f);
        // The count comes first, then three numbers for each field: the text index of its kind,
        // that of its name, and its offset. The first field overall uses texts 0 and 1, the second
        // 2 and 3.
        numbers.putNumber(uint32_t(fields.size()));
        for (kqMetaField* f : fields)
        {
            numbers.putNumber(uint32_t(texts.size()));
            texts.emplace_back(f->getClassName());
            numbers.putNumber(uint32_t(texts.size()));
            texts.emplace_back(f->name() ? f->name() : "");
            numbers.putNumber(uint32_t(f->_offset));
        }
    }
    Section s;
    s.name = kMetaDataName;
    // The section begins with the zero word that the others have too, followed by the number of
    // texts, the texts, the number stream, and zeros up to a multiple of 4.
    s.bytes.assign(4, 0);
    std::vector<uint8_t> count = wordsOf({uint32_t(texts.size())}), names = textsOf(texts);
    s.bytes.insert(s.bytes.end(), count.begin(), count.end());
    s.bytes.insert(s.bytes.end(), names.begin(), names.end());
    std::vector<uint8_t> stream = numbers.finish();
    s.bytes.insert(s.bytes.end(), stream.begin(), stream.end());
    while (s.bytes.size() % 4)
        s.bytes.push_back(0);
    sections.push_back(std::move(s));
    return int32_t(sections.size() - 1);
}

// Builds the block of chunks first and the file around it second, because the fixed header needs
// the block's size and the section table needs the final sections. Requires that layOut has
// finished.
bool Writer::container(uint32_t platform, uint32_t rootEncoded, uint32_t namesEncoded, std::vector<uint8_t>& out)
{
    // Room for the block header, which is filled in at the end, when the number of chunks is
    // known.
    std::vector<uint8_t> block(kBlockHeaderSize, 0);
    uint32_t chunks = 0;
    if (_directory->getDependencyCount() > 0)
    {
        std::vector<std::string> pairs;
        for (kqObjectDirectory* d : _directory->dependencies())
        {
            if (!d->_name.getText() || !d->_name.getText()[0] || !d->_path.c_str() || !d->_path.c_str()[0])
                return fail("a dependency has no name or path");
            pairs.emplace_back(d->_name.getText());
            // Stored relative to the file being written, so options.path must name the target.
            pairs.emplace_back(kqDependencyPathRelativeTo(d->_path.c_str(), _options.path));
        }
        // A closing empty text marks the end of the pairs; the chunk's count is 1 however many
        // dependencies there are.
        pairs.emplace_back();
        putChunk(block, chunks, kChunkDependencies, 1, textsOf(pairs));
    }
    if (!_strings.empty())
        putChunk(block, chunks, kChunkStrings, uint32_t(_strings.size()), textsOf(_strings));
    putChunk(block, chunks, kChunkMeta, uint32_t(_typeNames.size()), textsOf(_typeNames));
    putChunk(block, chunks, kChunkMetaSizes, uint32_t(_typeSizes.size()), wordsOf(_typeSizes));
    if (!_externals.empty())
    {
        std::vector<uint32_t> words;
        for (auto& e : _externals)
            words.push_back(e.first), words.push_back(e.second);
        putChunk(block, chunks, kChunkExternalIds, uint32_t(_externals.size()), wordsOf(words), 8);
    }
    if (!_namedExternals.empty())
    {
        std::vector<uint32_t> words;
        for (auto& e : _namedExternals)
            words.push_back(e.first), words.push_back(e.second);
        putChunk(block, chunks, kChunkExternalNames, uint32_t(_namedExternals.size()), wordsOf(words), 8);
    }
    if (!_memoryHandles.empty())
    {
        std::vector<uint32_t> words;
        for (auto& m : _memoryHandles)
            words.push_back(m.first), words.push_back(m.second);
        putChunk(block, chunks, kChunkMemoryHandles, uint32_t(_memoryHandles.size()), wordsOf(words));
    }
    const uint32_t listOrder[] = {kChunkResolveVtables,   kChunkResolveStrings,    kChunkResolveStaticStrings, kChunkResolveOffsets,
                                  kChunkResolvePoolIndices, kChunkResolveExternals, kChunkResolveHandles,
                                  kChunkResolveNamedExternals, kChunkResolveMemoryHandles};
    for (uint32_t code : listOrder)
    {
        std::vector<uint32_t>& list = _lists[code];
        if (list.empty())
            continue;
        // The lists are in walk order, while putLocations needs them strictly increasing. Sorting
        // cannot help against a slot listed twice; that makes the write fail.
        std::sort(list.begin(), list.end());
        kqKQZNibbleWriter w;
        if (!w.putLocations(list.data(), list.size()))
            return fail("the location list of chunk %u is not strictly increasing or not aligned", code);
        putChunk(block, chunks, code, uint32_t(list.size()), w.finish());
    }
    putChunk(block, chunks, kChunkRoot, 1, wordsOf({rootEncoded}));
    // 0 can stand for "no name list" because each section starts with a zero word: a real object
    // in section 0 lies at offset 4 or higher.
    if (namesEncoded)
        putChunk(block, chunks, kChunkNames, 1, wordsOf({namesEncoded}));
    // May add a section, so it has to run before the sizes are summed and the section table is
    // written.
    if (int32_t meta = metaDataSection(); meta >= 0)
        putChunk(block, chunks, kChunkMetaData, 1, wordsOf({encode(uint32_t(meta), 0)}));
    else if (!error.empty())
        return false;
    // Taken only after the last putChunk, as each one may move the block.
    uint8_t* h = block.data();
    store32(h + 0, kMagic);
    store32(h + 4, kVersion);
    uint16_t platform16 = uint16_t(platform), vtableOffset = 0;
    memcpy(h + 8, &platform16, 2);
    memcpy(h + 10, &vtableOffset, 2);
    store32(h + 12, kBlockHeaderSize);
    store32(h + 16, chunks);
    store32(h + 20, kBlockHeaderSize);
    store32(h + 24, kPointerWidth);

    size_t total = kFixedHeaderSize + block.size();
    for (const Section& s : sections)
        total += s.bytes.size();
    out.reserve(total);
    out.assign(kFixedHeaderSize, 0);
    uint8_t* f = out.data(); // stays valid: the room is reserved
    store32(f + 0, kMagic);
    store32(f + 4, kVersion);
    store32(f + 8, kqObjectDirectory::_kqzVersion);
    store32(f + 12, 0);
    store32(f + 16, kFixedHeaderSize);
    store32(f + 20, uint32_t(block.size()));
    store32(f + 24, kFixedHeaderSize);
    out.insert(out.end(), block.begin(), block.end());
    uint32_t namesUsed = 0;
    for (size_t i = 0; i < sections.size(); ++i)
    {
        const Section& s = sections[i];
        if (s.bytes.size() >= kMaxSectionSize)
            return fail("section %zu is 0x8000000 bytes or more", i);
        // Each name is stored once; entries of one pool share it.
        uint32_t nameOffset = 0;
        bool found = false;
        // Steps through the names already stored, which lie one after another with their
        // terminating zeros, and stops at the bytes in use.
        for (uint32_t at = 0; at < namesUsed; at += uint32_t(strlen(reinterpret_cast<char*>(f + kNamesOffset + at))) + 1)
            if (s.name == reinterpret_cast<char*>(f + kNamesOffset + at))
            {
                nameOffset = at, found = true;
                break;
            }
        if (!found)
        {
            if (namesUsed + s.name.size() + 1 > kNamesSize)
                return fail("the section names do not fit the header");
            nameOffset = namesUsed;
            memcpy(f + kNamesOffset + namesUsed, s.name.c_str(), s.name.size() + 1);
            namesUsed += uint32_t(s.name.size() + 1);
        }
        // Entries are 16 bytes: name offset, file offset, size and alignment. The entry of section
        // 3 starts 48 bytes into the table.
        uint8_t* e = f + kSectionTableOffset + 16 * i;
        store32(e + 0, nameOffset);
        // Read before the section's bytes are appended, so the current length is the file offset
        // where they will begin.
        store32(e + 4, uint32_t(out.size()));
        // Fewer than 5 bytes means only the leading word, as in a section opened just to stand for
        // a pool. The word is still written to the file, but the table says empty.
        store32(e + 8, s.bytes.size() < 5 ? kEmptySection : uint32_t(s.bytes.size()));
        store32(e + 12, s.maxAlignment);
        out.insert(out.end(), s.bytes.begin(), s.bytes.end());
    }
    return true;
}

// Checks the request and sets up what namedExternal needs. It must run before the first
// writeObject; without the dependencies, their objects would be treated as content of this file.
bool Writer::prepare(kqObjectDirectory* directory, int targetPlatform, bool withDependencies)
{
    // A target of 0 means the running platform.
    if (targetPlatform != 0 && targetPlatform != kPlatformThis)
        return fail("only this platform (%u) is written, not %d", kPlatformThis, targetPlatform);
    if (_options.maxAllocation < 64 || _options.maxAllocation > kOffsetMask)
        return fail("the section limit %u is outside 64 to 0xFFFFFF", _options.maxAllocation);
    if (!directory || !directory->_objectList)
        return fail("the directory has no object list");
    _directory = directory;
    // A measure asks what the object itself takes: objects of dependencies count too.
    if (withDependencies)
        directory->collectDependencies(directory, _dependencies);
    // May be null, in which case namedExternal asks no resolver. Released in the destructor.
    _resolverContext = kqReferenceResolverContext::instantiateFromPool(kqObjectPoolById(kqPoolId::kTemporary));
    if (_resolverContext)
        _resolverContext->setRootObjects(directory->_objectList);
    return true;
}

bool Writer::layOut()
{
    // fill can append to the queue, so the loop runs until nothing new turns up. It ends because
    // _pointerTable lets each address in once.
    while (!_pending.empty())
    {
        // Copied out, since pop_front destroys the entry that fill still needs.
        Pending p = _pending.front();
        _pending.pop_front();
        if (!fill(p))
            return false;
    }
    return true;
}

kqResult Writer::build(kqObjectDirectory* directory, int targetPlatform, std::vector<uint8_t>& out)
{
    uint32_t root = 0, names = 0;
    // The object list is the root; the rest of the content is found by following references from
    // it and from the name list.
    if (!prepare(directory, targetPlatform) || !writeObject(directory->_objectList, root))
        return kFailure;
    bool named = false;
    for (int32_t i = 0; i < directory->getObjectCount(); ++i)
        named = named || directory->getObjectName(i).getHash() != 0;
    // The name list is stored only if at least one object has a name with a hash. Otherwise names
    // stays 0 and container writes no names chunk.
    if (named && directory->_nameList && !writeObject(directory->_nameList, names))
        return kFailure;
    if (!layOut())
        return kFailure;
    return container(uint32_t(kPlatformThis), root, names, out) ? kSuccess : kFailure;
}

// Success without any section means the object would only be referred to, not stored. Sizes are
// taken from the sections, so no container is built and the metadata section is not counted.
kqResult Writer::measure(kqObject* object, kqObjectDirectory* directory, int targetPlatform)
{
    uint32_t encoded = 0, named = 0;
    if (!object || !prepare(directory, targetPlatform, false))
        return kFailure;
    // An object the resolvers or a listed handle name is not laid out at all.
    if (namedExternal(object, named) || handledExternal(object, named))
        return kSuccess;
    return writeObject(object, encoded) && layOut() ? kSuccess : kFailure;
}

} // namespace

// Static fields and kqPropertyFieldMetaField ones take no bytes in an object, so they have no
// offset to move and nothing to copy.
bool kqMetaMapper::hasStorage(const kqMetaField* field)
{
    return !field->getStatic() && !dynamic_cast<const kqPropertyFieldMetaField*>(field);
}

// Orders fields as they lie in memory, with those without storage last. At the same offset the
// smaller one goes first, so an empty field at 16 precedes a 4-byte field at 16. Full ties keep
// the order of their indexes, as the sort is stable.
bool kqMetaMapper::Sorter::operator()(const kqMetaMapper& a, const kqMetaMapper& b) const
{
    bool aStored = hasStorage(a._field), bStored = hasStorage(b._field);
    if (aStored != bStored)
        return aStored;
    if (a._field->_offset != b._field->_offset)
        return a._field->_offset < b._field->_offset;
    return a._field->_size < b._field->_size;
}

namespace
{
constexpr int32_t kMaxAdjustLimit = 1 << 16;

// Lays out the class's own fields behind its parent's; end is the end of the last field with
// storage placed so far (0: none yet, the next one is the first of the hierarchy).
void adjustFields(kqMetaObject* meta, int32_t limit, std::vector<int32_t>& offsets, int32_t& end)
{
    int32_t inherited = 0;
    // The whole chain of parents is placed first, root class foremost. A class that is its own
    // parent ends the recursion.
    if (meta->_parent && meta->_parent != meta)
    {
        adjustFields(meta->_parent, limit, offsets, end);
        inherited = meta->_parent->getMetaFieldCount();
    }
    int32_t count = meta->getMetaFieldCount();
    // Keeps the entries the parent filled in and adds zeros for the class's own fields, which
    // follow the inherited ones by index.
    offsets.resize(size_t(count), 0);
    std::vector<kqMetaMapper> order;
    for (int32_t i = 0; i < count; ++i)
        order.push_back({meta->getIndexedMetaField(i), i});
    std::stable_sort(order.begin(), order.end(), kqMetaMapper::Sorter());
    // The parent's fields keep the places the parent gave them; only the class's own are
    // placed here (by index: a parent's static field sorts behind them).
    for (const kqMetaMapper& m : order)
    {
        if (m._index < inherited)
            continue;
        int32_t& at = offsets[size_t(m._index)];
        if (!kqMetaMapper::hasStorage(m._field))
        {
            at = 0;
            continue;
        }
        // The first stored field keeps its own offset if there is no limit or if it starts right
        // at the end of the header. Otherwise it starts at the header's end rounded up to the
        // limit: a header ending at 12 and a limit of 16 would give 16.
        if (end == 0)
            at = limit <= 0 || m._field->_offset == kKQZImageHeaderEnd
                     ? m._field->_offset
                     : int32_t(alignUp(uint32_t(kKQZImageHeaderEnd), uint32_t(limit)));
        else
        {
            int32_t alignment = int32_t(m._field->getRequiredAlignment());
            if (alignment < 1)
                alignment = 4;
            // The limit can only lower a field's alignment. After an end of 20, a field that asks
            // for 8 goes to 24, but with a limit of 4 it goes to 20.
            if (limit > 0)
                alignment = std::min(alignment, limit);
            at = int32_t(alignUp(uint32_t(end), uint32_t(alignment)));
        }
        end = at + int32_t(m._field->_size);
    }
}
} // namespace

// Fills one offset for each field and returns where the last stored field ends, without rounding;
// adjustedLayout does that. The result is 0 for a null class or one without stored fields.
int32_t kqKQZAdjustedOffsets(kqMetaObject* meta, int32_t limit, std::vector<int32_t>& offsets)
{
    offsets.clear();
    int32_t end = 0;
    // No field asks for more than 255; a larger limit only moves the first field further,
    // kept within what an int offset holds.
    if (meta)
        adjustFields(meta, std::min(limit, kMaxAdjustLimit), offsets, end);
    return end;
}

// Follows the flag as it stands at the call. startWrite clears it, so after a write or a measure
// this yields the class's own offsets unless the flag is set again.
void kqKQZSaver::computeFieldOffsets(kqMetaObject* meta, std::vector<int32_t>& offsets) const
{
    if (_objectAlignmentAdjust)
    {
        kqKQZAdjustedOffsets(meta, _objectAlignmentLimit, offsets);
        return;
    }
    offsets.clear();
    for (int32_t i = 0; meta && i < meta->getMetaFieldCount(); ++i)
        offsets.push_back(meta->getIndexedMetaField(i)->_offset);
}

// error is replaced in each case and is empty on success. On failure bytes comes back empty and
// stats is left untouched. The memory handles stay locked until the writer goes out of scope here.
kqResult kqKQZBuildFile(kqObjectDirectory* directory, int targetPlatform, const kqKQZSaveOptions& options,
                        std::vector<uint8_t>& bytes, std::string& error, std::vector<kqKQZSectionStat>* stats)
{
    Writer writer(options);
    kqResult result = writer.build(directory, targetPlatform, bytes);
    error = writer.error;
    if (result != kSuccess)
        bytes.clear();
    else if (stats)
        *stats = writer.stats();
    return result;
}

namespace
{
// Writes in pieces of at most 1 MiB: 0x280000 bytes take three writes, the last of 0x80000. A
// short write ends the loop.
kqResult writeWhole(const char* path, const std::vector<uint8_t>& bytes)
{
    kqFile file;
    if (file.open(path, kqFile::kModeWrite) != kSuccess)
        return kFailure;
    bool ok = true;
    for (size_t at = 0; ok && at < bytes.size(); at += 0x100000)
    {
        int64_t n = int64_t(std::min<size_t>(0x100000, bytes.size() - at));
        ok = file.write(bytes.data() + at, n) == n;
    }
    // close stands first so that it runs even after a failed write, and its own failure counts as
    // well.
    return file.close() == kSuccess && ok ? kSuccess : kFailure;
}
} // namespace

kqResult kqKQZWriteFile(kqObjectDirectory* directory, const char* path, int targetPlatform,
                        const kqKQZSaveOptions& options, std::string& error)
{
    std::vector<uint8_t> bytes;
    kqKQZSaveOptions named = options;
    if (!named.path)
        named.path = path;
    // The whole file is built in memory before the target is touched, so a failed build leaves an
    // existing file as it was.
    if (!path || kqKQZBuildFile(directory, targetPlatform, named, bytes, error) != kSuccess)
        return kFailure;
    return kqKQZWriteBytes(path, bytes, error);
}

// Puts finished bytes at a path. Where the disk device serves the path, they go through a
// temporary file and a rename; elsewhere they are written directly.
kqResult kqKQZWriteBytes(const char* path, const std::vector<uint8_t>& bytes, std::string& error)
{
    kqFileContext* files = kqFileContext::getInstanceIfCreated();
    kqStorageDevice* device = files ? files->getStorageDevice(path) : nullptr;
    auto* disk = device ? dynamic_cast<kqOsxStorageDevice*>(device->getServingDevice()) : nullptr;
    kqStringBuffer nativeTarget;
    // disk is set only when files is, so the first test also guards the calls on files after it.
    if (!disk || !files->getNativePathOf(path, nativeTarget) || !nativeTarget.c_str()[0])
    {
        // No native file behind the path (memory files): written once the file is whole.
        if (writeWhole(path, bytes) != kSuccess)
            return error = "the file could not be written", kFailure;
        return kSuccess;
    }
    // The disk device writes into its write tree and reads that copy first: the file goes
    // there, or an older copy in the tree would hide it.
    kqStringBuffer writtenTarget;
    if (disk->prepareWritePath(nativeTarget.c_str(), writtenTarget) != kSuccess)
        return error = "the file could not be written (no place in the device's write folder)", kFailure;
    // Beside the target, renamed over it only once it is all on disk.
    // A name of its own, so that no file of the user's (such as "<target>.tmp") is replaced.
    std::string target = writtenTarget.c_str();
    // The six X are the pattern mkstemp requires. It replaces them in place, so the string holds
    // the real name afterwards.
    std::string temporary = target + ".kq-XXXXXX";
    int fd = mkstemp(temporary.data());
    FILE* out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    // After a successful fdopen the descriptor belongs to the stream and fclose closes it; only
    // when fdopen fails is it closed here.
    if (fd >= 0 && !out)
        close(fd);
    // Buffered data may fail to reach the disk as late as in fflush or fclose, so both are
    // checked. The earlier result stands last in each condition, so that the stream is closed even
    // after a failed write.
    bool written = out && fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    written = out && fflush(out) == 0 && written;
    written = out && fclose(out) == 0 && written;
    // mkstemp makes the file 0600; an object file is as readable as any other the user writes.
    mode_t mask = umask(0);
    // The mask can only be read by setting it, so it is put back at once. With a mask of 022 the
    // file gets mode 0644.
    umask(mask);
    written = written && chmod(temporary.c_str(), 0666 & ~mask) == 0;
    // rename replaces the target in one step, so a reader sees either the old file or the complete
    // new one.
    written = written && rename(temporary.c_str(), target.c_str()) == 0;
    if (!written)
    {
        // A negative descriptor means mkstemp created no file, so there is nothing to remove.
        if (fd >= 0)
            remove(temporary.c_str());
        return error = "the file could not be written", kFailure;
    }
    return kSuccess;
}

KQ_IMPLEMENT_CLASS(kqKQZSaverStat)
KQ_FIELDS(kqKQZSaverStat)
{
    KQ_FIELD(_pool).refCounted(false);
    KQ_FIELD(_size);
}

KQ_OBJECT_LIST_ROWS(kqKQZSaverStatList, kqKQZSaverStat)

KQ_IMPLEMENT_CLASS(kqKQZSaverFile)
KQ_FIELDS(kqKQZSaverFile)
{
    KQ_FIELD(_buffer).elements<kqCharMetaField>().destruct(true).releaseOnCopy(true).releaseOnReset(true);
    KQ_FIELD(_capacity);
    KQ_FIELD(_size);
    KQ_FIELD(_maxAlignment);
    KQ_FIELD(_index);
    KQ_FIELD(_filePool).refCounted(false);
    KQ_FIELD(_filePoolName);
}

KQ_IMPLEMENT_CLASS(kqKQZSaver)
KQ_FIELDS(kqKQZSaver)
{
    KQ_FIELD(_endianSwap);
    KQ_FIELD(_vtableOffset);
    KQ_FIELD(_refCountOffset);
    KQ_FIELD(_saveMeta).setDefault(true);
    KQ_FIELD(_baseFileName);
    KQ_OWNED(_typeNames);
    KQ_OWNED(_xrefTypeNames);
    KQ_OWNED(_metaSizes);
    KQ_OWNED(_strings);
    KQ_OWNED(_internalStrings);
    KQ_OWNED(_stringOffsets);
    KQ_OWNED(_pointerTable);
    KQ_OWNED(_nonPersistentTempObjects);
    KQ_OWNED(_memoryBlocks);
    KQ_OWNED(_poolTable);
    KQ_OWNED(_files);
    KQ_OWNED(_typeOffsets);
    KQ_OWNED(_stringFieldOffsets);
    KQ_OWNED(_pointerFieldOffsets);
    KQ_OWNED(_externalFieldOffsets);
    KQ_OWNED(_handleFieldOffsets);
    KQ_OWNED(_namedExternalFieldOffsets);
    KQ_OWNED(_memoryHandleFieldOffsets);
    KQ_OWNED(_memPoolIndexOffsets);
    KQ_OWNED(_rawRefOffsets);
    KQ_FIELD(_externals).elements<kqHandleMetaField>();
    KQ_OWNED(_namedExternals);
    KQ_OWNED(_memoryHandlePointers);
    KQ_FIELD(_respectPersistentFlag).setDefault(true);
    KQ_FIELD(_objectAlignmentAdjust);
    KQ_FIELD(_objectAlignmentLimit);
    // The default is also the maximum: prepare refuses any limit above kOffsetMask.
    KQ_FIELD(_maxAllocation).setDefault(0xFFFFFFu);
    KQ_OWNED(_stats);
    KQ_OWNED(_nameList);
    KQ_OWNED(_sharedObjects);
    KQ_FIELD(_staticStrings);
    KQ_FIELD(_referenceResolverSet);
    KQ_FIELD(_globalReferenceResolverSet);
    KQ_OWNED(_resolverContext);
    KQ_FIELD(_dependencies).target<kqObjectDirectory>().elements<kqObjectRefMetaField>();
    KQ_FIELD(_objectDirectory);
    KQ_FIELD(_dumpCallback);
    KQ_FIELD(_dumpCallbackContext);
    KQ_FIELD(_dumpIndent);
}

bool kqKQZSaver::startWrite()
{
    // Every write and measure starts from this host's image: no swapping, the header word
    // behind the 8-byte table slot and every field at the running class's offset. A layout
    // adjusted for another alignment could not be loaded in place, so the request is
    // dropped here at each start, never carried into a file.
    _lastError[0] = 0;
    _endianSwap = false;
    _objectAlignmentAdjust = false;
    // Unlike the settings above, this one is not reset but refused, with a text that getLastError
    // returns.
    if (_vtableOffset != 0)
    {
        snprintf(_lastError, sizeof(_lastError), "the virtual-table slot lies at offset 0 on this host, not %d",
                 int(_vtableOffset));
        return false;
    }
    _refCountOffset = int32_t(sizeof(void*));
    return true;
}

kqResult kqKQZSaver::write(const char* fileName, kqObjectDirectory* directory, int targetPlatform)
{
    _baseFileName = fileName;
    // Cleared before anything can fail, so the rows of an earlier write are not taken for those of
    // this one.
    if (_stats)
        _stats->clear();
    if (!startWrite())
        return kFailure;
    kqKQZSaveOptions options;
    options.maxAllocation = _maxAllocation;
    options.saveMeta = _saveMeta;
    options.staticStrings = _staticStrings;
    options.referenceResolverSet = _referenceResolverSet;
    options.objectAlignmentAdjust = _objectAlignmentAdjust; // cleared by startWrite
    options.objectAlignmentLimit = _objectAlignmentLimit;
    options.path = fileName;
    std::vector<uint8_t> bytes;
    std::vector<kqKQZSectionStat> stats;
    std::string error;
    // stats is filled only when the build succeeds.
    kqResult result = fileName ? kqKQZBuildFile(directory, targetPlatform, options, bytes, error, &stats) : kFailure;
    if (result == kSuccess)
        result = kqKQZWriteBytes(fileName, bytes, error);
    // Also clears the text on success, as error is empty then. A failure in startWrite has
    // returned earlier, so its message is not overwritten.
    snprintf(_lastError, sizeof(_lastError), "%s", error.c_str());
    // Runs even if writing the bytes failed: the rows then describe the file that was built. After
    // a failed build there are none to add.
    appendStats(_stats, stats);
    return result;
}

// Adds one row per section, so a pool whose content was split over two sections has two rows. A
// null list adds nothing.
void kqKQZSaver::appendStats(kqKQZSaverStatList* list, const std::vector<kqKQZSectionStat>& stats)
{
    for (const kqKQZSectionStat& s : stats)
        if (kqKQZSaverStat* stat = list ? kqKQZSaverStat::instantiateFromPool(getMemoryPool()) : nullptr)
        {
            kqMemoryPool* pool = kqObjectPoolByName(s.poolName.c_str());
            // Sections carry only a name. One that matches no pool is counted for the Default
            // pool.
            stat->_pool = pool ? pool : kqObjectPoolById(kqPoolId::kDefault);
            stat->_size = s.size;
            list->append(stat);
            // Drops the reference from creating the row, which leaves the row to the list.
            stat->release();
        }
}

// Returns a new list that the caller must release, or null with the reason in _lastError. An
// object that is only referred to by name or handle gives a list without rows.
kqKQZSaverStatList* kqKQZSaver::measure(kqObject* object, kqObjectDirectory* directory, int targetPlatform)
{
    if (!startWrite())
        return nullptr;
    kqKQZSaveOptions options;
    // _saveMeta is not passed on, because the metadata section is added only when a container is
    // built.
    options.maxAllocation = _maxAllocation;
    options.staticStrings = _staticStrings;
    options.referenceResolverSet = _referenceResolverSet;
    options.objectAlignmentAdjust = _objectAlignmentAdjust; // cleared by startWrite
    options.objectAlignmentLimit = _objectAlignmentLimit;
    Writer writer(options);
    if (writer.measure(object, directory, targetPlatform) != kSuccess)
    {
        snprintf(_lastError, sizeof(_lastError), "%s", writer.error.c_str());
        return nullptr;
    }
    kqKQZSaverStatList* list = kqKQZSaverStatList::instantiateFromPool(getMemoryPool());
    appendStats(list, writer.stats());
    return list;
}

KQ_IMPLEMENT_SAVER_CLASS(kqKQZObjectSaver)
KQ_NO_FIELDS(kqKQZObjectSaver)

kqResult kqKQZObjectSaver::write(kqObjectDirectory* directory, const char* fileName, int targetPlatform,
                                 const kqObjectFileOptions* options)
{
    kqKQZSaver* saver = kqKQZSaver::instantiateFromPool(kqObjectPoolById(kqPoolId::kTemporary));
    if (!saver)
        return kFailure;
    if (options && options->referenceResolverSet)
    {
        // The new set is held before the old one is released; in the other order, the same set on
        // both sides could be destroyed in between.
        kqAddRefObject(options->referenceResolverSet);
        kqReleaseObject(saver->_referenceResolverSet);
        saver->_referenceResolverSet = options->referenceResolverSet;
    }
    kqResult result = saver->write(fileName, directory, targetPlatform);
    if (result != kSuccess)
        kqReportHandler::reportError("kqz: %s: %s", fileName ? fileName : "(null)", saver->getLastError());
    // Released only after the report, since the error text lives in the saver.
    saver->release();
    return result;
}

} // namespace Vyx::Core
