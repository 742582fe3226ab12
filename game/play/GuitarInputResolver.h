#pragma once
// Judges the player's touches against the chart, note by note: opens each note's hit
// window, compares what is touched with what the note asks for (frets, a swipe over the
// right lanes, fingers in the mute band) and broadcasts the outcome as note events.
#include <cstdint>

#include "game/core/Object.h"
#include "game/play/SustainTracker.h"
#include "game/play/SwipeTracker.h"
#include "game/play/TouchInput.h"

namespace Vyx::Game::Data {
class Beat;
class BeatList;
class SystemData;
} // namespace Vyx::Game::Data

namespace Vyx::Game {

class GemSpawner;

// The notes judged: the played note list, in time order (not owned).
struct NoteSpan
{
    Data::Beat* const* notes = nullptr;
    int32_t count = 0;

    static NoteSpan of(const Data::BeatList* list);
    Data::Beat* at(int32_t i) const { return i >= 0 && i < count ? notes[i] : nullptr; }
};

// Result bits of a judgement.
enum JudgeResult : uint32_t
{
    JUDGE_Relevant = 1,  // something the note is about is touched
    JUDGE_Wrong = 2,     // something wrong is touched
    JUDGE_Satisfied = 4, // the note is played
};

// The screen's guitar and the tests it makes of the touches.
class FretStrumJudge
{
public:
    static constexpr int32_t kLaneCount = 4;
    static constexpr int32_t kLaneWidth = 80;

    void init(const Data::SystemData& tuning);
    void stepTrackers(const TouchState (&touches)[TouchInput::kTouchCount]);

    // The note's result bits; previousHit: the last judged note was hit.
    uint32_t judge(const Data::Beat& note, const TouchState (&touches)[TouchInput::kTouchCount], bool previousHit);
    uint32_t judgeWithoutNote(const TouchState (&touches)[TouchInput::kTouchCount]);
    void reset(const Data::Beat* note);
    // Sustain state, each frame: false once a wrong lane was touched.
    bool checkSustain(const Data::Beat& note, const TouchState (&touches)[TouchInput::kTouchCount], bool autoPlay);

    bool isHammerOn() const { return _hammerOn; }
    bool isLatched() const { return _latch; }
    bool anyInTapArea(const TouchState (&touches)[TouchInput::kTouchCount]) const;
    SustainTracker& getSustainTracker() { return _sustain; }
    const SwipeTracker& getTracker(int32_t k) const { return _trackers[k]; }
    const ScreenRect& getTapArea() const { return _tapArea; }
    const ScreenRect& getFretLane(int32_t i) const { return _fretLanes[i]; }
    const ScreenRect& getStrumLane(int32_t i) const { return _strumLanes[i]; }
    const ScreenRect& getStrumArea() const { return _strumArea; }
    const ScreenRect& getMuteBand() const { return _muteBand; }

private:
    uint32_t fretTest(const Data::Beat& note, const TouchState (&touches)[TouchInput::kTouchCount]);
    uint32_t swipeTest(const Data::Beat& note, const TouchState (&touches)[TouchInput::kTouchCount]) const;
    uint32_t muteTest(const TouchState (&touches)[TouchInput::kTouchCount]) const;
    bool anyTrackerActive() const;
    uint32_t applyLatch(uint32_t result, const Data::Beat* note, bool previousHit);

    SwipeTracker _trackers[TouchInput::kTouchCount];
    ScreenRect _fretLanes[kLaneCount];
    ScreenRect _tapArea;
    ScreenRect _strumLanes[kLaneCount];
    ScreenRect _strumArea;
    ScreenRect _muteBand;
    uint32_t _lastResult = 0;
    const Data::Beat* _lastNote = nullptr;
    bool _enabled = true;
    bool _latch = false;
    bool _sustainIntact = false;
    bool _freshNote = true;
    bool _newFinger = false;
    bool _hammerOn = false;
    int32_t _minTouchesForMute = 0;
    bool _hammerOnNeedsPrevHit = false;
    SustainTracker _sustain;
};

class GuitarInputResolver : public Object
{
public:
    enum State : int32_t
    {
        kConstructed = 0,
        kBeforeFirstNote = 1,
        kApproaching = 2,
        kWindowOpen = 3,
        kFretting = 4,
        kSustaining = 5,
        kNoNotesLeft = 6,
    };

    // The note list of the spawner's chart, at the current mode settings' difficulty.
    explicit GuitarInputResolver(const GemSpawner* spawner);
    // Difficulty -1: the current mode settings' (player type 2); tuning null: the game's.
    explicit GuitarInputResolver(NoteSpan notes, int32_t difficulty = -1, const Data::SystemData* tuning = nullptr);
    ~GuitarInputResolver() override;
    GuitarInputResolver(const GuitarInputResolver&) = delete;
    GuitarInputResolver& operator=(const GuitarInputResolver&) = delete;

    // The song clock's time and the touch input's states (nothing without a touch input).
    void update() override;
    // One frame at a song time with given touches.
    void update(int32_t songTimeMs, const TouchState (&touches)[TouchInput::kTouchCount]);
    // The song paused: a held sustain is cut, the next window opens afresh.
    void reset();

    State getState() const { return _state; }
    const Data::Beat* getCurrentNote() const { return _current; }
    int32_t getDeadline() const { return _deadline; }
    int32_t getSustainEnd() const { return _sustainEnd; }
    FretStrumJudge& getJudge() { return _judge; }

    // The debug auto-play switch, read every frame: every note hit, every sustain held.
    static void setAutoPlay(bool on);
    static bool isAutoPlay();
    // Consecutive frames with a touch down in the tap area (the render system reads it).
    static int32_t getTapFrameCount();
    static void setWhammySound(WhammySound* sound);

private:
    void advance(bool first);
    void runState(int32_t t);
    void hit(const Data::Beat& n);
    void miss(const Data::Beat& n);
    void streakBreak(const Data::Beat* n);
    void reportPhraseLoss();
    void sustain(int32_t t);
    void finishSustain(int32_t t, int32_t endEvent);
    int32_t earlyWindow(const Data::Beat& n) const;
    int32_t lateWindow(const Data::Beat& n) const;

    State _state = kConstructed;
    NoteSpan _notes;
    const Data::SystemData* _tuning; // never null
    int32_t _difficulty = -1;
    Data::Beat* _current = nullptr;
    Data::Beat* _sustained = nullptr;
    int32_t _cursor = 0;
    int32_t _deadline = -1;
    int32_t _sustainEnd = -1;
    FretStrumJudge _judge;
    bool _inPhrase = false;
    bool _phraseLossReported = false;
    bool _previousHit = false;
    bool _penalised = false;
    const TouchState (*_touches)[TouchInput::kTouchCount] = nullptr;
    int32_t _lastTime = 0;
};

} // namespace Vyx::Game
