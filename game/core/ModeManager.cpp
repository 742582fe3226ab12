/*
 * Holds the per-player mode settings, the stack of game modes and the manager that loads and stops
 * modes on request. Start and stop messages are put in a ring by receive() and carried out later
 * by updateSync(), so modes are not built or destroyed while a message is being delivered. Just
 * the top mode is updated and drawn; a push covers the mode below and a pop uncovers it. Audio
 * switches, screenshots and content-pack messages skip the ring and act at once.
 */
#include "game/core/ModeManager.h"

#include "game/core/GameLog.h"
#include "game/core/MemorySystem.h"
#include "game/core/ObjectMessenger.h"

namespace Vyx::Game {

namespace {

// The two settings records and the index of the one in use, which ModeSettingsTable::get(-1)
// answers.
struct SettingsTable
{
    int32_t current = 0;
    ModeSettings records[2];
};

PoolGlobal<SettingsTable> theTable;
ModeManager* theManager = nullptr;
ModeFactory theFactory;

// Message types the manager listens to, in subscription order.
constexpr int32_t kSubscribed[] = {0, 34, 32};

// Folds player types onto two slots: 0 and 2 give slot 0, 1 and 3 give slot 1. Negative values
// land in slot 0 and values above 3 in slot 1, so the result is a valid array index for whatever
// comes in.
int32_t slotOf(PlayerType player)
{
    if (player >= 2)
        player -= 2;
    return player <= 0 ? 0 : 1;
}

} // namespace

ModeSettings::ModeSettings() : _venue(gameServices().venues->getGameplayDefaultVenue()) {}

PlayerType ModeSettings::translatePlayerType(PlayerType& player) const
{
    player = slotOf(player);
    return player;
}

void ModeSettings::setDifficulty(int32_t difficulty, PlayerType player)
{
    translatePlayerType(player);
    _difficulty[0] = _difficulty[1] = difficulty;
}

int32_t ModeSettings::getDifficulty(PlayerType player) const { return _difficulty[slotOf(player)]; }

void ModeSettings::setInstrument(int32_t instrument, PlayerType player) { _instrument[slotOf(player)] = instrument; }

int32_t ModeSettings::getInstrument(PlayerType player) const { return _instrument[slotOf(player)]; }

const SongDefinition* ModeSettings::getSong() const { return gameServices().songs->getSong(_songIndex); }

void ModeSettingsTable::create() { theTable.create(MemorySystem::getInstance().getPool(MP_PERMANENT)); }

void ModeSettingsTable::destroy() { theTable.destroy(); }

bool ModeSettingsTable::exists() { return theTable.get() != nullptr; }

// Null before create() and after destroy(), and for an index other than -1, 0 or 1, so callers
// must check the result.
ModeSettings* ModeSettingsTable::get(int32_t index)
{
    SettingsTable* table = theTable.get();
    if (!table)
        return nullptr;
    if (index == -1)
        index = table->current;
    return index == 0 || index == 1 ? &table->records[index] : nullptr;
}

// Without a table the reference leads to a stand-alone integer, so a write is harmless but does
// not reach a table created later.
int32_t& ModeSettingsTable::currentIndex()
{
    static int32_t detached = 0;
    return theTable.get() ? theTable.get()->current : detached;
}

ModeStack::~ModeStack()
{
    while (_count)
        pop();
}

void ModeStack::update()
{
    if (GameMode* mode = top())
        mode->update();
}

void ModeStack::draw() const
{
    if (GameMode* mode = top())
        mode->draw();
}

// On false the stack is unchanged and the caller still has to destroy the mode, as load() does. An
// owned mode must come with the pool it was created from, because pop() destroys it with that
// pool.
bool ModeStack::push(GameMode* mode, bool owned, GamePool* pool)
{
    if (!mode || _count >= kCapacity)
        return false;
    if (GameMode* old = top())
        old->covered();
    _modes[size_t(_count)] = mode;
    _owned[size_t(_count)] = owned;
    _pools[size_t(_count)] = pool;
    ++_count;
    mode->uncovered();
    return true;
}

void ModeStack::pop()
{
    if (!_count)
        return;
    --_count;
    GameMode* mode = _modes[size_t(_count)];
    bool owned = _owned[size_t(_count)];
    GamePool* pool = _pools[size_t(_count)];
    // The entry is already off the stack when covered() runs, so top() then gives the mode below,
    // or null.
    _modes[size_t(_count)] = nullptr;
    mode->covered();
    if (owned)
    {
        gameDestroy(mode, pool);
        MemorySystem::reportPoolById(MP_GAMEPLAY);
        MemorySystem::reportPoolById(MP_ANIMATION);
    }
    // The mode below is uncovered only after the old one is destroyed, so an owned mode's memory
    // is back in its pool by then.
    if (GameMode* now = top())
        now->uncovered();
}

ModeManager* ModeManager::getInstance()
{
    if (!theManager)
        theManager = new ModeManager;
    return theManager;
}

ModeManager* ModeManager::peekInstance() { return theManager; }

ModeManager::ModeManager()
{
    for (int32_t type : kSubscribed)
        ObjectMessenger::getInstance().subscribe(this, type);
}

ModeManager::~ModeManager()
{
    for (int i = int(std::size(kSubscribed)) - 1; i >= 0; --i)
        ObjectMessenger::getInstance().unsubscribe(this, kSubscribed[i]);
    if (theManager == this)
        theManager = nullptr;
}

void ModeManager::update()
{
    _stack.update();
    // Entered again on each update, at most once in the list, so that requests waiting in the ring
    // get their turn in updateSync().
    if (UpdateSyncList* list = getUpdateSyncList())
        list->addUnique(this);
}

void ModeManager::draw() const { _stack.draw(); }

bool ModeManager::isSongModeActive() const
{
    GameMode* mode = _stack.top();
    return mode && mode->isSongMode();
}

void ModeManager::receive(const ObjectMessage& message)
{
    GameServices& services = gameServices();
    if (message.mType == 34)
    {
        services.render->captureScreenshot(message.mpData);
        return;
    }
    if (message.mType == 32)
    {
        if (message.mValue == 1)
            services.contentPacks->refreshPacks();
        else if (message.mValue == 0)
            services.contentPacks->deletePack(message.number());
        return;
    }
    if (message.mType != 0)
        return;
    if (message.mValue == 8 || message.mValue == 9)
    {
        onAudioSwitch(message.mValue == 8);
        return;
    }
    if (_count >= kRingCapacity)
    {
        // The ring would overrun a request not yet carried out.
        VQ_ERROR("ModeManager", "request ring full: request %d dropped", int(message.mValue));
        return;
    }
    // The data behind mpData must stay valid until updateSync() reads it, which is after this call
    // has returned.
    _ring[size_t(_write)] = {0, message.mValue, message.mpData};
    // The mask wraps the index and needs a capacity that is a power of two. Read and write
    // positions are equal both when the ring is empty and when it is full; _count tells the two
    // apart.
    _write = (_write + 1) & (kRingCapacity - 1);
    ++_count;
}

// Repeated messages do nothing, because isStarted() is checked in both directions. World sound
// comes up before the song audio resumes, and the song stops before the sound system shuts down.
void ModeManager::onAudioSwitch(bool resume)
{
    GameServices& services = gameServices();
    GameFlags& flags = gameFlags();
    if (!flags.worldInitialised || flags.shuttingDown)
        return;
    if (resume)
    {
        if (services.sound->isStarted() || flags.applicationInactive)
            return;
        services.sound->initialiseWorldSound();
        if (services.songAudio)
            services.songAudio->resume();
        return;
    }
    if (!services.sound->isStarted())
        return;
    if (services.songAudio)
        services.songAudio->stop();
    services.sound->stopAllSounds();
    services.sound->shutdown();
}

void ModeManager::updateSync()
{
    while (_count > 0)
    {
        // The request is copied and its slot given back before it is carried out, so a request
        // posted during a load has room and is handled by this same loop. Values other than 1 and
        // 2 are dropped here.
        ObjectMessage request = _ring[size_t(_read)];
        _read = (_read + 1) & (kRingCapacity - 1);
        --_count;
        if (request.mValue == 1)
            load(request.data<const ModeLoadRequest>());
        else if (request.mValue == 2)
            stop();
    }
}

void ModeManager::setModeFactory(ModeFactory factory) { theFactory = std::move(factory); }

// An installed factory decides alone, even for types 0 and 1. Its modes must come from modePool(),
// since load() and the stack destroy them with that pool.
GameMode* ModeManager::createMode(const ModeLoadRequest& request)
{
    if (theFactory)
        return theFactory(request);
    if (request.modeType != 0 && request.modeType != 1)
        return nullptr;
    return gameCreate<GameMode>(modePool(), request.modeType, request);
}

GamePool* ModeManager::modePool() { return MemorySystem::getInstance().getPool(MP_GAMEPLAY); }

// A missing request or song is refused before the renderer is touched. The new mode is set up
// before the push, so on a failure the current mode stays uncovered and _runningModeType keeps its
// value.
void ModeManager::load(const ModeLoadRequest* request)
{
    GameServices& services = gameServices();
    if (!request)
    {
        VQ_ERROR("ModeManager", "mode load refused: no request");
        return;
    }
    if (!request->song && request->needsSong())
    {
        VQ_ERROR("ModeManager", "mode load refused: mode type %d needs a song and the request has none",
                 int(request->modeType));
        return;
    }
    // A venue index outside the catalogue (the gameplay default 1 with one venue or none)
    // builds the mode without a stage: the venue services give nothing for it.
    int32_t venues = services.venues->getVenueCount();
    if (request->venueIndex < 0 || request->venueIndex >= venues)
        VQ_ERROR("ModeManager", "venue index %d outside 0 to %d: the mode has no stage", int(request->venueIndex),
                 int(venues) - 1);
    services.render->resetAfterLoad();
    services.render->drawFrame();
    GameMode* mode = createMode(*request);
    if (!mode)
    {
        VQ_ERROR("ModeManager", "mode load refused: no mode of type %d", int(request->modeType));
        return;
    }
    if (!mode->setUp())
    {
        VQ_ERROR("ModeManager", "mode load refused: set-up of mode type %d failed", int(request->modeType));
        gameDestroy(mode, modePool());
        return;
    }
    if (!_stack.push(mode, true, modePool()))
    {
        VQ_ERROR("ModeManager", "mode load refused: %d modes already stacked", int(ModeStack::kCapacity));
        gameDestroy(mode, modePool());
        return;
    }
    _runningModeType = request->modeType;
    MemorySystem::logMilestone("Done Loading Game Mode");
}

// With an empty stack the pop does nothing, but the type is still reset and the notification still
// posted. The type becomes -1 even when a mode below is uncovered.
void ModeManager::stop()
{
    _stack.pop();
    _runningModeType = -1;
    postGameNotification("stopGame");
}

} // namespace Vyx::Game
