#pragma once
// What the framework calls of the presentation side: the 3D presentation's world tables,
// the shader libraries, the 2D layer with its sprites and images, the cameras, the light
// show and the HUD. Each is an interface of its own; the Null ones do nothing, so the
// headless game runs before the presentation exists.
#include <cstdint>
#include <string>
#include <vector>

namespace Vyx::Game {

class Object;
class EntityFactory;
struct PlayerState;

// The 3D presentation's own world set-up: engine set-up, localised strings, the touch
// device, its tables (the presentation table and the animation library) and the avatars.
class Presentation
{
public:
    virtual ~Presentation() = default;
    virtual void firstEngineSetUp() = 0;
    virtual void loadLocalisedStrings() = 0;
    virtual void setUpTouchDevice() = 0;
    virtual void createWorldTables() = 0;
    virtual void createAvatarSystem() = 0;
    virtual void releaseAvatarSystem() = 0;
    virtual void releaseWorldTables() = 0;
    virtual void unloadLocalisedStrings() = 0;
    // The avatar system's pieces read from the content packs: released before a pack change,
    // loaded again and worn after; the data the player's avatar wears (none without one).
    virtual void releaseAvatarPieces() {}
    virtual void reloadAvatarPieces() {}
    virtual void* currentAvatarData() { return nullptr; }
};

// The shader libraries, loaded once graphics are up and found by name afterwards.
class ShaderService
{
public:
    static constexpr const char* kFolder = "ShaderLibrary";
    static constexpr const char* kExtension = "kqz";
    static constexpr const char* kLibraries[3] = {"Avatar", "Slide", "Venue"};

    virtual ~ShaderService() = default;
    virtual void loadLibraries() = 0;
    virtual void unloadLibraries() = 0;
    // -1 when no program of that name is loaded.
    virtual int32_t findProgram(const std::string& name) const = 0;

    // The library's file: its fixed-function variant on a device without shaders.
    static std::string libraryPath(const char* library, bool fixedFunction);
};

// The 2D layer: the external image archive, the sprite renderer and fonts (double-buffered
// quads handed to render layer 12) and the sprite animation table.
class SpriteService
{
public:
    static constexpr int32_t kSpriteLayer = 12;

    virtual ~SpriteService() = default;
    virtual void loadExternalImages(const char* archive) = 0;
    virtual void unloadExternalImages() = 0;
    virtual void setUp2D() = 0;
    virtual void release2D() = 0;
    virtual void loadSpriteAnimations() = 0;
    virtual void releaseSpriteAnimations() = 0;
    // The render system's frame draw hands the collected quads on with these.
    virtual void flushSprites() = 0;
    virtual void flushFonts() = 0;
};

// The camera manager, the camera director and the scene-model slots.
class CameraService
{
public:
    virtual ~CameraService() = default;
    virtual void createCameras() = 0;
    virtual void releaseCameras() = 0;
    virtual void releaseSceneModelSlots() = 0;
    // A song's camera director: a game object the song mode owns (made with new), or null.
    virtual Object* createCameraDirector(const std::string& level) = 0;
    // The scene-model slots a 3D mode shows (a member it does not own; null: none), and their
    // emptying when the mode ends.
    virtual Object* getSceneModelSlots() = 0;
    virtual void clearSceneModelSlots() = 0;
    // The menu mode's camera set for its venue, shown from scene-model slot 2 (none here).
    virtual void placeMenuCameraSet(int32_t venue) { (void)venue; }
};

// The slide-show manager with its looks and the light-show controller.
class LightShowService
{
public:
    virtual ~LightShowService() = default;
    virtual void createSlideShows() = 0;
    virtual void loadFrontEndLooks() = 0;
    virtual void releaseSlideShows() = 0;
    // A song's slide-show looks, by its level name without the first two characters.
    virtual void loadSongLooks(const std::string& looks) = 0;
    // A song's light-show controller: a game object the song mode owns (made with new), or null.
    virtual Object* createLightShow(const std::string& level) = 0;
};

// The gameplay HUD: its manager is a game object the song mode owns and drives with
// messages of type 2.
class HudService
{
public:
    virtual ~HudService() = default;
    // The HUD manager for a song, or null while there is none.
    virtual Object* createHudManager() = 0;
    virtual void releaseHudManager(Object* manager) = 0;
    // The song's sustain sparks and touch tracer: game objects the song mode owns (made with
    // new), or null.
    virtual Object* createSustainSparks() = 0;
    virtual Object* createTouchTracer() = 0;
    // The HUD group's display, switched off when the song is over.
    virtual void setHudDisplay(bool on) = 0;
    // Widget requests (value 0) and releases (value 1) of the listed types, ended by
    // kWidgetListEnd, given to the manager as its message {2, value, list}.
    static constexpr int32_t kMessageType = 2;
    static constexpr int32_t kWidgetListEnd = 8;
    virtual void requestWidgets(Object* manager, int32_t value, const int32_t* types) = 0;
};

// The venue a 3D mode shows: its world object, its lighting, the files its entities are
// placed from, the player-creation info, and the sounds it names.
class VenueService
{
public:
    enum class Sound
    {
        Intro,
        Crowd,
        Ending,
        EndingAlternative,
        Pyro,
    };

    virtual ~VenueService() = default;
    // The venue's world object: a game object the mode owns (made with new), or null.
    virtual Object* createVenueWorld(int32_t venue) = 0;
    // A lighting manager with the venue's lighting loaded (null: none); the mode adds it
    // without owning it and hands it back to releaseLightingManager at its end.
    virtual Object* createLightingManager(int32_t venue) = 0;
    virtual void releaseLightingManager(Object* manager) = 0;
    // The venue's entity files and what makes entities of their records (null: nothing).
    virtual std::vector<std::string> entityFiles(int32_t venue) const = 0;
    virtual EntityFactory* entityFactory() = 0;
    // The mode's PlayerState the player entity is built over; null clears it.
    virtual void setPlayerCreationInfo(PlayerState* state) = 0;
    // The sound-table name the current venue gives for the sound; empty when it has none.
    virtual std::string soundName(Sound sound) const = 0;
};

class NullPresentation : public Presentation
{
public:
    void firstEngineSetUp() override {}
    void loadLocalisedStrings() override {}
    void setUpTouchDevice() override {}
    void createWorldTables() override {}
    void createAvatarSystem() override {}
    void releaseAvatarSystem() override {}
    void releaseWorldTables() override {}
    void unloadLocalisedStrings() override {}
};

class NullShaderService : public ShaderService
{
public:
    void loadLibraries() override {}
    void unloadLibraries() override {}
    int32_t findProgram(const std::string&) const override { return -1; }
};

class NullSpriteService : public SpriteService
{
public:
    void loadExternalImages(const char*) override {}
    void unloadExternalImages() override {}
    void setUp2D() override {}
    void release2D() override {}
    void loadSpriteAnimations() override {}
    void releaseSpriteAnimations() override {}
    void flushSprites() override {}
    void flushFonts() override {}
};

class NullCameraService : public CameraService
{
public:
    void createCameras() override {}
    void releaseCameras() override {}
    void releaseSceneModelSlots() override {}
    Object* createCameraDirector(const std::string&) override { return nullptr; }
    Object* getSceneModelSlots() override { return nullptr; }
    void clearSceneModelSlots() override {}
};

class NullLightShowService : public LightShowService
{
public:
    void createSlideShows() override {}
    void loadFrontEndLooks() override {}
    void releaseSlideShows() override {}
    void loadSongLooks(const std::string&) override {}
    Object* createLightShow(const std::string&) override { return nullptr; }
};

class NullHudService : public HudService
{
public:
    Object* createHudManager() override { return nullptr; }
    void releaseHudManager(Object*) override {}
    Object* createSustainSparks() override { return nullptr; }
    Object* createTouchTracer() override { return nullptr; }
    void setHudDisplay(bool) override {}
    // A manager there is gets the message; without one nothing is asked.
    void requestWidgets(Object* manager, int32_t value, const int32_t* types) override;
};

class NullVenueService : public VenueService
{
public:
    Object* createVenueWorld(int32_t) override { return nullptr; }
    Object* createLightingManager(int32_t) override { return nullptr; }
    void releaseLightingManager(Object*) override {}
    std::vector<std::string> entityFiles(int32_t) const override { return {}; }
    EntityFactory* entityFactory() override { return nullptr; }
    void setPlayerCreationInfo(PlayerState*) override {}
    std::string soundName(Sound) const override { return {}; }
};

} // namespace Vyx::Game
