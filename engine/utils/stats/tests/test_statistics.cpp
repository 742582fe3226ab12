// Histograms over edges, the adaptive builder, and what a histogram read back from a file
// has of its bins.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/utils/stats/kqStatistics.h"

using namespace Vyx::Core;
using namespace Vyx::Utils;

namespace
{
kqIntList* edges(std::initializer_list<int32_t> values)
{
    kqIntList* list = kqIntList::instantiateFromPool(nullptr);
    for (int32_t v : values)
        list->append(v);
    return list;
}

std::vector<int32_t> binsOf(const kqIntList* bins)
{
    return bins ? std::vector<int32_t>(bins->begin(), bins->end()) : std::vector<int32_t>{};
}
} // namespace

TEST(NonUniformIntHistogram, ValuesFallInTheirBins)
{
    struct Case
    {
        std::initializer_list<int32_t> edges;
        std::initializer_list<int32_t> samples;
        std::vector<int32_t> bins;
    } cases[] = {
        {{0, 10, 20}, {15, 5, 20, 25, -1}, {1, 1, 2, 1}},
        {{0, 10}, {5, 10, -1}, {1, 1, 1}},
        {{0}, {0, 7, -3}, {2, 1}},
        {{-5, 0, 5, 10, 15}, {-5, -1, 0, 4, 5, 9, 10, 14, 15, 99, -6}, {2, 2, 2, 2, 2, 1}},
    };
    for (const Case& c : cases)
    {
        kqNonUniformIntHistogram* h = kqNonUniformIntHistogram::instantiateFromPool(nullptr);
        ASSERT_NE(h, nullptr);
        kqIntList* e = edges(c.edges);
        ASSERT_EQ(h->setRange(*e), kSuccess);
        for (int32_t s : c.samples)
            h->addSample(s);
        EXPECT_EQ(binsOf(h->getBins()), c.bins);
        e->release();
        h->release();
    }
}

TEST(NonUniformIntHistogram, WithoutARangeNothingIsCountedAndACopyHasItsOwnBins)
{
    kqNonUniformIntHistogram* h = kqNonUniformIntHistogram::instantiateFromPool(nullptr);
    ASSERT_NE(h, nullptr);
    h->addSample(3); // no range yet
    EXPECT_TRUE(binsOf(h->getBins()).empty());
    kqIntList* none = edges({});
    EXPECT_EQ(h->setRange(*none), kFailure);
    h->addSample(3);
    kqIntList* e = edges({0, 10});
    ASSERT_EQ(h->setRange(*e), kSuccess);
    h->addSample(3);
    // A copy shares the range (a field) and sizes bins of its own only when read.
    auto* copy = static_cast<kqNonUniformIntHistogram*>(h->createCopy(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->_range, e);
    EXPECT_NE(copy->getBins(), h->getBins());
    copy->finishRead();
    copy->addSample(12);
    EXPECT_EQ(binsOf(copy->getBins()), (std::vector<int32_t>{0, 1, 0}));
    EXPECT_EQ(binsOf(h->getBins()), (std::vector<int32_t>{1, 0, 0}));
    // Edges changed behind the histogram: its bins no longer match and nothing is counted.
    e->append(20);
    h->addSample(25);
    EXPECT_EQ(binsOf(h->getBins()), (std::vector<int32_t>{1, 0, 0}));
    copy->release();
    none->release();
    e->release();
    h->release();
}

TEST(AdaptiveFloatHistogram, BinsOverMeanPlusMinusTwoDeviations)
{
    auto* b = kqAdaptiveFloatHistogramBuilder::instantiateFromPool(nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->_meanAndSd, nullptr);
    ASSERT_NE(b->_samples, nullptr);
    for (float s : {1.f, 2.f, 3.f, 4.f, 5.f})
        b->addSample(s);
    kqFloatHistogram* h = b->buildHistogram(4);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(b->_histogram, h);
    EXPECT_NEAR(h->getMinimum(), 3 - 2 * std::sqrt(2.0f), 1e-5);
    EXPECT_NEAR(h->getMaximum(), 3 + 2 * std::sqrt(2.0f), 1e-5);
    EXPECT_NEAR(h->getBinWidth(), std::sqrt(2.0f), 1e-5);
    EXPECT_EQ(binsOf(h->getBins()), (std::vector<int32_t>{1, 2, 1, 1, 0, 0}));
    EXPECT_EQ(b->_samples->size(), 0);
    EXPECT_EQ(b->_meanAndSd->_sampleCount, 0u);
    EXPECT_EQ(b->_meanAndSd->_sigma, 0.0f);

    // The next histogram starts anew and replaces the last.
    b->addSample(-100);
    b->addSample(100);
    kqFloatHistogram* next = b->buildHistogram(2);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(b->_histogram, next);
    EXPECT_EQ(binsOf(next->getBins()), (std::vector<int32_t>{1, 1, 0, 0}));
    b->release();
}

TEST(AdaptiveFloatHistogram, NoSamplesEqualSamplesAndNoBinsAreSafe)
{
    auto* b = kqAdaptiveFloatHistogramBuilder::instantiateFromPool(nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->buildHistogram(0), nullptr) << "no bins: nothing built";
    kqFloatHistogram* empty = b->buildHistogram(3);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(binsOf(empty->getBins()), (std::vector<int32_t>(5, 0)));
    // Equal samples: rounding may give a variance just below 0; the deviation is 0 and the
    // samples count beyond the range (which side depends on the rounding of the mean).
    for (int i = 0; i < 7; ++i)
        b->addSample(0.1f);
    kqFloatHistogram* same = b->buildHistogram(3);
    ASSERT_NE(same, nullptr);
    EXPECT_FALSE(std::isnan(same->getMinimum()));
    EXPECT_EQ(same->getMinimum(), same->getMaximum());
    std::vector<int32_t> bins = binsOf(same->getBins());
    ASSERT_EQ(bins.size(), 5u);
    EXPECT_EQ(bins[0] + bins[1] + bins[2], 0);
    EXPECT_EQ(bins[3] + bins[4], 7);
    // A NaN sample poisons the statistics; nothing is counted and nothing is written astray.
    b->addSample(1.0f);
    b->addSample(std::nanf(""));
    kqFloatHistogram* poisoned = b->buildHistogram(3);
    ASSERT_NE(poisoned, nullptr);
    EXPECT_EQ(binsOf(poisoned->getBins()), (std::vector<int32_t>(5, 0)));
    b->release();
}
