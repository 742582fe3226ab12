// What a binary object file read hands to its directory beyond the objects: blocks that
// several values name, and the values of objects read blind.
#include "engine/core/objectfiles/kqKQBReaderState.h"

namespace Vyx::Core
{

using namespace kqKQBRead;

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

namespace kqKQBRead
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

// A table emptied of its key or value block: the other array goes too (let go of when the
// table owns it; a block it only names stays with its own hand-over) and it counts none, or
// its lookups and release would walk a null array or a capacity of 0.
void emptyTable(kqHashTable* table)
{
    kqMetaObject* meta = table->getMeta();
    for (const char* name : {"_keys", "_values"})
        if (auto* field = dynamic_cast<kqMemoryRefMetaField*>(meta->getField(name)))
        {
            kqMemoryRefValue* v = field->value(table);
            if (!(v->_properties & kqMemoryRefValue::kNotOwned))
                field->releaseElements(v, 0);
            v->freeBlock();
        }
    table->_hashItemCount = 0;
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
    std::vector<kqHashTable*> emptied; // after the taker has its block: it may be one of them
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
        // A list counts its block's elements itself: emptied, it must count none, or it
        // (a group's child list, say) walks a block it no longer has.
        if (!mine && h.object->isOfType(kqDataList::getClassMetaSafe()))
            if (auto* list = static_cast<kqDataList*>(h.object); v == &list->_data)
                list->_count = list->_capacity = 0;
        if (!mine && h.object->isOfType(kqHashTable::getClassMetaSafe()))
            emptied.push_back(static_cast<kqHashTable*>(h.object));
    }
    // A vector releases its elements up to its count only: the taker lets go of the others
    // once every copy has taken what it counts.
    if (given)
        releaseReadElements(b.block, takerUses, n, b.kind);
    else
        freeReadBlock(b.block, b.bytes, b.kind, b.pool);
    for (kqHashTable* table : emptied)
        emptyTable(table);
    for (const kqKQBBlindStore::Holder& h : s.holders)
        kqReleaseObject(h.object);
}
} // namespace kqKQBRead

namespace kqKQBRead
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
} // namespace kqKQBRead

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

namespace kqKQBRead
{

// The values of a blind object beyond its known ancestor's, for the writer to give back.
// Objects are not held yet: the store takes its references once the read has succeeded.
void Reader::keepBlindValues(kqObject* object, const FileClass& c, const uint8_t* record)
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
kqKQBBlindObject::Block Reader::keepBlock(int32_t p)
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

// A block of references read into a memory field that holds none (a list without
// references): its elements took one each as they were read, which nothing would give
// back. The directory takes the reference of an element it does not hold yet (nothing else
// may keep it alive; it goes with the directory), the others are given back.
void Reader::dropUncountedReferences(const Block& b, const kqMemoryRefValue* v, kqObjectDirectory* directory,
                                     std::unordered_set<kqObject*>& held)
{
    auto* kind = dynamic_cast<kqObjectRefMetaField*>(b.kind);
    if (!kind || !kind->counted() || kind->computeTypeSize() != sizeof(kqObject*))
        return;
    for (kqMetaObject* m = b.first.object->getMeta(); m; m = m->_parent)
        for (int32_t i = 0; i < m->getMetaFieldCount(); ++i)
            if (auto* field = dynamic_cast<kqMemoryRefMetaField*>(m->getIndexedMetaField(i));
                field && v >= field->value(b.first.object) && v < field->value(b.first.object) + field->elementCount())
            {
                if (field->_refCounted || !field->elementsAreObjects())
                    return;
                if (held.empty())
                    for (kqObject* o : *directory)
                        held.insert(o);
                auto** slots = static_cast<kqObject**>(b.block);
                for (uint32_t k = 0; k < b.size / sizeof(kqObject*); ++k)
                    if (kqObject* o = slots[k]; o && (held.count(o) || directory->appendTakenObjects(&o, nullptr, 1) != kSuccess))
                        kqReleaseObject(o);
                    else if (o)
                        held.insert(o);
                return;
            }
}

// Once everything is read, who owns each block: a block one field alone names is that
// field's (as a block it made); one that several values name goes to the directory's
// shared blocks, each field holder kept until the directory goes.
void Reader::settleBlocks(kqObjectDirectory* directory)
{
    std::unordered_set<kqObject*> held; // the directory's objects, once a block asks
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
            if (b.first.count == SIZE_MAX)
                dropUncountedReferences(b, v, directory, held);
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
void Reader::handOverBlindValues(kqObjectDirectory* directory)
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
void Reader::handOverHeldBlocks(kqObjectDirectory* directory)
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

} // namespace kqKQBRead

} // namespace Vyx::Core
