/*
 * Runs the game object's life on the game thread, from launch options to the release of its memory
 * pools. The constructor configures and registers the engine, creates the pools and builds the
 * world; the destructor undoes this in nearly the reverse order. In between, runPass either
 * carries out a mode switch that another thread left in GameThreadState or runs an ordinary frame.
 * Both routes go through frameTick, which gathers input, calls update and then sleeps off what is
 * left of the frame's time. The atomics in GameThreadState carry requests between threads, while
 * the engine and world set-up must keep its written order.
 */
#include "game/core/VQMain.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "game/online/OrbweaveManager.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/GameRegistration.h"
#include "game/core/GameTimer.h"
#include "game/core/MemorySystem.h"
#include "game/core/ObjectMessenger.h"
#include "game/data/SystemData.h"
#include "game/data/TextData.h"
#include "game/play/NoteHighway.h"
#include "game/ui2d/GameUtils.h"
#include "game/ui2d/ServiceObjects.h"

namespace Vyx::Game {

namespace {

// Adjacent literals join into one string with static storage, so the pointer given to the engine
// and to callers of engineConfigurationDocument stays valid for the whole run.
constexpr const char kEngineConfiguration[] =
    "<Quorin>\n"
    "<Core\n"
    "jobqueueProfileEventCount = \"1\"\n"
    "jobqueueBatchDataHeapSize = \"16\"\n"
    "useNameObjectHashTable = \"false\"\n"
    "/>\n"
    "<Anim\n"
    "enableInNodeActorUpdate = \"true\"\n"
    "ombrelPoolAutoExpand = \"true\"\n"
    "ombrelContextPool96 = \"4\"\n"
    "ombrelContextPool32 = \"14\"\n"
    "ombrelPoolGranularity = \"32\"\n"
    "boneElementPoolsFixed = \"true\"\n"
    "boneElementRotEnPoolInitialCapacity = \"256\"\n"
    "boneElementRotTxEnPoolInitialCapacity = \"256\"\n"
    "boneElementGenericPoolInitialCapacity = \"2\"\n"
    // The sample animations are keyframed: their bone elements come from this fixed pool.
    "boneElementKeyframedPoolInitialCapacity = \"512\"\n"
    "/>\n"
    "<Sg\n"
    "preloadGeometry = \"true\"\n"
    "blendMatrixPoolSize = \"384\"\n"
    "maxLightStateCount = \"16\"\n"
    "useSharedBlendMatrices = \"true\"\n"
    "traversalBlockSize = \"2048\"\n"
    "traversalBlockCount = \"256\"\n"
    "/>\n"
    "<Gfx\n"
    "dynamicVertexBufferSize = \"1024\"\n"
    "discardGeometry = \"true\"\n"
    "forceOpenGLES11 = \"false\"\n"
    "multiThreaded = \"true\"\n"
    "discardOriginalTextureImages = \"false\"\n"
    "/>\n"
    "</Quorin>\n";

// Kept outside the class instance so that isSmoke can answer before a game object exists and after
// it has gone.
std::atomic<bool> smokeFlag{false};
// Set at the start of the constructor and cleared at the end of the destructor, so current() also
// answers while the world is being built or taken down.
std::atomic<VQMain*> currentGame{nullptr};

// The smoke runs' report hook: every report but info and detail, as it is; 3 continues.
// Reports go to the error stream, as the engine's own output sends them (decisions 762, 811).
int smokeReport(int severity, const char* text)
{
    if (severity != Core::kInfo && severity != Core::kDetail)
    {
        // fputs may not be given null, so a report without text prints as an empty string.
        fputs(text ? text : "", stderr);
        fflush(stderr);
    }
    return 3;
}

// "key=" options: the decimal number after the key's length, or nothing when it has none.
bool readNumber(const char* arg, const char* key, int32_t& value)
{
    // For "songIndex=12" the key is 10 characters long, so parsing starts at "12" and value
    // becomes 12.
    if (!strstr(arg, key))
        return false;
    const char* text = arg + strlen(key);
    char* end = nullptr;
    long number = strtol(text, &end, 10);
    // strtol leaves end at the start when it finds no digits. The argument is then not taken as
    // this option, value stays untouched and the caller goes on to test the next key.
    if (end == text)
        return false;
    value = int32_t(number);
    return true;
}

} // namespace

const char* engineConfigurationDocument() { return kEngineConfiguration; }

// Asking for the mode that is already current does nothing, even long after it was taken, because
// takeSwitch clears only the flag and leaves the mode in place. That is why replaying a song goes
// through kRestartSong: a second kStartSong in a row would be ignored.
void GameThreadState::startMode(int32_t mode)
{
    // One exchange: a check and a store apart let restartAsStart's 3 -> 1 slip between them,
    // and the start would be taken twice.
    int32_t seen = currentThreadMode.load();
    do
    {
        // A failed exchange, which the weak form may also report without cause, reloads seen, so
        // this test is made again against the newest mode.
        if (seen == mode)
            return;
    } while (!currentThreadMode.compare_exchange_weak(seen, mode));
    // The flag goes up after the mode is stored, so a pass that sees the flag also finds the new
    // mode.
    threadModePending.store(true);
}

int32_t GameThreadState::takeSwitch()
{
    if (!threadModePending.load())
        return kNoSwitch;
    // The flag is cleared before the mode is read. In the opposite order, a mode set between the
    // two steps would lose its flag and never be taken.
    threadModePending.store(false);
    return currentThreadMode.load();
}

void GameThreadState::restartAsStart()
{
    int32_t restart = kRestartSong;
    // The strong form is needed because there is no retry loop: a failure here has to mean that
    // the mode really is no longer 3.
    if (currentThreadMode.compare_exchange_strong(restart, kStartSong))
        threadModePending.store(true);
}

bool VQMain::isSmoke() { return smokeFlag.load(); }
void VQMain::setSmoke(bool smoke) { smokeFlag.store(smoke); }
bool VQMain::isWorldInitialised() { return gameFlags().worldInitialised.load(); }
bool VQMain::isShuttingDown() { return gameFlags().shuttingDown.load(); }

// Unknown arguments are ignored, and a later option overrides an earlier one with the same key.
// The first entry is skipped, being the program name by convention.
void VQMain::parseLaunchOptions(int argc, const char* const* argv, LaunchSettings& settings)
{
    for (int i = 1; i < argc; ++i)
    {
        const char* arg = argv[i];
        if (!arg)
            continue;
        int32_t number = 0;
        if (compareNoCase(arg, "smoke") == 0 || compareNoCase(arg, "smokeLite") == 0)
        {
            settings.smoke = true;
            // The process-wide flag is raised along with the setting, since isSmoke reads only the
            // flag. A command line without a smoke option leaves the flag as it was.
            setSmoke(true);
        }
        else if (compareNoCase(arg, "profile") == 0)
            settings.profile = true;
        else if (compareNoCase(arg, "autoplaypoorly") == 0)
            settings.autoplayPoorly = true;
        else if (readNumber(arg, "songIndex=", number))
        {
            // A negative index is recognised but dropped: "songIndex=-5" leaves the setting as it
            // was, which by default is -1. The fastForward option has no such limit and keeps
            // negative numbers.
            if (number >= 0)
                settings.songIndex = number;
        }
        else if (readNumber(arg, "venueIndex=", number))
        {
            if (number >= 0)
                settings.venueIndex = number;
        }
        else if (readNumber(arg, "instrument=", number))
        {
            if (number >= 0)
                settings.instrument = number;
        }
        else if (readNumber(arg, "fastForward=", number))
            settings.fastForward = number;
    }
}

// Launch options are parsed first because the smoke setting decides the report hook, which has to
// be in place before the engine registers if it is to catch reports from start-up.
VQMain::VQMain(int argc, const char* const* argv, void* nativeLayer, GameThreadState& thread)
    : _thread(thread), _nativeLayer(nativeLayer)
{
    currentGame.store(this);
    parseLaunchOptions(argc, argv, _launch);
    MemorySystem& memory = MemorySystem::getInstance();
    memory.writeEngineSettings();
    if (_launch.smoke)
    {
        memory.setMemoryPrinting(true);
        // The earlier output function is kept so that the destructor can put it back.
        _previousReportOutput = Core::kqReportHandler::getOutputFunction();
        Core::kqReportHandler::setOutputFunction(&smokeReport);
    }
    // The configuration text and the file item count are start-up inputs, so they are filled in
    // before kqCoreRegister.
    Core::kqGetCoreStartupInputs().configurationText = kEngineConfiguration;
    Core::kqGetCoreParameters().fileItemPoolCount = kFileItemCount;
    Core::kqCoreRegister(0x60200);
    memory.createPools();
    memory.installFrame();
    gameServices().online->startCore();
    initializeWorld();
    MemorySystem::logMilestone("End of VQMain");
}

// The world goes first, while the engine and the pools still exist. The pools are destroyed before
// the engine is unregistered, and their memory regions are freed only after that.
VQMain::~VQMain()
{
    shutdownWorld();
    MemorySystem::getInstance().resetAliases();
    MemorySystem::getInstance().destroyPools();
    Core::kqCoreUnregister();
    MemorySystem::getInstance().freePoolRegions();
    if (_previousReportOutput)
        Core::kqReportHandler::setOutputFunction(_previousReportOutput);
    currentGame.store(nullptr);
}

uint32_t VQMain::clockSeed() const
{
    DeviceInfo& device = *gameServices().device;
    return clockSeedFrom(device.localDate(), device.deviceIdentifier());
}

// Builds the services in dependency order: classes, messenger and file system come before any data
// is loaded, and graphics come before the 2D set-up and the shader libraries. A new step belongs
// after everything it reads from.
void VQMain::initializeWorld()
{
    GameServices& services = gameServices();
    GameFlags& flags = gameFlags();
    flags.shuttingDown = false;
    _updateSyncList = new UpdateSyncList;
    // The list is published before the root object manager and the services are made, so objects
    // created from here on can find it.
    setUpdateSyncList(_updateSyncList);
    _rootObjects = new ObjectManager(true);

    registerGameClasses();
    ObjectMessenger::getInstance().initialise();
    FileSystem::getInstance().init();
    // Created here, the handler reads its configuration itself; made earlier, it reads it now.
    if (Data::PrintHandler* print = Core::kqTSingleton<Data::PrintHandler>::getInstanceIfCreated())
        print->loadChannelConfig();
    else
        Data::PrintHandler::getInstance();
    FileSystem& files = FileSystem::getInstance();
    files.scanFolder("Audio/KQZ", FileSystem::kPlain);
    files.scanFolder("Kqx", FileSystem::kWithSongPacks);
    files.scanFolder("TracksUS", FileSystem::kPlain);
    services.contentPacks->loadInstalledPacks();
    Presentation& presentation = *services.presentation;
    presentation.firstEngineSetUp();
    presentation.loadLocalisedStrings();
    Data::SystemDataManager::get()->load();

    Random& random = gameRandom();
    random.seed();
    random.setSeed(int(clockSeed()));

    SpriteService& sprites = *services.sprites;
    sprites.loadExternalImages("Data/Textures.kqa");
    initialiseGraphics();
    sprites.setUp2D();
    presentation.setUpTouchDevice();
    // Headless the input context opens without a window.
    if (!services.input->setUpTouchDevice())
        VQ_ERROR("VQMain", "the touch device did not open: no touches are read");
    services.shaders->loadLibraries();
    // Decision 1345: a shut-down while inactive ends the wait.
    while (flags.applicationInactive && !_thread.shutdownRequested.load())
        gameSleep(0.1f);
    MemorySystem::logCheckpoint("Prior to World Sound Init");
    services.sound->initialiseWorldSound();
    MemorySystem::logCheckpoint("Post World Sound Init");

    // The song list and the venue manager are services of their own, there from the start.
    presentation.createWorldTables();
    DeferredDeleteList::create();
    services.cameras->createCameras();
    services.lightShow->createSlideShows();
    ModeSettingsTable::create();
    // The highway's projection from its constants (difficulty of player type 2, who plays), before
    // any song: its lead time is never 0.
    HighwayProjection::ensureInstalled(ModeSettingsTable::get(0)->getDifficulty(2));
    services.songResult->create();
    services.lightShow->loadFrontEndLooks();
    const Data::SystemData* system = Data::SystemDataManager::get()->getData();
    if (system && system->_offlineDemoMode)
        services.online->installOfflineDemo();

    services.online->createWorldObjects();
    installConnectionManager();
    services.online->startStore();
    sprites.loadSpriteAnimations();
    presentation.createAvatarSystem();
    services.rewards->create();
    services.ranks->create();
    services.progress->create();
    services.challenges->create();
    services.touchInput->create();
    if (Data::GameTime* clocks = Data::GameTime::getInstance())
        clocks->reset();

    _rootObjects->add(ModeManager::getInstance(), true);
    _rootObjects->add(new FrameCounter, true);
    if (services.songAudio)
        _rootObjects->add(services.songAudio, false);
    _rootObjects->add(services.online->getLoginMonitor(), false);
    _rootObjects->add(services.online->getUploadQueue(), false);
    // Raised last, so a thread that polls isWorldInitialised sees true only once the services and
    // root objects are in place.
    flags.worldInitialised = true;
}

void VQMain::initialiseGraphics()
{
    RenderSystem& render = *gameServices().render;
    // Graphics that are already up are taken down first, so the native layer is never swapped
    // underneath a running renderer.
    if (render.isGraphicsUp())
        render.shutdownGraphics();
    render.setNativeLayer(_nativeLayer);
    bool up = false;
    // The game thread blocks here until the main thread has run the closure, which is what makes
    // it sound to capture the local flag by reference. The main thread must keep serving its queue
    // meanwhile, or both threads wait on each other.
    gameServices().mainThread->performAndWait([&] { up = render.initialiseGraphics(); });
    if (!up)
        VQ_ERROR("VQMain", "graphics did not start; frames only tick the sound");
    // Done after a failed start as well, so the time spent here is not recorded as one very long
    // frame.
    resetFrameStatistics();
}

void VQMain::resetFrameStatistics()
{
    _stats.reset();
    _previousFrameStart = 0;
}

VQMain* VQMain::current() { return currentGame.load(); }

// Shuts down while the old layer is still the current one, then stores the new layer for
// initialiseGraphics to hand over.
void VQMain::restartGraphics(void* nativeLayer)
{
    RenderSystem& render = *gameServices().render;
    if (render.isGraphicsUp())
        render.shutdownGraphics();
    _nativeLayer = nativeLayer;
    initialiseGraphics();
}

// The shutting-down flag goes up before anything is released and the initialised flag drops only
// at the end, so during the teardown both are true.
void VQMain::shutdownWorld()
{
    GameServices& services = gameServices();
    GameFlags& flags = gameFlags();
    flags.shuttingDown = true;
    Presentation& presentation = *services.presentation;
    SpriteService& sprites = *services.sprites;
    sprites.unloadExternalImages();
    // The root list is emptied while the services are still alive, because some of its entries,
    // such as the login monitor and the upload queue, came from them. The manager itself is
    // deleted further down.
    _rootObjects->removeAll();
    // The world's singletons, the last made first where the order matters.
    services.challenges->release();
    services.ranks->release();
    services.rewards->release();
    presentation.releaseAvatarSystem();
    services.lightShow->releaseSlideShows();
    services.cameras->releaseCameras();
    presentation.releaseWorldTables();
    services.progress->release();
    sprites.releaseSpriteAnimations();
    services.online->releaseWorldObjects();
    releaseConnectionManager();
    services.contentPacks->releasePackState();
    MemorySystem::reportPoolById(MP_ORBWEAVE);
    services.render->shutdownGraphics();
    sprites.release2D();
    DeferredDeleteList::destroy();
    services.sound->shutdown();
    services.shaders->unloadLibraries();
    presentation.unloadLocalisedStrings();
    Data::SystemDataManager::get()->unload();
    FileSystem::getInstance().shutdown();
    ObjectMessenger::getInstance().shutdown();
    services.touchInput->destroy();
    services.input->shutDownTouchDevice();
    services.cameras->releaseSceneModelSlots();
    delete _rootObjects;
    _rootObjects = nullptr;
    // The shared pointer is withdrawn before the list is deleted, so nobody can fetch a dangling
    // one.
    setUpdateSyncList(nullptr);
    delete _updateSyncList;
    _updateSyncList = nullptr;
    services.online->stopCore();
    services.contentPacks->unloadInstalledPacks();
    ModeSettingsTable::destroy();
    services.songResult->release();
    gameRandom().release(); // its generator lives in the permanent pool, which goes next
    flags.worldInitialised = false;
}

// One step of the world, called from frameTick and also directly by startGame and loadFrontEnd.
// Messages posted since the last step are delivered first, so the objects updated below already
// see their effects.
void VQMain::update()
{
    GameServices& services = gameServices();
    ObjectMessenger::getInstance().drainPosted();
    services.sound->update();
    _rootObjects->update();
    services.connection->update();
    if (DeferredDeleteList* deferred = DeferredDeleteList::getInstance())
        deferred->update();
    // Runs after the objects have updated and before they are drawn, so the draw works from
    // synchronised state.
    _updateSyncList->updateSync();
    // An inactive application still updates its world but neither draws nor presents a frame.
    if (_renderEnabled && !gameFlags().applicationInactive)
    {
        _rootObjects->draw();
        services.render->drawFrame();
    }
    // The clocks are updated after the draw, so their new state is first seen by the next step.
    if (GameTimer* songClock = GameTimer::get(0))
        songClock->update();
    services.progress->update();
    if (Data::GameTime* clocks = Data::GameTime::getInstance())
        clocks->update();
}

// Frame time runs from one start to the next and so includes the sleep. A time of 0.05 s gives a
// rate of 20, which is added to the sum and tried against both limits. The limits begin at 1000
// and 0, so the first ordinary frame sets both.
void VQMain::recordFrameTime(GameTicks now)
{
    // The previous start is 0 before the first tick (and after a reset), so the first tick
    // measures from 0. A clock that has not moved, or a first reading past half the wrap
    // (brought round to a negative span), gives no rate: neither reaches the division.
    float frameTime = wrappedTickDifference(_previousFrameStart, now);
    _previousFrameStart = now;
    // Stored before the early return, so the last frame time may be zero or negative even though
    // the sums never take such a value.
    _stats.lastFrameTime = frameTime;
    if (frameTime <= 0.0f)
        return;
    float rate = 1.0f / frameTime;
    _stats.frameTimeSum += frameTime;
    _stats.frameRateSum += rate;
    if (rate < _stats.minFrameRate)
        _stats.minFrameRate = rate;
    if (rate > _stats.maxFrameRate)
        _stats.maxFrameRate = rate;
}

// The first matching case wins, so an inactive application gets 2 frames a second, half a second
// each, whatever the renderer is. Otherwise the frame budgets are about 33 ms, 20 ms and 25 ms in
// the order tested.
float VQMain::targetFrameRate() const
{
    RenderSystem& render = *gameServices().render;
    if (gameFlags().applicationInactive)
        return 2.0f;
    if (render.hasFixedFunction())
        return 30.0f;
    return render.isSceneHidden() ? 50.0f : 40.0f;
}

void VQMain::frameTick()
{
    GameServices& services = gameServices();
    // Without graphics the whole world step is skipped: posted messages are not drained and no
    // frame time is recorded.
    if (!services.render->isGraphicsUp())
    {
        services.sound->tick();
        return;
    }
    GameTicks frameStart = gameClockNow();
    recordFrameTime(frameStart);
    TouchInputService& touch = *services.touchInput;
    InputDevice& input = *services.input;
    // These defaults stand when there is no touch service, so the button record is still updated,
    // with no touch reported.
    bool touched = false;
    uint32_t touchBits = 0;
    if (touch.exists())
    {
        touch.update();
        touched = touch.isTouch0Down();
        touchBits = touch.getTouchButtonBits();
    }
    _buttons.update(input.getBaseButtonWord(), touched, touchBits);
    input.updateDevice();
    size_t signalCount = 0;
    const float* signals = input.getSignals(signalCount);
    readTouchPoints(signals, signalCount, _touches);
    update();
    // Only the work done since frameStart counts against the budget. At 40 frames a second, 10 ms
    // of work out of 25 leaves 15 ms to sleep, while a remainder within 4 ms is not slept at all.
    float elapsed = wrappedTickDifference(frameStart, gameClockNow());
    float remaining = wrappedDifference(elapsed, 1.0f / targetFrameRate());
    if (isLater(remaining, 0.004f))
        gameSleep(remaining);
    services.sound->tick();
}

// Taking the switch clears its flag, so each request is carried out once. A switch to kKeepRunning
// costs just one ordinary frame.
bool VQMain::updateGameMode()
{
    const int32_t mode = _thread.takeSwitch();
    if (mode == GameThreadState::kNoSwitch)
        return false;
    if (mode == GameThreadState::kKeepRunning)
    {
        frameTick();
        return true;
    }
    // For a real switch the objects are told first and then get a full frame to react before the
    // new mode starts loading.
    ObjectMessenger::getInstance().broadcast({0, 2});
    frameTick();
    if (mode == GameThreadState::kStartSong)
        startGame();
    else if (mode == GameThreadState::kLoadFrontEnd)
        loadFrontEnd();
    else if (mode == GameThreadState::kRestartSong)
        _thread.restartAsStart(); // decision 1340: a mode set during the pass is not overwritten
    return true;
}

void VQMain::runPass()
{
    if (updateGameMode())
        return;
    // The switch is copied once per ordinary pass, so a change from another thread cannot land in
    // the middle of a frame. Passes that switch modes keep the previous value.
    _renderEnabled = _thread.renderSwitch.load();
    frameTick();
}

void VQMain::startGame()
{
    GameServices& services = gameServices();
    postGameNotification("newGameModeRequested");
    MemorySystem::logMilestone("Start of startGame");
    if (services.progress->getTotalGamePlayTime() == 0)
        services.saves->requestSongCompletedSave();
    ModeSettingsTable::currentIndex() = 0;
    ModeSettings& settings = *ModeSettingsTable::get(-1);
    services.render->applyInstrument(settings.getInstrument(2));
    const SongDefinition* song = settings.getSong();
    // The empty check also protects the remainder below from a division by zero.
    if (song && !song->venues.empty())
    {
        size_t pick = size_t(gameRandom().next()) % song->venues.size();
        int32_t venue = services.venues->findVenue(song->venues[pick]);
        // A venue name that is not found leaves the settings' own venue in force.
        if (venue != -1)
            settings.setVenue(venue);
    }
    services.render->setSceneHidden(settings.getFlag());
    // The request is a member because the message carries only its address, which then stays valid
    // after this function returns. The last value is 0 here and 1 in loadFrontEnd, matching the
    // settings index each one selects.
    _songRequest = {song, settings.getDifficulty(2), settings.getVenue(), 0};
    ObjectMessenger::getInstance().broadcast({0, 1, &_songRequest});
    MemorySystem::logMilestone("End of startGame");
    // One world step runs between the load message and the notification, so listeners hear
    // "newGameModeLoaded" only after the objects have updated once.
    update();
    postGameNotification("newGameModeLoaded");
}

void VQMain::loadFrontEnd()
{
    GameServices& services = gameServices();
    postGameNotification("newGameModeRequested");
    ModeSettingsTable::currentIndex() = 1;
    ModeSettings& settings = *ModeSettingsTable::get(-1);
    int32_t venue = services.venues->getMainMenuDefaultVenue();
    services.render->setSceneHidden(settings.getFlag());
    _menuRequest = {settings.getSong(), settings.getDifficulty(2), venue, 1};
    ObjectMessenger::getInstance().broadcast({0, 1, &_menuRequest});
    update();
    // For a non-negative draw the number lies between 29 and 38: a draw of 17 leaves 7 and sends
    // 36. It goes out after the first update, when the objects have already had a step with the
    // new mode.
    ObjectMessenger::getInstance().broadcast(ObjectMessage::withNumber(30, 8, 29 + gameRandom().next() % 10));
    update();
    update();
    postGameNotification("newGameModeLoaded");
}

} // namespace Vyx::Game
