/*
 * Turns raw device input into per-frame state: one function derives press and release edges by
 * comparing against the previous call's bits, the other decodes touches from a flat float array.
 */
#include "game/core/FrameInput.h"

#include <cmath>
#include <limits>

namespace Vyx::Game {

namespace {

// Dropping the fraction; values no int holds (and NaN) become 0 instead of undefined.
int32_t wholePart(float v)
{
    // The negated test also catches NaN, which fails every ordered comparison.
    if (!(std::fabs(v) < 2147483520.0f))
        return 0;
    return int32_t(v);
}

} // namespace

void ButtonRecord::update(uint32_t base, bool touch0Down, uint32_t touchBits)
{
    uint32_t raw = base;
    if (touch0Down)
        raw |= touchBits | kTouchBit;
    if ((raw & 0x30u) == 0x30u)
        raw &= ~0x30u;
    if ((raw & 0xc0u) == 0xc0u)
        raw &= ~0xc0u;
    // Masking comes after cancelling, so a disabled direction still cancels its opposite.
    uint32_t now = raw & (maskOn ? enableMask : 0xffffffffu);
    pressed = now & ~oldBits;
    released = oldBits & ~now;
    // Leaves out the first frame of a press: 0x1 followed by 0x3 gives held 0x1 and pressed 0x2.
    held = now & oldBits;
    oldBits = now;
}

bool readTouchPoints(const float* signals, size_t count, TouchPoint (&points)[kTouchPointCount])
{
    for (TouchPoint& p : points)
        p = TouchPoint();
    if (!signals || count < kTouchSignalCount)
        return false;
    for (int i = 0; i < kTouchPointCount; ++i)
    {
        points[i].x = wholePart(signals[5 + 2 * i]);
        points[i].y = wholePart(signals[6 + 2 * i]);
        points[i].down = signals[i] > 0.5f;
    }
    return true;
}

} // namespace Vyx::Game
