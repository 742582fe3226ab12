/*
 * Checks two input converters against results worked out by hand. ButtonRecord compares each
 * frame's button word with the previous one to get pressed, released and held bits, and
 * readTouchPoints turns a flat float array into touch points.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/core/FrameInput.h"

using namespace Vyx::Game;

TEST(ButtonRecord, EdgesAndOppositeDirections)
{
    ButtonRecord r;
    // The rows share one record, so their order matters. Row one ignores its touch bits because
    // touch is false; in row two the word goes from 0x1 to 0x1009, which gives pressed 0x1008 and
    // held 0x1.
    struct Step { uint32_t base; bool touch; uint32_t touchBits; uint32_t pressed, released, held; } steps[] = {
        {0x1, false, 0x8, 0x1, 0x0, 0x0},
        {0x1, true, 0x8, 0x1008, 0x0, 0x1},      // touch 0 adds its bits and 0x1000
        {0x31, false, 0x0, 0x0, 0x1008, 0x1},   // 4 and 5 together cancel
        {0xc0 | 0x10, false, 0, 0x10, 0x1, 0x0}, // 6 and 7 cancel, 4 alone stays
        {0x0, true, 0x0, 0x1000, 0x10, 0x0},
    };
    for (const Step& s : steps)
    {
        r.update(s.base, s.touch, s.touchBits);
        EXPECT_EQ(r.pressed, s.pressed) << std::hex << s.base;
        EXPECT_EQ(r.released, s.released) << std::hex << s.base;
        EXPECT_EQ(r.held, s.held) << std::hex << s.base;
    }
    ButtonRecord masked;
    masked.maskOn = true;
    masked.enableMask = 0x2;
    masked.update(0x3, false, 0);
    EXPECT_EQ(masked.pressed, 0x2u);
}

TEST(TouchPoints, FromTheDeviceSignals)
{
    float signals[kTouchSignalCount] = {0.9f, 0.5f, 0.0f, 1.0f, 0.51f};
    for (int i = 0; i < 5; ++i)
    {
        signals[5 + 2 * i] = 10.7f + float(i);
        signals[6 + 2 * i] = -3.9f;
    }
    // The x and y pairs start at index 5, so index 7 is the x of point 1.
    signals[7] = NAN;
    TouchPoint p[kTouchPointCount];
    ASSERT_TRUE(readTouchPoints(signals, kTouchSignalCount, p));
    EXPECT_EQ(p[0].x, 10);
    EXPECT_EQ(p[0].y, -3);
    EXPECT_TRUE(p[0].down);
    EXPECT_FALSE(p[1].down); // 0.5 is not above 0.5
    EXPECT_EQ(p[1].x, 0);    // NaN
    EXPECT_TRUE(p[4].down);
    EXPECT_EQ(p[4].x, 14);
    // One signal too few fails the read and also clears the earlier down state.
    EXPECT_FALSE(readTouchPoints(signals, 14, p));
    EXPECT_FALSE(p[0].down);
    EXPECT_FALSE(readTouchPoints(nullptr, 15, p));
}
