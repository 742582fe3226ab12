#pragma once
// What the game framework calls of the subsystems that come later (presentation, sound,
// venues and songs, online, content packs, gameplay, the interface shell). Each is an
// interface with a null implementation, so the headless game runs before those subsystems
// exist; gameServices() holds the ones in force.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "game/core/ContentPacks.h"
#include "game/core/GameplayServices.h"
#include "game/core/Object.h"
#include "game/core/OnlineServices.h"
#include "game/core/PopUpHost.h"
#include "game/core/PresentationServices.h"
#include "game/ui2d/Random.h"
#include "interface/kit/foundation/NotificationCentre.h"

namespace Vyx::Game {

// The part of a song-list entry the framework reads (the data model replaces it).
struct SongDefinition
{
    std::string name;
    std::vector<std::string> venues;
};

// The game's render system. This null one reports graphics as up on the ES 2.0 path (no
// fixed function), never blocks and still loads the version data at graphics start-up;
// its frame draw runs the frame steps in their order, each a no-op until the presentation
// replaces them.
class RenderSystem
{
public:
    virtual ~RenderSystem() = default;
    virtual bool isGraphicsUp() const { return _up; }
    virtual bool hasFixedFunction() const { return false; }
    virtual bool isProgrammablePipeline() const { return !hasFixedFunction(); }
    virtual void setNativeLayer(void* layer) { _layer = layer; }
    // Runs on the main thread while the game thread waits; ends by loading the version data.
    virtual bool initialiseGraphics();
    virtual void shutdownGraphics() { _up = false; }
    virtual void setSceneHidden(bool hidden) { _hidden = hidden; }
    virtual bool isSceneHidden() const { return _hidden; }
    virtual void resetAfterLoad() {}
    // The render context taken by the game thread while loads change what it draws (content
    // packs), and given back; false when it could not be taken.
    virtual bool acquireLoadContext() { return true; }
    virtual void releaseLoadContext() {}
    // The fade-in after loads; unloads that must not fade switch it off and back on.
    virtual void setLoadFadeEnabled(bool on) { _loadFadeEnabled = on; }
    virtual bool isLoadFadeEnabled() const { return _loadFadeEnabled; }
    // A fade-in from black, held hold frames and fading over length: after a catalogue load
    // (game thread) and once the avatar is loaded (main thread), so any thread may ask.
    virtual void startFadeIn(int32_t hold, int32_t length)
    {
        (void)hold;
        (void)length;
    }
    // Nothing is drawn without graphics; the photo screen still waits for the answer.
    virtual void captureScreenshot(void*);
    virtual void applyInstrument(int32_t) {}
    // The song mode's drawing switches.
    virtual void setFullScreen(bool on) { _fullScreen = on; }
    virtual bool isFullScreen() const { return _fullScreen; }
    virtual void setProgressiveDrawing(bool on) { _progressive = on; }
    virtual bool isProgressiveDrawing() const { return _progressive; }
    // On: the slide-show mode with its set-up.
    virtual void setSlideShowMode(bool on) { _slideShow = on; }
    virtual bool isSlideShowMode() const { return _slideShow; }

    // The frame draw after the game objects have drawn: the lighting, post-effect and slide
    // steps unless the scene is hidden; the scene layers into display lists (a new drawing
    // pass resets the skinning memory); the sprite and font flushes and the fade; the lists
    // to the hand-off queue; its buffer swap.
    virtual void drawFrame();
    virtual void updateLighting() {}
    virtual void updatePostEffectConstants() {}
    virtual void drawSlideOverlays() {}
    virtual void drawSceneLayers() {}
    virtual void drawFade() {}
    virtual void submitDisplayLists() {}
    virtual void swapBuffers() {}

    // The two points the lighting step reads, written by the performers and the camera.
    void setLightTargetPoint(const float point[3]);
    void setCameraEyePoint(const float point[3]);
    const float* getLightTargetPoint() const { return _lightTarget; }
    const float* getCameraEyePoint() const { return _cameraEye; }

protected:
    void* _layer = nullptr;
    bool _up = false;
    bool _hidden = false;
    bool _loadFadeEnabled = true;
    bool _fullScreen = true;
    bool _progressive = false;
    bool _slideShow = false;
    float _lightTarget[3] = {0, 0, 0};
    float _cameraEye[3] = {0, 0, 0};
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

// The menu music and song preview controller (a root object); its own issue implements it.
class SongAudioController : public Object
{
public:
    virtual void resume() {}
    virtual void stop() {}
};

// One entry of a notification's user info: a text, a 32-bit number (signed or unsigned, held
// exactly) or a pointer the dictionary does not own (the online tasks' "taskPointer").
struct NotificationValue
{
    enum class Kind
    {
        Text,
        Number,
        Pointer,
    };
    std::string key;
    Kind kind = Kind::Text;
    std::string text;
    int64_t number = 0;
    void* pointer = nullptr;

    static NotificationValue ofText(std::string key, std::string text)
    {
        return {std::move(key), Kind::Text, std::move(text), 0, nullptr};
    }
    static NotificationValue ofNumber(std::string key, int64_t number) { return {std::move(key), Kind::Number, {}, number, nullptr}; }
    static NotificationValue ofPointer(std::string key, void* pointer) { return {std::move(key), Kind::Pointer, {}, 0, pointer}; }
    // The text form a text-only observer is given.
    std::string asText() const;
};
using NotificationInfo = std::vector<NotificationValue>;
// The entry of that key, or null.
const NotificationValue* findNotificationValue(const NotificationInfo& info, const std::string& key);

// The local notification centre the interface listens on ("gameNotifyXcode").
class NotificationCentre
{
public:
    virtual ~NotificationCentre() = default;
    virtual void post(const std::string& name, const std::string& key, const std::string& value)
    {
        (void)name, (void)key, (void)value;
    }
    // Typed user info; the plain centre gives the first entry to the text form.
    virtual void postInfo(const std::string& name, const NotificationInfo& info)
    {
        post(name, info.empty() ? std::string() : info.front().key, info.empty() ? std::string() : info.front().asText());
    }
};

// The engine's input device (its own issue builds it): the base button word and the touch
// signals the interface writes.
class InputDevice
{
public:
    virtual ~InputDevice() = default;
    virtual uint32_t getBaseButtonWord() const { return 0; }
    // World set-up's touch device and shut-down's release of it; false when it did not open.
    virtual bool setUpTouchDevice() { return true; }
    virtual void shutDownTouchDevice() {}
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
// posting thread (immediate delivery). It is the kit's notification centre (its own, or one
// shared with the interface) seen through the game's one-key form: a post carries its key
// and text as the user info, and the kit's observers of the same centre see it too.
class LocalNotificationCentre : public NotificationCentre
{
public:
    using Observer = std::function<void(const std::string& key, const std::string& value)>;
    using InfoObserver = std::function<void(const NotificationInfo& info)>;
    LocalNotificationCentre() : _centre(&_own) {}
    explicit LocalNotificationCentre(Kit::NotificationCentre& shared) : _centre(&shared) {}
    // Answers an identity for removeObserver. A text observer of a typed post is given its
    // first entry in text form; a typed observer sees every entry, in key order.
    int addObserver(const std::string& name, Observer observer);
    int addInfoObserver(const std::string& name, InfoObserver observer);
    // Waits for deliveries to the observer running on other threads (not for one this thread is in).
    void removeObserver(int id);
    void post(const std::string& name, const std::string& key, const std::string& value) override;
    void postInfo(const std::string& name, const NotificationInfo& info) override;
    Kit::NotificationCentre& kitCentre() { return *_centre; }

private:
    Kit::NotificationCentre _own;
    Kit::NotificationCentre* _centre;
};

struct GameServices
{
    RenderSystem* render;
    Presentation* presentation;
    ShaderService* shaders;
    SpriteService* sprites;
    CameraService* cameras;
    LightShowService* lightShow;
    HudService* hud;
    SoundManager* sound;
    VenueManager* venues;
    SongList* songs;
    ContentPackManager* contentPacks;
    OnlineLayer* online;
    OnlineTaskService* onlineTasks;
    ConnectionService* connection;
    TouchInputService* touchInput;
    SongResultService* songResult;
    PlayerProgressService* progress;
    RewardService* rewards;
    RankService* ranks;
    ChallengeService* challenges;
    SaveBridge* saves;
    NotificationCentre* notifications;
    MainThread* mainThread;
    InputDevice* input;
    DeviceInfo* device;
    SongAudioController* songAudio; // null while there is none
    VenueService* venue;
    PopUpHost* popUps;
};


// Process-wide flags kept next to the game object; the shell writes applicationInactive and
// applicationInBackground from the main thread (headless: never in the background).
struct GameFlags
{
    std::atomic<bool> worldInitialised{false};
    std::atomic<bool> shuttingDown{false};
    std::atomic<bool> applicationInactive{false};
    // The login monitor keeps the game offline while it is set.
    std::atomic<bool> applicationInBackground{false};
    // A small device: the shader libraries' fixed-function variants are loaded.
    std::atomic<bool> fixedFunctionShaders{false};
};
GameFlags& gameFlags();

// The services in force; every member is set (the null ones unless replaced).
GameServices& gameServices();
// Puts back the null services.
void resetGameServices();
// The null content-pack manager (a manager that ends puts it back in its place).
ContentPackManager* nullContentPackManager();

// Posts {"VQgame_message": event} under "gameNotifyXcode".
void postGameNotification(const std::string& event);

} // namespace Vyx::Game
