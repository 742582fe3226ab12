#pragma once
// Turns the played chart into the highway's objects: gems, tails, strum arrows, hammer-on
// lines and one beat line per beat (each beat line's arrival is the beat that drains star
// power), and runs the three-beat countdown when a paused song resumes.
#include <cstdint>
#include <utility>

#include "game/core/GameAlloc.h"
#include "game/core/Object.h"
#include "game/play/NoteHighway.h"
#include "game/play/PlaySprite.h"

namespace Vyx::Game::Data {
class Beat;
}

namespace Vyx::Game {

class SongChart;

class GemSpawner : public Object
{
public:
    enum State : int32_t
    {
        kWaiting = 0, // no note within reach yet
        kRunning = 1,
        kStopped = 2, // after the song result
    };

    // Takes the chart (destroyed with the spawner, through the pool when one is given).
    // Installs the highway projection for the difficulty unless it already is.
    GemSpawner(SongChart* chart, int32_t difficulty, GamePool* pool = nullptr);
    ~GemSpawner() override;
    GemSpawner(const GemSpawner&) = delete;
    GemSpawner& operator=(const GemSpawner&) = delete;

    void update() override;
    void draw() const override;
    void receive(const ObjectMessage& message) override;

    // While hidden, notes and beat lines pass without objects (beats still drain).
    void setHidden(bool hidden) { _hidden = hidden; }
    bool isHidden() const { return _hidden; }
    // The song mode's wait for the song's stream: hidden until resetAudioWait. A song without
    // a stream plays on the clock, so there is nothing to wait for and nothing is hidden.
    void waitForAudio(bool hasStream) { _hidden = hasStream; }
    void resetAudioWait() { _hidden = false; }

    // Moves the countdown five beats back; answers the time from the current beat back to
    // that beat (zero or negative milliseconds; 0 without beats).
    int32_t rewindForResume();
    // One frame of the resume delay.
    void updateResumeCountdown();

    void setNoteFilter(uint16_t flags) { _noteFilter = flags; }
    void setLaneEnabled(int32_t lane, bool on);
    void setStarGemsShown(bool on) { _starGemsShown = on; }

    State getState() const { return _state; }
    SongChart* getChart() const { return _chart; }
    int32_t getDifficulty() const { return _difficulty; }
    int32_t getLeadTimeMs() const { return _leadTimeMs; }
    int32_t getScrollRatio() const { return _scrollRatio; }
    int32_t getNextNote() const { return _nextNote; }
    int32_t getCurrentNote() const { return _currentNote; }
    int32_t getNextBeat() const { return _nextBeat; }
    int32_t getBeatCursor() const { return _beatCursor; }
    int32_t getCountdownCursor() const { return _countdownCursor; }
    bool isPhraseBroken() const { return _phraseBroken; }
    const GemList& getGemList() const { return _gems; }
    const HighwayFrameManager& getFrameClock() const { return _frameClock; }
    const PlaySprite& getCountdown() const { return _countdown; }
    const PlaySprite& getResumeBackground() const { return _resumeBackground; }
    // How many countdown clicks the resume delay has played.
    int32_t getCountdownClicks() const { return _clicks; }

private:
    void spawnNote(int32_t songTime);
    void spawnBeat(int32_t songTime);
    void spawnGems(const Data::Beat& note, int32_t type);
    void spawnTails(const Data::Beat& note);
    void spawnHammerLines(const Data::Beat& note);
    void phraseLost();
    int32_t firstAtOrAfterZero(bool notes) const;
    // A highway object from the gameplay pool, added to the gem list.
    template <class T, class... Args>
    void add(Args&&... args)
    {
        _gems.addMember(gameCreate<T>(_objectPool, std::forward<Args>(args)...), _objectPool);
    }
    bool laneEnabled(int32_t lane) const { return lane >= 0 && lane < 4 && _laneEnabled[lane]; }

    State _state = kWaiting;
    bool _hidden = false;
    int32_t _difficulty;
    GamePool* _pool;
    GamePool* _objectPool;
    GemList _gems;
    HighwayFrameManager _frameClock;
    PlaySprite _resumeBackground, _countdown;
    mutable bool _countdownStepped = false; // the countdown ran this frame: draw shows it
    SongChart* _chart;
    int32_t _leadTimeMs;
    int32_t _scrollRatio;
    int32_t _nextNote = 0;
    int32_t _currentNote = 0;
    int32_t _nextBeat = 0;
    bool _phraseBroken = false;
    bool _starGemsShown = true;
    uint16_t _noteFilter = 0;
    bool _laneEnabled[4] = {true, true, true, true};
    int32_t _beatCursor = 0;
    int32_t _countdownCursor = 0;
    int32_t _clicks = 0;
};

} // namespace Vyx::Game
