#pragma once
// Follows a held sustain: when fingers hold it, when they let go, and the whammy (a finger
// rubbed sideways on the held note). Hold and whammy time are reported as gameplay events
// (star power is earned from them). Driven by the note events it receives and by the
// resolver's sustain check.
#include <cstdint>

#include "game/core/Object.h"
#include "game/play/TouchInput.h"

namespace Vyx::Game::Data {
class Beat;
}

namespace Vyx::Game {

// The whammy loop's sound; the sound manager's player stands behind it (null: silent).
class WhammySound
{
public:
    virtual ~WhammySound() = default;
    virtual void fadeIn(int32_t ms) { (void)ms; }
    virtual void fadeOut(int32_t ms) { (void)ms; }
    // Every frame of the tracker: the loop's fades run on (also after the note ends).
    virtual void step() {}
};

class SustainTracker : public Object
{
public:
    enum State : int32_t
    {
        kIdle = 0,
        kReleased = 1,
        kHolding = 2,
        kWhammying = 3,
        kWhammyPause = 4,
    };
    static constexpr int32_t kMoveThreshold = 15;   // points sideways
    static constexpr int32_t kWhammyPauseMs = 250;

    SustainTracker();
    ~SustainTracker() override;
    SustainTracker(const SustainTracker&) = delete;
    SustainTracker& operator=(const SustainTracker&) = delete;

    void setArea(const ScreenRect& tapArea) { _area = tapArea; }
    void setFades(int32_t inMs, int32_t outMs) { _fadeInMs = inMs, _fadeOutMs = outMs; }
    void setSound(WhammySound* sound) { _sound = sound ? sound : &_silent; }

    // Once per frame with the song time and the touch states.
    void step(int32_t nowMs, const TouchState (&touches)[TouchInput::kTouchCount]);
    void receive(const ObjectMessage& message) override;

    void toHolding();
    void toReleased();

    State getState() const { return _state; }
    const Data::Beat* getHeldNote() const { return _held; }

private:
    void toWhammying();
    void toIdle();
    void recordPositions();
    // True when a touch in the area moved sideways past the threshold (its x is recorded).
    bool anyTouchMoved();
    void reportHold();
    void reportWhammy();
    bool inIntactPhrase() const;

    State _state = kIdle;
    const Data::Beat* _held = nullptr;
    int32_t _holdMark = 0;
    int32_t _whammyMark = 0;
    int32_t _pauseStart = 0;
    int32_t _x[TouchInput::kTouchCount] = {-1, -1, -1, -1, -1};
    ScreenRect _area;
    bool _phraseBroken = false;
    int32_t _now = 0;
    const TouchState* _touches = nullptr;
    int32_t _fadeInMs = 0;
    int32_t _fadeOutMs = 0;
    WhammySound _silent;
    WhammySound* _sound = &_silent;
};

} // namespace Vyx::Game
