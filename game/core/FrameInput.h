#pragma once
// What the frame tick reads of the input each frame: the button record (with opposite
// directions cancelling) and the five touch points from the input device's signals.
#include <cstddef>
#include <cstdint>

namespace Vyx::Game {

struct ButtonRecord
{
    static constexpr uint32_t kTouchBit = 0x1000;

    uint32_t enableMask = 0xffffffffu;
    bool maskOn = false;
    uint32_t oldBits = 0;
    uint32_t pressed = 0;
    uint32_t released = 0;
    uint32_t held = 0;

    // base: the input state's button word; touchBits count only while touch 0 is down.
    void update(uint32_t base, bool touch0Down, uint32_t touchBits);
};

struct TouchPoint
{
    int32_t x = 0;
    int32_t y = 0;
    bool down = false;
};

inline constexpr int kTouchPointCount = 5;
// Signals 0 to 4 are the touches' pressure, then x and y of each touch from signal 5.
inline constexpr size_t kTouchSignalCount = 15;

// Fills the five points; false (points cleared) when the device has too few signals.
bool readTouchPoints(const float* signals, size_t count, TouchPoint (&points)[kTouchPointCount]);

} // namespace Vyx::Game
