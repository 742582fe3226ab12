// Reading a binary object file: every count, size, index and position is checked against
// the file before use; a failed read releases what it made and leaves the directory as it was.
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/containers/kqDataList.h"
#include "engine/core/containers/kqHashTable.h"
#include "engine/core/files/kqFile.h"
#include "engine/core/memory/kqAllocation.h"
#include "engine/core/object/kqObjectMemory.h"
#include "engine/core/objectfiles/kqKQBFile.h"
#include "engine/core/objectfiles/kqKQBInfo.h"
#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqObjectStreamManager.h"
#include "engine/core/objectfiles/kqReferenceResolver.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/text/kqRegistry.h"

namespace Vyx::Core
{

void kqKQBSwapStoredValue(kqMetaField* kind, uint8_t* bytes, uint32_t size)
{
    uint32_t element = kind->getImageSize();
    if (element < 2 || size % element)
        return;
    // A kind wider in memory than in the file (size and pointer kinds) would swap past the
    // stored bytes: its stored elements are reversed one by one.
    if (kind->computeTypeSize() == element)
        kind->endianSwapMemory(bytes, size / element);
    else
        for (uint32_t i = 0; i + element <= size; i += element)
            std::reverse(bytes + i, bytes + i + element);
}

bool kqKQBBlindObjects()
{
    bool blind = false;
    if (kqRegistry* registry = kqGetObjectFileRegistry())
        registry->getBool("Core/@blindObjects", blind, false);
    return blind;
}

namespace
{
// Elements [first, n) of a block read from a file let go of what they hold, their slots
// left empty.
void releaseReadElements(void* block, uint32_t first, uint32_t n, kqMetaField* kind)
{
    if (auto* ref = dynamic_cast<kqObjectRefMetaField*>(kind); ref && ref->counted())
        for (uint32_t i = first; i < n; ++i)
        {
            kqReleaseObject(static_cast<kqObject**>(block)[i]);
            static_cast<kqObject**>(block)[i] = nullptr;
        }
    if (dynamic_cast<kqStringMetaField*>(kind) && kind->computeTypeSize() == sizeof(kqStringRef))
        for (uint32_t i = first; i < n; ++i)
            static_cast<kqStringRef*>(block)[i].clear();
    if (dynamic_cast<kqCompoundMetaField*>(kind))
        for (uint32_t i = first, ts = kind->computeTypeSize(); i < n; ++i)
            kind->destructField(reinterpret_cast<kqObject*>(static_cast<uint8_t*>(block) + size_t(i) * ts));
}

// A block read from a file that no object holds any more: its elements let go of what they
// hold, then it is freed.
void freeReadBlock(void* block, uint32_t size, kqMetaField* kind, kqMemoryPool* pool)
{
    if (!block)
        return;
    if (uint32_t ts = kind->computeTypeSize())
        releaseReadElements(block, 0, size / ts, kind);
    kqGetObjectMemoryHooks().free(pool, block, size);
}

// A shared block when its directory goes. A holder that nothing but the directory keeps
// goes with it: its reference is emptied first, so that its release lets go of nothing in
// the block. The first holder that may stay takes the block; any other gets a copy of its
// own (elements retained as a copy of the field retains them), or an empty reference when
// there is no memory for one: no holder is left naming a freed block.
void handOverShared(kqKQBBlindStore::SharedBlock& s)
{
    kqKQBBlindObject::Block& b = s.block;
    uint32_t ts = b.kind ? b.kind->computeTypeSize() : 0;
    uint32_t n = ts ? b.bytes / ts : 0;
    bool given = false;
    uint32_t takerUses = n;
    for (const kqKQBBlindStore::Holder& h : s.holders)
    {
        auto* at = reinterpret_cast<uint8_t*>(h.object);
        auto* v = reinterpret_cast<kqMemoryRefValue*>(at + h.value);
        uint32_t* count = h.count == SIZE_MAX ? nullptr : reinterpret_cast<uint32_t*>(at + h.count);
        if (v->_block != b.block)
            continue; // set to another block since: no longer a holder
        uint32_t used = count ? std::min(*count, n) : n;
        void* mine = nullptr;
        if (h.object->getRefCount() > h.kept)
        {
            if (!given)
            {
                mine = b.block;
                given = true;
                takerUses = used;
            }
            else if ((mine = kqGetObjectMemoryHooks().allocate(b.pool, b.bytes, b.alignment > 16 ? uint32_t(b.alignment) : 16)))
            {
                memcpy(mine, b.block, b.bytes);
                if (!b.kind->isPlainValue())
                {
                    memset(static_cast<uint8_t*>(mine) + size_t(used) * ts, 0, b.bytes - size_t(used) * ts);
                    b.kind->retainCopiedValues(mine, used, b.pool, kqMetaField::Ownership::kShallow);
                }
            }
        }
        v->_block = mine;
        v->_size = mine ? b.bytes : 0;
        v->_properties &= ~kqMemoryRefValue::kNotOwned;
        v->setPoolIndex(kqObjectPoolIndex(b.pool));
        if (count && !mine)
            *count = 0;
    }
    // A vector releases its elements up to its count only: the taker lets go of the others
    // once every copy has taken what it counts.
    if (given)
        releaseReadElements(b.block, takerUses, n, b.kind);
    else
        freeReadBlock(b.block, b.bytes, b.kind, b.pool);
    for (const kqKQBBlindStore::Holder& h : s.holders)
        kqReleaseObject(h.object);
}
} // namespace

namespace
{
// Compound values kept for a blind object: each element's members let go of what they hold.
void destructKeptCompounds(kqKQBBlindObject& kept)
{
    std::vector<kqKQBBlindClass::Field> fields;
    if (kept.cls)
        kept.cls->fields(fields);
    for (size_t k = 0; k < kept.values.size() && k < fields.size(); ++k)
        if (kqKQBBlindObject::Value& v = kept.values[k]; !v.memory.empty())
            if (uint32_t ts = fields[k].kind->computeTypeSize())
                for (size_t at = 0; at + ts <= v.memory.size(); at += ts)
                    fields[k].kind->destructField(reinterpret_cast<kqObject*>(v.memory.data() + at));
}

// Does a holder that may outlive the directory still name the block?
bool outlivesDirectory(const kqKQBBlindStore::SharedBlock& s)
{
    for (const kqKQBBlindStore::Holder& h : s.holders)
        if (reinterpret_cast<const kqMemoryRefValue*>(reinterpret_cast<const uint8_t*>(h.object) + h.value)->_block ==
                s.block.block &&
            h.object->getRefCount() > h.kept)
            return true;
    return false;
}

// An element of a block that stays, naming a block freed with the directory, is left empty
// (it owns nothing it names: there is nothing to let go of).
void emptyElement(uint8_t* element, kqMetaField* kind, const void* named)
{
    if (dynamic_cast<kqMemoryRefMetaField*>(kind))
    {
        if (auto* v = reinterpret_cast<kqMemoryRefValue*>(element); v->_block == named)
            v->_block = nullptr, v->_size = 0, v->_properties &= ~kqMemoryRefValue::kNotOwned;
        return;
    }
    if (dynamic_cast<kqVectorMetaField*>(kind))
    {
        if (auto* v = reinterpret_cast<kqVectorValue*>(element); v->_storage._block == named)
        {
            v->_storage._block = nullptr, v->_storage._size = 0, v->_count = 0;
            v->_storage._properties &= ~kqMemoryRefValue::kNotOwned;
        }
        return;
    }
    // Any other kind (a compound holding a memory reference): the whole element, when it
    // still holds the address, goes back to its default.
    uint32_t ts = kind->computeTypeSize();
    for (uint32_t at = 0; at + sizeof(void*) <= ts; at += alignof(void*))
        if (memcmp(element + at, &named, sizeof(void*)) == 0)
        {
            memset(element + at, 0, sizeof(void*));
            kind->destructField(reinterpret_cast<kqObject*>(element));
            kind->constructField(reinterpret_cast<kqObject*>(element));
            return;
        }
}
} // namespace

kqKQBBlindStore::~kqKQBBlindStore()
{
    // Which blocks stay beyond the directory; the elements of those naming any other block
    // of the file are emptied before any block is freed or copied.
    std::unordered_set<const void*> staying;
    for (const SharedBlock& s : sharedBlocks)
        if (outlivesDirectory(s))
            staying.insert(s.block.block);
    for (const SharedBlock& s : sharedBlocks)
        if (staying.count(s.block.block))
            for (auto [offset, named] : s.names)
                if (!staying.count(named))
                    emptyElement(static_cast<uint8_t*>(s.block.block) + offset, s.block.kind, named);
    for (SharedBlock& s : sharedBlocks)
        handOverShared(s);
    for (auto& [object, kept] : objects)
    {
        for (kqKQBBlindObject::Value& v : kept.values)
        {
            for (kqObject* o : v.objects)
                kqReleaseObject(o);
            for (kqKQBBlindObject::Block& b : v.blocks)
                if (!b.shared)
                    freeReadBlock(b.block, b.bytes, b.kind, b.pool);
        }
        destructKeptCompounds(kept);
        kqReleaseObject(object);
    }
    for (kqKQBBlindObject::Block& b : heldBlocks)
        freeReadBlock(b.block, b.bytes, b.kind, b.pool);
}

void kqReleaseBlindStore(kqKQBBlindStore* store)
{
    delete store;
}

namespace
{

// The files this thread is reading, outermost first: a dependency naming one of them would
// read it again inside its own read. Every read from the one named to the innermost is
// marked, so each of them fails, not only the one that noticed.
struct ReadingFile
{
    std::string path;
    bool cycle = false;
};
thread_local std::vector<ReadingFile> tReading;

std::string registryPathOf(const char* path)
{
    kqStringRef full = kqObjectStreamManager::getRegistryPath(path);
    return full.isNull() ? std::string(path) : std::string(full.c_str());
}

struct ReadingMark
{
    size_t at;
    explicit ReadingMark(const char* path)
        : at(tReading.size())
    {
        tReading.push_back({path ? registryPathOf(path) : std::string()});
    }
    ~ReadingMark() { tReading.resize(at); }
    bool inCycle() const { return tReading[at].cycle; }
    // True when the path is being read on this thread (those reads are marked).
    static bool markCycle(const std::string& path)
    {
        for (size_t i = 0; i < tReading.size(); ++i)
            if (!tReading[i].path.empty() && tReading[i].path == path)
            {
                for (size_t j = i; j < tReading.size(); ++j)
                    tReading[j].cycle = true;
                return true;
            }
        return false;
    }
};

struct Cursor
{
    const uint8_t* p;
    size_t n;
    size_t at = 0;
    bool swap = false;
    bool has(size_t k) const { return k <= n - at; }
    bool u32(uint32_t& v)
    {
        if (!has(4))
            return false;
        memcpy(&v, p + at, 4);
        at += 4;
        if (swap)
            v = __builtin_bswap32(v);
        return true;
    }
    bool u16(uint16_t& v)
    {
        if (!has(2))
            return false;
        memcpy(&v, p + at, 2);
        at += 2;
        if (swap)
            v = __builtin_bswap16(v);
        return true;
    }
    const uint8_t* take(size_t k)
    {
        if (!has(k))
            return nullptr;
        const uint8_t* r = p + at;
        at += k;
        return r;
    }
};

// A zero-terminated text inside [p, p + n); null when it runs past.
const char* textIn(const uint8_t* p, size_t n)
{
    return p && memchr(p, 0, n) ? reinterpret_cast<const char*>(p) : nullptr;
}

bool storedField(kqMetaField* f)
{
    return !f->getStatic() && f->isPersistent();
}

// The shared generic field of the field's own kind (its class), null when it has none.
kqMetaField* kindOf(kqMetaField* field)
{
    return field ? field->getGenericMetaField() : nullptr;
}

// Kinds whose values are addresses of the running program: never taken from a file (as in
// .kqx files), so a file never points a field at memory of its choosing.
bool unsafeKind(kqMetaField* f)
{
    return dynamic_cast<kqRawRefMetaField*>(f) || dynamic_cast<kqVirtualCFuncMetaField*>(f);
}

bool uncheckedContainer(kqMetaObject* meta);
bool containerFits(kqObject* object);

struct FileClass
{
    kqMetaObject* meta = nullptr; // null: not in this program (blind)
    // What records of the class are read as: the class, or for a blind one its nearest
    // known ancestor (an object's class comes from its virtual table, so an object of a
    // class made up here would be released as that ancestor).
    kqMetaObject* readAs = nullptr;
    int32_t ancestor = -1;           // blind: the file's record of that ancestor
    std::vector<int32_t> targetOf;   // running persistent number of each stored value, or -1
    int32_t parent = -1;
    uint32_t stored = 0;                // F
    std::vector<uint16_t> ordinals;     // running persistent numbers of the values kept
    std::vector<uint32_t> partBytes;    // each stored value's bytes in a record
    std::vector<bool> keep;             // whether value k is read into the running field
    uint32_t recordBytes = 8;
    // Memory and vector fields of the running class, with the element kind each takes.
    struct BlockField
    {
        kqMetaField* field;
        bool vector;
        kqMetaField* expected;
    };
    std::vector<BlockField> blockFields;
    bool mayMake = false;
    // Each stored value's kind and size as the file gives them.
    std::vector<kqMetaField*> storedKind;
    std::vector<uint16_t> storedSize;
    // Blind: the class's description, and the first value beyond its known ancestor's.
    std::shared_ptr<kqKQBBlindClass> blind;
    uint32_t blindFrom = 0;
};

// The one block of a memory entry, and what names it.
struct Block
{
    void* block;
    uint32_t size;
    kqMetaField* kind;
    kqMemoryPool* pool;
    bool claimed;
    uint32_t alignment = 16;
    // Object fields naming it: the first kept in place (most blocks have one), the others after.
    kqKQBBlindStore::Holder first{};
    uint32_t holderCount = 0;
    std::vector<kqKQBBlindStore::Holder> more;
    uint32_t elementRefs = 0;                     // elements of blocks naming it
    uint32_t blindRefs = 0;                       // blind values naming it
    // Its elements naming other blocks (offset of the element, block named): its holders are
    // the directory's to know, so that a block kept beyond the directory names none it freed.
    std::vector<std::pair<uint32_t, const void*>> names;
    // Named by a single field and nothing else: that field owns it, as any block it made.
    bool ownedByItsField() const { return holderCount == 1 && !elementRefs && !blindRefs && names.empty(); }
    void addHolder(const kqKQBBlindStore::Holder& h)
    {
        if (holderCount++ == 0)
            first = h;
        else
            more.push_back(h);
    }
    // Named by fields or blind values more than once, or by them and by elements: the
    // directory's shared blocks own it.
    bool shared() const
    {
        return !ownedByItsField() && (holderCount || blindRefs) && !(!holderCount && blindRefs == 1 && !elementRefs);
    }
    bool sharedOut = false; // handed to the directory's shared blocks
    static Block of(void* block, uint32_t size, kqMetaField* kind, kqMemoryPool* pool, bool claimed, uint32_t alignment)
    {
        Block b{block, size, kind, pool, claimed, alignment, {}, 0, {}, 0, 0, {}, false};
        return b;
    }
};

// A file held in memory, as a source.
struct MemorySource : kqKQBSource
{
    const uint8_t* bytes;
    size_t count;
    size_t at = 0;
    MemorySource(const uint8_t* b, size_t n) : bytes(b), count(n) {}
    size_t read(void* into, size_t n) override
    {
        if (n > count - at)
            n = count - at;
        if (n)
            memcpy(into, bytes + at, n);
        at += n;
        return n;
    }
    uint64_t size() const override { return count; }
    bool readAt(uint64_t offset, void* into, size_t n) override
    {
        if (offset > count || n > count - offset)
            return false;
        memcpy(into, bytes + offset, n);
        return true;
    }
};

struct Reader : kqObjectReaderContext, kqKQBEntryCodec
{
    std::string error;
    std::string path;
    bool swap = false;
    const kqKQBReadOptions* options = nullptr;
    std::vector<const char*> strings;
    std::vector<kqMetaField*> kinds;
    std::vector<FileClass> classes;
    std::unordered_map<uint32_t, std::string> hashNames;
    std::vector<kqMemoryPool*> pools;
    std::unordered_map<uint32_t, kqMemoryPool*> poolByHandle;
    std::vector<kqDirEntry*> records;  // entry records, one reference each
    std::vector<int32_t> position;     // record of each entry position
    std::vector<kqObject*> objects;    // object of each position (one reference each), or null
    std::vector<bool> hasBlock;                 // the position's block is in the memory section
    std::vector<std::vector<size_t>> pending;   // the block of each position, filled in order
    std::vector<uint32_t> blockAt;              // the one block made for each position (or none)
    bool memoryStage = false;                   // the memory section is being read
    uint32_t memoryPosition = 0;                // the position whose block it is at
    uint32_t filling = UINT32_MAX;              // the position whose elements are being read
    uint32_t fillingAt = 0;                     // offset of the element being read in it
    std::unordered_map<uint32_t, uint32_t> blockOffset; // each position's block in the section
    uint64_t memoryStart = 0;                   // where the memory section starts in the source
    std::vector<uint32_t> toReread;             // earlier blocks first named by a later one
    std::vector<std::pair<uint32_t, uint32_t>> namings; // block -> block its element names
    uint32_t remade = 0;                        // blocks read again, and their bytes
    uint64_t rereadBytes = 0;
    uint64_t given = 0;                         // blocks given out to the values being read
    std::vector<kqObject*> toInstantiate;       // objects read, made whole once their blocks are
    std::vector<Block> blocks;
    std::unordered_map<const void*, size_t> blockIndex;
    kqReadDependencies dependencies;
    std::vector<uint8_t> compact;

    std::unordered_set<kqObject*> instantiated;
    // Unknown classes the file asked to read blind, and their stored fields in all.
    uint32_t blindClasses = 0;
    uint64_t blindFields = 0;
    std::unordered_set<kqObject*> external; // objects of other files the entries name
    // The file's external directories (null: did not load) and the loads to undo.
    std::vector<kqDirectory*> externals;
    std::vector<std::string> externalLoads;
    // What the objects read blind keep; held (and handed to the directory) once all is read.
    std::unique_ptr<kqKQBBlindStore> blindStore;

    // A raw object that never finished reading is counted as an instance once, so its
    // release leaves its class's count as it was.
    void release(kqObject* o)
    {
        if (o && !instantiated.count(o))
            if (kqMetaObject* meta = o->getMeta())
                meta->_instanceCount.fetch_add(1, std::memory_order_relaxed);
        kqReleaseObject(o);
    }
    // A vector releases the references up to its count only: those a file put in the slots
    // past it are dropped here, or nothing would ever release them.
    void dropReferencesPastCount(kqObject* o)
    {
        for (kqMetaObject* m = o->getMeta(); m; m = m->_parent)
            for (int32_t i = 0; i < m->getMetaFieldCount(); ++i)
                if (auto* v = dynamic_cast<kqVectorMetaField*>(m->getIndexedMetaField(i));
                    v && v->_refCounted && v->elementsAreObjects() && v->elementSize() == sizeof(kqObject*))
                    if (kqVectorValue* value = v->value(o); value->_storage._block && !sharedBlock(value->_storage._block))
                    {
                        auto** slots = static_cast<kqObject**>(value->_storage._block);
                        for (size_t k = value->_count; k < value->_storage._size / sizeof(kqObject*); ++k)
                        {
                            kqReleaseObject(slots[k]);
                            slots[k] = nullptr;
                        }
                    }
    }

    // A block more values than one name: its elements are the directory's to let go of.
    bool sharedBlock(const void* block) const
    {
        auto found = blockIndex.find(block);
        return found != blockIndex.end() && !blocks[found->second].ownedByItsField();
    }

    void instantiate(kqObject* o)
    {
        dropReferencesPastCount(o);
        o->instantiateAfterRead();
        instantiated.insert(o);
    }

    ~Reader() override
    {
        // Not handed over: the store never held what it lists (its blocks are still the
        // read's, dropped below); what compounds took while read is let go.
        if (blindStore)
        {
            for (auto& [object, kept] : blindStore->objects)
                destructKeptCompounds(kept);
            blindStore->objects.clear();
        }
        // Objects whose records were read when the read failed before their blocks were
        // filled: made whole as read (their blocks hold empty elements) so that they are
        // released as any object of their class, not as raw bytes of the file.
        for (kqObject* o : toInstantiate)
            if (!instantiated.count(o))
                instantiate(o);
        for (kqObject* o : objects)
            release(o);
        for (Block& b : blocks)
            if (!b.claimed)
                dropBlock(b);
        for (kqDirEntry* e : records)
            release(e);
        // The external directories were loaded for this read only; what it took from them
        // holds its own references.
        if (kqResource* registry = externalLoads.empty() ? nullptr : kqResource::getGlobal())
            for (const std::string& name : externalLoads)
                registry->release(name.c_str());
    }

    bool fail(const std::string& what)
    {
        if (error.empty())
            error = what;
        return false;
    }

    // A block no field took: its elements let go of what they hold, then it is freed.
    static void dropBlock(Block& b)
    {
        freeReadBlock(b.block, b.size, b.kind, b.pool);
        b.block = nullptr;
    }

    kqDirEntry* entryAt(int32_t p) const
    {
        return p >= 0 && size_t(p) < position.size() ? records[size_t(position[size_t(p)])] : nullptr;
    }

    kqObject* getObject(int32_t p) override
    {
        return p >= 0 && size_t(p) < objects.size() ? objects[size_t(p)] : nullptr;
    }
    bool getMemory(int32_t p, kqMemoryEntry* out) override
    {
        auto* e = dynamic_cast<kqMemoryDirEntry*>(entryAt(p));
        if (!e || !hasBlock[size_t(p)])
            return false;
        // An element naming the block it is in, or blocks naming each other in a circle
        // (found once all are read), are refused: a block never holds itself.
        if (memoryStage && uint32_t(p) == filling)
            return fail("memory block " + std::to_string(filling) + " names block " + std::to_string(p) +
                        ", which names it back"),
                   false;
        // One block per entry: every value naming the position shares it.
        if (uint32_t made = blockAt[size_t(p)]; made != UINT32_MAX)
        {
            Block& b = blocks[made];
            if (!b.block)
                return false;
            if (memoryStage)
                ++b.elementRefs, named(uint32_t(p), b.block);
            ++given;
            *out = {b.block, b.size, b.alignment, b.kind};
            return true;
        }
        // Blocks are read front to back: one first named after its place was passed is read
        // again from the file, once, after the block naming it (never one inside another).
        bool again = memoryStage && uint32_t(p) < memoryPosition;
        if (again && (++remade > blocksSeen || rereadBytes + uint64_t(e->_memSize) > memoryBytes))
            return fail("memory blocks name earlier blocks more often than the file holds blocks"), false;
        kqMetaField* k = e->_memTypeIndex >= 0 && size_t(e->_memTypeIndex) < kinds.size() ? kinds[size_t(e->_memTypeIndex)]
                                                                                          : nullptr;
        if (!k)
            return fail("a memory block's element kind is not in this program"), false;
        // Addresses are not taken from files: every value naming such a block stays empty.
        if (unsafeKind(k))
            return blockAt[size_t(p)] = uint32_t(blocks.size()), blocks.push_back(Block::of(nullptr, 0, k, nullptr, true, 16)), false;
        uint32_t ts = k->computeTypeSize(), ss = k->getImageSize();
        if (!ts || !ss || uint32_t(e->_memSize) % ss)
            return fail("a memory block is not whole elements of its kind"), false;
        uint32_t count = uint32_t(e->_memSize) / ss;
        if (uint64_t(count) * ts > 0x7fffffff)
            return fail("a memory block is too large"), false;
        if (!count)
            return blockAt[size_t(p)] = uint32_t(blocks.size()), blocks.push_back(Block::of(nullptr, 0, k, nullptr, true, 16)), false;
        uint32_t bytes = count * ts;
        kqMemoryPool* pool = options->pool ? options->pool : kqObjectPoolById(kqPoolId::kDefault);
        // The block keeps the alignment it was written with; it is placed at least 16-aligned.
        uint32_t alignment = e->_alignment > 4 && e->_alignment <= 128 ? uint32_t(e->_alignment) : 4;
        // Widened elements need at least their own alignment in memory.
        if (uint32_t own = k->getRequiredAlignment(); own > alignment && own <= 128)
            alignment = own;
        void* block = kqGetObjectMemoryHooks().allocate(pool, bytes, alignment < 16 ? 16 : alignment);
        if (!block)
            return fail("no memory for a block"), false;
        blockAt[size_t(p)] = uint32_t(blocks.size());
        // Filled when the memory section is read; empty elements until then.
        memset(block, 0, bytes);
        if (again)
            toReread.push_back(uint32_t(p));
        else
            pending[size_t(p)].push_back(blocks.size());
        blockIndex.emplace(block, blocks.size());
        blocks.push_back(Block::of(block, bytes, k, pool, false, alignment));
        if (memoryStage)
            ++blocks.back().elementRefs, named(uint32_t(p), block);
        ++given;
        *out = {block, bytes, alignment, k};
        return true;
    }
    // The element being read names block p.
    void named(uint32_t p, const void* block)
    {
        namings.emplace_back(filling, p);
        if (filling != UINT32_MAX && blockAt[filling] != UINT32_MAX)
            blocks[blockAt[filling]].names.emplace_back(fillingAt, block);
    }
    // A block whose place in the memory section had been passed: its stored bytes again.
    bool fillAgain(uint32_t p)
    {
        Block& b = blocks[blockAt[p]];
        void* block = b.block;
        kqMetaField* k = b.kind;
        uint32_t size = uint32_t(static_cast<kqMemoryDirEntry*>(entryAt(int32_t(p)))->_memSize);
        rereadBytes += size;
        std::vector<uint8_t> stored(size);
        if (!file->_source || !file->_source->readAt(memoryStart + blockOffset[p], stored.data(), size))
            return fail("memory block " + std::to_string(p) + " cannot be read again"), false;
        uint32_t ts = k->computeTypeSize(), ss = k->getImageSize();
        uint32_t outer = filling, outerAt = fillingAt;
        filling = p;
        bool ok = true;
        if (k->isPlainValue() && ts == ss)
        {
            memcpy(block, stored.data(), size);
            if (swap)
                k->endianSwapMemory(block, size / ss);
        }
        else
            for (uint32_t i = 0; ok && i < size / ss; ++i)
                fillingAt = i * ts,
                ok = k->readRawFieldMem(static_cast<uint8_t*>(block) + size_t(i) * ts, stored.data() + size_t(i) * ss, ss,
                                        this, swap) >= 0 &&
                     error.empty();
        filling = outer, fillingAt = outerAt;
        return ok || fail("an element of memory block " + std::to_string(p) + " is invalid");
    }
    // Earlier blocks named while the last block was read, each after the one naming it.
    bool rereadNamed()
    {
        while (!toReread.empty())
        {
            uint32_t p = toReread.back();
            toReread.pop_back();
            if (!fillAgain(p))
                return false;
        }
        return true;
    }
    // Blocks whose elements name each other in a circle (or a block itself) are refused.
    bool noCircles()
    {
        std::unordered_map<uint32_t, std::vector<uint32_t>> next;
        for (auto [from, to] : namings)
            if (from != UINT32_MAX)
                next[from].push_back(to);
        std::unordered_map<uint32_t, uint8_t> state; // 1 being walked, 2 done
        for (auto& [start, ignored] : next)
        {
            if (state[start])
                continue;
            std::vector<std::pair<uint32_t, size_t>> walk{{start, 0}};
            state[start] = 1;
            while (!walk.empty())
            {
                auto& [at, i] = walk.back();
                auto found = next.find(at);
                if (found == next.end() || i == found->second.size())
                {
                    state[at] = 2;
                    walk.pop_back();
                    continue;
                }
                uint32_t to = found->second[i++];
                if (state[to] == 1)
                    return fail("memory block " + std::to_string(at) + " names block " + std::to_string(to) +
                                ", which names it back");
                if (!state[to])
                {
                    state[to] = 1;
                    walk.emplace_back(to, 0);
                }
            }
        }
        return true;
    }
    const char* getString(int32_t p) override
    {
        return p >= 0 && size_t(p) < strings.size() ? strings[size_t(p)] : nullptr;
    }
    bool stringsStoredInPlace() override { return false; }
    kqMemoryPool* getMemoryPool(int32_t p) override
    {
        return p >= 0 && size_t(p) < pools.size() ? pools[size_t(p)] : nullptr;
    }
    const char* getNameForHash(uint32_t hash) override
    {
        auto it = hashNames.find(hash);
        return it == hashNames.end() ? nullptr : it->second.c_str();
    }
    kqMetaObject* getType(int32_t i) override
    {
        return i >= 0 && size_t(i) < classes.size() ? classes[size_t(i)].readAs : nullptr;
    }
    bool blind(int32_t i) const { return i >= 0 && size_t(i) < classes.size() && !classes[size_t(i)].meta; }
    const uint16_t* getFieldOrdinals(int32_t i, uint32_t* count) override
    {
        static const uint16_t none = 0;
        if (i < 0 || size_t(i) >= classes.size())
            return *count = 0, nullptr;
        *count = uint32_t(classes[size_t(i)].ordinals.size());
        return *count ? classes[size_t(i)].ordinals.data() : &none;
    }

    // The blocks the object's memory and vector fields name: each field is one of its block's
    // holders (who owns it is settled once everything is read). A block whose element kind
    // is not the field's is taken back (the field left empty): its bytes are made for the
    // kind its entry gives, one block for every value naming it.
    bool claimBlocks(kqObject* object, const FileClass& c)
    {
        bool ok = true;
        for (const FileClass::BlockField& bf : c.blockFields)
        {
            kqMemoryRefValue* values;
            uint32_t* vectorCount = nullptr;
            uint32_t n = 1;
            if (bf.vector)
            {
                auto* v = static_cast<kqVectorMetaField*>(bf.field);
                values = &v->value(object)->_storage;
                vectorCount = &v->value(object)->_count;
            }
            else
            {
                auto* m = static_cast<kqMemoryRefMetaField*>(bf.field);
                values = m->value(object);
                n = m->elementCount();
            }
            for (uint32_t j = 0; j < n; ++j)
                if (auto found = blockIndex.find(values[j]._block); found != blockIndex.end())
                    if (Block& b = blocks[found->second]; !b.claimed && b.block)
                    {
                        size_t value = size_t(reinterpret_cast<uint8_t*>(&values[j]) - reinterpret_cast<uint8_t*>(object));
                        size_t count = vectorCount ? size_t(reinterpret_cast<uint8_t*>(vectorCount) -
                                                            reinterpret_cast<uint8_t*>(object))
                                                   : SIZE_MAX;
                        if (bf.expected != b.kind)
                        {
                            values[j] = kqMemoryRefValue{};
                            if (vectorCount)
                                *vectorCount = 0;
                            ok = fail(std::string("a block of ") + b.kind->getClassName() + " elements is given to " +
                                      object->getClassName() + "->" + bf.field->name());
                            continue;
                        }
                        b.addHolder({object, value, count, 0});
                    }
        }
        return ok;
    }

    // One record of the class (already checked to lie in the section) into the object.
    bool readRecord(kqObject* object, uint32_t classIndex, const uint8_t* record, uint32_t size)
    {
        FileClass& c = classes[classIndex];
        if (size != c.recordBytes)
            return fail("a record's size does not match its class's stored fields");
        compact.assign(8, 0);
        uint32_t at = 8;
        for (size_t k = 0; k < c.partBytes.size(); ++k)
        {
            if (c.keep[k])
                compact.insert(compact.end(), record + at, record + at + c.partBytes[k]);
            at += c.partBytes[k];
        }
        kqPutImageWord(compact.data(), int32_t(classIndex), swap);
        kqPutImageWord(compact.data() + 4, int32_t(compact.size()), swap);
        if (c.blind)
            keepBlindValues(object, c, record);
        uint64_t before = given;
        bool read = object->deserialize(compact.data(), compact.size(), this, swap) == kSuccess;
        // Also after a failed read: every block a field names knows it.
        bool claimed = given == before || claimBlocks(object, c);
        if (!read)
            return fail(std::string("a record of class ") + object->getClassName() + " is invalid");
        return claimed && error.empty();
    }

    // The slots' file, the sections they read and their cursors.
    kqKQBFile* file = nullptr;
    const char* filePath = nullptr;
    std::string base; // the file's folder
    uint32_t objectBytes = 0, memoryBytes = 0, memoryAt = 0;
    uint32_t objectsSeen = 0, blocksSeen = 0;

    kqResult failure(const std::string& what)
    {
        fail(what);
        return kFailure;
    }

    // readCreate of an object entry: the object, made raw in its pool.
    kqResult createObject(kqObjectDirEntry* oe) override
    {
        size_t p = size_t(oe->_index);
        ++objectsSeen;
        if (oe->_typeMetaIndex < 0 || size_t(oe->_typeMetaIndex) >= classes.size())
            return failure("entry " + std::to_string(p) + " names no class");
        kqMetaObject* meta = getType(oe->_typeMetaIndex);
        if (!classes[size_t(oe->_typeMetaIndex)].mayMake)
            return failure(std::string("the file asks for an object of class ") + meta->getName() +
                           ", which files may not make");
        kqMemoryPool* pool = options->pool;
        if (!pool)
        {
            auto it = poolByHandle.find(uint32_t(oe->_memoryPoolHandle));
            pool = it != poolByHandle.end() ? it->second : kqObjectPoolById(kqPoolId::kDefault);
        }
        objects[p] = kqMetaObject::createInstanceRaw(meta, pool);
        return objects[p] ? kSuccess : failure("no memory for an object");
    }

    // Where each position's block lies in the memory section, checked before any is read.
    kqResult placeBlock(kqMemoryDirEntry* me)
    {
        size_t p = size_t(me->_index);
        ++blocksSeen;
        uint32_t stored = (uint32_t(me->_memSize) + 3) & ~3u;
        if (me->_memSize < 0 || stored > memoryBytes - memoryAt)
            return failure("memory block " + std::to_string(p) + " runs past the memory section");
        hasBlock[p] = true;
        blockOffset[uint32_t(p)] = memoryAt;
        memoryAt += stored;
        return kSuccess;
    }

    kqResult chunkFailure(const std::string& where)
    {
        return failure(where + (file->_chunkError ? std::string(": ") + file->_chunkError : std::string()));
    }

    // n bytes of the section passed over, a chunk at a time.
    bool skip(uint32_t n)
    {
        while (n)
        {
            uint32_t piece = file->_chunkSize > 0 && n > uint32_t(file->_chunkSize) ? uint32_t(file->_chunkSize) : n;
            if (!file->chunkTake(piece))
                return false;
            n -= piece;
        }
        return true;
    }

    // readData of a memory entry: its block's bytes, from the chunk into every block the
    // fields took for this position (converted element by element unless plain).
    kqResult locateBlock(kqMemoryDirEntry* me) override
    {
        size_t p = size_t(me->_index);
        memoryPosition = uint32_t(p);
        filling = uint32_t(p);
        uint32_t size = uint32_t(me->_memSize), stored = (size + 3) & ~3u;
        const std::vector<size_t> mine = pending[p];
        const Block* first = mine.empty() ? nullptr : &blocks[mine.front()];
        kqMetaField* k = first ? first->kind : nullptr;
        uint32_t ts = k ? k->computeTypeSize() : 0, ss = k ? k->getImageSize() : 0;
        bool failed = false;
        if (!k)
            failed = !skip(stored);
        else if (k->isPlainValue() && ts == ss)
        {
            for (uint32_t at = 0; !failed && at < size;)
            {
                uint32_t piece = size - at;
                if (piece > uint32_t(file->_chunkSize))
                    piece = uint32_t(file->_chunkSize);
                const uint8_t* from = file->chunkTake(piece);
                if (!from)
                    failed = true;
                else
                    for (size_t b : mine)
                        memcpy(static_cast<uint8_t*>(blocks[b].block) + at, from, piece);
                at += piece;
            }
            failed = failed || !skip(stored - size);
            if (!failed && swap)
                for (size_t b : mine)
                    k->endianSwapMemory(blocks[b].block, size / ss);
        }
        else
        {
            for (uint32_t i = 0; !failed && i < size / ss; ++i)
            {
                const uint8_t* from = file->chunkTake(ss);
                if (!from)
                    failed = true;
                fillingAt = i * ts;
                for (size_t j = 0; from && j < mine.size(); ++j)
                    if (k->readRawFieldMem(static_cast<uint8_t*>(blocks[mine[j]].block) + size_t(i) * ts, from, ss, this,
                                           swap) < 0)
                        return failure("an element of memory block " + std::to_string(p) + " is invalid");
                if (!error.empty())
                    return kFailure;
            }
            failed = failed || !skip(stored - size);
        }
        if (failed)
            return chunkFailure("memory block " + std::to_string(p) + " cannot be read");
        return kSuccess;
    }

    // The memory section, after the objects: each position's block in position order.
    kqResult readBlocks() override
    {
        memoryStage = true;
        memoryStart = file->_source ? file->_source->size() - file->_sourceLeft : 0;
        if (!file->chunkSection(memoryBytes))
            return chunkFailure("the memory section cannot be read");
        for (uint32_t p = 0; p < position.size(); ++p)
        {
            kqDirEntry* e = entryAt(int32_t(p));
            e->_index = int32_t(p);
            if (e->readData(file) != kSuccess || !rereadNamed())
                return failure("memory block " + std::to_string(p) + " cannot be read");
        }
        filling = UINT32_MAX;
        if (!noCircles())
            return kFailure;
        if (uint32_t(file->_bufferPlace) != memoryBytes)
            return failure("the memory section holds more than its blocks");
        return kSuccess;
    }

    // readContents of an object entry: the next record of the object section, whole in
    // the chunk at the file's object-buffer place.
    kqResult readObject(kqObjectDirEntry* oe) override
    {
        size_t p = size_t(oe->_index);
        uint32_t cls, recSize;
        auto* record = static_cast<const uint8_t*>(file->getObjectBufferPlace());
        if (file->_chunkFailed || !record || file->sectionLeft() < 8)
            return chunkFailure("object record " + std::to_string(p) + " runs past the object section");
        Cursor e{record, file->chunkAvailable(), 0, swap};
        if (!e.u32(cls) || !e.u32(recSize) || recSize < 8 || recSize > file->sectionLeft() ||
            recSize > file->chunkAvailable())
            return failure("object record " + std::to_string(p) + " runs past the object section");
        if (int32_t(cls) != oe->_typeMetaIndex)
            return failure("object record " + std::to_string(p) + " is not of its entry's class");
        if (kqObject* o = objects[p])
        {
            bool read = readRecord(o, cls, record, recSize);
            // Also after a failed read: what was read so far must be safe to release.
            bool fits = containerFits(o);
            if (!read)
                return failure("a record of class " + std::string(o->getClassName()) + " is invalid");
            if (!fits)
                return failure(std::string("an object of class ") + o->getClassName() +
                               " holds counts its blocks do not fit");
            toInstantiate.push_back(o);
        }
        file->setObjectBufferPlace(const_cast<uint8_t*>(record) + recSize);
        return kSuccess;
    }

    // readResolve of the external entry kinds: the object each names outside the file.
    kqResult resolveOutside(kqDirEntry* e) override
    {
        size_t p = size_t(e->_index);
        kqObject* o = nullptr;
        if (auto* xe = dynamic_cast<kqExternalDirEntry*>(e))
        {
            // An object of another file: from the files this one depends on, else loaded.
            kqObject* found = nullptr;
            const char* named = xe->_directoryName.c_str() ? xe->_directoryName.c_str() : "";
            char confined[1024];
            if (!kqDependencyPathWithin(filePath, base.c_str(), named, confined, sizeof(confined)))
                confined[0] = 0;
            for (kqObjectDirectory* d : dependencies)
                if (const char* at = d->_path.c_str(); !found && *named &&
                    ((at && (strcmp(at, named) == 0 || strcmp(at, confined) == 0)) ||
                     (d->_name.getText() && strcmp(d->_name.getText(), named) == 0)))
                    found = d->getObjectByName(kqName(xe->_entryName.c_str() ? xe->_entryName.c_str() : ""));
            if (found)
                xe->setRef(found);
            else
            {
                xe->_externalFilePath = base.c_str();
                if (!xe->_ref && !xe->load(nullptr))
                    return failure(std::string("external entry \"") + (xe->_entryName.c_str() ? xe->_entryName.c_str() : "") +
                                   "\" of \"" + (xe->_directoryName.c_str() ? xe->_directoryName.c_str() : "") +
                                   "\" cannot be found");
            }
            o = xe->getObject();
            if (!o)
                return kSuccess; // a block of the other file: no object at this position
            o->addRef();
        }
        else if (auto* xo = dynamic_cast<kqExternalObjectEntry*>(e))
        {
            // An object the program knows by a handle name: another file's, a resolver's or a
            // handle's. Not found fails the read (the entry's fields would read as null).
            o = resolveOutside(xo->_resolveNamespace.c_str(), xo->_resolveName.c_str());
            if (!o)
                return failure(std::string("the object \"") + (xo->_resolveName.c_str() ? xo->_resolveName.c_str() : "") +
                               "\" of namespace \"" + (xo->_resolveNamespace.c_str() ? xo->_resolveNamespace.c_str() : "") +
                               "\" cannot be found");
            xo->setRef(o);
        }
        else
        {
            // An object of one of the file's external directories: by an information
            // object's key, or by the entry at a position.
            std::string problem;
            o = resolveInExternal(e, problem);
            if (!o)
                return failure("entry " + std::to_string(p) + ": " + problem);
            static_cast<kqExternalEntryBase*>(e)->setRef(o);
        }
        objects[p] = o; // the reference resolving gave
        instantiated.insert(o); // read elsewhere: released as any object
        external.insert(o);
        return kSuccess;
    }

    // An object named outside the file (namespace, name), with one reference: a dependency
    // of that name, the file's resolvers, the global ones, then the handle manager.
    kqObject* resolveOutside(const char* ns, const char* name)
    {
        if (!ns || !name || !*name)
            return nullptr;
        kqName nsName(ns), objectName(name);
        for (kqObjectDirectory* d : dependencies)
            if (d->_name._hash == nsName._hash)
                if (kqObject* o = d->getObjectByName(objectName))
                    return o->addRef(), o;
        kqHandleName handleName(nsName, objectName);
        if (options->resolvers)
            if (kqObject* o = options->resolvers->resolveReference(handleName, nullptr))
                return o;
        if (kqExternalReferenceSystem* system = kqExternalReferenceSystem::getInstance())
            if (kqReferenceResolverSet* global = system->getGlobalSet())
                if (kqObject* o = global->resolveReference(handleName, nullptr))
                    return o;
        if (kqObjectHandleManager* handles = kqObjectHandleManager::getCurrent())
        {
            kqObject* o = handles->lookupHandle(handleName).getObject();
            kqAddRefObject(o);
            return o;
        }
        return nullptr;
    }

    // The object an info or indexed entry names in an external directory, with one
    // reference; null with the problem otherwise.
    kqObject* resolveInExternal(kqDirEntry* e, std::string& problem)
    {
        auto* info = dynamic_cast<kqExternalInfoEntry*>(e);
        auto* indexed = dynamic_cast<kqExternalIndexedEntry*>(e);
        int32_t at = info ? info->_directoryIndex : indexed->_directoryIndex;
        kqDirectory* x = at >= 0 && size_t(at) < externals.size() ? externals[size_t(at)] : nullptr;
        if (!x)
            return problem = "external directory " + std::to_string(at) + " is not one the file loaded", nullptr;
        kqObject* o = nullptr;
        if (info)
        {
            const char* wanted = info->_infoName.c_str() ? info->_infoName.c_str() : "";
            kqInfo* found = x->getInfoByName(wanted);
            // A binary file read into a registry lists its information objects as entries.
            for (int32_t i = 0; !found && i < x->getEntryCount(); ++i)
                if (auto* oe = dynamic_cast<kqObjectDirEntry*>(x->getEntry(i)))
                    if (kqObject* object = oe->getObject(); object && object->isOfType(kqInfo::getClassMetaSafe()))
                        if (const char* n = static_cast<kqInfo*>(object)->_name.c_str(); n && strcmp(n, wanted) == 0)
                            found = static_cast<kqInfo*>(object);
            if (!found)
                return problem = std::string("external directory ") + std::to_string(at) + " has no information object \"" +
                                 wanted + "\"",
                       nullptr;
            o = found->getObjectForKey(info->_key.c_str() ? info->_key.c_str() : "");
            if (!o)
                return problem = std::string("information object \"") + wanted + "\" gives nothing for key \"" +
                                 (info->_key.c_str() ? info->_key.c_str() : "") + "\"",
                       nullptr;
        }
        else
        {
            // The place among the other directory's objects when it has an object directory
            // (its file's order), else among its entries.
            kqObjectDirectory* od = x->_objectDirectory;
            int32_t count = od ? od->getObjectCount() : x->getEntryCount();
            if (indexed->_entryIndex < 0 || indexed->_entryIndex >= count)
                return problem = "entry " + std::to_string(indexed->_entryIndex) + " of external directory " +
                                 std::to_string(at) + " does not exist",
                       nullptr;
            if (od)
                o = od->getObject(indexed->_entryIndex);
            else if (kqDirEntry* other = x->getEntry(indexed->_entryIndex); auto* oe = dynamic_cast<kqObjectDirEntry*>(other))
                o = oe->getObject();
            else if (auto* xe = dynamic_cast<kqExternalEntryBase*>(other))
                o = xe->getObject();
            // Blocks and raw addresses of another file are not taken: nothing here would
            // keep them alive.
            if (!o)
                return problem = "entry " + std::to_string(indexed->_entryIndex) + " of external directory " +
                                 std::to_string(at) + " holds no object",
                       nullptr;
        }
        o->addRef();
        return o;
    }

    // The values of a blind object beyond its known ancestor's, for the writer to give back.
    // Objects are not held yet: the store takes its references once the read has succeeded.
    void keepBlindValues(kqObject* object, const FileClass& c, const uint8_t* record)
    {
        if (!blindStore)
            blindStore = std::make_unique<kqKQBBlindStore>();
        kqKQBBlindObject& kept = blindStore->objects[object];
        kept.cls = c.blind;
        kept.values.clear();
        uint32_t at = 8;
        for (uint32_t k = 0; k < c.blindFrom; ++k)
            at += c.partBytes[k];
        for (uint32_t k = c.blindFrom; k < c.stored; ++k)
        {
            kqKQBBlindObject::Value v;
            kqMetaField* kind = c.storedKind[k];
            uint32_t size = c.storedSize[k];
            const uint8_t* p = record + at;
            auto word = [&](uint32_t i)
            {
                uint32_t x;
                memcpy(&x, p + 4 * i, 4);
                return int32_t(swap ? __builtin_bswap32(x) : x);
            };
            if (dynamic_cast<kqStringMetaField*>(kind))
                for (uint32_t i = 0; i < size / 4; ++i)
                {
                    const char* text = getString(word(i));
                    v.texts.push_back(text ? text : "");
                    v.nulls.push_back(!text);
                }
            else if (dynamic_cast<kqObjectRefMetaField*>(kind))
                for (uint32_t i = 0; i < size / 4; ++i)
                    v.objects.push_back(getObject(word(i)));
            else if (kind->isPlainValue())
            {
                v.bytes.assign(p, p + size);
                if (swap)
                    kqKQBSwapStoredValue(kind, v.bytes.data(), size);
            }
            else if (dynamic_cast<kqVectorMetaField*>(kind) && size >= 8)
            {
                v.blocks.push_back(keepBlock(word(0)));
                v.count = v.blocks.back().block ? uint32_t(word(1)) : 0;
            }
            else if (dynamic_cast<kqMemoryRefMetaField*>(kind))
                for (uint32_t i = 0; i < size / 4; ++i)
                    v.blocks.push_back(keepBlock(word(i)));
            else if (dynamic_cast<kqHandleMetaField*>(kind))
                // Name and namespace hashes, with the names the file's handle-name table gives.
                for (uint32_t i = 0; i < size / 4; ++i)
                {
                    uint32_t hash = uint32_t(word(i));
                    v.bytes.insert(v.bytes.end(), reinterpret_cast<uint8_t*>(&hash), reinterpret_cast<uint8_t*>(&hash) + 4);
                    const char* text = hash ? getNameForHash(hash) : nullptr;
                    v.texts.push_back(text ? text : "");
                    v.nulls.push_back(!text);
                }
            else if (dynamic_cast<kqRawRefMetaField*>(kind))
                // Never an address of this program: the name of the entry it named.
                for (uint32_t i = 0; i < size / 4; ++i)
                {
                    kqDirEntry* e = word(i) >= 0 ? entryAt(word(i)) : nullptr;
                    bool raw = e && e->getMeta() == kqDirEntry::getClassMetaSafe();
                    const char* text = raw && e->_name.c_str() ? e->_name.c_str() : "";
                    v.texts.push_back(text);
                    v.nulls.push_back(!raw);
                }
            else if (dynamic_cast<kqCompoundMetaField*>(kind))
            {
                uint32_t ts = kind->computeTypeSize(), ss = kind->getImageSize();
                uint32_t n = ts && ss ? size / ss : 0;
                v.memory.assign(size_t(n) * ts, 0);
                for (uint32_t i = 0; i < n; ++i)
                    if (kind->readRawFieldMem(v.memory.data() + size_t(i) * ts, p + size_t(i) * ss, size - i * ss, this,
                                              swap) < 0)
                        fail(std::string("a value of class ") + c.blind->name + " is invalid");
            }
            kept.values.push_back(std::move(v));
            at += c.partBytes[k];
        }
    }

    // A block a blind value names, taken as a field of its kind would take it (filled by the
    // memory section); the store owns it only once the read has succeeded.
    kqKQBBlindObject::Block keepBlock(int32_t p)
    {
        kqKQBBlindObject::Block b;
        if (p <= -2)
        {
            b.onlyPool = getMemoryPool(-2 - p);
            return b;
        }
        kqMemoryEntry m{};
        if (p >= 0 && getMemory(p, &m))
        {
            b.block = m.block;
            b.bytes = m.size;
            b.alignment = int32_t(m.alignment);
            b.kind = m.elementKind;
            Block& made = blocks[blockIndex[m.block]];
            b.pool = made.pool;
            ++made.blindRefs;
        }
        return b;
    }

    // Once everything is read, who owns each block: a block one field alone names is that
    // field's (as a block it made); one that several values name goes to the directory's
    // shared blocks, each field holder kept until the directory goes.
    void settleBlocks(kqObjectDirectory* directory)
    {
        for (Block& b : blocks)
        {
            if (!b.block || b.claimed)
                continue;
            if (b.ownedByItsField())
            {
                auto* v = reinterpret_cast<kqMemoryRefValue*>(reinterpret_cast<uint8_t*>(b.first.object) + b.first.value);
                v->_properties &= ~kqMemoryRefValue::kNotOwned;
                v->setPoolIndex(kqObjectPoolIndex(b.pool));
                b.claimed = true;
                continue;
            }
            if (!b.shared())
                continue;
            if (!directory->_blindStore)
                directory->_blindStore = new kqKQBBlindStore();
            kqKQBBlindStore::SharedBlock shared;
            shared.block.block = b.block;
            shared.block.bytes = b.size;
            shared.block.alignment = int32_t(b.alignment);
            shared.block.kind = b.kind;
            shared.block.pool = b.pool;
            if (b.holderCount)
                shared.holders.push_back(b.first);
            shared.holders.insert(shared.holders.end(), b.more.begin(), b.more.end());
            shared.names = std::move(b.names);
            for (kqKQBBlindStore::Holder& h : shared.holders)
                h.object->addRef(); // its references once the read has ended: kqKQBReadStream
            directory->_blindStore->sharedBlocks.push_back(std::move(shared));
            b.claimed = b.sharedOut = true;
        }
    }

    // Once everything is read: the store holds its objects and goes to the directory.
    void handOverBlindValues(kqObjectDirectory* directory)
    {
        // Element kinds a block's element cannot tell the writer: without them a block of
        // numbers would lose its byte order and a block of references would be written as
        // this program's addresses.
        for (const Block& b : blocks)
            if (b.block && b.elementRefs && b.kind != kqCharMetaField::getGenericMetaFieldSafe())
            {
                if (!blindStore)
                    blindStore = std::make_unique<kqKQBBlindStore>();
                blindStore->blockKinds[b.block] = {b.kind, b.size};
            }
        if (!blindStore)
            return;
        for (auto& [object, kept] : blindStore->objects)
        {
            object->addRef();
            for (kqKQBBlindObject::Value& v : kept.values)
            {
                for (kqObject* o : v.objects)
                    kqAddRefObject(o);
                for (kqKQBBlindObject::Block& b : v.blocks)
                    if (auto found = b.block ? blockIndex.find(b.block) : blockIndex.end(); found != blockIndex.end())
                    {
                        b.shared = blocks[found->second].sharedOut;
                        blocks[found->second].claimed = true;
                    }
            }
        }
        if (!directory->_blindStore)
            directory->_blindStore = blindStore.release();
        else
        {
            for (auto& [object, kept] : blindStore->objects)
                if (!directory->_blindStore->objects.emplace(object, std::move(kept)).second)
                    kqReleaseObject(object); // cannot happen: every read makes new objects
            blindStore->objects.clear();
            for (auto& [block, kind] : blindStore->blockKinds)
                directory->_blindStore->blockKinds[block] = kind;
        }
    }

    // After the blind values: what no field took and the directory's memory list cannot free
    // by kind (references, strings, compounds) is held by elements of other blocks, which
    // own nothing they were given; the directory frees it by kind.
    void handOverHeldBlocks(kqObjectDirectory* directory)
    {
        for (Block& b : blocks)
            if (!b.claimed && b.block && !b.kind->isPlainValue())
            {
                if (!directory->_blindStore)
                    directory->_blindStore = new kqKQBBlindStore();
                kqKQBBlindObject::Block held;
                held.block = b.block;
                held.bytes = b.size;
                held.kind = b.kind;
                held.pool = b.pool;
                directory->_blindStore->heldBlocks.push_back(held);
                b.claimed = true;
            }
    }

    bool readClasses(const uint8_t* table, uint32_t size, uint32_t count)
    {
        if (uint64_t(count) * 24 > size)
            return fail("the class table's count does not fit its size");
        Cursor r{table, size, 0, swap};
        Cursor v{table, size, size_t(count) * 24, swap};
        classes.resize(count);
        std::vector<int32_t> extra(count, 0);
        for (uint32_t i = 0; i < count; ++i)
        {
            uint32_t w[6];
            for (uint32_t& x : w)
                r.u32(x);
            FileClass& c = classes[i];
            const uint8_t* nameBytes = v.take(w[0]);
            const char* name = textIn(nameBytes, w[0]);
            if (!name)
                return fail("a class name runs past the class table");
            c.parent = int32_t(w[4]);
            if (c.parent != -1 && (c.parent < 0 || uint32_t(c.parent) >= i))
                return fail(std::string("class ") + name + " names a parent that does not come before it");
            c.stored = w[3];
            if (uint64_t(c.stored) * 6 > v.n - v.at)
                return fail(std::string("the fields of class ") + name + " run past the class table");
            c.meta = kqFindMetaObject(name);
            if (!c.meta && !options->blindObjects)
                return fail("kqKQBFile::readFile(" + path + ") - file contains a reference to class " + name +
                            " which does not exist in this linked executable\nIf you want to load it anyways, try to "
                            "put blindObjects = true in the CORE section of your quorin.xml");
            if (!c.meta)
            {
                // A class this program lacks: its objects are read as its nearest known
                // ancestor, with the values the ancestor stores; its own values are skipped.
                // The description lives in this read only: no class is registered for it.
                blindFields += c.stored;
                if (++blindClasses > options->maxBlindClasses || blindFields > options->maxBlindFields)
                    return fail(std::string("class ") + name +
                                " is one of too many unknown classes or fields of this file to read blind");
                int32_t a = c.parent;
                while (a >= 0 && !classes[size_t(a)].meta)
                    a = classes[size_t(a)].parent;
                if (a < 0)
                    return fail(std::string("class ") + name + " names no class of this program as its parent, so it cannot be read blind");
                kqMetaObject* parent = classes[size_t(a)].meta;
                if (parent->hasProperty(kqMetaObject::kAbstract))
                    return fail("kqKQBFile::readFile(" + path + ") - file contains a reference to class " + name +
                                " which cannot be instantiated.\nIts parent (" + parent->getName() +
                                ") is an abstract class, so there is no way to give " + name + " a correct default behavior.");
                c.readAs = parent;
                c.ancestor = a;
                const FileClass& up = classes[size_t(c.parent)];
                if (c.stored < up.stored)
                    return fail(std::string("class ") + name + " stores fewer fields than its parent, so it cannot be read blind");
                c.blind = std::make_shared<kqKQBBlindClass>();
                c.blind->name = name;
                c.blind->parent = up.blind;
                c.blind->known = parent;
                c.blindFrom = classes[size_t(a)].stored;
            }
            else
                c.readAs = c.meta;
            std::vector<kqMetaField*> running;
            {
                kqMetaObject* as = c.readAs;
                c.mayMake = kqKQXFile::mayMakeClass(as) && !uncheckedContainer(as);
                for (int32_t f = 0; f < as->getMetaFieldCount(); ++f)
                {
                    kqMetaField* field = as->getIndexedMetaField(f);
                    if (storedField(field))
                        running.push_back(field);
                    kqMetaField* kind = nullptr;
                    bool vector = false;
                    if (auto* m = dynamic_cast<kqMemoryRefMetaField*>(field))
                        kind = m->_memType;
                    else if (auto* v = dynamic_cast<kqVectorMetaField*>(field))
                        kind = v->_memType, vector = true;
                    else
                        continue;
                    c.blockFields.push_back(
                        {field, vector, kindOf(kind ? kind : kqCharMetaField::getGenericMetaFieldSafe())});
                }
            }
            int32_t s = int32_t(running.size());
            extra[i] = c.meta && s > int32_t(c.stored) ? s - int32_t(c.stored) : 0;
            const FileClass* known = c.meta ? nullptr : &classes[size_t(c.ancestor)];
            int32_t previous = -1;
            for (uint32_t k = 0; k < c.stored; ++k)
            {
                uint16_t type = 0, internal = 0, bytes = 0;
                v.u16(type), v.u16(internal), v.u16(bytes);
                uint32_t part = (uint32_t(bytes) + 3) & ~3u;
                c.partBytes.push_back(part);
                c.storedKind.push_back(type < kinds.size() ? kinds[type] : nullptr);
                c.storedSize.push_back(bytes);
                if (c.blind && k >= classes[size_t(c.parent)].stored)
                    c.blind->own.push_back({c.storedKind.back(), bytes});
                c.recordBytes += part;
                // The nearest ancestor whose stored fields all come before value k.
                int32_t a = int32_t(i);
                while (a >= 0 && k < classes[size_t(a)].stored && classes[size_t(a)].parent >= 0)
                    a = classes[size_t(a)].parent;
                int32_t target = int32_t(k) + extra[size_t(a)];
                // A blind class's values go where its known ancestor's went; its own ones nowhere.
                if (known)
                    target = k < known->targetOf.size() ? known->targetOf[k] : -1;
                kqMetaField* kind = type < kinds.size() ? kinds[type] : nullptr;
                if (!c.meta && !kind)
                    return fail(std::string("class ") + name + " has a field of a kind this program lacks, so it cannot be read blind");
                bool match = target >= 0 && target < s && target > previous && kind && !unsafeKind(running[size_t(target)]) &&
                             kindOf(running[size_t(target)]) == kind &&
                             (running[size_t(target)]->getImageSize() & 0xffff) == bytes;
                c.keep.push_back(match);
                c.targetOf.push_back(match ? target : -1);
                if (match)
                {
                    c.ordinals.push_back(uint16_t(target));
                    previous = target;
                }
            }
            if (c.recordBytes > 0x7fffffff)
                return fail("a class's records are too large");
        }
        return true;
    }
};

// Containers index their blocks by the counts they hold: a list's count and capacity, a
// table's two arrays, must fit the blocks the file gave them. One that does not is made
// consistent (a list covers exactly its block, a table lets both arrays go) so that it can
// be released.
bool containerFits(kqObject* object)
{
    kqMetaObject* meta = object->getMeta();
    if (meta->isOfType(kqDataList::getClassMetaSafe()))
    {
        auto* list = static_cast<kqDataList*>(object);
        uint64_t room = list->_data._block ? list->_data._size : 0;
        int32_t element = list->getElementSize();
        if (list->_count >= 0 && list->_capacity >= list->_count && element > 0 &&
            uint64_t(list->_capacity) * uint64_t(element) <= room)
            return true;
        list->_count = list->_capacity = element > 0 ? int32_t(room / uint64_t(element)) : 0;
        return false;
    }
    if (meta->isOfType(kqHashTable::getClassMetaSafe()))
    {
        auto* keys = dynamic_cast<kqMemoryRefMetaField*>(meta->getField("_keys"));
        auto* values = dynamic_cast<kqMemoryRefMetaField*>(meta->getField("_values"));
        if (!keys || !values || !keys->_memType || !values->_memType)
            return false;
        uint32_t ks = keys->_memType->computeTypeSize(), vs = values->_memType->computeTypeSize();
        kqMemoryRefValue* k = keys->value(object);
        kqMemoryRefValue* v = values->value(object);
        uint32_t kb = k->_block ? k->_size : 0, vb = v->_block ? v->_size : 0;
        auto* table = static_cast<kqHashTable*>(object);
        if (ks && vs && kb % ks == 0 && vb % vs == 0 && kb / ks == vb / vs && table->getCount() >= 0 &&
            uint32_t(table->getCount()) <= kb / ks)
            return true;
        keys->releaseElements(k, 0);
        values->releaseElements(v, 0);
        k->freeBlock();
        v->freeBlock();
        table->_hashItemCount = 0;
        return false;
    }
    return true;
}

// Pools, queues and the lists of address pairs keep state no file may set.
bool uncheckedContainer(kqMetaObject* meta)
{
    return kqKQZ::isUncheckedContainer(meta) && !meta->isOfType(kqHashTable::getClassMetaSafe());
}

bool blindDependencies()
{
    bool blind = false;
    if (kqRegistry* registry = kqGetObjectFileRegistry())
        registry->getBool("Core/@blindDependencies", blind, false);
    return blind;
}

kqMemoryPool* poolNamed(const char* name)
{
    kqMemoryPool* pool = name && *name ? kqObjectPoolByName(name) : nullptr;
    const int core[] = {kqPoolId::kBootstrap, kqPoolId::kSystem, kqPoolId::kStatic,
                        kqPoolId::kMetaData,  kqPoolId::kString, kqPoolId::kTemporary};
    for (int id : core)
        if (pool && pool == kqObjectPoolById(id) && pool != kqObjectPoolById(kqPoolId::kDefault))
            pool = nullptr; // objects of a file never go to the Core's own pools
    return pool ? pool : kqObjectPoolById(kqPoolId::kDefault);
}

} // namespace

kqResult kqKQBReadBytes(const uint8_t* bytes, size_t size, const char* path, kqObjectDirectory* directory,
                        const kqKQBReadOptions& options, std::string& error)
{
    if (!directory || !bytes)
        return error = "nothing to read", kFailure;
    MemorySource source(bytes, size);
    return kqKQBReadStream(source, path, directory, options, error);
}

namespace
{
kqResult readStream(kqKQBSource& source, const char* path, kqObjectDirectory* directory,
                    const kqKQBReadOptions& options, std::string& error)
{
    // A file named again while it is read, also through a file of another format (a.kqb ->
    // b.kqx -> a.kqb): this read fails, and so does every read of the cycle around it.
    if (path && ReadingMark::markCycle(registryPathOf(path)))
        return error = "the file names itself through the files it depends on", kFailure;
    kqKQBReadScope reading(path);
    ReadingMark mark(path);
    Reader r;
    r.options = &options;
    r.path = path ? path : "";
    r.filePath = path;
    auto failed = [&](const std::string& what)
    {
        error = r.error.empty() ? what : r.error;
        return kFailure;
    };
    if (!directory)
        return failed("nothing to read");
    uint64_t size = source.size();
    if (size < kqKQBFormat::kHeaderSize)
        return failed("shorter than the 48-byte header");
    if (size > 0x7fffffff)
        return failed("larger than 2 GiB");

    // The file the entries' slots are given: this read is its codec, and its chunk is the
    // one buffer every section is read through.
    kqSmartPointer<kqKQBFile> slots;
    if (!options.file)
    {
        kqMemoryPool* temporary = kqObjectPoolById(kqPoolId::kTemporary);
        slots.adopt(kqKQBFile::instantiateFromPool(temporary ? temporary : kqObjectPoolById(kqPoolId::kDefault)));
        if (!slots.get())
            return failed("no memory for the file's working state");
    }
    kqKQBFile* f = options.file ? options.file : slots.get();
    // The caller's file keeps none of the read's working state, and a failed read leaves
    // its string table empty (the directory it fills is left as it was too).
    struct Working
    {
        kqKQBFile* f;
        bool ok = false;
        ~Working()
        {
            f->releaseChunk();
            f->_entryCodec = nullptr;
            f->_source = nullptr;
            f->_sourceLeft = 0;
            f->_chunkStats = nullptr;
            f->_chunkFailed = false;
            f->_chunkError = nullptr;
            if (!ok && f->_stringTable)
                f->_stringTable->setCount(0);
        }
    } working{f};
    f->_entryCodec = &r;
    f->_fileMode = kqFile::kModeRead;
    f->_forceChunkSize = options.chunkSize;
    f->_source = &source;
    f->_sourceLeft = size;
    f->_chunkStats = options.stats;
    r.file = f;
    // n 32-bit words of the file, in this machine's order.
    auto words = [&](uint32_t* w, uint32_t n)
    {
        const uint8_t* p = f->chunkSection(4 * n) ? f->chunkTake(4 * n) : nullptr;
        for (uint32_t i = 0; p && i < n; ++i)
        {
            memcpy(&w[i], p + 4 * i, 4);
            if (r.swap)
                w[i] = __builtin_bswap32(w[i]);
        }
        return p != nullptr;
    };
    // A whole table of n bytes in the chunk (grown for it when larger), null when short.
    auto table = [&](uint32_t n) -> const uint8_t*
    {
        static const uint8_t none = 0;
        if (!f->chunkSection(n))
            return nullptr;
        return n ? f->chunkTake(n) : &none;
    };

    uint32_t h[12];
    const uint8_t* head = table(kqKQBFormat::kHeaderSize);
    bool other = false;
    if (!head || !kqKQBIsHeader(head, kqKQBFormat::kHeaderSize, &other))
        return failed("not a binary object file (no 0xFADA in header word 10)");
    r.swap = other;
    f->_endianSwap = other;
    for (uint32_t i = 0; i < 12; ++i)
    {
        memcpy(&h[i], head + 4 * i, 4);
        if (r.swap)
            h[i] = __builtin_bswap32(h[i]);
    }
    if (options.stats)
    {
        memcpy(options.stats->header, h, sizeof(h));
        options.stats->otherOrder = other;
    }
    uint32_t version = h[11] & 0xffff;
    if (version < 5 && (h[11] & kqKQBFormat::kFlagExternal))
        return failed("kqKQBFile::readFile(" + r.path +
                      ") - unable to read this oldversion of kqb file format with external references.Run kqbUpdate " +
                      r.path + " on this file (or re-export) to fix.");
    if (version > kqKQBFormat::kVersion || version < 8)
        return failed("format version " + std::to_string(version) + " is not read (versions 8 to 10 are)");
    bool hasInfo = h[11] & kqKQBFormat::kFlagInfo, hasExternal = h[11] & kqKQBFormat::kFlagExternal;
    bool shared = h[11] & kqKQBFormat::kFlagShared, hasPools = h[11] & kqKQBFormat::kFlagPools;
    bool hasDeps = h[11] & kqKQBFormat::kFlagDependencies, hasHandles = h[11] & kqKQBFormat::kFlagHandleNames;
    uint32_t entryBytes = h[0], entryCount = h[1], classBytes = h[2], classCount = h[3], objectBytes = h[4],
             objectCount = h[5], memoryBytes = h[6], memoryCount = h[7], kindBytes = h[8], kindCount = h[9];

    // String table: each string copied out of the chunk into the directory's string table.
    uint32_t st[2];
    if (!words(st, 2) || st[0] < 8 || st[0] - 8 > f->_sourceLeft || uint64_t(st[1]) * 4 > st[0] - 8)
        return failed("the string table does not fit the file");
    if (options.stats)
        options.stats->stringTableSize = st[0];
    {
        kqStringRefList* texts = f->_stringTable;
        // Emptied first: a null string (length 0) is not set, and must not keep the text a
        // read before this one left in the caller's file.
        if (!texts || texts->setCount(0) != kSuccess || texts->setCount(int32_t(st[1])) != kSuccess)
            return failed("no memory for the string table");
        if (!f->chunkSection(st[0] - 8))
            return failed("the string table does not fit the file");
        for (uint32_t i = 0; i < st[1]; ++i)
        {
            const uint8_t* lp = f->sectionLeft() >= 4 ? f->chunkTake(4) : nullptr;
            if (!lp)
                return failed("the string table's count does not fit its size");
            uint32_t length;
            memcpy(&length, lp, 4);
            if (r.swap)
                length = __builtin_bswap32(length);
            if (length)
            {
                const uint8_t* t = length <= f->sectionLeft() ? f->chunkTake(length) : nullptr;
                if (!t || t[length - 1] != 0)
                    return failed("string " + std::to_string(i) + " runs past the string table");
                (*texts)[int32_t(i)].set(reinterpret_cast<const char*>(t), nullptr);
            }
        }
        if (!r.skip(f->sectionLeft()))
            return failed("the string table does not fit the file");
        r.strings.reserve(st[1]);
        for (uint32_t i = 0; i < st[1]; ++i)
            r.strings.push_back((*texts)[int32_t(i)].c_str());
    }

    // Field kinds, in one read.
    const uint8_t* kindTable = table(kindBytes);
    if (!kindTable || uint64_t(kindCount) * 12 > kindBytes)
        return failed("the field-kind table does not fit the file");
    {
        Cursor k{kindTable, kindBytes, 0, r.swap};
        size_t nameAt = size_t(kindCount) * 12;
        for (uint32_t i = 0; i < kindCount; ++i)
        {
            uint32_t length = 0, one = 0, zero = 0;
            k.u32(length), k.u32(one), k.u32(zero);
            const char* name = length && length <= kindBytes - nameAt ? textIn(kindTable + nameAt, length) : nullptr;
            if (!name)
                return failed("a field-kind name runs past its table");
            nameAt += length;
            r.kinds.push_back(kqFindGenericMetaField(name));
        }
    }
    if (version == 8)
    {
        uint32_t a[3];
        if (!words(a, 3) || a[0] < 12 || !f->chunkSection(a[0] - 12) || !r.skip(a[0] - 12))
            return failed("the alignment table does not fit the file");
    }
    const uint8_t* classTable = table(classBytes);
    if (!classTable)
        return failed("the class table does not fit the file");
    if (!r.readClasses(classTable, classBytes, classCount))
        return failed("");

    std::string base = r.path.substr(0, r.path.find_last_of("/\\") == std::string::npos ? 0 : r.path.find_last_of("/\\"));
    if (hasExternal)
    {
        // The directories external entries name; each entry loads what it names itself.
        uint32_t x[3];
        const uint8_t* t = words(x, 3) && x[0] >= 12 ? table(x[0] - 12) : nullptr;
        uint32_t exSize = x[0], exCount = x[2];
        if (!t || uint64_t(exCount) * 4 > exSize - 12)
            return failed("the external directory table does not fit the file");
        // Copied out: loading a directory reads other files.
        std::vector<uint8_t> copy(t, t + (exSize - 12));
        Cursor c{copy.data(), copy.size(), 0, r.swap};
        const uint8_t* names = copy.data() + size_t(exCount) * 4;
        size_t left = exSize - 12 - size_t(exCount) * 4;
        for (uint32_t i = 0; i < exCount; ++i)
        {
            uint32_t length;
            c.u32(length);
            const char* name = length && length <= left ? textIn(names, length) : nullptr;
            if (!name || strlen(name) + 1 != length)
                return failed("external directory " + std::to_string(i) + " runs past its table");
            char confined[1024];
            if (!kqDependencyPathWithin(path, base.c_str(), name, confined, sizeof(confined)))
                return failed(std::string("external directory \"") + name + "\" leaves the file's device or folder");
            if (ReadingMark::markCycle(registryPathOf(confined)) || (path && strcmp(confined, path) == 0) ||
                kqKQBIsBeingRead(confined))
                return failed(std::string("the file names itself as external directory \"") + name + "\"");
            if (kqKQBNestedReads() >= kKQBMaxNestedReads)
                return failed(std::string("external directory \"") + name + "\" is named by files nested too deeply");
            // Loaded through the global registry for this read; one that does not load stays
            // null, and only the entries that name it fail.
            kqResource* registry = kqResource::getGlobal();
            kqDirectory* loaded = registry ? registry->load(confined) : nullptr;
            if (loaded)
                r.externalLoads.push_back(confined);
            if (mark.inCycle())
                return failed(std::string("the file names itself through external directory \"") + name + "\"");
            r.externals.push_back(loaded);
            names += length, left -= length;
        }
    }
    if (hasDeps)
    {
        uint32_t x[3];
        const uint8_t* t = words(x, 3) && x[0] >= 12 ? table(x[0] - 12) : nullptr;
        uint32_t depSize = x[0], depCount = x[2];
        if (!t)
            return failed("the dependency table does not fit the file");
        // Copied out: loading a dependency reads other files.
        std::vector<uint8_t> copy(t, t + (depSize - 12));
        const uint8_t* p = copy.data();
        size_t left = copy.size();
        for (uint32_t i = 0; i < depCount; ++i)
        {
            const char* name = textIn(p, left);
            size_t nameLength = name ? strlen(name) + 1 : 0;
            const char* dep = name ? textIn(p + nameLength, left - nameLength) : nullptr;
            if (!dep)
                return failed("the dependency table's count does not fit its size");
            size_t depLength = strlen(dep) + 1;
            p += nameLength + depLength;
            left -= nameLength + depLength;
            char confined[1024];
            if (!kqDependencyPathWithin(path, base.c_str(), dep, confined, sizeof(confined)))
                return failed(std::string("dependency \"") + dep + "\" leaves the file's device or folder");
            if (kqKQBNestedReads() >= kKQBMaxNestedReads)
                return failed(std::string("dependency \"") + dep + "\" is named by files nested too deeply");
            // The cycle's reads are marked first, so each of them fails, not only this one.
            if (ReadingMark::markCycle(registryPathOf(confined)) || (path && strcmp(confined, path) == 0) ||
                kqKQBIsBeingRead(confined))
                return failed(std::string("the file names itself as dependency \"") + dep + "\"");
            kqObjectFileOptions o;
            o.pool = kqObjectPoolById(kqPoolId::kTemporary);
            std::string refusal;
            kqObjectDirectory* d = kqObjectDirectory::loadDependency(confined, name, kBlocking, &o, &refusal);
            if (!refusal.empty())
                return failed(std::string("dependency \"") + name + "\" (" + dep + "): " + refusal);
            // A file further in named one of the files this read is inside: every read of
            // the cycle fails, this one too.
            if (mark.inCycle())
            {
                if (d)
                    r.dependencies.add(d, true);
                return failed(std::string("the file names itself through dependency \"") + dep + "\"");
            }
            if (d)
                r.dependencies.add(d, true);
            else if (blindDependencies())
            {
                // Stands in for the missing file under its name and path.
                d = kqObjectDirectory::instantiateFromPool();
                if (!d)
                    return failed("no memory for a dependency");
                d->setName(name);
                d->setPathString(confined);
                r.dependencies.add(d, false);
            }
        }
    }
    if (hasHandles)
    {
        uint32_t x[3];
        const uint8_t* t = words(x, 3) && x[0] >= 12 ? table(x[0] - 12) : nullptr;
        uint32_t hnSize = x[0], hnCount = x[2];
        if (!t || uint64_t(hnCount) * 4 > hnSize - 12)
            return failed("the handle-name table does not fit the file");
        Cursor c{t, hnSize - 12, 0, r.swap};
        size_t nameAt = size_t(hnCount) * 4;
        for (uint32_t i = 0; i < hnCount; ++i)
        {
            uint32_t key;
            c.u32(key);
            const char* name = textIn(t + nameAt, hnSize - 12 - nameAt);
            if (!name)
                return failed("the handle-name table's count does not fit its size");
            nameAt += strlen(name) + 1;
            r.hashNames.emplace(key, name);
        }
    }
    if (hasPools)
    {
        uint32_t x[2];
        const uint8_t* p = words(x, 2) && x[0] >= 8 ? table(x[0] - 8) : nullptr;
        uint32_t nameSize = x[0], poolCount = x[1];
        if (!p || poolCount > nameSize - 8)
            return failed("the memory-pool name table does not fit the file");
        size_t left = nameSize - 8;
        std::vector<uint32_t> handles(poolCount);
        for (uint32_t i = 0; i < poolCount; ++i)
        {
            const char* name = textIn(p, left);
            if (!name)
                return failed("the memory-pool name table's count does not fit its size");
            p += strlen(name) + 1, left -= strlen(name) + 1;
            r.pools.push_back(poolNamed(name));
            handles[i] = i;
        }
        if (version >= 10)
        {
            uint32_t handleSize;
            if (!words(&handleSize, 1) || handleSize != 4 + 4 * uint64_t(poolCount) ||
                (poolCount && !words(handles.data(), poolCount)))
                return failed("the memory-pool handle table does not match the name table");
        }
        for (uint32_t i = 0; i < poolCount; ++i)
            r.poolByHandle[handles[i]] = r.pools[i];
    }

    // Entry records, through the chunk, each whole in it when parsed.
    if (entryBytes > f->_sourceLeft)
        return failed("the entry section does not fit the file");
    if (uint64_t(entryCount) * 8 > entryBytes)
        return failed("the entry count does not fit the entry section");
    if (!f->chunkSection(entryBytes))
        return failed("the entry section does not fit the file");
    {
        kqMetaObject* entryBase = kqDirEntry::getClassMetaSafe();
        r.records.reserve(entryCount);
        for (uint32_t i = 0; i < entryCount; ++i)
        {
            uint32_t cls, recSize;
            const uint8_t* record = f->sectionLeft() >= 8 && f->chunkRecord()
                                        ? static_cast<const uint8_t*>(f->getObjectBufferPlace())
                                        : nullptr;
            Cursor e{record, record ? f->chunkAvailable() : 0, 0, r.swap};
            if (!record || !e.u32(cls) || !e.u32(recSize) || recSize < 8 || recSize > f->sectionLeft())
                return failed("entry record " + std::to_string(i) + " runs past the entry section");
            // Entries are the file's own bookkeeping: never read blind.
            kqMetaObject* meta = r.blind(int32_t(cls)) ? nullptr : r.getType(int32_t(cls));
            if (!meta || !meta->isOfType(entryBase) || meta->hasProperty(kqMetaObject::kAbstract))
                return failed("entry record " + std::to_string(i) + " is not of an entry class");
            // Entry records live for the read only, but a file may hold many: the Default pool.
            auto* entry = static_cast<kqDirEntry*>(kqMetaObject::createInstanceRaw(meta, kqObjectPoolById(kqPoolId::kDefault)));
            if (!entry)
                return failed("no memory for an entry");
            r.records.push_back(entry);
            if (!r.readRecord(entry, cls, record, recSize))
                return failed("");
            r.instantiate(entry);
            f->chunkTake(recSize);
        }
        if (f->sectionLeft() != 0)
            return failed("the entry section holds more than its records");
    }
    uint32_t positions = entryCount;
    if (shared)
    {
        uint32_t x[2];
        if (!words(x, 2) || x[0] != 8 + 2 * uint64_t(x[1]) || !f->chunkSection(2 * x[1]))
            return failed("the index table does not fit the file");
        positions = x[1];
        r.position.reserve(positions);
        for (uint32_t i = 0; i < positions; ++i)
        {
            const uint8_t* p = f->chunkTake(2);
            if (!p)
                return failed("the index table does not fit the file");
            uint16_t v;
            memcpy(&v, p, 2);
            if (r.swap)
                v = __builtin_bswap16(v);
            if (v == kqKQBFormat::kNotShared || v >= entryCount)
                return failed("index table position " + std::to_string(i) + " names no entry record");
            r.position.push_back(v);
        }
    }
    else
        for (uint32_t i = 0; i < positions; ++i)
            r.position.push_back(int32_t(i));
    uint32_t infoPlace = UINT32_MAX;
    if (hasInfo && (!words(&infoPlace, 1) || infoPlace >= positions))
        return failed("the info-list place names no entry");

    // Sections of objects and blocks: their extents are checked before any object is made.
    if (uint64_t(objectBytes) + memoryBytes > f->_sourceLeft)
        return failed("the object or memory section does not fit the file");
    if (uint64_t(objectBytes) + memoryBytes != f->_sourceLeft)
        return failed("the file holds bytes after its memory section");
    r.objects.assign(positions, nullptr);
    r.hasBlock.assign(positions, false);
    r.pending.assign(positions, {});
    r.blockAt.assign(positions, UINT32_MAX);
    r.objectBytes = objectBytes;
    r.memoryBytes = memoryBytes;
    r.base = base;
    // Every entry through its slots: created (objects made; each block's place checked),
    // then resolved (what the entries name outside the file), then the objects' records
    // read in position order, then the memory section into the blocks the fields took.
    for (uint32_t p = 0; p < positions; ++p)
    {
        kqDirEntry* e = r.entryAt(int32_t(p));
        e->_index = int32_t(p);
        if (e->readCreate(f) != kSuccess)
            return failed("entry " + std::to_string(p) + " cannot be made");
        if (auto* me = dynamic_cast<kqMemoryDirEntry*>(e); me && r.placeBlock(me) != kSuccess)
            return failed("entry " + std::to_string(p) + " cannot be made");
    }
    if (r.objectsSeen != objectCount || r.blocksSeen != memoryCount || r.memoryAt != memoryBytes)
        return failed("the header's object or block counts do not match the entries");
    r.blocks.reserve(r.blocksSeen);
    for (uint32_t p = 0; p < positions; ++p)
    {
        kqDirEntry* e = r.entryAt(int32_t(p));
        e->_index = int32_t(p);
        if (e->readResolve(f) != kSuccess)
            return failed("entry " + std::to_string(p) + " cannot be resolved");
    }
    if (!f->chunkSection(objectBytes) || (objectBytes && !f->chunkRecord()))
        return r.chunkFailure("the object section cannot be read"), failed("");
    for (uint32_t p = 0; p < positions; ++p)
        if (auto* oe = dynamic_cast<kqObjectDirEntry*>(r.entryAt(int32_t(p))))
        {
            oe->_index = int32_t(p);
            if (oe->readContents(f) != kSuccess)
                return failed("object record " + std::to_string(p) + " cannot be read");
        }
    if (uint32_t(f->_bufferPlace) != objectBytes)
        return failed("the object section holds more than its records");
    if (f->readMemoryBlocks() != kSuccess)
        return failed("the memory section cannot be read");
    // The objects are made whole once their blocks hold what the file gave them.
    for (kqObject* o : r.toInstantiate)
        r.instantiate(o);
    r.toInstantiate.clear();
    f->releaseChunk();
    // Everything read: the directory takes the objects, names, blocks and dependencies.
    kqObject* infoList = infoPlace < positions ? r.objects[infoPlace] : nullptr;
    kqInfoList* infos = infoList && infoList->isOfType(kqInfoList::getClassMetaSafe()) ? static_cast<kqInfoList*>(infoList)
                                                                                    : nullptr;
    // The list's elements are whatever objects the file put there: seen as objects, not infos.
    kqObject* const* infoItems = infos ? static_cast<kqObject* const*>(infos->getData()) : nullptr;
    kqObject* first = infos && infos->_count > 0 && infoItems ? infoItems[0] : nullptr;
    auto* root = first && first->isOfType(kqObjectDirectoryKQBInfo::getClassMetaSafe())
                     ? static_cast<kqObjectDirectoryKQBInfo*>(first)
                     : nullptr;
    // A file may put any object in those fields: the objects are read from any list of
    // objects, the names only from a name list.
    kqObject* objectsHolder = root ? reinterpret_cast<kqObject*>(root->_objects) : nullptr;
    kqObject* namesHolder = root ? reinterpret_cast<kqObject*>(root->_names) : nullptr;
    auto* objects = objectsHolder && objectsHolder->isOfType(kqDataList::getClassMetaSafe())
                        ? static_cast<kqDataList*>(objectsHolder)
                        : nullptr;
    if (objects && (!objects->getElementType() || objects->getElementSize() != int32_t(sizeof(kqObject*))))
        objects = nullptr;
    if (objectsHolder && !objects)
        return failed("the root information object's objects are not a list of objects");
    if (namesHolder && namesHolder->getMeta() != kqNameList::getClassMetaSafe())
        return failed("the root information object's names are not a name list");
    if (objects)
    {
        kqObject* const* items = static_cast<kqObject* const*>(objects->getData());
        for (int32_t k = 0; items && k < objects->_count; ++k)
        {
            kqObject* o = items[k];
            if (!o)
                continue;
            if (root->_names && k < root->_names->_count && (*root->_names)[k]._hash != 0)
                directory->appendNamedObject(o, (*root->_names)[k]);
            else
                directory->appendObject(o, kAutoGenerateName);
        }
    }
    else if (infos && infoItems)
        for (int32_t k = 0; k < infos->_count; ++k)
            if (infoItems[k])
                directory->appendObject(infoItems[k], kAutoGenerateName);
    if (options.rootAllObjects)
        for (uint32_t p = 0; p < positions; ++p)
            if (kqObject* o = r.objects[p]; o && p != infoPlace && !r.external.count(o) &&
                                            directory->findObjectName(o)._hash == 0 &&
                                            !(root && o == root) && !(root && o == root->_objects) &&
                                            !(root && o == root->_names))
                directory->appendObject(o, kAutoGenerateName);
    // The root information object only carried the objects and names to the directory: it
    // lets go of them, so that an object of the file holding the information list (a file
    // may name any entry) makes no circle through the list of every object.
    if (root)
        root->reset();
    // The blind values take their blocks first: what no one holds goes to the directory.
    r.settleBlocks(directory);
    r.handOverBlindValues(directory);
    r.handOverHeldBlocks(directory);
    for (Block& b : r.blocks)
        if (!b.claimed && b.kind->isPlainValue())
        {
            kqMemoryRefValue m{};
            m._block = b.block;
            m._size = b.size;
            m._properties = kqObjectPoolIndex(b.pool);
            if (directory->appendMemory(m) == kSuccess)
                b.claimed = true;
        }
    // The loads this read made go to the directory, given back when it lets go of them.
    r.dependencies.handTo(directory);
    working.ok = true;
    return kSuccess;
}

} // namespace

kqResult kqKQBReadStream(kqKQBSource& source, const char* path, kqObjectDirectory* directory,
                         const kqKQBReadOptions& options, std::string& error)
{
    size_t before = directory && directory->_blindStore ? directory->_blindStore->sharedBlocks.size() : 0;
    kqResult result = readStream(source, path, directory, options, error);
    // What holds each holder of a shared block once the read is over: a holder held by more
    // when the directory goes may outlive it.
    if (result == kSuccess && directory->_blindStore)
        for (size_t i = before; i < directory->_blindStore->sharedBlocks.size(); ++i)
            for (kqKQBBlindStore::Holder& h : directory->_blindStore->sharedBlocks[i].holders)
                h.kept = h.object->getRefCount();
    return result;
}

kqResult kqKQBReadFile(const char* path, kqObjectDirectory* directory, const kqKQBReadOptions& options,
                       std::string& error)
{
    if (!path || !directory)
        return error = "no file name or directory", kFailure;
    kqFile file;
    if (file.open(path, kqFile::kModeRead) != kSuccess)
        return error = "cannot be opened", kFailure;
    int64_t size = file.getSize();
    // Sizes and positions in the file are 32-bit: a larger file is refused before it is read.
    if (size > 0x7fffffff)
        return file.close(), error = "larger than 2 GiB", kFailure;
    if (size < 0)
        return file.close(), error = "its size cannot be read", kFailure;
    kqKQBFileSource source(&file, uint64_t(size));
    kqResult result = kqKQBReadStream(source, path, directory, options, error);
    file.close();
    return result;
}

} // namespace Vyx::Core
