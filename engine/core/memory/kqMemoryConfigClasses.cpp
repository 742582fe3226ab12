// The registered descriptions of the pool and frame configuration records. Each pool record
// class describes the inherited `_poolType` again with its own pool class as the default.
#include "engine/core/memory/kqMemoryPoolConfig.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaFieldKinds.h"

namespace Vyx::Core
{

KQ_IMPLEMENT_CLASS(kqMemoryPoolConfig)
KQ_FIELDS(kqMemoryPoolConfig)
{
    KQ_FIELD(_name);
    KQ_FIELD_AS(_size, kqSizeTypeMetaField);
    KQ_FIELD(_alignment).setDefault(-1);
    KQ_FIELD(_poolOptionFlags);
    KQ_FIELD(_poolType);
    KQ_FIELD(_parentHandle).setDefault(-1);
    KQ_FIELD(_address);
}

#define KQ_POOL_CONFIG_CLASS(Name, PoolType)                                                                 \
    KQ_IMPLEMENT_CLASS(Name)                                                                                 \
    KQ_FIELDS(Name)                                                                                          \
    {                                                                                                        \
        r.inheritedAs<kqStringMetaField>("_poolType").setDefault(PoolType);                                  \
        describeOwnFields(r);                                                                                \
    }

namespace
{
template <class R> void describeOwnFields(R&) {}
void describeOwnFields(kqFieldRegistrar<kqFixedMemoryPoolConfig>& r)
{
    using Self = kqFixedMemoryPoolConfig;
    KQ_FIELD(_elementSize).setDefault(4);
}
void describeOwnFields(kqFieldRegistrar<kqSegregatedMemoryPoolConfig>& r)
{
    using Self = kqSegregatedMemoryPoolConfig;
    KQ_FIELD(_bins);
    KQ_FIELD(_blocks);
    KQ_FIELD(_binCount);
}
void describeOwnFields(kqFieldRegistrar<kqForkedMemoryPoolConfig>& r)
{
    using Self = kqForkedMemoryPoolConfig;
    KQ_FIELD(_smallPoolSize);
    KQ_FIELD(_forkAllocationSize);
}
} // namespace

KQ_POOL_CONFIG_CLASS(kqFixedMemoryPoolConfig, "kqFixedMemoryPool")
KQ_POOL_CONFIG_CLASS(kqSegregatedMemoryPoolConfig, "kqSegregatedMemoryPool")
KQ_POOL_CONFIG_CLASS(kqForkedMemoryPoolConfig, "kqForkedMemoryPool")
KQ_POOL_CONFIG_CLASS(kqAliasMemoryPoolConfig, "kqAliasMemoryPool")
KQ_POOL_CONFIG_CLASS(kqBidirectionalHeapMemoryPoolConfig, "kqBidirectionalHeapMemoryPool")
KQ_POOL_CONFIG_CLASS(kqBidirectionalStackMemoryPoolConfig, "kqBidirectionalStackMemoryPool")
KQ_POOL_CONFIG_CLASS(kqBlockMemoryPoolConfig, "kqBlockMemoryPool")
KQ_POOL_CONFIG_CLASS(kqStackMemoryPoolConfig, "kqStackMemoryPool")
KQ_POOL_CONFIG_CLASS(kqHeapMemoryPoolConfig, "kqHeapMemoryPool")

KQ_IMPLEMENT_CLASS(kqMemoryFrameConfig)
KQ_FIELDS(kqMemoryFrameConfig)
{
    KQ_FIELD(_poolHandle).setDefault(-1);
    KQ_FIELD(_sharedHandle).setDefault(-1);
    KQ_FIELD(_poolName);
    KQ_FIELD(_poolAlias);
}

} // namespace Vyx::Core
