#pragma once
// The blend matrices selected in one frame, over two matrix streams (this frame's and the last,
// which the render thread may still read). A selection is known by the whole pair {selection
// node, palette}: the table's 64-bit key is a hash of the pair and its value the first of the
// entries with that hash, each of which names its pair, so two pairs never share matrices.
// Every entry gets a fresh tag from a 64-bit counter; the attributes of one entry carry it.
#include "engine/core/containers/kqHashTable.h"
#include "engine/core/memory/kqChunkPools.h"
#include "engine/core/object/kqRegistration.h"

namespace Vyx::Sg
{

KQ_DECLARE_HASH_TABLE(kqUnsignedLongRawRefHashTable, uint64_t, void*)

// One selection's matrices, kept in the current matrix stream beside them.
struct kqBlendMatrixEntry
{
    const void* _node;
    const void* _palette;
    uint64_t _tag;
    void* _matrices;
    int32_t _count;
    kqBlendMatrixEntry* _next; // the next entry with the same key
};

class kqBlendMatrixTraversalInfo : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqBlendMatrixTraversalInfo, Core::kqObject)
public:
    static constexpr uint32_t kTableCapacity = 128;
    static constexpr int32_t kMatrixChunkSize = 32768;

    kqUnsignedLongRawRefHashTable* _blendMatrixTable;
    Core::kqStream* _outputMatrices;
    Core::kqStream* _outputMatricesBuffered;

    void userInstantiate(bool fromFile) override;
    // The entry of the pair this frame, or null.
    kqBlendMatrixEntry* find(const void* node, const void* palette) const;
    // A new entry for the pair with room for count matrices (64 bytes each, 16-byte aligned) in
    // the current stream and a fresh tag; null when the stream has no room (more than a chunk
    // holds, or out of memory) or the table cannot take it.
    kqBlendMatrixEntry* insert(const void* node, const void* palette, int32_t count);
    static uint64_t keyOf(const void* node, const void* palette);
    // The counter's next value (never 0); the statics are the game thread's.
    static uint64_t nextTag();
    static uint64_t _tagCounter;
    // Next frame: the streams swap, the new current one and the table start empty.
    void resetFrame();
};

} // namespace Vyx::Sg
