/*
 * Exercises the game's memory pools: their sizes by device class, the forked layout, the
 * out-of-memory report and the mapping from engine identifiers to pools. MemorySystem is a
 * singleton whose state outlives a test, so a fixture creates the pools on a started engine core
 * and takes both down again afterwards. Game pools answer kqGetMemoryPool only once installFrame
 * has run, while getPool reaches them directly.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/core/memory/kqHeapMemoryPool.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/kqMemoryPool.h"
#include <thread>
#include "engine/core/system/kqCore.h"
#include "game/core/MemorySystem.h"

using namespace Vyx::Game;

namespace {

#if defined(KQ_POOLS_USE_MALLOC)
constexpr bool kPoolsOnMalloc = true;
#else
constexpr bool kPoolsOnMalloc = false;
#endif

// Runs a test between a full start and stop of the engine core. The device class is set first
// because the pool sizes follow from it. On the way down the pools go before the core is
// unregistered, and their regions are freed last. The final setHighEnd(true) keeps a low-end test
// from changing the sizes a later test sees.
struct CoreStarted : ::testing::Test
{
    void SetUp() override
    {
        MemorySystem& m = MemorySystem::getInstance();
        m.setHighEnd(highEnd());
        m.writeEngineSettings();
        Vyx::Core::kqCoreRegister(Vyx::Core::kqCoreHeaderVersion);
        ASSERT_TRUE(m.createPools());
        // The sink captures this fixture, so TearDown has to put the previous one back before the
        // fixture is destroyed. Until then each report lands in the reports vector instead of the
        // usual output.
        previous = MemorySystem::setReportSink([this](const std::string& t) { reports.push_back(t); });
    }
    void TearDown() override
    {
        MemorySystem::setReportSink(previous);
        MemorySystem::getInstance().destroyPools();
        Vyx::Core::kqCoreUnregister();
        MemorySystem::getInstance().freePoolRegions();
        MemorySystem::getInstance().setHighEnd(true);
    }
    // GoogleTest calls SetUp after construction, so this virtual call already reaches the override
    // in LowEnd.
    virtual bool highEnd() const { return true; }
    std::vector<std::string> reports;
    MemorySystem::ReportSink previous;
};

struct LowEnd : CoreStarted
{
    bool highEnd() const override { return false; }
};

} // namespace

TEST(MemorySystemSizes, ByDeviceClassTimesTheHostFactor)
{
    MemorySystem& m = MemorySystem::getInstance();
    const size_t f = m.getHostFactor();
    EXPECT_EQ(f, MemorySystem::kDefaultHostFactor);
    // The byte counts are before scaling: MP_CHALLENGES must give 1782579 * f on a low-end device
    // and 2097152 * f on a high-end one. The last two rows are identifiers without a pool, which
    // answer 0 in both classes. No pools need to exist for this, since the size is computed from
    // the current device class on each call.
    struct Case { int32_t id; uint32_t low, high; } cases[] = {
        {MP_AUDIO, 1572864, 1572864}, {MP_CHALLENGES, 1782579, 2097152}, {MP_GRAPHICS_SYS, 629145, 838860},
        {MP_SHADER, 209715, 629145}, {MP_PERMANENT, 157286, 209715}, {MP_VERTEX, 52428, 52428},
        {MP_BOOTSTRAP, 0, 0}, {MP_MAX_POOL, 0, 0},
    };
    for (const Case& c : cases)
    {
        m.setHighEnd(false);
        EXPECT_EQ(m.getPoolSize(c.id), c.low * f) << c.id;
        m.setHighEnd(true);
        EXPECT_EQ(m.getPoolSize(c.id), c.high * f) << c.id;
    }
    const GamePoolSpec& sys = MemorySystem::getPoolSpecs()[3];
    EXPECT_STREQ(sys.name, "MP_GRAPHICS_SYS");
    EXPECT_TRUE(sys.forked);
    EXPECT_EQ(sys.lowSmallSize, 524288u);
    // The 21 identifiers average 49, so their sum must be 1029.
    int32_t seen = 0;
    for (int i = 0; i < MemorySystem::kGamePoolCount; ++i)
        seen += MemorySystem::getPoolSpecs()[i].id;
    EXPECT_EQ(seen, (39 + 59) * 21 / 2); // every identifier from 39 to 59 once
}

TEST_F(LowEnd, PoolsExistWithTheirSizes)
{
    MemorySystem& m = MemorySystem::getInstance();
    for (int i = 0; i < MemorySystem::kGamePoolCount; ++i)
    {
        const GamePoolSpec& spec = MemorySystem::getPoolSpecs()[i];
        GamePool* pool = m.getPool(spec.id);
        ASSERT_NE(pool, nullptr) << spec.name;
        EXPECT_STREQ(pool->getName(), spec.name);
        EXPECT_EQ(pool->getSize(), size_t(spec.lowSize) * m.getHostFactor()) << spec.name;
        EXPECT_NE(pool->getLock(), nullptr) << spec.name; // other threads allocate from them
    }
    EXPECT_EQ(m.getPool(MP_BOOTSTRAP), nullptr);
    EXPECT_EQ(m.getUsedBytes(MP_BOOTSTRAP), 0u);
}

TEST_F(LowEnd, TheAudioAndGraphicsSystemPoolsAreForked)
{
    MemorySystem& m = MemorySystem::getInstance();
    const size_t f = m.getHostFactor();
    struct Case { int32_t id; size_t small, fork; } cases[] = {
        {MP_AUDIO, 62914, 2048}, {MP_GRAPHICS_SYS, 524288, 16384},
    };
    for (const Case& c : cases)
    {
        // The cast doubles as the check of the pool's kind: it gives null for a plain pool, as
        // MP_TEMPORARY shows at the end of the test.
        auto* pool = dynamic_cast<Vyx::Core::kqForkedMemoryPool*>(m.getPool(c.id));
        ASSERT_NE(pool, nullptr) << c.id;
        EXPECT_EQ(pool->_smallPoolSize, c.small * f) << c.id;
        EXPECT_EQ(pool->_forkAllocationSize, c.fork * f) << c.id;
        ASSERT_NE(pool->_smallPool, nullptr) << c.id;
        // The outer and inner pool must share one lock, so that a thread in either of them
        // excludes threads in the other.
        EXPECT_EQ(pool->_smallPool->getLock(), pool->getLock()) << c.id;
        // A request up to the fork size is served by the inner pool, a larger one outside it.
        // With the pools on malloc (the sanitizer builds) no request reaches a pool's heap.
        void* small = Vyx::Core::kqMemoryPool::allocate(pool, c.fork * f);
        void* large = Vyx::Core::kqMemoryPool::allocate(pool, c.fork * f + 1);
        ASSERT_TRUE(small && large) << c.id;
        if (!kPoolsOnMalloc)
        {
            EXPECT_TRUE(pool->_smallPool->containsAddress(small)) << c.id;
            EXPECT_FALSE(pool->_smallPool->containsAddress(large)) << c.id;
        }
        // Both blocks go back through the outer pool, so a caller need not know which part served
        // the request.
        Vyx::Core::kqMemoryPool::free(pool, small);
        Vyx::Core::kqMemoryPool::free(pool, large);
    }
    EXPECT_EQ(dynamic_cast<Vyx::Core::kqForkedMemoryPool*>(m.getPool(MP_TEMPORARY)), nullptr);
    EXPECT_EQ(m.getSmallPoolSize(MP_TEMPORARY), 0u);
}

TEST_F(CoreStarted, AnExhaustedPoolReportsOutOfMemory)
{
    MemorySystem& m = MemorySystem::getInstance();
    GamePool* pool = m.getPool(MP_IMAGE);
    ASSERT_NE(pool, nullptr);
    // Larger than the whole pool, so the allocation fails however empty the pool is.
    size_t request = m.getPoolSize(MP_IMAGE) + 5000;
    EXPECT_EQ(Vyx::Core::kqMemoryPool::allocate(pool, request), nullptr);
    ASSERT_EQ(reports.size(), 1u);
    char want[256];
    // The index in the text is the one the pool reports through getPoolIndex, not the value of
    // MP_IMAGE. All kb figures are whole divisions by 1024 and round down.
    snprintf(want, sizeof want, "OUT OF MEMORY\nPool: MP_IMAGE  Index: %d\nRequest: %zu bytes (%zu kb)\nAllocated: %zu kb of %zu kb",
             pool->getPoolIndex(), request, request / 1024, size_t(pool->getTotalAllocated()) / 1024,
             m.getPoolSize(MP_IMAGE) / 1024);
    EXPECT_EQ(reports[0], want);
    // The same text from fixed numbers: 5000 / 1024 gives 4, 2048 / 1024 gives 2 and 629144 / 1024
    // gives 614.
    EXPECT_EQ(MemorySystem::outOfMemoryText("MP_GAMEPLAY", 3, 5000, 2048, 629144),
              "OUT OF MEMORY\nPool: MP_GAMEPLAY  Index: 3\nRequest: 5000 bytes (4 kb)\nAllocated: 2 kb of 614 kb");
    // A failed request must leave the pool usable: a small block still fits and shows up in the
    // used bytes.
    void* block = Vyx::Core::kqMemoryPool::allocate(pool, 1000);
    ASSERT_NE(block, nullptr);
    EXPECT_GT(m.getUsedBytes(MP_IMAGE), 0u);
    Vyx::Core::kqMemoryPool::free(pool, block);
}

TEST_F(CoreStarted, APoolWithItsReportOffAnswersNullQuietly)
{
    MemorySystem& m = MemorySystem::getInstance();
    GamePool* model = m.getPool(MP_MODEL);
    GamePool* image = m.getPool(MP_IMAGE);
    ASSERT_TRUE(model && image);
    // The switch belongs to one pool and silences only the report; the failed allocation still
    // returns null. The expected count therefore goes 0 for the silent MP_MODEL, 1 after MP_IMAGE
    // fails, and 2 once MP_MODEL reports again.
    MemorySystem::setPoolReportEnabled(MP_MODEL, false);
    EXPECT_EQ(Vyx::Core::kqMemoryPool::allocate(model, m.getPoolSize(MP_MODEL) + 5000), nullptr);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(Vyx::Core::kqMemoryPool::allocate(image, m.getPoolSize(MP_IMAGE) + 5000), nullptr);
    EXPECT_EQ(reports.size(), 1u) << "the other pools still report";
    // Also leaves the report on for whatever runs next in the process.
    MemorySystem::setPoolReportEnabled(MP_MODEL, true);
    EXPECT_EQ(Vyx::Core::kqMemoryPool::allocate(model, m.getPoolSize(MP_MODEL) + 5000), nullptr);
    EXPECT_EQ(reports.size(), 2u);
    MemorySystem::setPoolReportEnabled(999, false); // no such pool: nothing
}

TEST(MemorySystemHost, LowMemoryFromTheHostStatistics)
{
    // The process id in the name keeps test processes running side by side from overwriting each
    // other's file.
    std::string path = std::filesystem::temp_directory_path() / ("tunelark_meminfo_" + std::to_string(getpid()));
    // The limit lies above 7000 kB and at or below 8000 kB. Text without a MemAvailable line
    // yields 0 bytes yet does not count as low, so an unreadable figure never raises the low
    // memory state; the missing file further down behaves the same way.
    struct Case { const char* text; bool low; uint64_t bytes; } cases[] = {
        {"MemTotal: 100 kB\nMemAvailable: 7000 kB\n", true, 7000 * 1024},
        {"MemAvailable: 8000 kB\n", false, 8000 * 1024},
        {"MemTotal: 100 kB\n", false, 0},
    };
    for (const Case& c : cases)
    {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // it is read back.
        std::ofstream(path) << c.text;
        EXPECT_EQ(MemorySystem::isSystemMemoryLow(path.c_str()), c.low) << c.text;
        EXPECT_EQ(MemorySystem::availableSystemMemory(path.c_str()), c.bytes) << c.text;
    }
    std::filesystem::remove(path);
    EXPECT_FALSE(MemorySystem::isSystemMemoryLow("/nonexistent/meminfo"));
    EXPECT_FALSE(MemorySystem::isSystemMemoryLow()); // this machine runs the tests with room to spare
}

TEST_F(CoreStarted, TheGameFrameMapsIdentifiersOnEveryThread)
{
    using Vyx::Core::kqGetMemoryPool;
    MemorySystem& m = MemorySystem::getInstance();
    // Identifier 6 is where unmapped identifiers end up. Its pool is fetched before installFrame
    // so that the later comparisons have a fixed reference.
    Vyx::Core::kqMemoryPool* fallback = kqGetMemoryPool(6);
    EXPECT_EQ(kqGetMemoryPool(MP_GAMEPLAY), fallback); // nothing mapped yet
    ASSERT_TRUE(m.installFrame());
    EXPECT_EQ(kqGetMemoryPool(MP_GAMEPLAY), m.getPool(MP_GAMEPLAY));
    EXPECT_EQ(kqGetMemoryPool(MP_VERTEX), m.getPool(MP_VERTEX));
    EXPECT_EQ(kqGetMemoryPool(MP_BOOTSTRAP), fallback); // no pool: the fallback identifier 6
    Vyx::Core::kqMemoryPool* seen = nullptr;
    // The thread is started after installFrame on purpose, since the check is that a new thread
    // inherits the mapping. Joining it before seen is read avoids a data race.
    std::thread later([&] { seen = kqGetMemoryPool(MP_PERMANENT); });
    later.join();
    EXPECT_EQ(seen, m.getPool(MP_PERMANENT)); // threads made later start with the mapping

    // Taken while the game frame is installed, so it is the answer that must return when loading
    // ends, not the engine's own default.
    Vyx::Core::kqMemoryPool* before24 = kqGetMemoryPool(24);
    ASSERT_TRUE(m.usePoolForLoading(m.getPool(MP_TEMPORARY)));
    EXPECT_EQ(kqGetMemoryPool(24), m.getPool(MP_TEMPORARY));
    // Identifier 16 belongs to MP_VERTEX under the game frame, so here the loading pool visibly
    // covers that mapping.
    EXPECT_EQ(kqGetMemoryPool(16), m.getPool(MP_TEMPORARY));
    EXPECT_EQ(kqGetMemoryPool(1), m.getPool(MP_TEMPORARY));
    EXPECT_EQ(kqGetMemoryPool(MP_GAMEPLAY), m.getPool(MP_GAMEPLAY)); // the game frame below still answers
    m.endPoolForLoading();
    EXPECT_EQ(kqGetMemoryPool(24), before24);

    m.resetAliases();
    EXPECT_EQ(kqGetMemoryPool(MP_GAMEPLAY), fallback);
}

TEST_F(CoreStarted, FiveEngineIdentifiersGoToGamePools)
{
    using Vyx::Core::kqGetMemoryPool;
    MemorySystem& m = MemorySystem::getInstance();
    struct Case { int engineId; int32_t pool; const char* alias; } cases[] = {
        {22, MP_AUDIO, "Audio"}, {24, MP_TEMPORARY, "Temporary"}, {10, MP_GRAPHICS_SYS, "GraphicsSys"},
        {16, MP_VERTEX, "Vertex"}, {20, MP_PERMANENT, "Permanent"},
    };
    // The engine's own answers have to be collected before installFrame replaces them; the last
    // loop compares against them by position, so both loops must walk the cases in the same order.
    std::vector<Vyx::Core::kqMemoryPool*> before;
    for (const Case& c : cases)
        before.push_back(kqGetMemoryPool(c.engineId));
    ASSERT_TRUE(m.installFrame());
    Vyx::Core::kqMemoryContext* context = Vyx::Core::kqMemoryContext::get();
    for (const Case& c : cases)
    {
        EXPECT_EQ(kqGetMemoryPool(c.engineId), m.getPool(c.pool)) << c.engineId;
        const char* alias = context->getPoolAlias(c.engineId);
        // An identifier without an alias compares as empty text and fails its row.
        EXPECT_STREQ(alias ? alias : "", c.alias) << c.engineId;
    }
    Vyx::Core::kqMemoryPool* seen = nullptr;
    std::thread later([&] { seen = kqGetMemoryPool(22); });
    later.join();
    EXPECT_EQ(seen, m.getPool(MP_AUDIO)); // the audio kit's threads start with the mapping too
    m.resetAliases();
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(kqGetMemoryPool(cases[i].engineId), before[i]) << cases[i].engineId;
}
