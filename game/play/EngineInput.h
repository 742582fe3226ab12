#pragma once
// The engine side of touch input for the game: the input context with its touch device,
// made by the world set-up, and the frame tick's input service over it and the TouchInput.
// Headless, the context has no window; whoever plays the touch view's part (the interface,
// a script) writes the device's raw values through writeTouch.
#include <cstddef>
#include <cstdint>

#include "engine/display/input/kqInputEnums.h"
#include "game/core/GameServices.h"
#include "game/core/GameplayServices.h"

namespace Vyx::Display {
class kqInputContext;
class kqInputDevice;
class kqWindow;
} // namespace Vyx::Display

namespace Vyx::Game {

class TouchInput;

// Both the engine input device of the frame tick and its touch-input service: the touch
// input it makes at the end of world set-up lives until shut-down.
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
    // atomic store. A slot outside 0 to 4 is ignored. A touch that goes down is latched until
    // the next frame's copy: lifted again before it, it still reads as down in that one frame.
    static void writeTouch(int32_t slot, bool down, float x, float y);

    EngineInput() = default;
    ~EngineInput() override { destroy(); }
    EngineInput(const EngineInput&) = delete;
    EngineInput& operator=(const EngineInput&) = delete;

    // World set-up's step: makes the touch input unless one exists; shut-down destroys the
    // one it made.
    void create() override;
    void destroy() override;
    bool exists() const override;
    void update() override;
    bool isTouch0Down() const override;
    uint32_t getTouchButtonBits() const override;
    // The device's copy of the signals, with the quick taps since the last copy held down.
    void updateDevice() override;
    const float* getSignals(size_t& count) const override;
    // World set-up's touch device: the context over the window given (null headless).
    bool setUpTouchDevice() override { return setUp(_window); }
    void shutDownTouchDevice() override { shutDown(); }
    void setWindow(Display::kqWindow* window) { _window = window; }

private:
    TouchInput* _made = nullptr;
    Display::kqWindow* _window = nullptr;
    float _signals[Display::TouchSignal::kSignalCount] = {};
    size_t _signalCount = 0;
    uint32_t _tapShown = 0; // slots shown down last frame for a tap already lifted
    uint32_t _carried = 0;  // presses held back a frame behind such a tap
};

} // namespace Vyx::Game
