/*
 * Stores the blend matrices of a frame so that a {node, palette} pair already inserted can be
 * found again. insert carves one record, entry and matrices together, from the current stream and
 * puts it at the head of its key's chain in the table; find walks that chain. resetFrame swaps the
 * two streams and empties the table, so an entry can be found only within its own frame.
 * userInstantiate has to run first, as it readies the table and both streams.
 */
#include "engine/sg/common/kqBlendMatrixTraversalInfo.h"

#include <cstring>
#include <utility>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/sg/traversal/kqTraversal.h"

namespace Vyx::Sg
{

KQ_IMPLEMENT_CLASS(kqUnsignedLongRawRefHashTable)
KQ_FIELDS(kqUnsignedLongRawRefHashTable)
{
    r.inheritedAs<Core::kqMemoryRefMetaField>("_values").elements<Core::kqRawRefMetaField>();
    r.inheritedAs<Core::kqMemoryRefMetaField>("_keys").elements<Core::kqUnsignedLongMetaField>();
}

KQ_IMPLEMENT_CLASS(kqBlendMatrixTraversalInfo)
KQ_FIELDS(kqBlendMatrixTraversalInfo)
{
    KQ_OWNED(_blendMatrixTable);
    KQ_OWNED(_outputMatrices);
    KQ_OWNED(_outputMatricesBuffered);
}

void kqBlendMatrixTraversalInfo::userInstantiate(bool fromFile)
{
    Core::kqObject::userInstantiate(fromFile);
    if (_blendMatrixTable)
        _blendMatrixTable->activate(kTableCapacity);
    if (_outputMatrices)
        _outputMatrices->init(kqTraversal::_heap, kMatrixChunkSize);
    if (_outputMatricesBuffered)
        _outputMatricesBuffered->init(kqTraversal::_heap, kMatrixChunkSize);
}

uint64_t kqBlendMatrixTraversalInfo::_tagCounter = 0;

uint64_t kqBlendMatrixTraversalInfo::nextTag()
{
    // The counter wraps from its largest value to 0, and the second step then makes it 1, so 0 is
    // never handed out.
    if (++_tagCounter == 0)
        ++_tagCounter;
    return _tagCounter;
}

uint64_t kqBlendMatrixTraversalInfo::keyOf(const void* node, const void* palette)
{
    // Both whole pointers go in; the entries compare the pair, so a collision only costs a step.
    uint64_t a = uint64_t(uintptr_t(node)), b = uint64_t(uintptr_t(palette));
    // The node and the palette are mixed differently, so exchanging the two pointers generally
    // gives another key.
    uint64_t k = a * 0x9e3779b97f4a7c15ull ^ (b + 0x632be59bd9b4e019ull + (a << 6) + (a >> 2));
    k ^= k >> 31;
    return k ? k : 1; // 0 is the table's empty key
}

kqBlendMatrixEntry* kqBlendMatrixTraversalInfo::find(const void* node, const void* palette) const
{
    if (!_blendMatrixTable)
        return nullptr;
    void** head = _blendMatrixTable->find(keyOf(node, palette));
    for (auto* e = head ? static_cast<kqBlendMatrixEntry*>(*head) : nullptr; e; e = e->_next)
        if (e->_node == node && e->_palette == palette)
            return e;
    return nullptr;
}

kqBlendMatrixEntry* kqBlendMatrixTraversalInfo::insert(const void* node, const void* palette, int32_t count)
{
    Core::kqStream* s = _outputMatrices;
    if (!_blendMatrixTable || !s || count < 0)
        return nullptr;
    // Rounding the entry up to a multiple of 16 keeps the matrices aligned. With 8-byte pointers
    // an entry takes 48 bytes, so three matrices make a record of 48 + 192 = 240.
    const size_t entryBytes = (sizeof(kqBlendMatrixEntry) + 15) & ~size_t(15);
    const size_t bytes = entryBytes + size_t(count) * 64;
    // Computed in 64 bits so a large count cannot wrap. The extra 16 covers the bytes lost to
    // aligning the start.
    if (uint64_t(count) * 64 + entryBytes + Core::kqStream::kHeaderSize + 16 > uint64_t(s->_chunkSize))
        return nullptr; // more than a chunk holds
    // One record: the entry, then its matrices; a record never spans chunks.
    uint8_t* at = s->_writeHead ? reinterpret_cast<uint8_t*>((uintptr_t(s->_writeHead) + 15) & ~uintptr_t(15)) : nullptr;
    if (!at || at + bytes > s->_writeChunkEnd)
    {
        s->appendChunk();
        if (s->_outOfMemory || !s->_writeHead)
            return nullptr;
        at = reinterpret_cast<uint8_t*>((uintptr_t(s->_writeHead) + 15) & ~uintptr_t(15));
        if (at + bytes > s->_writeChunkEnd)
            return nullptr;
    }
    auto* e = reinterpret_cast<kqBlendMatrixEntry*>(at);
    const uint64_t key = keyOf(node, palette);
    void** head = _blendMatrixTable->find(key);
    e->_node = node;
    e->_palette = palette;
    e->_tag = nextTag();
    e->_matrices = at + entryBytes;
    e->_count = count;
    // The previous head, if any, becomes the second entry, so pairs with equal keys all stay
    // reachable.
    e->_next = head ? static_cast<kqBlendMatrixEntry*>(*head) : nullptr;
    if (!_blendMatrixTable->insert(key, e))
        return nullptr; // the stream's bytes stay unused until the frame's reset
    s->_writeHead = at + bytes;
    return e;
}

void kqBlendMatrixTraversalInfo::resetFrame()
{
    // The swap must precede init: the stream emptied is then the older one, and the matrices just
    // written stay intact for one more frame. The table is cleared because its entries lie in
    // those streams.
    std::swap(_outputMatrices, _outputMatricesBuffered);
    if (_outputMatrices)
        _outputMatrices->init(kqTraversal::_heap, kMatrixChunkSize);
    if (_blendMatrixTable)
        _blendMatrixTable->reset();
}

} // namespace Vyx::Sg
