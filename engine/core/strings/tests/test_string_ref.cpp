/*
 * Checks the counted reference to a pooled string: equal texts lead to one entry, and copies,
 * assignments and clears keep its count exact. References are built from literals, character
 * buffers and other references, mainly in the default pool.
 */
#include <gtest/gtest.h>

#include "engine/core/strings/kqStringBuffer.h"
#include "engine/core/strings/kqStringPool.h"

using namespace Vyx::Core;

TEST(StringRef, EqualTextsShareOneEntry)
{
    kqStringPool* pool = kqStringPool::getDefault();
    // The default pool is shared by the whole process, so the tests compare with this count
    // instead of expecting fixed numbers.
    uint32_t before = pool->getCount();
    {
        kqStringRef a("seed-shared");
        kqStringRef b("seed-shared");
        EXPECT_EQ(a.c_str(), b.c_str());
        EXPECT_EQ(kqStringPoolEntry::fromText(a)->refs.load(), 2u);
        EXPECT_EQ(pool->getCount(), before + 1);
        kqStringRef c("Seed-shared");
        EXPECT_NE(a, c);
        EXPECT_TRUE(a == "seed-shared");
    }
    EXPECT_EQ(pool->getCount(), before);
}

TEST(StringRef, NullAndEmptyDiffer)
{
    kqStringRef null;
    kqStringRef empty("");
    EXPECT_TRUE(null.isNull());
    ASSERT_FALSE(empty.isNull());
    EXPECT_EQ(kqHashStringRef(empty), 0x811c9dc5u);
    EXPECT_TRUE(null == static_cast<const char*>(nullptr));
    EXPECT_FALSE(null == "");
}

TEST(StringRef, SelfAssignmentKeepsEntry)
{
    kqStringRef a("seed-self");
    // The argument points into the entry that a already holds, with a count of 1. Dropping that
    // entry before interning the text would leave the pointer dangling.
    a = a.c_str();
    EXPECT_TRUE(a == "seed-self");
    const kqStringRef& alias = a;
    a = alias;
    EXPECT_TRUE(a == "seed-self");
}

TEST(StringRef, FromCharacterBuffers)
{
    kqStackStringBuf<32> stack("seed-buffer");
    kqStringBuffer grown;
    grown.append("seed-");
    grown.append("buffer");
    kqStringRef interned("seed-buffer");
    kqStringRef fromStack(stack);
    kqStringRef fromGrown(grown);
    EXPECT_EQ(fromStack, interned);
    EXPECT_EQ(fromGrown, interned);
    EXPECT_EQ(kqStringPoolEntry::fromText(interned)->refs.load(), 3u);

    kqStringRef assigned;
    assigned = grown;
    EXPECT_EQ(assigned, interned);
    // The buffer's text is interned before the old entry goes: assigning the same text
    // through a buffer never frees the entry.
    kqStringRef only(stack);
    // These clears leave one reference, so an assignment that released first would free the entry.
    fromStack.clear();
    fromGrown.clear();
    assigned.clear();
    interned.clear();
    const char* before = only.c_str();
    only = stack;
    EXPECT_EQ(only.c_str(), before);
    EXPECT_EQ(kqStringPoolEntry::fromText(only)->refs.load(), 1u);

    kqStringBuffer empty; // no storage yet: its text is the empty text, a real entry
    kqStringRef fromEmpty(empty);
    ASSERT_FALSE(fromEmpty.isNull());
    EXPECT_STREQ(fromEmpty.c_str(), "");
}

TEST(StringRef, HashOfAReferenceIsTheHashOfItsText)
{
    kqStringPool privatePool;
    ASSERT_EQ(privatePool.activate(), kSuccess);
    // The last text has bytes above 0x7F, where sign extension could make two hash routines
    // disagree.
    for (const char* text : {"", "a", "foobar", "asset/path/texture_42", "\xc9t\xe9"})
    {
        EXPECT_EQ(kqHashStringRef(kqStringRef(text)), kqHashString(text)) << text;
        EXPECT_EQ(kqHashStringRef(kqStringRef(text, &privatePool)), kqHashString(text)) << text;
    }
    EXPECT_EQ(kqHashString("foobar"), 0xbf9cf968u);
}
