// Reading a binary object file's records and blocks: the entries' read slots make the
// objects, read their records by the class table and fill the blocks their fields name.
#include "engine/core/objectfiles/kqKQBReaderState.h"

namespace Vyx::Core::kqKQBRead
{

// A raw object that never finished reading is counted as an instance once, so its
// release leaves its class's count as it was.
void Reader::release(kqObject* o)
{
    if (o && !instantiated.count(o))
        if (kqMetaObject* meta = o->getMeta())
            meta->_instanceCount.fetch_add(1, std::memory_order_relaxed);
    kqReleaseObject(o);
}

// A vector releases the references up to its count only: those a file put in the slots
// past it are dropped here, or nothing would ever release them.
void Reader::dropReferencesPastCount(kqObject* o)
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

void Reader::instantiate(kqObject* o)
{
    dropReferencesPastCount(o);
    o->instantiateAfterRead();
    instantiated.insert(o);
}

Reader::~Reader()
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

// A block no field took: its elements let go of what they hold, then it is freed.
void Reader::dropBlock(Block& b)
{
    freeReadBlock(b.block, b.size, b.kind, b.pool);
    b.block = nullptr;
}

bool Reader::getMemory(int32_t p, kqMemoryEntry* out)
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
    // Addresses are not taken from files: a block of them keeps its elements, all null.
    bool addresses = unsafeKind(k);
    uint32_t ts = k->computeTypeSize(), ss = k->getImageSize();
    // Before version 8 strings are in place in blocks too: the elements are counted by
    // walking the block's stored bytes.
    bool inPlace = version < 8 && kqKQBHoldsText(k);
    if (!ts || !ss || (!inPlace && uint32_t(e->_memSize) % ss))
        return fail("a memory block is not whole elements of its kind"), false;
    uint32_t count = uint32_t(e->_memSize) / ss;
    std::vector<uint8_t> stored;
    if (inPlace)
    {
        if (!storedBytes(uint32_t(p), stored))
            return false;
        count = kqKQBInlineElements(k, stored.data(), uint32_t(stored.size()), swap);
        if (count == UINT32_MAX)
            return fail("memory block " + std::to_string(p) + " is not whole elements of its kind"), false;
    }
    if (uint64_t(count) * ts > 0x7fffffff)
        return fail("a memory block is too large"), false;
    if (!count)
        return blockAt[size_t(p)] = uint32_t(blocks.size()), blocks.push_back(Block::of(nullptr, 0, k, nullptr, true, 16)), false;
    uint32_t bytes = count * ts;
    kqMemoryPool* pool = options->pool ? options->pool : kqObjectPoolById(kqPoolId::kDefault);
    // The block keeps the alignment it was written with; it is placed at least 16-aligned.
    // Up to version 8 the entry names a place in the alignment table, each 16.
    uint32_t alignment = e->_alignment > 4 && e->_alignment <= 128 ? uint32_t(e->_alignment) : 4;
    if (version <= 8)
        alignment = e->_alignment == -1 ? 4 : 16;
    // Widened elements need at least their own alignment in memory.
    if (uint32_t own = k->getRequiredAlignment(); own > alignment && own <= 128)
        alignment = own;
    void* block = kqGetObjectMemoryHooks().allocate(pool, bytes, alignment < 16 ? 16 : alignment);
    if (!block)
        return fail("no memory for a block"), false;
    blockAt[size_t(p)] = uint32_t(blocks.size());
    // Filled when the memory section is read; empty elements until then.
    memset(block, 0, bytes);
    if (addresses)
        ; // its stored bytes are passed over
    else if (again)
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
void Reader::named(uint32_t p, const void* block)
{
    namings.emplace_back(filling, p);
    if (filling != UINT32_MAX && blockAt[filling] != UINT32_MAX)
        blocks[blockAt[filling]].names.emplace_back(fillingAt, block);
}

// The stored bytes of position p's block, from the memory section in the source.
bool Reader::storedBytes(uint32_t p, std::vector<uint8_t>& out)
{
    auto* e = static_cast<kqMemoryDirEntry*>(entryAt(int32_t(p)));
    out.resize(uint32_t(e->_memSize));
    auto at = blockOffset.find(p);
    if (at == blockOffset.end() || !file->_source || !file->_source->readAt(memoryStart + at->second, out.data(), out.size()))
        return fail("memory block " + std::to_string(p) + " cannot be read");
    return true;
}

// count elements of the kind, their strings in place and back to back, into each block.
bool Reader::fillInPlace(const std::vector<uint8_t>& stored, kqMetaField* k, const std::vector<void*>& into,
                         uint32_t count)
{
    uint32_t ts = k->computeTypeSize();
    size_t at = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        fillingAt = i * ts;
        int32_t used = -1;
        for (void* block : into)
            if ((used = k->readRawFieldMem(static_cast<uint8_t*>(block) + size_t(i) * ts, stored.data() + at,
                                           stored.size() - at, this, swap)) < 0)
                break;
        if (used < 0 || !error.empty())
            return fail("an element of memory block " + std::to_string(filling) + " is invalid");
        at += size_t(used);
    }
    return true;
}

// A block whose place in the memory section had been passed: its stored bytes again.
bool Reader::fillAgain(uint32_t p)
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
    else if (version < 8 && kqKQBHoldsText(k))
        ok = fillInPlace(stored, k, {block}, b.size / ts);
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
bool Reader::rereadNamed()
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

const uint16_t* Reader::getFieldOrdinals(int32_t i, uint32_t* count)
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
bool Reader::claimBlocks(kqObject* object, const FileClass& c)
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
bool Reader::readRecord(kqObject* object, uint32_t classIndex, const uint8_t* record, uint32_t size)
{
    FileClass& c = classes[classIndex];
    if (size != c.recordBytes && !c.variable)
        return fail("a record's size does not match its class's stored fields");
    compact.assign(8, 0);
    uint32_t at = 8;
    for (size_t k = 0; k < c.partBytes.size(); ++k)
    {
        // Strings in place (files before version 8): each value's length is in the record.
        uint32_t part = c.partBytes[k];
        if (c.inlineText[k] && !(part = kqKQBInlineExtent(c.storedKind[k], c.storedSize[k], record + at, size - at, swap)))
            return fail("a record's size does not match its class's stored fields");
        if (part > size - at)
            return fail("a record's size does not match its class's stored fields");
        if (c.keep[k])
            compact.insert(compact.end(), record + at, record + at + part);
        at += part;
    }
    if (at != size)
        return fail("a record's size does not match its class's stored fields");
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

// readCreate of an object entry: the object, made raw in its pool.
kqResult Reader::createObject(kqObjectDirEntry* oe)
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
kqResult Reader::placeBlock(kqMemoryDirEntry* me)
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

// n bytes of the section passed over, a chunk at a time.
bool Reader::skip(uint32_t n)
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
kqResult Reader::locateBlock(kqMemoryDirEntry* me)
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
    else if (version < 8 && kqKQBHoldsText(k))
    {
        // Strings in place: the elements are as long as their texts.
        std::vector<uint8_t> bytes;
        std::vector<void*> into;
        for (size_t b : mine)
            into.push_back(blocks[b].block);
        if (!storedBytes(uint32_t(p), bytes) || !fillInPlace(bytes, k, into, first->size / ts))
            return kFailure;
        failed = !skip(stored);
    }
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
kqResult Reader::readBlocks()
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
kqResult Reader::readObject(kqObjectDirEntry* oe)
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

} // namespace Vyx::Core::kqKQBRead
