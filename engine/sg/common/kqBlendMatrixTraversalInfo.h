#pragma once
// The blend matrices selected in one frame: a table from a selection's 64-bit tag to the
// matrix array built for it, over two matrix streams (this frame's and the last, which the
// render thread may still read).
#include "engine/core/containers/kqHashTable.h"
#include "engine/core/memory/kqChunkPools.h"
#include "engine/core/object/kqRegistration.h"

namespace Vyx::Sg
{

KQ_DECLARE_HASH_TABLE(kqUnsignedLongRawRefHashTable, uint64_t, void*)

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
    // Next frame: the streams swap, the new current one and the table start empty.
    void resetFrame();
};

} // namespace Vyx::Sg
