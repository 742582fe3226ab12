#include <gtest/gtest.h>

#include "engine/core/containers/kqContainerGrowth.h"
#include "engine/core/containers/kqDataList.h"
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/containers/kqSortedInsert.h"
#include "engine/core/containers/kqStringRefList.h"
#include "support_counted.h"

using namespace Vyx::Core;
using VyxTest::Counted;
using VyxTest::releaseLog;

TEST(Growth, RuleTable)
{
    struct Case
    {
        int64_t current, needed, expected;
    } cases[] = {
        {0, 0, 4},          {0, 1, 4},
        {4, 5, 8},          {0, 5, 8},
        {3, 4, 4},          {1, 1, 4},
        {100, 2, 100},      {512, 513, 1024},
        {1024, 1025, 2048}, {2048, 2049, 3072},
        {1500, 1501, 2524}, {0, 1025, 2048},
        {0, 4097, 5120},    {INT32_MAX - 10, INT32_MAX + 1LL, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kqGrowCapacity(c.current, c.needed), c.expected) << c.current << " " << c.needed;
}

TEST(DataList, CapacityFollowsGrowthRule)
{
    kqIntList list;
    EXPECT_EQ(list.setCount(1), kSuccess);
    EXPECT_EQ(list.getCapacity(), 4);
    list.setCount(5);
    EXPECT_EQ(list.getCapacity(), 8);
    list.setCapacity(100);
    list.setCount(2);
    EXPECT_EQ(list.getCapacity(), 100);
    list.setCapacity(1024);
    list.setCount(1025);
    EXPECT_EQ(list.getCapacity(), 2048);
    list.setCount(2049);
    EXPECT_EQ(list.getCapacity(), 3072);
}

TEST(DataList, UntypedSetCountZeroAllocatesTypedDoesNot)
{
    kqIntList a, b;
    EXPECT_EQ(a.kqDataList::setCount(0, 4), kSuccess);
    EXPECT_EQ(a.getCapacity(), 4);
    EXPECT_NE(a.getData(), nullptr);
    b.setCount(0);
    EXPECT_EQ(b.getCapacity(), 0);
    EXPECT_EQ(b.getData(), nullptr);
}

TEST(DataList, PreWriteCleanAndRemove)
{
    kqIntList list;
    int values[] = {1, 2, 3};
    ASSERT_EQ(list.appendElements(3, values, 4), kSuccess);
    EXPECT_EQ(list.getCount(), 3);
    EXPECT_EQ(list.getCapacity(), 4);
    list.remove(0, 1, 4);
    EXPECT_EQ(list[0], 2);
    EXPECT_EQ(list[2], 3); // the vacated slot keeps its value until clean
    list.clean();
    EXPECT_EQ(list[2], 0);
    EXPECT_EQ(list.removeElement(1, 4), 1);
    list.setCapacity(8);
    list.preWrite();
    EXPECT_EQ(list.getCapacity(), 1);
    list.setCount(0);
    list.preWrite();
    EXPECT_EQ(list.getCapacity(), 0);
    EXPECT_EQ(list.getData(), nullptr);
}

TEST(DataList, InsertElementsOpensRun)
{
    kqIntList list;
    int a[] = {1, 5};
    int b[] = {2, 3, 4};
    list.appendElements(2, a, 4);
    list.insertElements(1, 3, b, 4);
    ASSERT_EQ(list.getCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(list[i], i + 1);
}

TEST(DataList, SetCapacityTooLargeFailsAndKeepsList)
{
    kqIntList list;
    list.append(7);
    EXPECT_EQ(list.setCapacity(INT32_MAX), kFailure);
    EXPECT_EQ(list.getCapacity(), 4);
    EXPECT_EQ(list[0], 7);
    EXPECT_EQ(list.setCapacity(-1), kFailure);
}

class ObjectListTest : public ::testing::Test
{
protected:
    void SetUp() override { releaseLog().clear(); }
    Counted a{"a"}, b{"b"}, c{"c"}, d{"d"}, x{"x"}, y{"y"};
    std::string names(const kqTObjectList<Counted>& l)
    {
        std::string s;
        for (int i = 0; i < l.getCount(); ++i)
            s += l[i] ? l[i]->name : "-";
        return s;
    }
};

TEST_F(ObjectListTest, AppendTwiceTwoReferencesRemoveNullsSlot)
{
    kqTObjectList<Counted> list;
    list.append(&a);
    list.append(&a);
    EXPECT_EQ(a.refs, 3);
    list.remove(0);
    EXPECT_EQ(a.refs, 2);
    EXPECT_EQ(list[0], &a);
    EXPECT_EQ(list.data()[1], nullptr);
}

TEST_F(ObjectListTest, InsertAndRemoveOrders)
{
    kqTObjectList<Counted> list;
    list.append(&x);
    list.append(&y);
    Counted* run[] = {&a, &b, &c};
    list.insert(1, 3, run);
    EXPECT_EQ(names(list), "xabcy");
    list.removeRange(1, 2);
    EXPECT_EQ(names(list), "xcy");
    EXPECT_EQ(releaseLog(), (std::vector<std::string>{"b", "a"}));
    releaseLog().clear();
    list.removeUnordered(0);
    EXPECT_EQ(names(list), "yc");
    EXPECT_EQ(releaseLog(), std::vector<std::string>{"x"});
    EXPECT_EQ(list.data()[2], nullptr);
    EXPECT_EQ(list.data()[3], nullptr);
}

TEST_F(ObjectListTest, RemoveRangeReleasesLastFirstAndNullsTail)
{
    kqTObjectList<Counted> list;
    Counted* all[] = {&a, &b, &c, &d};
    list.appendArray(4, all);
    list.removeRange(1, 2);
    EXPECT_EQ(names(list), "ad");
    EXPECT_EQ(releaseLog(), (std::vector<std::string>{"c", "b"}));
    EXPECT_EQ(list.data()[2], nullptr);
    EXPECT_EQ(list.data()[3], nullptr);
}

TEST_F(ObjectListTest, AppendArrayGrowsOnce)
{
    kqTObjectList<Counted> list;
    Counted* four[] = {&x, &x, &x, &x};
    list.appendArray(4, four);
    ASSERT_EQ(list.getCapacity(), 4);
    Counted* three[] = {&a, &b, &c};
    list.appendArray(3, three);
    EXPECT_EQ(list.getCapacity(), 8);
    EXPECT_EQ(a.refs + b.refs + c.refs, 6);
}

TEST_F(ObjectListTest, SetAllAndSetCount)
{
    kqTObjectList<Counted> list;
    Counted* three[] = {&a, &b, &c};
    list.appendArray(3, three);
    list.setAll(&d);
    EXPECT_EQ(d.refs, 4);
    EXPECT_EQ(a.refs + b.refs + c.refs, 3);
    list.setAll(nullptr);
    EXPECT_EQ(d.refs, 1);
    EXPECT_EQ(list.getCount(), 3);
    list.setAll(&x);
    list.setCount(5);
    EXPECT_EQ(list[3], nullptr);
    releaseLog().clear();
    list.setAll(nullptr);
    list.appendArray(3, three);
    releaseLog().clear();
    list.setCount(5);
    EXPECT_EQ(releaseLog(), (std::vector<std::string>{"a", "b", "c"}));
}

// An element whose release re-enters the list sees it already shortened.
struct Reentrant : Counted
{
    kqDataList* list = nullptr;
    int seenCount = -1;
    void release()
    {
        Counted::release();
        seenCount = list->getCount();
    }
};

TEST_F(ObjectListTest, ClearLowersCountBeforeRelease)
{
    kqTObjectList<Reentrant> list;
    Reentrant r[3];
    for (auto& e : r)
    {
        e.list = &list;
        list.append(&e);
    }
    list.clear();
    EXPECT_EQ(r[2].seenCount, 2);
    EXPECT_EQ(r[0].seenCount, 0);
    EXPECT_EQ(list.getCapacity(), 4);
}

TEST_F(ObjectListTest, DestructionReleasesEveryElement)
{
    {
        kqTObjectList<Counted> list;
        list.append(&a);
        list.append(&b);
        list.setCapacity(1); // cut-off element dropped, and the count follows
        EXPECT_EQ(b.refs, 1);
        EXPECT_EQ(list.getCount(), 1);
    }
    EXPECT_EQ(a.refs, 1);
}

// A list appended onto itself doubles its elements; growth must not leave the source
// pointing into the block it just gave back.
TEST_F(ObjectListTest, AppendListOntoItself)
{
    for (int start : {1, 3, 4, 5})
    {
        kqTObjectList<Counted> list;
        Counted* all[] = {&a, &b, &c, &d, &x};
        list.appendArray(start, all);
        std::string before = names(list);
        ASSERT_EQ(list.appendList(list), kSuccess);
        EXPECT_EQ(names(list), before + before) << start;
        EXPECT_EQ(a.refs, 3) << start;
        list.setCount(0);
    }
}

TEST(StringRefList, AppendOntoItselfAndFromItsOwnElements)
{
    kqStringRef s("self-append-string");
    auto* entry = kqStringPoolEntry::fromText(s);
    uint32_t base = entry->refs.load();
    {
        kqStringRefList list;
        for (int i = 0; i < 4; ++i)
            list.append(s);
        ASSERT_EQ(list.getCapacity(), 4);
        ASSERT_EQ(list.appendList(list), kSuccess);
        EXPECT_EQ(list.getCount(), 8);
        EXPECT_EQ(entry->refs.load(), base + 8);
        // The list is full: appending one of its own elements grows it under that element.
        ASSERT_EQ(list.append(list[0]), kSuccess);
        ASSERT_EQ(list.getCount(), 9);
        EXPECT_EQ(list[8], s);
        EXPECT_EQ(entry->refs.load(), base + 9);
    }
    EXPECT_EQ(entry->refs.load(), base);
}

// A field-driven reset ends with userReset(true): object and string lists let go of every
// element; a loader's userReset(false) keeps what it read.
TEST_F(ObjectListTest, UserResetReleasesEveryElementInOrder)
{
    kqTObjectList<Counted> list;
    Counted* all[] = {&a, &b, &c};
    list.appendArray(3, all);
    kqObject* object = &list;
    object->userReset(false);
    EXPECT_EQ(list.getCount(), 3);
    EXPECT_TRUE(releaseLog().empty());
    object->userReset(true);
    EXPECT_EQ(list.getCount(), 0);
    EXPECT_EQ(list.getCapacity(), 4);
    EXPECT_EQ(releaseLog(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(a.refs + b.refs + c.refs, 3);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list.data()[i], nullptr);

    kqStringRef s("user-reset-string");
    auto* entry = kqStringPoolEntry::fromText(s);
    uint32_t base = entry->refs.load();
    kqStringRefList strings;
    strings.append(s);
    strings.append(s);
    kqObject* stringsObject = &strings;
    stringsObject->userReset(false);
    EXPECT_EQ(strings.getCount(), 2);
    stringsObject->userReset(true);
    EXPECT_EQ(strings.getCount(), 0);
    EXPECT_EQ(entry->refs.load(), base);
    EXPECT_TRUE(strings.data()[0].isNull());
}

TEST_F(ObjectListTest, AppendUniqueAndSortedInsertOnObjectLists)
{
    kqTObjectList<Counted> list;
    Counted** first = kqAppendUnique(list, &a);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first, &a);
    EXPECT_EQ(a.refs, 2);
    EXPECT_EQ(kqAppendUnique(list, &a), list.data()) << "present: no new reference";
    EXPECT_EQ(a.refs, 2);
    EXPECT_EQ(*kqAppendUnique(list, &b), &b);
    EXPECT_EQ(names(list), "ab");

    // Ordered by name; an equal element goes in front of the ones already there.
    auto byName = [](const Counted* l, const Counted* r) { return l->name < r->name; };
    kqTObjectList<Counted> sorted;
    Counted c2{"c"};
    for (Counted* o : {&d, &b, &c, &a, &c2})
    {
        Counted** slot = kqSortedInsert(sorted, o, byName);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(*slot, o);
    }
    EXPECT_EQ(names(sorted), "abccd");
    EXPECT_EQ(sorted[2], &c2);
    EXPECT_EQ(c2.refs, 2);
    EXPECT_EQ(*kqSortedInsertUnique(sorted, &c, byName), &c2) << "an equal element is returned";
    EXPECT_EQ(sorted.getCount(), 5);
    sorted.setCount(0);
    EXPECT_EQ(c2.refs, 1);
    EXPECT_EQ(d.refs, 1);
}
