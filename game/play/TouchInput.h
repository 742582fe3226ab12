#pragma once
// The game side of touch input: five touch states with pressed and released edges, made
// once per frame from the frame tick's touch points, and the button zones that turn a new
// touch into button bits. Every gameplay reader of touches reads these states.
#include <cstdint>

#include "game/core/FrameInput.h"
#include "game/core/Object.h"
#include "game/ui2d/Geometry.h"

namespace Vyx::Game {

struct TouchState
{
    int32_t x = 0;
    int32_t y = 0;
    uint8_t down = 0;
    uint8_t released = 0; // this frame
    uint8_t pressed = 0;  // this frame
    uint8_t spare = 0;

    Position position() const { return {x, y}; }
    bool isDownIn(const ScreenRect& r) const { return down && r.contains(position()); }
};
static_assert(sizeof(TouchState) == 12);

// Owned by whoever registers it.
struct ButtonZone
{
    ScreenRect rect;
    int32_t bits = 0;
};

// A touch at a place, for objects that react to one (subclasses give it its update).
class TouchEvent : public Object
{
public:
    struct Point
    {
        int32_t x = 0;
        int32_t y = 0;
        int32_t value = 0;
    };
    TouchEvent() = default;
    explicit TouchEvent(const Point& p) : _x(p.x), _y(p.y), _value(p.value) {}
    virtual void setActive(bool active) { _active = active; }
    bool isActive() const { return _active; }
    int32_t getX() const { return _x; }
    int32_t getY() const { return _y; }
    int32_t getValue() const { return _value; }

private:
    int32_t _x = 0;
    int32_t _y = 0;
    int32_t _value = 0;
    bool _active = true;
};

class TouchInput : public ObjectManager
{
public:
    static constexpr int32_t kTouchCount = kTouchPointCount;
    static constexpr int32_t kZoneCount = 7;

    TouchInput();
    ~TouchInput() override;
    TouchInput(const TouchInput&) = delete;
    TouchInput& operator=(const TouchInput&) = delete;

    // The one instance while it exists.
    static TouchInput* getInstance();

    // Reads the game object's touch points (none without a game object: every touch up).
    void update() override;
    // The same step from given points (the headless runner and tests).
    void updateFrom(const TouchPoint (&points)[kTouchCount]);
    // Called by the game update with touch 0; nothing to do.
    void endFrame(int32_t touch) { (void)touch; }

    const TouchState& getTouch(int32_t i) const { return _touches[i < 0 || i >= kTouchCount ? 0 : i]; }
    const TouchState& getFirstTouch() const { return _touches[0]; }
    const TouchState (&getTouches() const)[kTouchCount] { return _touches; }

    // The first empty slot takes it; nothing when all seven are taken.
    void registerZone(ButtonZone* zone);
    void unregisterZone(ButtonZone* zone);
    int32_t getButtonBits() const { return _buttonBits; }

private:
    TouchState _touches[kTouchCount];
    ButtonZone* _zones[kZoneCount] = {};
    int32_t _buttonBits = 0;
};

} // namespace Vyx::Game
