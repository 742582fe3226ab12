// Statistics per thread, their seconds and their XML print; the sample profiler's tree,
// totals, trimming, names and profile.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "engine/core/diagnostics/kqCallStack.h"
#include "engine/core/diagnostics/kqSampleProfiler.h"
#include "engine/core/diagnostics/kqStatistic.h"
#include "engine/core/diagnostics/tests/support_diagnostics.h"

using namespace Vyx::Core;
using Vyx::Core::Test::readWholeFile;

TEST(Statistics, NewStatisticAndItsReset)
{
    kqStatistic* s = kqStatistic::instantiateFromPool(nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->_min, 2147483647);
    EXPECT_TRUE(s->_name.isNull() || !*s->_name.c_str());
    s->_name = "frame";
    s->_threadName = "main";
    s->addValue(5);
    s->reset();
    EXPECT_STREQ(s->_name.c_str(), "frame");
    EXPECT_STREQ(s->_threadName.c_str(), "main");
    EXPECT_EQ(s->_current, 0);
    s->release();
}

TEST(Statistics, RunningValuesAndSeconds)
{
    kqStatistic s;
    for (int32_t v : {4, 10, 1})
        s.addValue(v);
    EXPECT_EQ(s._current, 1);
    EXPECT_EQ(s._last, 10);
    EXPECT_EQ(s._min, 1);
    EXPECT_EQ(s._max, 10);
    EXPECT_EQ(s._mean, 5);
    EXPECT_EQ(s._frames, 3);
    EXPECT_EQ(s.getMeanSeconds(), 0.0f) << "not a time";
    s._isTime = 1;
    s._mean = 262144;
    EXPECT_EQ(s.getMeanSeconds(), 1.0f);
    EXPECT_EQ(s.getMaxSeconds(), 10.0f / 262144.0f);
}

TEST(Statistics, ContextsShareTheUnknownThreadName)
{
    kqStatisticContext* a = kqStatisticContext::instantiateFromPool(nullptr);
    kqStatisticContext* b = kqStatisticContext::instantiateFromPool(nullptr);
    ASSERT_TRUE(a && b);
    EXPECT_STREQ(a->_unknownName.c_str(), "NonQuorinThread");
    EXPECT_EQ(&a->_unknownName, &b->_unknownName);
    a->release();
    b->release();
}

TEST(Statistics, EachThreadHasItsOwnAndTheyPrintAsXml)
{
    kqStatisticContext* context = kqStatisticContext::getCurrent();
    ASSERT_NE(context, nullptr) << "Core start-up makes the context";
    kqStatistic* mine = context->getStatistic("draws");
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(context->getStatistic("draws"), mine);
    EXPECT_EQ(context->getStatistic(""), nullptr);
    EXPECT_EQ(context->getStatistic(nullptr), nullptr);
    mine->addValue(7);
    kqStatistic* theirs = nullptr;
    std::thread other([&] {
        theirs = context->getStatistic("draws");
        if (theirs)
            theirs->addValue(3);
    });
    other.join();
    ASSERT_NE(theirs, nullptr);
    EXPECT_NE(theirs, mine);
    EXPECT_STRNE(theirs->_threadName.c_str(), mine->_threadName.c_str());
    EXPECT_EQ(context->findStatistic(theirs->_threadName.c_str(), "draws"), theirs);

    kqStatistic* time = context->getStatistic("frameTime", true);
    ASSERT_NE(time, nullptr);
    time->addValue(131072);

    ASSERT_EQ(context->writeXml("ram:/stats.xml", kqStatisticContext::kCurrent | kqStatisticContext::kMax),
              kSuccess);
    std::string text = readWholeFile("ram:/stats.xml");
    EXPECT_NE(text.find("<statistics>"), std::string::npos) << text;
    EXPECT_NE(text.find("name=\"draws\""), std::string::npos) << text;
    EXPECT_NE(text.find("current=\"7\""), std::string::npos) << text;
    EXPECT_NE(text.find("current=\"3\""), std::string::npos) << text;
    EXPECT_NE(text.find("current=\"0.500000\""), std::string::npos) << "a time prints in seconds\n" << text;
    EXPECT_EQ(text.find("mean="), std::string::npos) << "only the values asked for\n" << text;

    ASSERT_EQ(context->writeXml("ram:/stats-threads.xml", kqStatisticContext::kThread | kqStatisticContext::kMean),
              kSuccess);
    text = readWholeFile("ram:/stats-threads.xml");
    EXPECT_NE(text.find("<thread name=\"" + std::string(theirs->_threadName.c_str()) + "\">"), std::string::npos)
        << text;
    EXPECT_EQ(context->writeXml(nullptr, 0), kFailure);
}

namespace
{

class SampleProfilerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        profiler = kqSampleProfiler::instantiateFromPool(nullptr);
        ASSERT_NE(profiler, nullptr);
        ASSERT_EQ(profiler->start(100.0f), kSuccess);
    }
    void TearDown() override
    {
        profiler->stop();
        profiler->release();
    }
    // Addresses no symbol names: the profile names them Unknown_n.
    static void* at(uintptr_t a) { return reinterpret_cast<void*>(a); }
    void sample(std::initializer_list<uintptr_t> innermostFirst)
    {
        kqSampleProfilerWorkData& work = *profiler->_workData;
        work._count = 0;
        for (uintptr_t a : innermostFirst)
            work._addresses[work._count++] = at(a);
        ASSERT_EQ(profiler->addSample(work), kSuccess);
    }
    kqSampleProfilerNode* child(kqSampleProfilerNode* n, int32_t i)
    {
        return n && n->_children && i < n->_children->size() ? (*n->_children)[i] : nullptr;
    }
    kqSampleProfiler* profiler = nullptr;
};

} // namespace

TEST_F(SampleProfilerTest, ASampleMakesAChainOnceAndCountsTheInnermost)
{
    EXPECT_TRUE(profiler->_active);
    const uint32_t used = profiler->_nodePool->getAllocatedCount();
    sample({0x30, 0x20, 0x10});
    kqSampleProfilerNode* a = child(profiler->_rootNode, 0);
    kqSampleProfilerNode* b = child(a, 0);
    kqSampleProfilerNode* c = child(b, 0);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->_address, at(0x10));
    EXPECT_EQ(c->_address, at(0x30));
    EXPECT_EQ(c->_count, 1u);
    EXPECT_EQ(a->_count, 0u);
    EXPECT_EQ(profiler->_nodePool->getAllocatedCount(), used + 3);
    sample({0x30, 0x20, 0x10});
    EXPECT_EQ(c->_count, 2u);
    EXPECT_EQ(profiler->_nodePool->getAllocatedCount(), used + 3) << "the same stack makes nothing new";
    // Children stay sorted by address.
    sample({0x05});
    sample({0x40});
    ASSERT_EQ(profiler->_rootNode->_children->size(), 3);
    EXPECT_EQ(child(profiler->_rootNode, 0)->_address, at(0x05));
    EXPECT_EQ(child(profiler->_rootNode, 2)->_address, at(0x40));
    // An empty stack adds nothing.
    profiler->_workData->_count = 0;
    EXPECT_EQ(profiler->addSample(*profiler->_workData), kSuccess);
}

TEST_F(SampleProfilerTest, TotalsTrimmingAndUnknownNames)
{
    sample({0x30, 0x20, 0x10});
    sample({0x30, 0x20, 0x10});
    sample({0x40, 0x10});
    ASSERT_EQ(profiler->writeProfile("ram:/profile.xml", 0.0f), kSuccess);
    kqSampleProfilerNode* a = child(profiler->_rootNode, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->_count, 0u);
    EXPECT_EQ(a->_total, 3u);
    std::string text = readWholeFile("ram:/profile.xml");
    EXPECT_NE(text.find("<profile>"), std::string::npos) << text;
    for (const char* name : {"Unknown_0", "Unknown_1", "Unknown_2", "Unknown_3", "Unknown_4"})
        EXPECT_NE(text.find(std::string("name=\"") + name + "\""), std::string::npos) << name << "\n" << text;
    EXPECT_NE(text.find("incl=\"100.000000\""), std::string::npos) << text;

    // 0x40 holds one of three samples: below 50 percent it leaves the tree and the profile.
    ASSERT_EQ(profiler->writeProfile("ram:/profile50.xml", 50.0f), kSuccess);
    ASSERT_EQ(a->_children->size(), 1);
    EXPECT_EQ(child(a, 0)->_address, at(0x20));
    text = readWholeFile("ram:/profile50.xml");
    EXPECT_EQ(text.find("addr=\"64\""), std::string::npos) << text;
    EXPECT_NE(text.find("addr=\"48\""), std::string::npos) << text;
}

TEST_F(SampleProfilerTest, AProfileWithoutSamplesHasNothingToDivideBy)
{
    ASSERT_EQ(profiler->writeProfile("ram:/empty.xml", 10.0f), kSuccess);
    std::string text = readWholeFile("ram:/empty.xml");
    EXPECT_NE(text.find("<func"), std::string::npos) << "the root is written\n" << text;
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    EXPECT_NE(text.find("incl=\"0.000000\""), std::string::npos) << text;
    EXPECT_EQ(text.find("Unknown_1"), std::string::npos) << "the spare node is no part of the tree\n" << text;
}

TEST_F(SampleProfilerTest, PauseAndStopAndRestart)
{
    profiler->pause();
    EXPECT_TRUE(profiler->_workData->_paused);
    profiler->resume();
    EXPECT_FALSE(profiler->_workData->_paused);
    EXPECT_EQ(profiler->start(10.0f), kFailure) << "already running";
    profiler->stop();
    EXPECT_FALSE(profiler->_active);
    EXPECT_EQ(profiler->start(0.0f), kFailure);
    ASSERT_EQ(profiler->start(10.0f), kSuccess);
    sample({0x10});
}

TEST_F(SampleProfilerTest, StacksFromThisPlatformsBacktraceNameTheirFunctions)
{
    kqSampleProfilerWorkData& work = *profiler->_workData;
    for (int i = 0; i < 2; ++i)
    {
        work._count = kqCaptureCallStack(work._addresses, 6, 0);
        ASSERT_GT(work._count, 0);
        ASSERT_EQ(profiler->addSample(work), kSuccess);
    }
    ASSERT_EQ(profiler->writeProfile("ram:/named.xml", 0.0f), kSuccess);
    std::string text = readWholeFile("ram:/named.xml");
    EXPECT_NE(text.find("SampleProfilerTest_StacksFromThisPlatformsBacktraceNameTheirFunctions_Test::TestBody()"),
              std::string::npos)
        << text;
}
