#pragma once
// The one game object: brings up the engine and the game services (the world) on the game
// thread, then runs a frame per loop pass or carries out a pending thread-mode switch.
#include <atomic>
#include <cstdint>

#include "game/core/FrameInput.h"
#include "game/core/GameClock.h"
#include "game/core/ModeManager.h"
#include "game/core/Object.h"

namespace Vyx::Game {

struct LaunchSettings
{
    int32_t songIndex = -1;
    int32_t venueIndex = -1;
    int32_t instrument = -1;
    int32_t fastForward = 0;
    bool smoke = false;
    bool autoplayPoorly = false;
    bool profile = false;
};

struct FrameStatistics
{
    float lastFrameTime = 0.0f;
    float frameTimeSum = 0.0f;
    float frameRateSum = 0.0f;
    float minFrameRate = 1000.0f;
    float maxFrameRate = 0.0f;
    void reset() { *this = FrameStatistics(); }
};

// What the interface shell's game thread keeps: the thread mode and the render switch,
// written on the main thread and read at the top of the next pass.
struct GameThreadState
{
    enum Mode : int32_t
    {
        kKeepRunning = 0,
        kStartSong = 1,
        kLoadFrontEnd = 2,
        kRestartSong = 3,
    };
    std::atomic<int32_t> currentThreadMode{kKeepRunning};
    std::atomic<bool> threadModePending{false};
    std::atomic<bool> renderSwitch{true};
    // The thread is asked to stop: the world's start-up waits end (decision 1345).
    std::atomic<bool> shutdownRequested{false};

    static constexpr int32_t kNoSwitch = -1;
    // Stores a new mode; only a change sets the pending flag.
    void startMode(int32_t mode);
    // The top of a pass: clears the pending flag and answers the mode to switch to, else
    // kNoSwitch.
    int32_t takeSwitch();
    // The end of mode 3's pass: the restart becomes a start (taken on the next pass) only
    // while the mode is still 3; a mode set during the pass is kept, its flag already set.
    void restartAsStart();
    void setRenderEnabled(bool enabled) { renderSwitch.store(enabled); }
};

// The engine configuration document the game hands to the engine before it starts.
const char* engineConfigurationDocument();

class VQMain
{
public:
    static constexpr int32_t kFileItemCount = 64;

    VQMain(int argc, const char* const* argv, void* nativeLayer, GameThreadState& thread);
    ~VQMain();
    VQMain(const VQMain&) = delete;
    VQMain& operator=(const VQMain&) = delete;

    void update();
    void frameTick();
    // True when the pass was a mode switch; false: the loop runs an ordinary frame tick.
    bool updateGameMode();
    // One pass of the game thread's loop.
    void runPass();
    void startGame();
    void loadFrontEnd();
    void restartGraphics(void* nativeLayer);
    uint32_t clockSeed() const;
    float targetFrameRate() const;

    const LaunchSettings& getLaunchSettings() const { return _launch; }
    const FrameStatistics& getFrameStatistics() const { return _stats; }
    const ButtonRecord& getButtons() const { return _buttons; }
    const TouchPoint& getTouchPoint(int i) const { return _touches[i < 0 || i >= kTouchPointCount ? 0 : i]; }
    // Graphics (re)started: the next tick measures from nothing.
    void resetFrameStatistics();
    // The game object while one exists.
    static VQMain* current();
    ObjectManager& getRootObjects() { return *_rootObjects; }
    bool isRenderEnabled() const { return _renderEnabled; }

    static bool isSmoke();
    static void setSmoke(bool smoke);
    static bool isWorldInitialised();
    static bool isShuttingDown();
    static void parseLaunchOptions(int argc, const char* const* argv, LaunchSettings& settings);

private:
    void initializeWorld();
    void shutdownWorld();
    void initialiseGraphics();
    void recordFrameTime(GameTicks now);

    GameThreadState& _thread;
    ObjectManager* _rootObjects = nullptr;
    UpdateSyncList* _updateSyncList = nullptr;
    void* _nativeLayer;
    bool _renderEnabled = true;
    LaunchSettings _launch;
    ButtonRecord _buttons;
    TouchPoint _touches[kTouchPointCount];
    FrameStatistics _stats;
    GameTicks _previousFrameStart = 0;
    int (*_previousReportOutput)(int, const char*) = nullptr;
    ModeLoadRequest _songRequest;
    ModeLoadRequest _menuRequest;
};

} // namespace Vyx::Game
