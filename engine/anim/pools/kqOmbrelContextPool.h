#pragma once
// Decoder contexts for playing Ombrel animations: made ahead in sub-pools by bone count
// (rounded up to a power-of-two granularity) and handed out and back without allocating.
#include "engine/anim/ombrel/PgOmbrelDecoder.h"
#include "engine/core/catalogue/kqCoreLists.h"
#include "engine/core/object/kqRegistration.h"

namespace Vyx::Core
{
class kqRegistry;
}

namespace Vyx::Anim
{

class kqOmbrelContextPool : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqOmbrelContextPool, kqObject)
public:
    // Granularities are powers of two up to this one (larger settings are clamped).
    static constexpr int32_t kMaxGranularity = 1 << 20;

    Core::kqRawRefListList* _poolList;       // per sub-pool, its context blocks
    Core::kqUnsignedIntList* _boneCountList; // per sub-pool, its rounded bone count
    Core::kqUnsignedIntList* _freeIndexList; // per sub-pool, the contexts in use (the first ones)
    int32_t _poolGranularity;
    bool _autoExpand;

    // The bone count rounded up to the granularity; 0 when no context can hold that many.
    uint32_t roundBoneCount(uint32_t boneCount) const;
    // The sub-pool for an already rounded count, -1 when none.
    int32_t findPool(uint32_t roundedCount) const;
    int32_t getContextCount(int32_t subPool) const;
    int32_t getInUseCount(int32_t subPool) const;

    // A free context for the bone count, or null (reported).
    PgAnimationContext* allocate(uint32_t boneCount);
    // Gives back a context that allocate handed out; one that is not in use is refused
    // (reported), so that a context returned twice is never handed to two states.
    Core::kqResult deallocate(PgAnimationContext* context);

    // Activation of an Ombrel state: a context for the stream's bones with the stream
    // attached; null (reported) when the stream fails its check or no context is free, and
    // then no context is held.
    PgAnimationContext* activateStream(const uint8_t* stream, size_t blockSize);
    // Deactivation: gives the held context back and clears the holder, so that a second
    // deactivation hands nothing on.
    void deactivate(PgAnimationContext*& held);

    // Makes sure a sub-pool exists for the rounded count; its index, -1 when it cannot.
    int32_t getPoolForBoneCount(uint32_t boneCount);
    // Grows or shrinks a sub-pool; contexts in use are never freed.
    Core::kqResult setContextCount(int32_t subPool, uint32_t boneCount, int32_t count);
    Core::kqResult setPoolSize(uint32_t boneCount, int32_t count);
    // Reads the sub-pool sizes, the granularity and auto-expansion from section Anim.
    void configure(Core::kqRegistry& registry);

    void userInstantiate(bool fromFile) override;
    void finishRead() override;
    void userDeallocateFields() override;

private:
    // A pool read from a file starts empty: the file's raw entries are none of this pool's
    // blocks, and its counts are not this process's.
    void dropReadContexts();
};

} // namespace Vyx::Anim
