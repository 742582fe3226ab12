// The Core's start-up parameters size the memory pieces: the memory-handle records held
// ready and the pools' minimum alignment.
#include <gtest/gtest.h>

#include "engine/core/containers/kqPool.h"
#include "engine/core/catalogue/kqCoreLists.h"
#include "engine/core/memory/kqAllocation.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/kqMemoryHandle.h"
#include "engine/core/system/kqCore.h"

namespace Vyx::Core
{
namespace
{

TEST(CoreParameters, SizeTheHandleRecordsAndThePoolAlignment)
{
    const kqCoreParameters savedParameters = kqGetCoreParameters();
    const kqMemorySettings savedSettings = kqGetMemorySettings();
    kqGetCoreParameters().memoryHandleCapacity = 8;
    kqGetCoreParameters().minimumPoolAlignment = 64;
    kqMemoryHandleContext::destroy(); // one made by an earlier test would be taken over
    kqCoreRegister(kqCoreHeaderVersion);
    kqMemoryHandleContext* handles = kqMemoryHandleContext::get();
    ASSERT_NE(handles, nullptr);
    ASSERT_NE(handles->_dataPool, nullptr);
    EXPECT_EQ(handles->_dataPool->getCapacity(), 8u);
    EXPECT_EQ(kqGetMinimumPoolAlignment(), 64u);
    kqMemoryPool* def = kqGetMemoryPool(kqDefaultPoolId);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->getAlignment(), 64u);
    // Records past the capacity still come, from the platform.
    std::vector<kqMemoryHandle> many;
    for (int i = 0; i < 12; ++i)
        many.emplace_back(kqMemoryBlockRef::make(kqDefaultAllocate(16), 16, 4), true);
    EXPECT_EQ(handles->_dataPool->getAllocatedCount(), 8u);
    EXPECT_EQ(handles->getRecordsInUse(), 12u);
    many.clear();
    EXPECT_EQ(handles->_dataPool->getAllocatedCount(), 0u);
    kqCoreUnregister();
    kqGetCoreParameters() = savedParameters;
    kqGetMemorySettings() = savedSettings;
}

} // namespace
} // namespace Vyx::Core
