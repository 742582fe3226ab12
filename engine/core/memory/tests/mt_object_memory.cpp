// Eight threads make and drop objects through meta objects in their own frame's pool and in
// the shared Default pool at the same time; every block goes back where it came from.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/kqSystemMemoryPool.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/object/kqObjectMemory.h"

namespace Vyx::Core
{

// Each worker builds and releases a probe object 500 times from a pool on its own stack and 500
// times through a null pool argument, which must land in the Default pool. The field default
// proves that construction went through the meta object's fields. Workers only add to an atomic
// error count, and the main thread judges it after the joins. The context starts before the first
// worker and shuts down after the last.
class kqThreadProbe : public kqObject
{
    KQ_DECLARE_CLASS(kqThreadProbe, kqObject)
public:
    int32_t _value;
};
KQ_IMPLEMENT_CLASS(kqThreadProbe)
KQ_FIELDS(kqThreadProbe)
{
    KQ_FIELD(_value).setDefault(3);
}

namespace
{

TEST(ObjectMemoryConcurrency, ThreadsMakeObjectsInTheirOwnAndTheSharedPool)
{
    // Called on the main thread first, so that the first call cannot come from several workers at
    // once.
    kqThreadProbe::getClassMetaSafe();
    kqGetMemorySettings().started = true;
    ASSERT_EQ(kqMemoryContext::startUp(), kSuccess);
    kqMemoryContext* ctx = kqMemoryContext::get();
    kqMemoryPool* def = kqGetMemoryPool(kqDefaultPoolId);
    // The Default pool may already hold blocks, so the final check compares with this count and
    // not with zero.
    uint32_t defBefore = def->getBlocksAllocated();
    constexpr int kThreads = 8;
    std::atomic<int> errors{0};
    auto worker = [&]()
    {
        kqOsxSystemMemoryPool own;
        if (own.activate() != kSuccess)
        {
            ++errors;
            return;
        }
        kqMemoryPoolFrame* f = nullptr;
        ctx->createMemoryPoolFrame(&f, ctx->getStaticPool(), 0);
        ctx->pushMemoryPoolFrame(f);
        // All workers use the same ID and name, yet each lookup by name must find the pool mapped
        // in the calling thread's own frame.
        ctx->setFramePoolAlias(41, &own, "ThreadOwn");
        for (int i = 0; i < 500; ++i)
        {
            kqThreadProbe* mine = kqThreadProbe::instantiateFromPool(kqObjectPoolByName("ThreadOwn"));
            kqThreadProbe* shared = kqThreadProbe::instantiateFromPool(nullptr);
            if (!mine || !shared || mine->getMemoryPool() != &own || mine->_value != 3 ||
                shared->getMemoryPool() != def)
                ++errors;
            kqReleaseObject(mine);
            kqReleaseObject(shared);
        }
        if (own.getBlocksAllocated() != 0)
            ++errors;
        // The frame maps a pool on this stack, so it is popped before that pool is deactivated and
        // destroyed.
        ctx->popMemoryPoolFrame();
        own.deactivate();
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(worker);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(errors.load(), 0);
    EXPECT_EQ(def->getBlocksAllocated(), defBefore);
    EXPECT_EQ(kqThreadProbe::getClassMetaSafe()->getInstanceCount(false), 0);
    kqMemoryContext::shutDown();
    kqGetMemorySettings().started = false;
}

} // namespace
} // namespace Vyx::Core
