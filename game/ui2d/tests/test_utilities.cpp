/*
 * Checks small helpers that turn numbers and text into caller's buffers, and service objects that
 * count frames, delay deletes and pass on messages. The service objects are reached through static
 * calls, so their state is shared. Tests therefore create and destroy the delete list themselves,
 * and measure the frame count from a starting value.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/core/ObjectMessenger.h"
#include "game/ui2d/GameUtils.h"
#include "game/ui2d/ServiceObjects.h"

using namespace Vyx::Game;

TEST(GameUtils, NumbersToText)
{
    char b[64];
    // INT32_MIN has no positive counterpart in 32 bits, so it gets a case of its own. The unusable
    // base 99 falls back to decimal.
    struct IntCase { int32_t v; int base; const char* want; } ints[] = {
        {0, 10, "0"}, {-2147483647, 10, "-2147483647"}, {INT32_MIN, 10, "-2147483648"}, {255, 16, "FF"},
        {-255, 16, "-FF"}, {5, 2, "101"}, {12, 99, "12"},
    };
    for (const IntCase& c : ints)
        EXPECT_STREQ(intToText(c.v, b, c.base), c.want);
    EXPECT_STREQ(unsignedToText(4294967295u, b, 10), "4294967295");
    // Digits stop at the given precision: -0.004 at 0.01 has none left but keeps its sign.
    struct FloatCase { float v, p; const char* want; } floats[] = {
        {2.5f, 0.01f, "2.5"}, {-0.004f, 0.01f, "-0"}, {3.0f, 0.1f, "3"}, {1.25f, 0.01f, "1.25"},
    };
    for (const FloatCase& c : floats)
        EXPECT_STREQ(floatToText(b, c.v, c.p), c.want) << c.v;
    // Such a range asks for about sixty digits; the result must still fit 64 bytes with its
    // terminator.
    EXPECT_LT(strlen(floatToText(b, 1e30f, 1e-30f)), 64u);
    char r[] = "abc";
    reverseString(r);
    EXPECT_STREQ(r, "cba");
}

TEST(GameUtils, NarrowCrcAndCompare)
{
    char b[8] = "zzzzzzz";
    // A character up to 0xff keeps its value as one byte; 0x100 does not fit and becomes '-'.
    narrowText(b, u"a\u00e9\u0100");
    EXPECT_EQ(std::string(b), std::string("a\xe9-"));
    char n[8] = "zzzzzzz";
    // With a count, 3 characters are written and no terminator, so the fourth stays 'z'.
    narrowTextN(n, u"abcdef", 3);
    EXPECT_EQ(std::string(n, 4), "abcz");
    EXPECT_EQ(computeCRC16(0, "123456789", 9), 0x31C3);
    EXPECT_EQ(computeCRC16(0xFFFF, "123456789", 9), 0x29B1);
    EXPECT_LT(compareNoCase("abc", "ABD"), 0);
    EXPECT_EQ(compareNoCase("abc", "ABC"), 0);
    EXPECT_GT(compareNoCase("abcd", "ABC"), 0);
    EXPECT_EQ(compareNoCaseN("abcX", "ABCY", 3), 0);
    // Unlike strncmp, a count of 0 does not report equal.
    EXPECT_NE(compareNoCaseN("abcX", "ABCY", 0), 0);
}

TEST(ServiceObjects, FrameCounterPauseAndResume)
{
    FrameCounter counter;
    int start = FrameCounter::getCount();
    for (int i = 0; i < 100; ++i)
        counter.update();
    FrameCounter::pause();
    for (int i = 0; i < 50; ++i)
        counter.update();
    FrameCounter::resume();
    EXPECT_EQ(FrameCounter::getCount() - start, 100);
    EXPECT_EQ(FrameCounter::getInstance(), &counter);
}

TEST(ServiceObjects, DeferredDeletesHappenAtTheNextUpdate)
{
    struct Flag : Object
    {
        explicit Flag(bool& f) : flag(f) {}
        ~Flag() override { flag = true; }
        bool& flag;
    };
    DeferredDeleteList::create();
    bool gone = false;
    DeferredDeleteList::getInstance()->add(new Flag(gone), true);
    EXPECT_FALSE(gone);
    DeferredDeleteList::getInstance()->update();
    EXPECT_TRUE(gone);
    EXPECT_EQ(DeferredDeleteList::getInstance()->getCount(), 0);
    DeferredDeleteList::destroy();
    EXPECT_EQ(DeferredDeleteList::getInstance(), nullptr);
}

TEST(ServiceObjects, DeferredDeletesGoInOrderAndLateHandInsWaitAFrame)
{
    // An object whose destructor hands another to the list: that one goes at the next update.
    static std::string order;
    order.clear();
    struct Named : Object
    {
        Named(char n, bool handOn) : name(n), handOn(handOn) {}
        ~Named() override
        {
            order += name;
            // 'A' + 32 is 'a'. The object handed on does not hand on another, so the chain ends
            // after one more update.
            if (handOn)
                DeferredDeleteList::getInstance()->add(new Named(char(name + 32), false), true);
        }
        char name;
        bool handOn;
    };
    DeferredDeleteList::create();
    DeferredDeleteList& list = *DeferredDeleteList::getInstance();
    list.add(new Named('A', true), true);
    list.add(new Named('B', false), true);
    list.add(new Named('C', true), true);
    list.update();
    EXPECT_EQ(order, "ABC");
    EXPECT_EQ(list.getCount(), 2);
    list.update();
    EXPECT_EQ(order, "ABCac");
    EXPECT_EQ(list.getCount(), 0);
    DeferredDeleteList::destroy();
}

TEST(ServiceObjects, StoreListenerGetsOnlineMessages)
{
    static int seen = 0;
    seen = 0;
    {
        // The message with 9 adds its value and the one with 8 does not; the listener's end stops
        // delivery, so the last broadcast adds nothing.
        StoreMessageListener listener([](const ObjectMessage& m) { seen += m.mValue; });
        ObjectMessenger::getInstance().broadcast({9, 4});
        ObjectMessenger::getInstance().broadcast({8, 100});
    }
    ObjectMessenger::getInstance().broadcast({9, 4});
    EXPECT_EQ(seen, 4);
}
