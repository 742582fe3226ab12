// Runs read from a container's own elements (its block may move or shift under them),
// and bad indices and counts, which are refused and change nothing.
#include <gtest/gtest.h>

#include "engine/core/containers/kqDataList.h"
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/containers/kqStringRefList.h"
#include "engine/core/containers/kqVector.h"
#include "support_counted.h"

using namespace Vyx::Core;
using VyxTest::Counted;

// Appends the list to itself. The pointer from data() is taken before the call, so the source must
// still be read correctly if the list gets a new block on the way from 4 to 8 elements. Each of
// the 8 elements holds one reference, which with the local's own makes 9.
TEST(ListOwnElements, ObjectAppendArrayOwn)
{
    Counted a{"a"};
    kqTObjectList<Counted> list;
    for (int i = 0; i < 4; ++i) list.append(&a);
    ASSERT_EQ(list.appendArray(list.size(), list.data()), kSuccess);
    EXPECT_EQ(list.size(), 8);
    EXPECT_EQ(a.refs, 9);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(list[i], &a);
    list.setCount(0);
}
TEST(ListOwnElements, ObjectInsertOwn)
{
    Counted a{"a"}, b{"b"}, c{"c"}, d{"d"};
    kqTObjectList<Counted> list;
    list.append(&a); list.append(&b); list.append(&c); list.append(&d);
    // The source is slots 0 and 1 while the insertion starts at slot 1, so the shift moves b
    // before it is copied. Reading slot 1 afterwards could give the wrong object; the right result
    // is a, then a and b, then b, c, d.
    ASSERT_EQ(list.insert(1, 2, list.data()), kSuccess);
    std::string s; for (auto* o : list) s += o->name;
    EXPECT_EQ(s, "aabbcd");
    list.setCount(0);
}
TEST(ListOwnElements, StringAppendArrayOwn)
{
    kqStringRefList list;
    list.append(kqStringRef("p1")); list.append(kqStringRef("p2")); list.append(kqStringRef("p3")); list.append(kqStringRef("p4"));
    ASSERT_EQ(list.appendArray(list.size(), list.data()), kSuccess);
    EXPECT_EQ(list.size(), 8);
    EXPECT_STREQ(list[7].c_str(), "p4");
}
TEST(ListOwnElements, StringInsertOwn)
{
    kqStringRefList list;
    list.append(kqStringRef("p1")); list.append(kqStringRef("p2")); list.append(kqStringRef("p3")); list.append(kqStringRef("p4"));
    ASSERT_EQ(list.insert(1, 2, list.data()), kSuccess);
    std::string s; for (auto& r : list) s += r.c_str();
    EXPECT_EQ(s, "p1p1p2p2p3p4");
}
TEST(ListOwnElements, TypedInsertOwn)
{
    kqIntList list;
    for (int i = 0; i < 4; ++i) list.append(i);
    ASSERT_EQ(list.insert(1, 2, list.data()), kSuccess);
    std::string s; for (int v : list) s += char('0' + v);
    EXPECT_EQ(s, "001123");
    kqIntList l2;
    for (int i = 0; i < 4; ++i) l2.append(i);
    // The arguments are the element count, the source and the element size in bytes, 4 for an int.
    ASSERT_EQ(l2.appendElements(4, l2.data(), 4), kSuccess);
    s.clear(); for (int v : l2) s += char('0' + v);
    EXPECT_EQ(s, "01230123");
}
TEST(ListOwnElements, VectorAppendRangeOwn)
{
    kqVector<kqStringRef> v;
    for (const char* t : {"v1", "v2", "v3", "v4"}) v.append(kqStringRef(t));
    // Both iterators point into the block that growth may replace, so the range must stay readable
    // until it has been copied.
    ASSERT_EQ(v.append(v.begin(), v.end()), kSuccess);
    std::string s; for (auto& r : v) s += r.c_str();
    EXPECT_EQ(s, "v1v2v3v4v1v2v3v4");
}
TEST(ListBadInput, NegativeCountsRefused)
{
    Counted a{"a"};
    kqTObjectList<Counted> list;
    list.append(&a);
    // A refused count must not act as zero either: the size check shows that the element was kept.
    EXPECT_EQ(list.setCount(-1), kFailure);
    EXPECT_EQ(list.size(), 1);
    kqStringRefList s;
    s.append(kqStringRef("neg"));
    EXPECT_EQ(s.setCount(-1), kFailure);
    EXPECT_EQ(s.size(), 1);
    kqVector<kqStringRef> v;
    v.append(kqStringRef("neg"));
    EXPECT_EQ(v.setCount(-1), kFailure);
    EXPECT_EQ(v.size(), 1);
    list.setCount(0);
}
TEST(ListBadInput, BadIndicesChangeNothing)
{
    Counted a{"a"}, b{"b"};
    kqTObjectList<Counted> list;
    list.append(&a); list.append(&b);
    Counted* one[] = {&a};
    EXPECT_EQ(list.insert(3, 1, one), kFailure);
    EXPECT_EQ(list.insert(-1, 1, one), kFailure);
    EXPECT_EQ(list.insertAt(5, &a), nullptr);
    // Index 2 is one past the last element. The range starts at a valid index but runs past the
    // end, and it is refused as a whole, so b stays.
    list.remove(2); list.remove(-1); list.removeRange(1, 2); list.removeUnordered(7);
    EXPECT_EQ(list.size(), 2);
    // One reference is the local's and one the list's, so the refused inserts kept none.
    EXPECT_EQ(a.refs, 2);
    kqStringRefList s;
    s.append(kqStringRef("bad-index"));
    s.remove(1); s.removeRange(0, 2); s.removeUnordered(-1); s.swap(0, 3);
    EXPECT_EQ(s.insertString(2, kqStringRef("x")), kFailure);
    EXPECT_EQ(s.size(), 1);
    kqIntList ints;
    ints.append(1);
    EXPECT_EQ(ints.insertElements(4, 1, &ints[0], 4), kFailure);
    EXPECT_EQ(ints.removeElement(3, 4), 1);
    list.setCount(0);
}
