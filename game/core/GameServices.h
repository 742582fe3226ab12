#pragma once
// What the game framework calls of the subsystems that come later (presentation, sound,
// venues and songs, online, content packs, the interface shell). Each is an interface with
// a null implementation, so the headless game runs before those subsystems exist.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "game/core/Object.h"
#include "game/ui2d/Random.h"

namespace Vyx::Game {

// The part of a song-list entry the framework reads (the data model replaces it).
struct SongDefinition
{
    std::string name;
    std::vector<std::string> venues;
};

class RenderSystem
{
public:
    virtual ~RenderSystem() = default;
    // The null system reports graphics as up on the ES 2.0 path (no fixed function).
    virtual bool isGraphicsUp() const { return _up; }
    virtual bool hasFixedFunction() const { return false; }
    virtual void setNativeLayer(void* layer) { _layer = layer; }
    // Runs on the main thread while the game thread waits; ends by loading the version data.
    virtual bool initialiseGraphics();
    virtual void shutdownGraphics() { _up = false; }
    virtual void setSceneHidden(bool hidden) { _hidden = hidden; }
    virtual bool isSceneHidden() const { return _hidden; }
    virtual void resetAfterLoad() {}
    // The fade-in after loads; unloads that must not fade switch it off and back on.
    virtual void setLoadFadeEnabled(bool on) { _loadFadeEnabled = on; }
    virtual bool isLoadFadeEnabled() const { return _loadFadeEnabled; }
    virtual void drawFrame() {}
    virtual void captureScreenshot(void*) {}
    virtual void applyInstrument(int32_t) {}

protected:
    void* _layer = nullptr;
    bool _up = false;
    bool _hidden = false;
    bool _loadFadeEnabled = true;
};

class SoundManager
{
public:
    virtual ~SoundManager() = default;
    virtual bool isStarted() const { return _started; }
    virtual void initialiseWorldSound() { _started = true; }
    virtual void update() {}
    virtual void tick() {}
    virtual void stopAllSounds() {}
    virtual void shutdown() { _started = false; }

protected:
    bool _started = false;
};

class VenueManager
{
public:
    virtual ~VenueManager() = default;
    virtual int32_t getVenueCount() const { return 1; }
    // -1 when the name is not a known venue.
    virtual int32_t findVenue(const std::string& name) const { return name.empty() ? -1 : 0; }
    virtual int32_t getGameplayDefaultVenue() const { return 0; }
    virtual int32_t getMainMenuDefaultVenue() const { return 0; }
};

class SongList
{
public:
    virtual ~SongList() = default;
    virtual int32_t getCount() const { return int32_t(songs.size()); }
    virtual const SongDefinition* getSong(int32_t index) const
    {
        return index >= 0 && index < getCount() ? &songs[size_t(index)] : nullptr;
    }
    std::vector<SongDefinition> songs{{"Headless Song", {}}};
};

// The world's presentation-side set-up and tear-down: the 3D presentation's tables, the 2D
// layer, sprites and images, shaders, touch device and the localised strings. Their own
// issues implement them; the null one does nothing.
class Presentation
{
public:
    virtual ~Presentation() = default;
    virtual void firstEngineSetUp() {}
    virtual void loadLocalisedStrings() {}
    virtual void loadExternalImages(const char* archive) { (void)archive; }
    virtual void setUp2D() {}
    virtual void setUpTouchDevice() {}
    virtual void loadShaders() {}
    virtual void createWorldTables() {}
    virtual void loadSpriteAnimations() {}
    virtual void createAvatarSystem() {}
    virtual void unloadExternalImages() {}
    virtual void releaseWorldTables() {}
    virtual void release2D() {}
    virtual void releaseShaders() {}
    virtual void unloadLocalisedStrings() {}
};

// The menu music and song preview controller (a root object); its own issue implements it.
class SongAudioController : public Object
{
public:
    virtual void resume() {}
    virtual void stop() {}
};

// An installed content pack: an archive mounted as a device of its own.
struct ContentPack
{
    std::string deviceName; // empty: not mounted
    int32_t packNumber = -1;
    void* descriptor = nullptr; // the pack's description object (a reflected object), if any
};

class ContentPackManager
{
public:
    virtual ~ContentPackManager() = default;
    // In the manager's order.
    virtual std::vector<const ContentPack*> getInstalledPacks() const { return {}; }
    virtual void loadInstalledPacks() {}
    virtual void refreshPacks() {}
    virtual void deletePack(void*) {}
};

class OnlineLayer
{
public:
    virtual ~OnlineLayer() = default;
    virtual void startCore() {}
    virtual void stopCore() {}
    // The task pump and lobby step, then the rest of the connection manager's work.
    virtual void pump() {}
    // Root objects the game updates without owning them (null while there are none).
    virtual Object* getLoginMonitor() { return nullptr; }
    virtual Object* getUploadQueue() { return nullptr; }
};

class PlayerProgressService
{
public:
    virtual ~PlayerProgressService() = default;
    virtual void update() {}
    virtual uint64_t getTotalGamePlayTime() const { return 0; }
};

class SaveBridge
{
public:
    virtual ~SaveBridge() = default;
    virtual void requestSongCompletedSave() {}
};

// The local notification centre the interface listens on ("gameNotifyXcode").
class NotificationCentre
{
public:
    virtual ~NotificationCentre() = default;
    virtual void post(const std::string& name, const std::string& key, const std::string& value)
    {
        (void)name, (void)key, (void)value;
    }
};

// The engine's input device and the game's touch input object (their own issues build
// them): the button word, the touch signals and this frame's touch buttons.
class InputDevice
{
public:
    virtual ~InputDevice() = default;
    virtual void updateTouchInput() {}
    virtual bool isTouch0Down() const { return false; }
    virtual uint32_t getTouchButtonBits() const { return 0; }
    virtual uint32_t getBaseButtonWord() const { return 0; }
    virtual void updateDevice() {}
    virtual const float* getSignals(size_t& count) const
    {
        count = 0;
        return nullptr;
    }
};

// The main thread's run loop: graphics start-up and saves block the game thread on it.
class MainThread
{
public:
    virtual ~MainThread() = default;
    virtual void performAndWait(const std::function<void()>& work) { work(); }
};

// The local time and the device identity the start-up seed is made from.
class DeviceInfo
{
public:
    virtual ~DeviceInfo() = default;
    virtual LocalDate localDate() const;
    virtual std::string deviceIdentifier() const { return "headless-device"; }
};

// The shell's local notification centre: observers by name, delivered at once on the
// posting thread (immediate delivery).
class LocalNotificationCentre : public NotificationCentre
{
public:
    using Observer = std::function<void(const std::string& key, const std::string& value)>;
    // Answers an identity for removeObserver.
    int addObserver(const std::string& name, Observer observer);
    void removeObserver(int id);
    void post(const std::string& name, const std::string& key, const std::string& value) override;

private:
    struct Entry
    {
        int id;
        std::string name;
        Observer observer;
    };
    std::mutex _lock;
    std::vector<Entry> _observers;
    int _next = 1;
};

struct GameServices
{
    RenderSystem* render;
    Presentation* presentation;
    SoundManager* sound;
    VenueManager* venues;
    SongList* songs;
    ContentPackManager* contentPacks;
    OnlineLayer* online;
    PlayerProgressService* progress;
    SaveBridge* saves;
    NotificationCentre* notifications;
    MainThread* mainThread;
    InputDevice* input;
    DeviceInfo* device;
    SongAudioController* songAudio; // null while there is none
};

// Process-wide flags kept next to the game object; the shell writes applicationInactive
// from the main thread.
struct GameFlags
{
    std::atomic<bool> worldInitialised{false};
    std::atomic<bool> shuttingDown{false};
    std::atomic<bool> applicationInactive{false};
};
GameFlags& gameFlags();

// The services in force; every member is set (the null ones unless replaced).
GameServices& gameServices();
// Puts back the null services.
void resetGameServices();

// Posts {"VQgame_message": event} under "gameNotifyXcode".
void postGameNotification(const std::string& event);

} // namespace Vyx::Game
