/*
 * Checks the package sort's descending order, its stability and its behaviour when scratch room is
 * refused. Each record carries its place of addition in the drawable count, so the order after a
 * sort can be read back and compared with a table or with std::stable_sort. Runs of 1024 records
 * and of 1025 or more cover both the stack and the allocated scratch room.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/sg/sorter/kqRenderPackage.h"
#include "engine/sg/sorter/kqSortScratch.h"

using namespace Vyx::Sg;

namespace
{
// Records whose drawable count carries the order of addition.
std::vector<kqRenderPackage> records(const std::vector<uint32_t>& keys)
{
    std::vector<kqRenderPackage> v(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
    {
        // The tag has 16 bits, so runs must stay within 65536 records for the tags to be unique.
        v[i]._drawableCount = uint16_t(i);
        v[i]._key = keys[i];
    }
    return v;
}
std::vector<int> order(const std::vector<kqRenderPackage>& v)
{
    std::vector<int> o;
    for (const kqRenderPackage& r : v)
        o.push_back(r._drawableCount);
    return o;
}
// Bit patterns of positive floats rise with their value: 1.0f is 0x3F800000 and 4.0f is
// 0x40800000. Larger distances therefore sort first, and complemented ones last.
uint32_t bits(float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

struct SortCase
{
    const char* name;
    std::vector<uint32_t> keys;
    std::vector<int> expected;
};

int gFrees = 0;
void* failingAllocate(size_t)
{
    return nullptr;
}
void countingFree(void*, size_t)
{
    ++gFrees;
}
} // namespace

TEST(SortRenderPackages, TableOfOrders)
{
    // In the lowest-byte row the complemented low bytes are ff, 00, 7f, 00, which gives the order
    // 1, 3, 2, 0. The other three digits are shared and skipped, so a single pass runs and its
    // result must be copied back from the scratch room.
    const SortCase cases[] = {
        {"descending keys, equal keys in order of addition", {5, 9, 1, 9}, {1, 3, 0, 2}},
        {"opaque distance keys: nearest first", {~bits(4.0f), ~bits(1.0f)}, {1, 0}},
        {"transparent distance keys: farthest first", {bits(1.0f), bits(4.0f)}, {1, 0}},
        {"keys differing in the lowest byte only", {0x100, 0x1ff, 0x180, 0x1ff}, {1, 3, 2, 0}},
        {"already in order", {9, 7, 7, 1}, {0, 1, 2, 3}},
        {"one record", {42}, {0}},
    };
    for (const SortCase& c : cases)
    {
        std::vector<kqRenderPackage> v = records(c.keys);
        ASSERT_TRUE(kqSortRenderPackages(v.data(), v.data() + v.size())) << c.name;
        EXPECT_EQ(order(v), c.expected) << c.name;
        for (const kqRenderPackage& r : v) // keys come out complemented
            EXPECT_EQ(~r._key, c.keys[r._drawableCount]) << c.name;
    }
    EXPECT_TRUE(kqSortRenderPackages(nullptr, nullptr));
}

TEST(SortRenderPackages, LongRunsSortAsShortOnesWould)
{
    // 1025 records take scratch from the pool; the order is the stable descending one.
    std::vector<uint32_t> keys;
    // 1025 is one past the stack limit. The keys fit in 16 bits, so the two upper digits are
    // skipped and equal keys can occur.
    for (uint32_t i = 0; i < 1025; ++i)
        keys.push_back((i * 2654435761u) >> 7 & 0xffff);
    std::vector<kqRenderPackage> v = records(keys);
    ASSERT_TRUE(kqSortRenderPackages(v.data(), v.data() + v.size()));
    std::vector<int> expected(keys.size());
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = int(i);
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) { return keys[a] > keys[b]; });
    EXPECT_EQ(order(v), expected);
}

TEST(SortRenderPackages, WithoutScratchALongRunKeepsItsOrder)
{
    kqSortScratchSource old = kqSetSortScratchSource({&failingAllocate, &countingFree});
    std::vector<uint32_t> keys(1025);
    // Rising keys: any sorting at all would reverse the run and show up below.
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i] = uint32_t(i);
    std::vector<kqRenderPackage> v = records(keys);
    EXPECT_FALSE(kqSortRenderPackages(v.data(), v.data() + v.size()));
    for (size_t i = 0; i < v.size(); ++i)
    {
        EXPECT_EQ(v[i]._drawableCount, uint16_t(i));
        EXPECT_EQ(v[i]._key, keys[i]); // not complemented either
    }
    // Short runs still sort on the stack.
    std::vector<kqRenderPackage> s = records({1, 2});
    EXPECT_TRUE(kqSortRenderPackages(s.data(), s.data() + 2));
    EXPECT_EQ(order(s), (std::vector<int>{1, 0}));
    kqSetSortScratchSource(old);
    // Neither a refused allocation nor a run sorted on the stack may call free.
    EXPECT_EQ(gFrees, 0);
}

TEST(SortRenderPackages, HugeRunsOfFullKeysMatchAStableSort)
{
    // Full 32-bit keys, the extremes and many repeats: every digit moves.
    for (size_t n : {size_t(1024), size_t(4096), size_t(5000)})
    {
        std::vector<uint32_t> keys(n);
        uint32_t x = 12345;
        for (size_t i = 0; i < n; ++i)
        {
            x = x * 1664525u + 1013904223u;
            // The test for 7 comes first, so record 77 gets the highest key, not 0.
            keys[i] = i % 7 == 0 ? 0xffffffffu : i % 11 == 0 ? 0u : (x & 0xff00ff0fu);
        }
        std::vector<kqRenderPackage> v = records(keys);
        for (size_t i = 0; i < n; ++i)
            v[i]._drawableCount = uint16_t(i);
        ASSERT_TRUE(kqSortRenderPackages(v.data(), v.data() + v.size()));
        std::vector<int> expected(n);
        for (size_t i = 0; i < n; ++i)
            expected[i] = int(i);
        // The strict comparison leaves equal keys in order of addition, as the sort under test
        // must.
        std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) { return keys[a] > keys[b]; });
        EXPECT_EQ(order(v), expected) << n;
    }
}
