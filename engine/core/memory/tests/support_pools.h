#pragma once
// Helpers for the memory tests: pools over test-owned regions, report capture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/memory/kqAliasMemoryPool.h"
#include "engine/core/memory/kqHeapMemoryPool.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/system/kqReportHandler.h"

namespace Vyx::Core::test
{

// A started memory context for one test; shut down at its end.
struct ContextFixture : testing::Test
{
    void SetUp() override
    {
        kqGetMemoryParameters() = kqMemoryParameters();
        kqGetMemoryParameters().defaultPoolSize = 2 << 20;
        kqGetMemoryParameters().staticPoolSize = 1 << 20;
        kqGetMemorySettings().started = true;
        ASSERT_EQ(kqMemoryContext::startUp(), kSuccess);
        ctx = kqMemoryContext::get();
    }
    void TearDown() override
    {
        kqMemoryContext::shutDown();
        kqGetMemorySettings().started = false;
        kqGetMemoryParameters() = kqMemoryParameters();
    }
    kqMemoryContext* ctx = nullptr;
};

// A 16-aligned region owned by the test.
struct Region
{
    explicit Region(size_t n)
        : size(n), bytes(static_cast<uint8_t*>(aligned_alloc(4096, (n + 4095) & ~size_t(4095))))
    {
    }
    ~Region() { ::free(bytes); }
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;
    size_t size;
    uint8_t* bytes;
};

// Makes and activates a pool of kind T over a region; destroyed (deactivated) at scope end.
template <class T> struct PoolOver
{
    explicit PoolOver(size_t n) : region(n) { pool.setMemory(region.bytes, n); }
    Region region;
    T pool;
};

// A heap pool with sentinels over a test region and an alias pool over it.
struct AliasOverHeap
{
    explicit AliasOverHeap(size_t n) : actual(n) { actual.pool.setUseSentinels(true); }
    ~AliasOverHeap() { alias.deactivate(); }
    kqResult start()
    {
        if (actual.pool.activate() != kSuccess || alias.allocateMemory(&actual.pool, 0, 0) != kSuccess)
            return kFailure;
        return alias.activate();
    }
    PoolOver<kqHeapMemoryPool> actual;
    kqAliasMemoryPool alias;
};

// Collects report and print output while alive.
struct ReportCapture
{
    ReportCapture()
    {
        active() = this;
        previous = kqReportHandler::getOutputFunction();
        kqReportHandler::setOutputFunction(&ReportCapture::out);
    }
    ~ReportCapture()
    {
        kqReportHandler::setOutputFunction(previous);
        active() = nullptr;
    }
    static int out(int, const char* text)
    {
        if (active())
            active()->lines.push_back(text);
        return 0;
    }
    static ReportCapture*& active()
    {
        static ReportCapture* a = nullptr;
        return a;
    }
    bool contains(const std::string& s) const
    {
        for (const std::string& l : lines)
            if (l.find(s) != std::string::npos)
                return true;
        return false;
    }
    kqReportHandler::OutputFunction previous;
    std::vector<std::string> lines;
};

// The names on the summary lines of reportPools, in the order printed.
inline std::vector<std::string> reportedPoolNames(kqMemoryContext* context)
{
    testing::internal::CaptureStdout();
    context->reportPools();
    std::string out = testing::internal::GetCapturedStdout();
    std::vector<std::string> names;
    for (size_t pos = 0; pos < out.size();)
    {
        size_t end = out.find('\n', pos);
        std::string line = out.substr(pos, end - pos);
        size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos)
            names.push_back(line.substr(first, line.find(':') - first));
        pos = end == std::string::npos ? out.size() : end + 1;
    }
    return names;
}

// Kind-internal layouts do not exist when the build routes every pool's blocks to malloc.
#define KQ_SKIP_IF_ROUTED()                                                                                  \
    if (::Vyx::Core::kqPoolsUseMalloc())                                                                     \
    GTEST_SKIP() << "pools routed to malloc"

} // namespace Vyx::Core::test
