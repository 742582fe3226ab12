#pragma once
// The song mode: plays one song. Its set-up loads the chart for the instrument and difficulty
// and builds the highway, input, scoring and sections objects in order; each frame it moves
// the song clock (game timer 0, the intro shift, pause and resume) and it completes the song
// when the sections tracker reports the last marker.
#include <cstdint>
#include <string>

#include "game/core/ThreeDeeMode.h"

namespace Vyx::Game {

class GameSoundManager;
class GemSpawner;
class GuitarInputResolver;
class NoteHighway;
class SongSections;
class TouchInput;
class WhammyLoop;
struct ContentPack;

// A chart played outside the song list: its level name (the chart files it names are read)
// and a pack they come from (null: the data folder). The song length comes from the chart.
struct LooseSong
{
    std::string levelName;
    const ContentPack* pack = nullptr;
};

class SongMode : public ThreeDeeMode
{
public:
    // Message types the song mode takes, in subscription order.
    static constexpr int32_t kSubscribed[] = {0, 20, 1, 21, 11};

    SongMode(const ModeLoadRequest& request, const Data::SongDefinition* song, int32_t instrument);
    ~SongMode() override;

    bool setUp() override;
    void update() override;
    void receive(const ObjectMessage& message) override;
    void pause() override;
    void resumeClocks() override;

    bool isRunning() const { return !completed && !finished; }
    void completeSong();
    void quitSong();
    void setDebugScore();

    // The song and menu modes as the mode manager's factory; a loose song (null: none)
    // replaces the song list's entry in the next song modes.
    static void installModes();
    static void setLooseSong(const LooseSong* song);

    GemSpawner* getGemSpawner() const { return _gemSpawner; }
    NoteHighway* getNoteHighway() const { return _noteHighway; }
    GuitarInputResolver* getInputResolver() const { return _inputResolver; }
    SongSections* getSections() const { return _sections; }
    int32_t getInstrument() const { return _instrument; }
    // The song's length in ms: the song's own, or (a loose chart) its last note's end.
    int32_t getSongLengthMs() const { return _songLengthMs; }
    bool hasStream() const { return _hasStream; }

    int32_t pauseTimeMs = 0;
    int32_t resumeTimeMs = 0;
    int32_t rewindMs = 0;
    bool resuming = false;
    bool interrupted = false;
    bool finished = false;
    bool audioStarted = false;
    bool audioStopped = false;
    bool audioRestart = false;
    bool completed = false;
    float idleMs = 0.0f;
    // Gameplay is under way: cleared by the pause, set again when the resume countdown ends.
    bool gameplayActive = true;

protected:
    int32_t baseScore() const override;
    const ContentPack* contentPack() const override { return _pack; }

private:
    bool createChart();
    void startVenueAudio();
    void startSongAudio(int32_t songTimeMs);
    void reopenStream();
    void addServiceMember(Object* object);
    void songStarted();
    void statistics();
    void songOver();
    std::string levelName() const;

    int32_t _instrument;
    const ContentPack* _pack = nullptr;
    std::string _looseLevel;
    int32_t _songLengthMs = 0;
    bool _hasStream = false;
    GemSpawner* _gemSpawner = nullptr;
    GuitarInputResolver* _inputResolver = nullptr;
    NoteHighway* _noteHighway = nullptr;
    SongSections* _sections = nullptr;
    TouchInput* _touchInput = nullptr;
    // The game's sound manager when it is the sound service (null: the null sound).
    GameSoundManager* _gameSound = nullptr;
    WhammyLoop* _whammy = nullptr;
    bool _clockShifted = false;
};

} // namespace Vyx::Game
