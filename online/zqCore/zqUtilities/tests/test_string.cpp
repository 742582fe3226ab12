/*
 * Checks the string's capacity rounding, its copy-on-write sharing and the edges of substring and
 * find. Sharing is observed through buffer addresses and reference counts, and capacity through
 * the allocator's outstanding bytes. Strings live in inner blocks so that their buffers are
 * released before sdk.stop() is checked.
 */
#include <gtest/gtest.h>

#include <string>

#include "online/zqCore/zqUtilities/zqString.h"
#include "online/zqtest/zqTestLog.h"

using zqtest::SdkScope;

namespace {
size_t allocationOf(const zqString& s)
{
    return s.getCapacity() + 12; // the three header words
}
} // namespace

TEST(String, CapacityRoundsLengthPlusOneUpTo64)
{
    SdkScope sdk;
    {
        const uint64_t before = zqMallocMemory::getOutstandingBytes();
        zqString s63(std::string(63, 'a').c_str());
        EXPECT_EQ(s63.getCapacity(), 64u);
        EXPECT_EQ(zqMallocMemory::getOutstandingBytes() - before, allocationOf(s63));
        zqString s64(std::string(64, 'a').c_str());
        // 64 characters and the terminator need 65 bytes, which rounds up to 128; 63 characters
        // fill 64 exactly.
        EXPECT_EQ(s64.getCapacity(), 128u);
        EXPECT_EQ(zqString::capacityFor(0), 64u);
        // Lengths near 2^32 used to wrap into a small capacity.
        EXPECT_EQ(zqString::capacityFor(0xFFFFFFFFull), 0u);
        // The integer constructor takes a length. One whose capacity comes out as 0 is logged and
        // leaves the shared empty string.
        zqString huge(uint32_t(0xFFFFFFFFu));
        EXPECT_EQ(huge.getLength(), 0u);
        EXPECT_TRUE(huge.isSharedEmpty());
        EXPECT_EQ(sdk.log.count("does not fit"), 1u);
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(String, SharedBuffersAreReplacedNeverWritten)
{
    SdkScope sdk;
    {
        zqString first("hello");
        zqString copy(first);
        EXPECT_EQ(first.getBuffer(), copy.getBuffer());
        EXPECT_EQ(first.getReferenceCount(), 2u);
        // Assigning to one holder of a shared buffer must leave the other holder's text alone.
        copy = "world";
        EXPECT_EQ(first, "hello");
        EXPECT_EQ(copy, "world");

        zqString shared(first);
        shared = "";
        EXPECT_EQ(shared.getCapacity(), 64u); // a new buffer for the empty text
        EXPECT_EQ(shared.getLength(), 0u);
        EXPECT_EQ(first, "hello");

        // Unshared with room: written in place.
        const char* before = copy.getBuffer();
        // Five characters, two more and the terminator take 8 of the 64 bytes, so the address must
        // not change.
        copy += "!!";
        EXPECT_EQ(copy.getBuffer(), before);
        EXPECT_EQ(copy, "world!!");
        zqString alias(copy);
        // alias shares its buffer with copy here, so even an append that would fit has to move to
        // a new buffer.
        alias += '?';
        EXPECT_EQ(copy, "world!!");
        EXPECT_EQ(alias, "world!!?");
        // The source is the very buffer being extended: 8 characters have to become 16 without
        // rereading appended ones.
        alias += alias;
        EXPECT_EQ(alias, "world!!?world!!?");
        EXPECT_TRUE((zqString() + zqString("")).isSharedEmpty());
        EXPECT_EQ(zqString("ab") + "cd", "abcd");
    }
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(String, SubstringAndFindEdges)
{
    SdkScope sdk;
    {
        zqString ten("0123456789");
        // The second argument is an end index, not a length: an end before the start gives the
        // empty string, and an end past the text is cut to it.
        EXPECT_TRUE(ten.substring(5, 3).isSharedEmpty());
        EXPECT_TRUE(ten.substring(10, 20).isSharedEmpty());
        EXPECT_EQ(ten.substring(7, 20), "789");
        uint32_t index = 99;
        EXPECT_FALSE(ten.find('x', &index));
        // A failed find leaves the caller's index untouched.
        EXPECT_EQ(index, 99u);
        EXPECT_TRUE(ten.find('4', &index));
        EXPECT_EQ(index, 4u);
        // The terminator counts: 63 characters fit the 64-byte buffer, 64 do not.
        EXPECT_TRUE(ten.hasCapacityFor(63));
        EXPECT_FALSE(ten.hasCapacityFor(64));
    }
    EXPECT_EQ(sdk.stop(), 0u);
}
