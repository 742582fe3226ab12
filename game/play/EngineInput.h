#pragma once
// The engine side of touch input for the game: the input context with its touch device,
// made by the world set-up, and the frame tick's input service over it and the TouchInput.
// Headless, the context has no window; whoever plays the touch view's part (the interface,
// a script) writes the device's raw values through writeTouch.
#include <cstddef>
#include <cstdint>

#include "game/core/GameServices.h"
#include "game/core/GameplayServices.h"

namespace Vyx::Display {
class kqInputContext;
class kqInputDevice;
class kqWindow;
} // namespace Vyx::Display

namespace Vyx::Game {

// Both the engine input device of the frame tick and its touch-input service: the touch
// states exist while a song mode holds its TouchInput.
class EngineInput : public InputDevice, public TouchInputService
{
public:
    // Releases any earlier context, makes one through its meta object in the "Input" pool
    // (the default pool when there is none), attaches the window (null headless) and opens
    // it with its touch device. False when no context or device could be made.
    static bool setUp(Display::kqWindow* window);
    static void shutDown();
    static Display::kqInputContext* getCurrentContext();
    static Display::kqInputDevice* getTouchDevice();
    // The touch view's write for one slot (0 to 4): touched value and place, each value one
    // atomic store. A slot outside 0 to 4 is ignored.
    static void writeTouch(int32_t slot, bool down, float x, float y);

    void create() override {}
    void destroy() override {}
    bool exists() const override;
    void update() override;
    bool isTouch0Down() const override;
    uint32_t getTouchButtonBits() const override;
    void updateDevice() override;
    const float* getSignals(size_t& count) const override;
};

} // namespace Vyx::Game
