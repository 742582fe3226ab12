#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/core/containers/kqRadixSort.h"
#include "engine/core/containers/kqSortedInsert.h"
#include "engine/core/containers/kqVector.h"
#include "engine/core/strings/kqStringRef.h"
#include "support_memory_seam.h"

using namespace Vyx::Core;

TEST(Vector, GrowthAndExactFullInsert)
{
    kqVector<int> v;
    EXPECT_EQ(v.growCapacity(1, sizeof(int)), kSuccess);
    EXPECT_EQ(v.getCapacity(), 4);
    v.setCapacity(1024);
    v.growCapacity(1025, sizeof(int));
    EXPECT_EQ(v.getCapacity(), 2048);
    v.setCapacity(4);
    v.setCount(3);
    // After the insertion the block is exactly full: it still grows.
    ASSERT_NE(v.insertUninitialized(0, 1, sizeof(int)), nullptr);
    EXPECT_EQ(v.getCapacity(), 8);
}

// Opening slots grows by the growth rule from the count after the insertion, and at least
// one step when that count reaches the block.
TEST(Vector, InsertUninitializedGrowsByTheRule)
{
    struct Case
    {
        int32_t capacity, count, n, expected;
    } cases[] = {
        {0, 0, 1, 4},    {4, 3, 1, 8},       {4, 4, 4, 8},    {4, 4, 5, 16},
        {8, 2, 1, 8},    {8, 4, 4, 16},      {16, 4, 4, 16},  {1024, 1024, 1, 2048},
        {1024, 1000, 100, 2048},
    };
    for (const Case& c : cases)
    {
        kqVector<int> v;
        if (c.capacity)
            v.setCapacity(c.capacity);
        v.setCount(c.count);
        ASSERT_EQ(v.getCapacity(), c.capacity);
        ASSERT_NE(v.insertUninitialized(0, c.n, sizeof(int)), nullptr);
        EXPECT_EQ(v.getCapacity(), c.expected) << c.capacity << " " << c.count << " " << c.n;
    }
}

TEST(Vector, ReferenceElementsAreDestroyedOnShrink)
{
    kqStringRef s("vector-element");
    auto* entry = kqStringPoolEntry::fromText(s);
    {
        kqVector<kqStringRef> v;
        v.append(s);
        v.append(s);
        v.setCount(4);
        EXPECT_TRUE(v[3].isNull());
        EXPECT_EQ(entry->refs.load(), 3u);
        v.setCount(1);
        EXPECT_EQ(entry->refs.load(), 2u);
        v.setCapacity(0);
        EXPECT_EQ(entry->refs.load(), 1u);
        v.append(s);
    }
    EXPECT_EQ(entry->refs.load(), 1u);
}

TEST(SortedInsert, Table)
{
    using P = kqPair<unsigned, unsigned>;
    struct Case
    {
        std::vector<P> inserts;
        std::vector<P> expected;
    } cases[] = {
        {{{2, 1}, {1, 5}, {2, 0}, {3, 3}}, {{1, 5}, {2, 0}, {2, 1}, {3, 3}}},
        {{{5, 5}, {9, 0}, {0, 9}}, {{0, 9}, {5, 5}, {9, 0}}},
        {{}, {}},
    };
    for (const Case& c : cases)
    {
        kqVector<P> v;
        for (const P& p : c.inserts)
            kqSortedInsert(v, p);
        ASSERT_EQ(v.size(), int32_t(c.expected.size()));
        for (int i = 0; i < v.size(); ++i)
            EXPECT_TRUE(v[i] == c.expected[size_t(i)]) << i;
    }
}

// Equal elements: the newest goes in front of the others.
struct Tagged
{
    int key, tag;
    bool operator<(const Tagged& o) const { return key < o.key; }
};

TEST(SortedInsert, EqualGoesFirstGreaterAppends)
{
    kqVector<Tagged> v;
    kqSortedInsert(v, Tagged{1, 0});
    kqSortedInsert(v, Tagged{1, 1});
    Tagged* last = kqSortedInsert(v, Tagged{7, 2});
    EXPECT_EQ(v[0].tag, 1);
    EXPECT_EQ(v[1].tag, 0);
    EXPECT_EQ(last, &v[2]);
}

TEST(SortedInsert, UniqueAndAppendUniqueTable)
{
    struct Case
    {
        std::vector<int> inserts;
        std::vector<int> unique;
        std::vector<int> appended;
    } cases[] = {
        {{3, 1, 3, 2, 1}, {1, 2, 3}, {3, 1, 2}},
        {{5, 5, 5}, {5}, {5}},
        {{9, 4}, {4, 9}, {9, 4}},
    };
    for (const Case& c : cases)
    {
        kqVector<int> sorted, appended;
        for (int x : c.inserts)
        {
            int* s = kqSortedInsertUnique(sorted, x);
            ASSERT_EQ(*s, x);
            int* a = kqAppendUnique(appended, x);
            ASSERT_EQ(*a, x);
        }
        EXPECT_EQ(std::vector<int>(sorted.begin(), sorted.end()), c.unique);
        EXPECT_EQ(std::vector<int>(appended.begin(), appended.end()), c.appended);
    }
}

namespace
{
std::vector<kqSortRecord> records(std::initializer_list<uint32_t> keys)
{
    std::vector<kqSortRecord> r;
    uint32_t i = 0;
    for (uint32_t k : keys)
        r.push_back({i++, 0, k});
    return r;
}
} // namespace

TEST(RadixSort, StableDescendingWithComplementedKeys)
{
    auto r = records({5, 9, 5});
    kqRadixSortDescending(r.data(), r.data() + r.size());
    EXPECT_EQ(r[0].first, 1u);
    EXPECT_EQ(r[1].first, 0u);
    EXPECT_EQ(r[2].first, 2u);
    EXPECT_EQ(r[0].key, ~9u);
    EXPECT_EQ(r[2].key, ~5u);
}

TEST(RadixSort, PassesAndBuffers)
{
    auto sorted = records({9, 7, 7, 1});
    kqRadixSortDescending(sorted.data(), sorted.data() + sorted.size());
    EXPECT_EQ(kqGetLastRadixSortStats().passes, 0);
    EXPECT_EQ(sorted[3].key, ~1u);

    auto lowByte = records({0x100, 0x103, 0x101});
    kqRadixSortDescending(lowByte.data(), lowByte.data() + lowByte.size());
    EXPECT_EQ(kqGetLastRadixSortStats().passes, 1);
    EXPECT_EQ(lowByte[0].first, 1u);

    std::vector<kqSortRecord> many(1024);
    for (uint32_t i = 0; i < many.size(); ++i)
        many[i] = {i, 0, i};
    kqRadixSortDescending(many.data(), many.data() + many.size());
    EXPECT_EQ(kqGetLastRadixSortStats().blockBytes, 0u);
    many.push_back({0, 0, 5000});
    kqRadixSortDescending(many.data(), many.data() + many.size());
    EXPECT_EQ(kqGetLastRadixSortStats().blockBytes, 12300u);
}

TEST(RadixSort, EqualsStableSortOnManyRecords)
{
    std::mt19937 engine(7);
    auto rng = [&engine] { return uint32_t(engine()); };
    std::vector<kqSortRecord> r(100000);
    for (uint32_t i = 0; i < r.size(); ++i)
        r[i] = {i, rng(), (i % 3 == 0) ? rng() % 64 : rng()};
    std::vector<kqSortRecord> expected = r;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const kqSortRecord& a, const kqSortRecord& b) { return a.key > b.key; });
    ASSERT_EQ(kqRadixSortDescending(r.data(), r.data() + r.size()), kSuccess);
    for (size_t i = 0; i < r.size(); ++i)
    {
        ASSERT_EQ(r[i].first, expected[i].first) << i;
        ASSERT_EQ(r[i].second, expected[i].second);
        ASSERT_EQ(r[i].key, ~expected[i].key);
    }
}

TEST(RadixSort, ScratchComesFromTheTemporaryPoolAndGoesBack)
{
    VyxTest::MemorySeamRecorder seam;
    std::vector<kqSortRecord> many(kqRadixSortStackRecords + 1);
    for (uint32_t i = 0; i < many.size(); ++i)
        many[i] = {i, 0, i * 7919u};
    ASSERT_EQ(kqRadixSortDescending(many.data(), many.data() + many.size()), kSuccess);
    EXPECT_GT(kqGetLastRadixSortStats().blockBytes, 0u);
    EXPECT_EQ(seam.takenFrom(seam.poolFor(kqPoolId::kTemporary)), 1);
    for (size_t i = 1; i < many.size(); ++i)
        ASSERT_LE(many[i - 1].key, many[i].key) << i; // original keys descending
    EXPECT_EQ(seam.liveTotal(), 0) << "the scratch block is returned";
    EXPECT_EQ(seam.mismatchedFrees(), 0) << "to the pool it came from";
}

TEST(RadixSort, SmallSortsTakeNoBlock)
{
    VyxTest::MemorySeamRecorder seam;
    auto r = records({3, 1, 2});
    ASSERT_EQ(kqRadixSortDescending(r.data(), r.data() + r.size()), kSuccess);
    EXPECT_EQ(kqGetLastRadixSortStats().blockBytes, 0u);
    EXPECT_EQ(seam.liveTotal() + seam.mismatchedFrees(), 0);
}
