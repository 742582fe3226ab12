/*
 * Drives the context pool through its public calls and checks the sub-pool counts, the pointers
 * handed out and the wording of reports. Most tests build a pool from a short registry text,
 * allocate or activate, give contexts back or resize, and then compare counts. Report capture is
 * shared state: it is started before calls that may report, and the texts are copied out before it
 * is stopped. Later tests cover the library's shared pool, contexts bound to a real stream, and a
 * pool read from a file, which must start without contexts.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>
#include <string>

#include "engine/anim/catalogue/kqAnimRegistration.h"
#include "engine/anim/pools/kqAnimLibrary.h"
#include "engine/anim/ombrel/PgOmbrelMemory.h"
#include "engine/anim/ombrel/PgOmbrelWriter.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/math/base/tests/kqMathCoreTest.h"

using namespace Vyx::Anim;
using Vyx::Core::kFailure;
using Vyx::Core::kqRegistry;
using Vyx::Core::kqReportCapture;
using Vyx::Core::kSuccess;

namespace
{
using ContextPool = Vyx::Math::Test::kqMathCoreTest;

// The registry is a local that is gone on return, so the pool must live on what configure took
// from it. The caller owns the pool and releases it.
kqOmbrelContextPool* configured(const char* anim)
{
    // The argument becomes the attributes of one Anim element: ombrelContextPool8="3" gives
    // <Quorin><Anim ombrelContextPool8="3"/></Quorin>. An empty argument leaves the pool on its
    // defaults.
    const std::string text = std::string("<Quorin><Anim ") + anim + "/></Quorin>";
    kqRegistry registry;
    EXPECT_EQ(registry.loadText(text.data(), text.size()), kSuccess);
    kqOmbrelContextPool* pool = kqOmbrelContextPool::instantiateFromPool(nullptr);
    EXPECT_NE(pool, nullptr);
    pool->configure(registry);
    return pool;
}

// Joins the captured texts, one to a line, so that a test can search for a phrase without knowing
// which report holds it or how many came before.
std::string reports()
{
    std::string all;
    for (const std::string& t : kqReportCapture::texts())
        all += t + "\n";
    return all;
}
} // namespace

// With granularity 32 a request for 40 bones goes up to the next multiple, 64. No sub-pool is
// configured, so one is first made empty and then expanded from 0 to 1: the first report names the
// 40 bones asked for, the second the rounded 64.
TEST_F(ContextPool, GranularityRoundsCountsAndGrowsOnDemand)
{
    kqOmbrelContextPool* pool = configured("ombrelPoolGranularity=\"32\" ombrelPoolAutoExpand=\"true\"");
    EXPECT_EQ(pool->_poolGranularity, 32);
    kqReportCapture::start();
    PgAnimationContext* c = pool->allocate(40);
    const std::string said = reports();
    kqReportCapture::stop();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(ombrelContextCapacity(c), 64u);
    EXPECT_NE(said.find("Allocating context pool for 40-bone animations."), std::string::npos) << said;
    EXPECT_NE(said.find("Expanding context pool for 64-bone animations 0 -> 1. (actual bone count is 40)"),
              std::string::npos) << said;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 16, 0u);
    EXPECT_EQ(pool->deallocate(c), kSuccess);
    pool->release();
}

TEST_F(ContextPool, TheGamesSettingsGrowTheFullSubPoolByOne)
{
    kqOmbrelContextPool* pool = configured("ombrelPoolGranularity=\"32\" ombrelPoolAutoExpand=\"true\" "
                                           "ombrelContextPool96=\"4\" ombrelContextPool32=\"14\"");
    // The index is looked up by bone count instead of assumed, so the test does not depend on the
    // order in which configure makes the sub-pools.
    const int32_t k = pool->findPool(32);
    ASSERT_NE(k, -1);
    EXPECT_EQ(pool->getContextCount(k), 14);
    EXPECT_EQ(pool->getContextCount(pool->findPool(96)), 4);
    PgAnimationContext* held[15] = {};
    kqReportCapture::start();
    for (int i = 0; i < 14; ++i)
        held[i] = pool->allocate(32);
    // The fourteen configured contexts must go out in silence; a report here would mean that the
    // sub-pool was smaller than its setting or grew too early.
    EXPECT_TRUE(kqReportCapture::texts().empty()) << reports();
    // 30 rounds up to 32, so this fifteenth request meets the full sub-pool and makes it grow by
    // one. The report carries both the rounded and the actual count.
    held[14] = pool->allocate(30);
    const std::string said = reports();
    kqReportCapture::stop();
    EXPECT_NE(said.find("Expanding context pool for 32-bone animations 14 -> 15. (actual bone count is 30)"),
              std::string::npos) << said;
    for (PgAnimationContext* c : held)
        ASSERT_NE(c, nullptr);
    EXPECT_EQ(pool->getContextCount(k), 15);
    EXPECT_EQ(pool->getInUseCount(k), 15);
    pool->release();
}

// Two different failures are told apart by their reports. The fifth request for 96 finds its
// sub-pool full; the one for 95 finds no sub-pool at all, because granularity is 1 by default and
// the lookup wants the exact rounded count, not the next larger sub-pool.
TEST_F(ContextPool, WithoutAutoExpandAFullOrMissingSubPoolGivesNull)
{
    kqOmbrelContextPool* pool = configured("ombrelContextPool96=\"4\"");
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(pool->allocate(96), nullptr);
    kqReportCapture::start();
    EXPECT_EQ(pool->allocate(96), nullptr);
    EXPECT_EQ(pool->allocate(95), nullptr);
    const std::string said = reports();
    kqReportCapture::stop();
    EXPECT_NE(said.find("Exhausted context pool for 96-bone animations at count 4. (actual bone count is 96)"),
              std::string::npos) << said;
    EXPECT_NE(said.find("Could not find a context pool for 95-bone animations."), std::string::npos) << said;
    pool->release();
}

TEST_F(ContextPool, GranularitySettings)
{
    struct Case { const char* setting; int32_t want; bool reported; };
    // The granularity is itself rounded up to a power of two: 33 lies between 32 and 64 and
    // becomes 64. Zero and a missing setting both mean 1 and are not reported, while values that
    // cannot be rounded are, such as 2000000000, which is above the limit of 1048576.
    const Case cases[] = {
        {"ombrelPoolGranularity=\"33\"", 64, false},
        {"ombrelPoolGranularity=\"0\"", 1, false},
        {"ombrelPoolGranularity=\"1\"", 1, false},
        {"ombrelPoolGranularity=\"2\"", 2, false},
        {"", 1, false},
        // No power of two: negative settings give 1, huge ones are clamped.
        {"ombrelPoolGranularity=\"-8\"", 1, true},
        {"ombrelPoolGranularity=\"2000000000\"", kqOmbrelContextPool::kMaxGranularity, true},
    };
    for (const Case& c : cases)
    {
        // Capture has to start before the pool is made, since a bad granularity is reported while
        // configure runs.
        kqReportCapture::start();
        kqOmbrelContextPool* pool = configured(c.setting);
        EXPECT_EQ(!kqReportCapture::texts().empty(), c.reported) << c.setting;
        kqReportCapture::stop();
        EXPECT_EQ(pool->_poolGranularity, c.want) << c.setting;
        pool->release();
    }
}

TEST_F(ContextPool, TheFirstConfigurationRoundsByOne)
{
    // The sizes are applied while the granularity is still 1, so the sub-pool is made for exactly
    // 40 bones. Afterwards requests are rounded to multiples of 32, which 40 is not, so allocate
    // cannot reach that sub-pool.
    kqOmbrelContextPool* pool = configured("ombrelPoolGranularity=\"32\" ombrelContextPool40=\"2\"");
    EXPECT_NE(pool->findPool(40), -1);
    kqReportCapture::start();
    EXPECT_EQ(pool->allocate(40), nullptr); // looks for 64
    kqReportCapture::stop();
    pool->release();
}

TEST_F(ContextPool, ReturnsInAnyOrderKeepTheCountExact)
{
    // The contexts in use are the first ones of a sub-pool, so giving back the first of three must
    // still leave the other two counted as in use. The count runs 3, 2, still 2 after the refused
    // return, 1, and 2 again after the last allocation.
    kqOmbrelContextPool* pool = configured("ombrelContextPool8=\"3\"");
    const int32_t k = pool->findPool(8);
    PgAnimationContext* a = pool->allocate(8);
    PgAnimationContext* b = pool->allocate(8);
    PgAnimationContext* c = pool->allocate(8);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(pool->deallocate(a), kSuccess);
    EXPECT_EQ(pool->getInUseCount(k), 2);
    // A context given back twice would be handed to two states: the second return is refused.
    kqReportCapture::start();
    EXPECT_EQ(pool->deallocate(a), kFailure);
    EXPECT_FALSE(kqReportCapture::texts().empty());
    kqReportCapture::stop();
    EXPECT_EQ(pool->getInUseCount(k), 2);
    EXPECT_EQ(pool->deallocate(c), kSuccess);
    // b was not given back, so the context handed out now must be one of the two returned ones.
    EXPECT_EQ(pool->allocate(8) != b, true);
    EXPECT_EQ(pool->getInUseCount(k), 2);
    EXPECT_EQ(pool->deallocate(nullptr), kFailure);
    pool->release();
}

// Shrinking used to free contexts that states still held.
TEST_F(ContextPool, ShrinkingKeepsContextsInUse)
{
    kqOmbrelContextPool* pool = configured("ombrelContextPool8=\"4\"");
    const int32_t k = pool->findPool(8);
    PgAnimationContext* a = pool->allocate(8);
    PgAnimationContext* b = pool->allocate(8);
    kqReportCapture::start();
    // Size 0 is asked for while two of the four contexts are held: the two free ones go, the held
    // ones stay, and the call succeeds but reports that it could not shrink all the way.
    EXPECT_EQ(pool->setPoolSize(8, 0), kSuccess);
    EXPECT_FALSE(kqReportCapture::texts().empty());
    kqReportCapture::stop();
    EXPECT_EQ(pool->getContextCount(k), 2);
    EXPECT_EQ(pool->deallocate(b), kSuccess);
    EXPECT_EQ(pool->deallocate(a), kSuccess);
    // With both contexts returned, the same request now empties the sub-pool. The sub-pool itself
    // remains, with a count of 0.
    EXPECT_EQ(pool->setPoolSize(8, 0), kSuccess);
    EXPECT_EQ(pool->getContextCount(k), 0);
    kqReportCapture::start();
    // A negative size is refused, not taken as zero.
    EXPECT_EQ(pool->setPoolSize(8, -1), kFailure);
    kqReportCapture::stop();
    pool->release();
}

// 176 + 96 n wrapped for huge counts, giving a small block for a huge context.
TEST_F(ContextPool, CountsNoContextHoldsAreRefused)
{
    // Auto-expansion is on, so a null result cannot come from a missing sub-pool; it has to come
    // from the bone count itself.
    kqOmbrelContextPool* pool = configured("ombrelPoolAutoExpand=\"true\"");
    kqReportCapture::start();
    EXPECT_EQ(pool->allocate(0xffffffffu), nullptr);
    EXPECT_EQ(pool->allocate(kOmbrelMaxContextBones + 1), nullptr);
    EXPECT_EQ(pool->setPoolSize(0xfffffff0u, 1), kFailure);
    kqReportCapture::stop();
    // The refusal comes before a sub-pool is made, so no empty one is left behind.
    EXPECT_EQ(pool->_poolList->size(), 0);
    pool->release();
}

TEST_F(ContextPool, TheLibrarysPoolReadsTheEngineConfiguration)
{
    kqRegistry* registry = Vyx::Core::kqCoreGetRegistry();
    ASSERT_NE(registry, nullptr);
    // The size must be in the engine's registry before createContextPool, because the pool takes
    // its settings when it is created.
    ASSERT_EQ(registry->setInt("Anim", "ombrelContextPool16", 3), kSuccess);
    EXPECT_EQ(kqAnimLibrary::getContextPool(), nullptr);
    ASSERT_EQ(kqAnimLibrary::createContextPool(), kSuccess);
    kqOmbrelContextPool* pool = kqAnimLibrary::getContextPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->getContextCount(pool->findPool(16)), 3);
    PgAnimationContext* c = pool->allocate(16);
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(kqAnimLibrary::createContextPool(), kSuccess); // keeps the pool and its state
    EXPECT_EQ(kqAnimLibrary::getContextPool(), pool);
    // One context still in use shows that the second create neither replaced nor reconfigured the
    // pool.
    EXPECT_EQ(pool->getInUseCount(pool->findPool(16)), 1);
    kqAnimLibrary::releaseContextPool();
    EXPECT_EQ(kqAnimLibrary::getContextPool(), nullptr);
    kqAnimLibrary::releaseContextPool(); // twice: nothing
}

namespace
{
// Block source for the stream writer; the user pointer is not needed. A stream made with it
// belongs to the test, which returns it with std::free.
void* mallocStream(uint32_t bytes, void*) { return std::malloc(bytes); }

// A still stream of the given bones, two keys each.
uint8_t* stillStream(int32_t bones, uint32_t& size)
{
    std::vector<OmbrelInputKey> keys;
    std::vector<int32_t> counts(size_t(bones), 2);
    // Keys go bone after bone, and both keys of a bone hold the same pose, so nothing moves. Three
    // bones give six keys, with x at 0, 0, 1, 1, 2, 2 and the times alternating between 0 and 1.
    for (int32_t b = 0; b < bones; ++b)
        for (float t : {0.0f, 1.0f})
            keys.push_back(OmbrelInputKey{{0, 0, 0, 1}, {float(b), 0, 0}, t});
    // The memory manager is needed just while the writer runs. The finished stream comes from
    // mallocStream, so it stays valid after the manager is released.
    installOmbrelMemoryManager();
    uint8_t* s = writeOmbrelStream(keys.data(), counts.data(), bones, 7, 1.0f, 30, 1e-3f, 1e-3f, 2, 1, mallocStream,
                                   nullptr, &size);
    releaseOmbrelMemoryManager();
    return s;
}
} // namespace

TEST_F(ContextPool, ActivationAttachesTheStreamAndDeactivationLetsGo)
{
    uint32_t size = 0;
    uint8_t* stream = stillStream(3, size);
    ASSERT_NE(stream, nullptr);
    // Three bones round up to 4, which leads to the sub-pool with a single context, so one
    // activation is enough to exhaust it.
    kqOmbrelContextPool* pool = configured("ombrelPoolGranularity=\"4\" ombrelContextPool4=\"1\"");
    const int32_t k = pool->findPool(4);
    PgAnimationContext* held = pool->activateStream(stream, size);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(pool->getInUseCount(k), 1);

    // The one context is held: the next activation fails with the state's report.
    kqReportCapture::start();
    EXPECT_EQ(pool->activateStream(stream, size), nullptr);
    const std::string said = reports();
    kqReportCapture::stop();
    EXPECT_NE(said.find("kqAnimationState2Ombrel::activate(): exhausted context pool for 3-bone animations at count 1."),
              std::string::npos) << said;

    // Deactivation used to keep the pointer, so a second one gave a context in use back.
    pool->deactivate(held);
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(pool->getInUseCount(k), 0);
    // The only context now belongs to the second holder. The first holder was cleared, so
    // deactivating it again must leave the count at 1 and not take the context away from the
    // second.
    PgAnimationContext* other = pool->activateStream(stream, size);
    ASSERT_NE(other, nullptr);
    pool->deactivate(held); // nothing held: nothing given back
    EXPECT_EQ(pool->getInUseCount(k), 1);

    // A stream cut short fails its check and holds no context.
    kqReportCapture::start();
    EXPECT_EQ(pool->activateStream(stream, 40), nullptr);
    kqReportCapture::stop();
    EXPECT_EQ(pool->getInUseCount(k), 1);
    pool->deactivate(other);
    pool->release();
    std::free(stream);
}

TEST_F(ContextPool, WithoutASubPoolActivationReportsCountMinusOne)
{
    uint32_t size = 0;
    uint8_t* stream = stillStream(2, size);
    ASSERT_NE(stream, nullptr);
    // Without settings there is no sub-pool and no expansion. The count of -1 in the report then
    // says that the sub-pool is missing, unlike a real count of contexts.
    kqOmbrelContextPool* pool = configured("");
    kqReportCapture::start();
    EXPECT_EQ(pool->activateStream(stream, size), nullptr);
    const std::string said = reports();
    kqReportCapture::stop();
    EXPECT_NE(said.find("exhausted context pool for 2-bone animations at count -1."), std::string::npos) << said;
    pool->release();
    std::free(stream);
}

// A pool read from a file holds no contexts of its own: the raw entries there are other
// objects of the file, and its counts are not this process's.
TEST_F(ContextPool, APoolReadFromAFileHoldsNoContexts)
{
    // The text describes a pool whose one raw entry is a skeleton bone, with counts for two
    // sub-pools but a block list for just one, and nine contexts in use in the second. Taken as
    // they stand, these lists would make allocate(1) hand out the bone as a context.
    const std::string text =
        "<kqx>\n"
        "<object refname=\"pool\" type=\"kqOmbrelContextPool\" root=\"true\">"
        "<var name=\"_poolList\" ref=\"this.lists\"/><var name=\"_boneCountList\" ref=\"this.counts\"/>"
        "<var name=\"_freeIndexList\" ref=\"this.free\"/></object>\n"
        "<object refname=\"lists\" type=\"kqRawRefListList\" count=\"1\"><listitem ref=\"this.raw\"/></object>\n"
        "<object refname=\"raw\" type=\"kqRawRefList\" count=\"1\"><listitem ref=\"this.bone\"/></object>\n"
        "<object refname=\"bone\" type=\"kqSkeletonBone\" root=\"true\"><var name=\"_name\" value=\"b\"/></object>\n"
        "<object refname=\"counts\" type=\"kqUnsignedIntList\" count=\"2\"><listitem value=\"1\"/>"
        "<listitem value=\"2\"/></object>\n"
        "<object refname=\"free\" type=\"kqUnsignedIntList\" count=\"2\"><listitem value=\"0\"/>"
        "<listitem value=\"9\"/></object>\n</kqx>\n";
    // The classes are registered first so that the type names in the text can be resolved while it
    // is read.
    kqAnimRegisterMetaObjects();
    Vyx::Core::kqObjectDirectory* d = Vyx::Core::kqObjectDirectory::instantiateFromPool();
    Vyx::Core::kqKQXFile* file = Vyx::Core::kqKQXFile::instantiateFromPool();
    ASSERT_EQ(file->readText(text.data(), text.size(), "ram:/pool.kqx", d), kSuccess);
    // The objects read are reached through the directory from here on, so the file can go.
    file->release();
    auto* pool = static_cast<kqOmbrelContextPool*>(d->getObjectOfType("kqOmbrelContextPool", 0));
    ASSERT_NE(pool, nullptr);
    // A count of -1, not 0, shows that the sub-pools themselves were dropped and not merely
    // emptied.
    EXPECT_EQ(pool->getContextCount(0), -1);
    EXPECT_EQ(pool->findPool(1), -1);
    kqReportCapture::start();
    EXPECT_EQ(pool->allocate(1), nullptr) << "the file's bone is no context";
    EXPECT_EQ(pool->allocate(2), nullptr);
    kqReportCapture::stop();
    // Made here, a context is the pool's own.
    EXPECT_EQ(pool->setPoolSize(1, 1), kSuccess);
    PgAnimationContext* c = pool->allocate(1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(ombrelContextCapacity(c), 1u);
    EXPECT_EQ(pool->deallocate(c), kSuccess);
    d->release(); // frees only what the pool made
}
