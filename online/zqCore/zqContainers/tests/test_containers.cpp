/*
 * Exercises the hash map, priority heap, array, queue and linked list through their public calls,
 * pinning exact capacities as well as contents. The containers live in an inner block, so their
 * destructors have run before sdk.stop() is compared with zero. Expected values depend on the
 * order of calls: a growth check holds only for the puts or pushes made just before it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/zqCore/zqContainers/zqArray.h"
#include "online/zqCore/zqContainers/zqHashMap.h"
#include "online/zqCore/zqContainers/zqLinkedList.h"
#include "online/zqCore/zqContainers/zqPriorityHeap.h"
#include "online/zqtest/zqTestLog.h"

using zqtest::SdkScope;

namespace {
// Sends every key to one bucket.
struct Colliding
{
    // One constant hash leaves equals() alone to tell keys apart, so lookups and removals have to
    // walk the chain.
    uint32_t getHash(const uint64_t&) const { return 7; }
    bool equals(const uint64_t& a, const uint64_t& b) const { return a == b; }
};
} // namespace

TEST(HashMap, ThresholdDoublingAndRefusedDuplicates)
{
    SdkScope sdk;
    {
        zqHashMap<uint64_t, int> map(4, 0.75f);
        EXPECT_EQ(map.getBucketCount(), 4u);
        // The threshold is buckets times load factor: 4 * 0.75 = 3, and after doubling 8 * 0.75 =
        // 6.
        EXPECT_EQ(map.getThreshold(), 3u);
        for (uint64_t k = 1; k <= 3; ++k)
            EXPECT_TRUE(map.put(k, int(k * 10)));
        EXPECT_EQ(map.getBucketCount(), 4u);
        EXPECT_TRUE(map.put(4, 40)); // the fourth doubles first
        EXPECT_EQ(map.getBucketCount(), 8u);
        EXPECT_EQ(map.getThreshold(), 6u);
        // A put on an existing key is refused rather than overwriting, so key 2 must still read 20
        // and not 99.
        EXPECT_FALSE(map.put(2, 99));
        int v = 0;
        EXPECT_TRUE(map.get(2, &v));
        EXPECT_EQ(v, 20);
        // Neither request may change the table: 8 is the present count, and 5 is below it.
        EXPECT_FALSE(map.resize(8));
        EXPECT_FALSE(map.resize(5));
        EXPECT_EQ(map.getBucketCount(), 8u);
        for (uint64_t k = 1; k <= 4; ++k)
            EXPECT_TRUE(map.contains(k));
        EXPECT_TRUE(map.remove(3, &v));
        EXPECT_EQ(v, 30);
        EXPECT_FALSE(map.remove(3));
        // Removed entries' nodes are used again: a remove and a put reach no allocator.
        const uint64_t blocks = zqMallocMemory::getOutstandingBlocks();
        EXPECT_TRUE(map.remove(1));
        EXPECT_TRUE(map.put(11, 110));
        EXPECT_EQ(zqMallocMemory::getOutstandingBlocks(), blocks);
        map.clear();
        EXPECT_EQ(map.getSize(), 0u);
        EXPECT_EQ(map.getBucketCount(), 8u);
        EXPECT_FALSE(map.get(1, &v));

        // The hash: bytes in memory order, base 31, first byte highest.
        zqHashingClass<uint64_t> hashing;
        // Eight different bytes make the result depend on byte order; the first byte in memory
        // ends up multiplied by 31 seven times, modulo 2^32.
        const uint64_t key = 0x0102030405060708ull;
        uint32_t h = 0;
        for (int i = 0; i < 8; ++i)
            h = h * 31u + reinterpret_cast<const uint8_t*>(&key)[i];
        EXPECT_EQ(hashing.getHash(key), h);
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(HashMap, CollidingKeysShareAChainAndZeroCapacityStillWorks)
{
    SdkScope sdk;
    {
        zqHashMap<uint64_t, int, Colliding> map(16, 0.75f);
        EXPECT_TRUE(map.put(1, 1));
        EXPECT_TRUE(map.put(2, 2)); // the head of the chain
        // Removing 2 must relink the bucket so that 1, further along the same chain, can still be
        // reached.
        EXPECT_TRUE(map.remove(2));
        int v = 0;
        EXPECT_TRUE(map.get(1, &v));
        EXPECT_EQ(v, 1);
        // find gives the stored value itself, along the chain too.
        ASSERT_NE(map.find(1), nullptr);
        EXPECT_EQ(*map.find(1), 1);
        EXPECT_EQ(map.find(2), nullptr);

        // nextPowerOf2 gives 0 for 0 and past 2^31: the table used to get no buckets at all.
        zqHashMap<uint64_t, int> none(0, 0.75f);
        EXPECT_EQ(none.getBucketCount(), 1u);
        // Starting from a single bucket, a hundred puts force repeated doubling, and key 77 has to
        // survive the rehashes.
        for (uint64_t k = 0; k < 100; ++k)
            EXPECT_TRUE(none.put(k, int(k)));
        EXPECT_TRUE(none.get(77, &v));
        EXPECT_EQ(v, 77);
        // Rounding 0x80000001 up would need 2^32, which 32 bits cannot hold, so the count stops at
        // 2^31. The extra parentheses keep the comma between the template arguments from splitting
        // the macro's arguments.
        EXPECT_EQ((zqHashMap<uint64_t, int>::bucketCountFor(0x80000001u)), 0x80000000u);
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(PriorityHeap, OrdersAndEmptiesAndShrinks)
{
    SdkScope sdk;
    {
        zqPriorityHeap<int> heap(128);
        // The array has one slot more than the capacity asked for.
        EXPECT_EQ(heap.getArrayCapacity(), 129u);
        const int values[] = {5, 3, 9, 1, 7, 2, 8, 6, 4, 0};
        for (int v : values)
            heap.enqueue(v);
        std::vector<int> out;
        while (!heap.isEmpty())
        {
            out.push_back(heap.top());
            heap.dequeue();
        }
        EXPECT_EQ(out, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        EXPECT_LT(heap.getArrayCapacity(), 129u); // halved once less than a quarter full
        // Dequeuing an empty heap must only log. The enqueue of 42 that follows has to land at
        // index 0, which shows that the count did not drop below zero.
        heap.dequeue();
        EXPECT_EQ(sdk.log.count("the heap is empty"), 1u);
        heap.enqueue(42);
        EXPECT_EQ(heap.at(0), 42);
        heap.dequeue();
        EXPECT_TRUE(heap.isEmpty());
        heap.enqueue(7);
        EXPECT_EQ(heap.at(0), 7);

        zqPriorityHeap<int> many(4);
        std::vector<int> sorted;
        // 7919 shares no factor with 500, so the products modulo 500 give each value from 0 to 499
        // exactly once, in scrambled order.
        for (int i = 0; i < 500; ++i)
            many.enqueue((i * 7919) % 500);
        while (!many.isEmpty())
        {
            sorted.push_back(many.top());
            many.dequeue();
        }
        // Fatal on purpose: the loop below indexes 500 elements and must not run on a shorter
        // vector.
        ASSERT_EQ(sorted.size(), 500u);
        for (int i = 0; i < 500; ++i)
            EXPECT_EQ(sorted[size_t(i)], i);
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(Array, GrowthRulesAndRangeChecks)
{
    SdkScope sdk;
    {
        zqArray<int> a;
        // Capacity grows by the larger of itself and the request: 0 + 1 = 1, 1 + 1 = 2, then 2 + 2
        // = 4.
        EXPECT_EQ(a.pushBack(1), 1u);
        EXPECT_EQ(a.getCapacity(), 1u);
        a.pushBack(2);
        EXPECT_EQ(a.getCapacity(), 2u);
        a.pushBack(3);
        EXPECT_EQ(a.getCapacity(), 4u);
        // Index 9 needs 10 slots, 6 more than the present 4. As 6 exceeds 4, the capacity becomes
        // exactly 10, and elements 3 to 8 are default-filled with 0.
        EXPECT_TRUE(a.setGrow(9, 10));
        EXPECT_EQ(a.getSize(), 10u);
        EXPECT_EQ(a[5], 0);
        EXPECT_EQ(a[9], 10);
        EXPECT_EQ(a[10], 0);
        EXPECT_EQ(sdk.log.count("zqArray<T>::operator[], rangecheck failed"), 1u);
        zqArray<std::string> strings;
        // Strings own memory, so growth has to copy-construct each one into the new array and
        // destroy the old one; moving raw bytes would not do.
        strings.pushBack("kept across growth");
        for (int i = 0; i < 20; ++i)
            strings.pushBack(std::to_string(i));
        EXPECT_EQ(strings[0], "kept across growth");
        zqArray<std::string> copy(strings);
        // Index 0 holds the first string and indices 1 to 20 hold "0" to "19".
        EXPECT_EQ(copy[20], "19");

        zqQueue<int> q;
        q.push(1);
        q.push(2);
        int v = 0;
        EXPECT_TRUE(q.pop(&v));
        EXPECT_EQ(v, 1);
        zqLinkedList<int> list;
        auto* first = list.append(1);
        list.append(3);
        // Inserting after the head must link 2 between 1 and 3 and leave the tail at 3.
        list.insertAfter(first, 2);
        EXPECT_EQ(list.getTail()->value, 3);
        EXPECT_EQ(list.getHead()->next->value, 2);
        EXPECT_EQ(list.getCount(), 3u);
    }
    EXPECT_EQ(sdk.stop(), 0u);
}
