/*
 * Checks the dependency-ordered list, the handle pool, the interned-string list and the sorted
 * unique insert, partly through their calls and partly by reading their fields. The dependency
 * tests fill a list with lettered objects, add edges that run from an object to what it depends
 * on, sort, and read the letters back as one string. The pool test reads the free chain straight
 * from the slots, while the string tests watch reference counts to see when an element is let go.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/containers/kqDependencyOrderedList.h"
#include "engine/core/containers/kqHandlePool.h"
#include "engine/core/containers/kqSortedInsert.h"
#include "engine/core/containers/kqStringRefList.h"
#include "engine/core/object/kqMetaObject.h"

using namespace Vyx::Core;

namespace
{
struct Node : kqObject
{
    explicit Node(char n) : name(n) {}
    char name;
};
// Casts each element to Node without a check, so a list passed here must hold nothing but Nodes.
std::string order(const kqDependencyOrderedList& list)
{
    std::string s;
    for (int i = 0; i < list.getCount(); ++i)
        s += static_cast<Node*>(list[i])->name;
    return s;
}
} // namespace

TEST(DependencyList, ObjectsBeforeTheirDependencies)
{
    Node a('A'), b('B'), c('C');
    kqDependencyOrderedList list;
    list.append(&a, false);
    list.append(&b, false);
    list.append(&c, false);
    list.addDependency(&a, &b);
    list.addDependency(&b, &c);
    ASSERT_EQ(list.sort(), kSuccess);
    // The visit finishes an object only after what it depends on: from A it goes down to B and
    // then C, so C is done first. The sorted list is this finish order reversed, which gives ABC.
    EXPECT_EQ((*list._visitDone)[0], &c);
    EXPECT_EQ((*list._visitDone)[1], &b);
    EXPECT_EQ((*list._visitDone)[2], &a);
    EXPECT_EQ(order(list), "ABC");
    EXPECT_FALSE(list.isDirty());
}

TEST(DependencyList, OrderTable)
{
    // Visits start in append order and the finish order is then reversed, so even unrelated
    // objects have a fixed place: ABC without dependencies finishes as A, B, C and comes out as
    // CBA. The expected strings pin this exact order, not just a valid one.
    struct Case
    {
        const char* objects;
        const char* deps; // pairs: first depends on second
        const char* expected;
    } cases[] = {
        {"CBA",
         "AB"
         "BC",
         "ABC"},
        {"ABC", "", "CBA"},
        {"ABCD",
         "DA"
         "CA",
         "DCBA"},
        {"XY", "YX", "YX"},
    };
    for (const Case& c : cases)
    {
        // Declared before the list, so the nodes are destroyed after it. A letter picks its node
        // by its distance from A, so the table may use only A to Z.
        Node nodes[26] = {Node('A'), Node('B'), Node('C'), Node('D'), Node('E'), Node('F'), Node('G'),
                          Node('H'), Node('I'), Node('J'), Node('K'), Node('L'), Node('M'), Node('N'),
                          Node('O'), Node('P'), Node('Q'), Node('R'), Node('S'), Node('T'), Node('U'),
                          Node('V'), Node('W'), Node('X'), Node('Y'), Node('Z')};
        kqDependencyOrderedList list;
        for (const char* p = c.objects; *p; ++p)
            list.append(&nodes[*p - 'A'], true);
        // Steps two letters at a time, so deps needs an even length; with an odd one the step
        // would jump over the terminating zero.
        for (const char* p = c.deps; *p; p += 2)
            list.addDependency(&nodes[p[0] - 'A'], &nodes[p[1] - 'A']);
        ASSERT_EQ(list.sort(), kSuccess) << c.objects;
        std::string got = order(list);
        // Every object stands before what it depends on.
        for (const char* p = c.deps; *p; p += 2)
            EXPECT_LT(got.find(p[0]), got.find(p[1])) << c.objects << " " << got;
        EXPECT_EQ(got, c.expected) << c.objects;
    }
}

TEST(DependencyList, CycleFailsAndKeepsOrder)
{
    Node a('A'), b('B'), c('C');
    kqDependencyOrderedList list;
    list.append(&a, false);
    list.append(&b, false);
    list.append(&c, false);
    list.addDependency(&a, &b);
    list.addDependency(&b, &c);
    list.addDependency(&c, &a);
    // A needs B, B needs C and C needs A, so no order exists. The failed sort leaves the elements
    // as they were appended and the list still dirty.
    EXPECT_EQ(list.sort(), kFailure);
    EXPECT_EQ(order(list), "ABC");
    EXPECT_TRUE(list.isDirty());
    list.addDependency(&a, &a);
    // Opening the big cycle leaves the edge from A to itself, and a cycle of one object is enough
    // to fail.
    EXPECT_EQ(list.removeDependency(&c, &a), kSuccess);
    EXPECT_EQ(list.sort(), kFailure); // A depends on itself
}

TEST(DependencyList, RemovalAndUnique)
{
    Node a('A'), b('B');
    kqDependencyOrderedList list;
    list.append(&a, true);
    list.sort();
    // The unique append adds no second A, yet it marks the freshly sorted list dirty again.
    list.append(&a, true);
    EXPECT_EQ(list.getCount(), 1);
    EXPECT_TRUE(list.isDirty());
    EXPECT_EQ(list.removeDependency(&a, &b), kFailure);
    list.addDependency(&a, &b);
    EXPECT_EQ(list.removeDependency(&a, &b), kSuccess);
    // B took part in an edge but was never appended, so there is no element to remove.
    EXPECT_EQ(list.remove(&b), kFailure);
    list.addDependency(&b, &a);
    // Takes A out of the dependency graph only: it is still an element, so the remove below
    // succeeds.
    list.removeVertex(&a);
    EXPECT_EQ(list.remove(&a), kSuccess);
    EXPECT_EQ(list.getCount(), 0);
}

TEST(DependencyList, CheckPointsByInternedText)
{
    kqDependencyOrderedList list;
    list.addCheckPoint("ready");
    list.addCheckPoint("ready");
    list.addCheckPoint(nullptr);
    // Neither duplicates nor null are filtered: two ready and one null make 3. Removing ready
    // later takes both and leaves the null entry.
    EXPECT_EQ(list._checkPoints->getCount(), 3);
    std::string copy = "ready";
    // Compares pointers, not text: a search with a separate copy must return the interned address.
    EXPECT_EQ(list.findCheckPoint(copy.c_str()), kqStringRef("ready").c_str());
    list.removeCheckPoint("ready");
    EXPECT_EQ(list._checkPoints->getCount(), 1);
    EXPECT_EQ(list.findCheckPoint("ready"), nullptr);
}

TEST(HandlePool, ChainOfNewSlots)
{
    kqUnsignedIntHandlePool pool;
    EXPECT_EQ(pool.getElementSize(), -1);
    EXPECT_EQ(pool.getAlignment(), 4u);
    ASSERT_EQ(pool.setCapacity(10), kSuccess);
    // The free slots are chained through their own contents: the head is 0, slot 0 holds 1, slot 8
    // holds 9, and slot 9 ends the chain with 0xFFFF.
    EXPECT_EQ(pool._freeHandle, 0);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ((*pool._handleList)[i], i + 1);
    EXPECT_EQ((*pool._handleList)[9], 0xFFFF);
    EXPECT_EQ(pool[9], 0u);
    EXPECT_EQ(pool.setCapacity(kqHandlePool::kMaxElements + 1), kFailure);
}

TEST(StringRefList, OperationsKeepCounts)
{
    kqStringRef a("srl-a"), b("srl-b"), c("srl-c"), d("srl-d"), s("srl-s");
    // Takes its argument by reference, since a copied string ref would itself add one to the count
    // being read.
    auto refs = [](const kqStringRef& r) { return kqStringPoolEntry::fromText(r)->refs.load(); };
    kqStringRefList list;
    kqStringRef all[] = {a, b, c, d};
    list.appendArray(4, all);
    list.removeRange(1, 2);
    ASSERT_EQ(list.getCount(), 2);
    EXPECT_EQ(list[0], a);
    EXPECT_EQ(list[1], d);
    EXPECT_EQ(refs(b), 2u); // the array and the local: released once
    // The slot past the new count must be emptied too; a reference left there would keep its text
    // alive.
    EXPECT_TRUE(list.data()[2].isNull());
    list.setAll(s);
    EXPECT_EQ(refs(s), 3u); // the local and two elements
    list.clear();
    kqStringRef three[] = {a, b, c};
    list.appendArray(3, three);
    // Fills the hole with the last element instead of shifting the rest: a, b, c becomes c, b.
    list.removeUnordered(0);
    EXPECT_EQ(list[0], c);
    EXPECT_EQ(list[1], b);
    list.swap(0, 0);
    EXPECT_EQ(refs(c), 4u); // local, two arrays, one element
    // Puts a and b from the array at index 1, turning c, b into c, a, b, b.
    list.insert(1, 2, three);
    EXPECT_EQ(list[1], a);
    EXPECT_EQ(list[2], b);
    EXPECT_EQ(list[3], b);
    list.setCount(1);
    EXPECT_EQ(refs(b), 3u); // local and two arrays: both elements released
}

TEST(StringRefList, SortedUniqueByEntryIdentity)
{
    kqStringRefList list;
    kqStringRef x("sorted-x"), y("sorted-y");
    kqSortedInsertUnique(list, x, kqStringRefAddressLess());
    kqSortedInsertUnique(list, y, kqStringRefAddressLess());
    // Equal text shares one pool entry, so this finds x already present and gets back the element
    // in place. The order is by address, which is why the check below compares pointers and not
    // letters.
    kqStringRef* again = kqSortedInsertUnique(list, kqStringRef("sorted-x"), kqStringRefAddressLess());
    EXPECT_EQ(list.getCount(), 2);
    EXPECT_EQ(*again, x);
    EXPECT_LT(reinterpret_cast<uintptr_t>(list[0].c_str()), reinterpret_cast<uintptr_t>(list[1].c_str()));
}

// The vertex map is ready at creation with room for 64 vertices, made in C++ or by the meta
// object.
TEST(DependencyList, VertexMapStartsAt64)
{
    kqDependencyOrderedList inCpp;
    ASSERT_NE(inCpp._vertexMap, nullptr);
    EXPECT_EQ(inCpp._vertexMap->getCapacity(), 64u);
    auto* made = static_cast<kqDependencyOrderedList*>(
        kqMetaObject::createInstance(kqDependencyOrderedList::getClassMetaSafe(), nullptr));
    ASSERT_NE(made, nullptr);
    ASSERT_NE(made->_vertexMap, nullptr);
    EXPECT_EQ(made->_vertexMap->getCapacity(), 64u);
    EXPECT_NE(made->_vertexMap->_hashFunc, nullptr);
    made->release();
}
