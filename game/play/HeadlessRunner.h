#pragma once
// Plays one song without a window or an audio device, on virtual time: does the interface's
// part of starting a song, feeds a touch script (or the auto-play switch) and reports every
// note event and the song's result as JSON lines. The same inputs give the same output.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/play/TouchScript.h"

namespace Vyx::Game {

struct HeadlessOptions
{
    static constexpr int32_t kFrameRate = 60;

    std::filesystem::path dataFolder;   // holds "Data"
    std::vector<std::string> launch;    // the game's launch arguments ("songIndex=1", ...)
    int32_t difficulty = 3;
    bool autoplay = false;
    bool events = false;                // one JSON line per note event
    const TouchScript* script = nullptr;
    // A note chart outside the song list (its sibling files are read beside it).
    std::filesystem::path chart;
    // How messages name the chart (empty: chart), when chart is a file made from the user's.
    std::filesystem::path chartShown;
    // Where the run's sound (music and effects) is rendered as a WAV file; empty: the null sink.
    std::filesystem::path wav;
    // False: the sound service stays as the caller set it (tests trace it); no WAV then.
    bool gameSound = true;
    // Called before each frame of the song and once more after its last with frame -1
    // (tests look at the song mode through it).
    std::function<void(int64_t frame)> onFrame;

    // The window's run (tunelark --window) plays the same way with these changed.
    void* nativeLayer = nullptr; // the game object's native layer: the window the graphics open on
    // False: the game's own clock, and its frame pacing to the render system's target rate.
    bool virtualTime = true;
    enum class Sound
    {
        kPumped, // mixed with the frames on virtual time, into the WAV or nothing (as headless)
        kDevice, // the audio device in real time (the null sink without one)
        kSilent, // the null sink in real time
    };
    Sound sound = Sound::kPumped;
    // The song is left after this many of its frames (0: played to its end); not a failure.
    int64_t maxFrames = 0;
    // Asked after each of the song's frames: true leaves the song there, as maxFrames does.
    std::function<bool()> leaveSong;
    // The song mode's settings flag: the scene hidden, only the 2D layer drawn.
    bool hideScene = false;
    // Asked before each frame: a text ends the run as failed, naming why.
    std::function<std::string()> stopReason;
    // Called once the game object is made, before its first pass (where the program loads its
    // save store, as the game thread's start does).
    std::function<void()> worldMade;
    // Where the script's touches go instead of the engine input (the window makes them its
    // own input events); it returns once the touch is in the input.
    std::function<void(int32_t slot, bool down, int32_t x, int32_t y)> writeTouch;
};

// What the run printed last (also when it did not complete).
struct HeadlessResult
{
    bool started = false;
    bool completed = false;
    bool quit = false;
    int64_t frames = 0;
    int32_t score = 0;
    float stars = 0.0f;
    int32_t notesHit = 0;
    int32_t notesMissed = 0;
    int32_t bestStreak = 0;
    int32_t songLengthMs = 0;
    std::string json;
};

// 0 completed (or quit by the script), 1 failure (one line on err naming what); the result
// line goes to out last.
int runHeadlessSong(const HeadlessOptions& options, FILE* out, FILE* err, HeadlessResult* result = nullptr);

// The run's watch of one song, for a host that plays songs its own way (the shell): while it
// lives (made and dropped on the game thread) it sees what a headless run sees, and at the
// song's end gives the result line a headless run of that song prints.
class SongResultWatch
{
public:
    SongResultWatch();
    ~SongResultWatch();
    SongResultWatch(const SongResultWatch&) = delete;
    SongResultWatch& operator=(const SongResultWatch&) = delete;
    // After each of the song's passes, with the count of them so far.
    void frameDone(int64_t frames);
    bool completed() const;
    // The result line of the song as it stands (the song mode still current); empty without
    // a song mode.
    std::string resultLine();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

// The services a game object's world takes on this host, as a headless song sets them up:
// the touch input, a fixed device, the song list, the data folder's content packs, the
// player progress, sound (silent or the sound device), the data folder as the app folder and
// the song modes. In force while it lives; the game object is built after it and goes first.
class GameWorldScope
{
public:
    GameWorldScope(const std::filesystem::path& dataFolder, bool mute);
    // kPumped: the sound is mixed only by pumpSound, as a headless run mixes it.
    GameWorldScope(const std::filesystem::path& dataFolder, HeadlessOptions::Sound sound);
    ~GameWorldScope();
    // kPumped: the audio of the frames up to this one (whole blocks, the rest carried).
    void pumpSound(int64_t framesDone);
    // kPumped: the frames count to pump from, at or after framesDone, at which the carried
    // rest is the headless run's before its song-start pass, so a song's audio blocks fall on
    // its frames as they do there. framesDone itself without a pumped mixer.
    int64_t soundFramesForSongStart(int64_t framesDone) const;
    GameWorldScope(const GameWorldScope&) = delete;
    GameWorldScope& operator=(const GameWorldScope&) = delete;

private:
    struct Parts;
    std::unique_ptr<Parts> _parts;
};
// The virtual clock at a frame: a fixed start, then exact steps of 1/kFrameRate s.
uint32_t virtualClockAt(int64_t frame);

} // namespace Vyx::Game
