/*
 * Plays named effects through a fixed table of slots and one streamed song track, and keeps their
 * volume, pan, speed and pause state. initialize() starts the audio context and reads the sound
 * file, loadSoundSet() attaches engine sounds to the definitions, playSound() starts them in free
 * slots, and update() frees slots whose channels have finished. Slot and stream changes happen
 * under _lock; the helpers ending in Locked and the apply functions expect the caller to hold it.
 * syncStreamPack() runs once the lock is released and keeps a content pack held while its track is
 * in use.
 */
#include "game/play/SoundManager.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "engine/audio/context/kqAudioContext.h"
#include "engine/audio/context/kqSound.h"
#include "engine/audio/layer/kqLayerAudioKit.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "game/core/ContentPacks.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/core/GameServices.h"
#include "game/core/MemorySystem.h"
#include "game/core/ModeManager.h"
#include "game/data/SongData.h"
#include "game/play/SongClock.h"
#include "game/data/SystemData.h"
#include "game/ui2d/Random.h"
#include "platform/audio/vxaKit.h"

namespace Vyx::Game {

using Audio::kqAudioContext;
using Data::Sound;
using Data::SoundDefinition;

namespace {
std::atomic<bool> gMissedNoteSound{true};
} // namespace

void useGameSoundManager() { gameServices().sound = &GameSoundManager::getInstance(); }

void setMissedNoteSoundOn(bool on) { gMissedNoteSound = on; }
bool isMissedNoteSoundOn() { return gMissedNoteSound; }

// Take, change, release: the kit's threads may observe what changes meanwhile.
class GameSoundManager::Lock
{
public:
    // Released by the destructor, so early returns inside a guarded scope also give the lock back.
    explicit Lock(Core::kqSemaphore& lock) : _lock(lock) { _lock.waitResource(true); }
    ~Lock() { _lock.releaseResource(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    Core::kqSemaphore& _lock;
};

GameSoundManager& GameSoundManager::getInstance()
{
    static GameSoundManager manager;
    return manager;
}

GameSoundManager::GameSoundManager() : _streamer(this)
{
    // The lock lives as long as the manager, so a call racing a shut-down still finds it.
    _lock.activate();
    // No mode manager counts as no song mode, which keeps syncStream() idle.
    _songModeActive = [] {
        ModeManager* modes = ModeManager::peekInstance();
        return modes && modes->isSongModeActive();
    };
}

GameSoundManager::~GameSoundManager() { shutdown(); }

void GameSoundManager::clearSlots()
{
    for (Slot& slot : _slots)
        slot = Slot{};
}

void GameSoundManager::initialiseWorldSound()
{
    // A restart after shutdown() reads the last file again; the local copy stays independent of
    // _loadedFile, which loadSoundFile() assigns.
    const std::string path = _loadedFile.empty() ? std::string(kGlobalSoundFile) : _loadedFile;
    initialize(path.c_str());
}

bool GameSoundManager::initialize(const char* path)
{
    if (_initialised)
        return true;
    {
        Lock lock(_lock);
        clearSlots();
        _streamTrackOpen = 0;
        _streamPauseDepth = 0;
        _streamVolume = 1.0f;
    }
    _context = kqAudioContext::instantiateFromPool(nullptr);
    // On failure _initialised stays false, so playSound(), openStream() and update() return early
    // and the game can go on silently.
    if (!_context || _context->initialize() != Core::kSuccess)
    {
        VQ_ERROR("Audio", "the audio context does not start: the game runs without sound");
        if (_context)
            _context->release();
        _context = nullptr;
        _sounds.clear();
        return false;
    }
    _streamer.setContext(_context);
    if (!_latencyInjected)
    {
        unsigned frames = 0;
        vxa::System* system = Audio::kqGetLayerSystem();
        // Frames become seconds at 48000 per second: 960 frames give 0.02. A latency set by
        // injectOutputLatency() is kept instead.
        _outputLatency = system && vxa::systemGetOutputLatency(system, &frames) == vxa::kOk ? float(frames) / 48000.0f : 0.0f;
    }
    loadSoundFile(path ? path : kGlobalSoundFile);
    _paused = false;
    _speedModifier = _masterVolume = _effectVolume = _streamFactor = 1.0f;
    // Must precede loadSoundSet(), which merely records the set while this is false. A set chosen
    // before the start, or before an earlier shutdown(), is loaded here.
    _initialised = true;
    if (_soundSet != -1)
        loadSoundSet(_soundSet);
    return true;
}

void GameSoundManager::loadSoundFile(const char* path)
{
    // Remembered even when the load fails, so the next initialiseWorldSound() tries the same file.
    _loadedFile = path;
    FileSystem& files = FileSystem::getInstance();
    Core::kqObjectDirectory* directory =
        files.loadFile(path, MemorySystem::getInstance().getPool(MP_PERMANENT), FileSystem::kPlain);
    if (!directory)
    {
        VQ_ERROR("Audio", "sound file '%s' does not load: no named sounds", path);
        return;
    }
    _sounds.take(directory);
    directory->release();
    files.unloadFile(path, FileSystem::kPlain);
}

// Playback stops first, then the pack hold, the named sounds and the streamer's context go, and
// the context itself is shut down last. _loadedFile and _soundSet survive, so a later start
// restores both.
void GameSoundManager::shutdown()
{
    if (!_context && !_initialised)
        return;
    {
        Lock lock(_lock);
        stopEverythingLocked();
    }
    syncStreamPack();
    _sounds.clear();
    _streamer.setContext(nullptr);
    if (_context)
    {
        _context->shutdown();
        _context->release();
    }
    _context = nullptr;
    _initialised = false;
    _paused = false;
}

namespace {
bool flaggedFor(const Sound* s, int32_t set)
{
    switch (set)
    {
    case GameSoundManager::kSetMenus: return s->_loadInMenus;
    case GameSoundManager::kSetGame: return s->_loadInGame;
    case GameSoundManager::kSetStore: return s->_loadInStore;
    case GameSoundManager::kSetDuroRuredo: return s->_loadInDuroRuredo;
    case GameSoundManager::kSetPostGame: return s->_loadInPostGame;
    case GameSoundManager::kSetAll:
        return s->_loadInMenus || s->_loadInGame || s->_loadInStore || s->_loadInDuroRuredo || s->_loadInPostGame;
    // A set outside the list matches no sound, so loadSoundSet() would unload them all.
    default: return false;
    }
}
} // namespace

Audio::kqSound* GameSoundManager::engineSound(const SoundDefinition* definition) const
{
    return definition ? static_cast<Audio::kqSound*>(definition->_sound) : nullptr;
}

// Works in two passes so that sounds outside the new set are released before new ones take memory.
// A sound flagged for both the old and the new set keeps its engine sound and goes on playing.
void GameSoundManager::loadSoundSet(int32_t set)
{
    _soundSet = set;
    if (!_initialised)
        return;
    MemorySystem::reportPoolById(MP_AUDIO);
    for (Sound* sound : _sounds.sounds)
    {
        if (flaggedFor(sound, set))
            continue;
        Lock lock(_lock);
        for (int32_t d = 0; d < sound->getDefinitionCount(); ++d)
        {
            SoundDefinition* definition = sound->getDefinition(d);
            // A slot still playing this definition is stopped before the engine sound under its
            // channel is released.
            for (int32_t i = 0; i < kSlotCount; ++i)
                if (_slots[i].definition == definition)
                    stopSlotLocked(i);
            if (definition->_sound)
                definition->_sound->release();
            definition->_sound = nullptr;
        }
    }
    for (Sound* sound : _sounds.sounds)
    {
        if (!flaggedFor(sound, set))
            continue;
        for (int32_t d = 0; d < sound->getDefinitionCount(); ++d)
        {
            SoundDefinition* definition = sound->getDefinition(d);
            if (definition->_sound)
                continue;
            // An unset wave name becomes an empty string, and an empty path creates no sound. Both
            // that and a failed load leave _sound null: startDefinition() then returns -1, and the
            // next loadSoundSet() tries again.
            std::string path = FileSystem::dataPath(definition->_waveFileName.c_str() ? definition->_waveFileName.c_str() : "");
            const int32_t mode = (sound->_looping ? Audio::kModeLooping : 0) | Audio::kModeCompressedSample;
            Audio::kqSound* engine = path.empty() ? nullptr : kqAudioContext::createSound(_context, path.c_str(), mode, 0);
            if (!engine)
                VQ_ERROR("Audio", "sound '%s': wave '%s' does not load", sound->_name.c_str() ? sound->_name.c_str() : "",
                         path.c_str());
            definition->_sound = engine;
        }
    }
    MemorySystem::reportPoolById(MP_AUDIO);
}

// Returns one entry per definition tried, -1 for each that did not start. MODE_PlayRandom picks
// one; otherwise all definitions start as layers of the same sound.
std::vector<int32_t> GameSoundManager::playSound(Sound* sound)
{
    std::vector<int32_t> started;
    if (!sound || !_initialised)
        return started;
    const int32_t count = sound->getDefinitionCount();
    if (count < 1)
        return started;
    // count is at least 1 here, so the remainder is defined and stays in range: a draw of 17 with
    // 5 definitions picks index 2.
    if (sound->_multiMode == Data::MODE_PlayRandom)
        started.push_back(startDefinition(sound->getDefinition(int32_t(gameRandom().next() % unsigned(count)))));
    else
        for (int32_t d = 0; d < count; ++d)
            started.push_back(startDefinition(sound->getDefinition(d)));
    return started;
}

// Takes the lowest free slot, or returns -1 when all are in use: a playing sound is not cut off to
// make room.
int32_t GameSoundManager::startDefinition(SoundDefinition* definition)
{
    Audio::kqSound* engine = engineSound(definition);
    if (!engine || !engine->_sound)
        return -1;
    Lock lock(_lock);
    int32_t index = 0;
    while (index < kSlotCount && _slots[index].definition)
        ++index;
    if (index == kSlotCount)
        return -1;
    const Sound* sound = definition->_waveParams;
    Slot& slot = _slots[index];
    // Started before the slot is filled, so a failed start leaves it free.
    if (engine->play(false) != Core::kSuccess)
        return -1;
    slot.definition = definition;
    slot.channel = engine->_channel;
    slot.category = 1;
    slot.speedModifier = sound->_allowSpeedModifier;
    slot.volume = sound->_volume;
    slot.pan = definition->_pan;
    slot.frequency = sound->_speed;
    applyVolume(index);
    kqAudioContext::setChannelPan(slot.channel, slot.pan);
    applyFrequency(index);
    return index;
}

Sound* GameSoundManager::getGlobalSound(GlobalSound sound) const
{
    const Data::GlobalSounds* global = getGlobalSounds();
    if (!global)
        return nullptr;
    switch (sound)
    {
    case GlobalSound::LoseMulti:
        return global->_loseMulti;
    case GlobalSound::StarRankGain:
        return global->_starRankGain;
    case GlobalSound::FiveStarRankGain:
        return global->_fiveStarRankGain;
    case GlobalSound::StarPowerActivate:
        return global->_starPowerActivate;
    case GlobalSound::StarPowerDeactivate:
        return global->_starPowerDeactivate;
    case GlobalSound::StarPowerAcquireFull:
        return global->_starPowerAcquireFull;
    case GlobalSound::StarPower50:
        return global->_starPower50;
    case GlobalSound::HighwayIntro:
        return global->_highwayIntro;
    case GlobalSound::PauseDrumstickClick:
        return global->_pauseDrumstickClick;
    case GlobalSound::UISelect:
        return global->_UISelect;
    case GlobalSound::LightningBolts:
        return global->_lightningBolts;
    case GlobalSound::CrowdTrigger:
        return global->_crowdTrigger;
    case GlobalSound::StarPowerSnapshot:
        return global->_starPowerSnapshot;
    case GlobalSound::StarPowerSnapshotFinal:
        return global->_starPowerSnapshotFinal;
    }
    return nullptr;
}

void GameSoundManager::playGlobalSound(GlobalSound sound)
{
    // Not started, or an entry the file leaves unset: the sound is skipped.
    if (Sound* entry = _initialised ? getGlobalSound(sound) : nullptr)
        playSound(entry);
}

void GameSoundManager::playVenueSound(VenueSound sound)
{
    using Named = VenueService::Sound;
    const VenueService& venue = *gameServices().venue;
    // True when at least one definition got a slot. An empty name, or a sound that finds no free
    // slot, gives false, which is what lets Ending fall back to its alternative.
    auto play = [&](Named which) {
        std::string name = venue.soundName(which);
        if (name.empty())
            return false;
        std::vector<int32_t> slots = playSound(findSound(name.c_str()));
        return std::any_of(slots.begin(), slots.end(), [](int32_t slot) { return slot != -1; });
    };
    switch (sound)
    {
    case VenueSound::Intro:
        play(Named::Intro);
        break;
    case VenueSound::Crowd:
        play(Named::Crowd);
        break;
    case VenueSound::Ending:
        if (!play(Named::Ending))
            play(Named::EndingAlternative);
        break;
    case VenueSound::Pyro:
        play(Named::Pyro);
        break;
    }
}

// Finds or starts a single instance. With the sound in slots 2, 5 and 6, slot 2 goes on, 5 and 6
// are stopped, and 2 is returned.
int32_t GameSoundManager::playSoundOnce(Sound* sound)
{
    if (!sound)
        return -1;
    int32_t first = -1;
    {
        Lock lock(_lock);
        for (int32_t i = 0; i < kSlotCount; ++i)
            if (_slots[i].definition && _slots[i].definition->_waveParams == sound)
            {
                if (first == -1)
                    first = i;
                else
                    stopSlotLocked(i);
            }
    }
    if (first != -1)
        return first;
    // The lock's scope has ended, because startDefinition() takes the lock itself.
    for (int32_t slot : playSound(sound))
        if (slot != -1)
            return slot;
    return -1;
}

bool GameSoundManager::stopSound(const Sound* sound)
{
    bool stopped = false;
    Lock lock(_lock);
    for (int32_t i = 0; i < kSlotCount; ++i)
        if (sound && _slots[i].definition && _slots[i].definition->_waveParams == sound)
        {
            stopSlotLocked(i);
            stopped = true;
        }
    return stopped;
}

// A null definition is what marks a slot free; volume, pan and the rest stay until the next start
// overwrites them.
void GameSoundManager::stopSlotLocked(int32_t index)
{
    Slot& slot = _slots[index];
    if (slot.definition)
        kqAudioContext::stopChannel(slot.channel);
    slot.definition = nullptr;
    slot.channel = {};
}

void GameSoundManager::stopEverythingLocked()
{
    for (int32_t i = 0; i < kSlotCount; ++i)
        stopSlotLocked(i);
    _streamer.stop();
    _streamTrackOpen = 0;
    _streamPauseDepth = 0;
}

void GameSoundManager::stopSlot(int32_t index)
{
    if (index < 0 || index >= kSlotCount)
        return;
    Lock lock(_lock);
    stopSlotLocked(index);
}

void GameSoundManager::stopCategories(uint32_t mask)
{
    {
        Lock lock(_lock);
        // Bit n of the mask stands for category n, so effects, stored as category 1, are selected
        // by the value 2.
        for (int32_t i = 0; i < kSlotCount; ++i)
            if (_slots[i].definition && (mask & (1u << _slots[i].category)))
                stopSlotLocked(i);
        if (mask & kMaskStream)
        {
            _streamer.stop();
            _streamTrackOpen = 0;
        }
    }
    syncStreamPack();
}

void GameSoundManager::stopAll()
{
    {
        Lock lock(_lock);
        stopEverythingLocked();
        // Reset together with the pause depth: left true, it would make the next pauseAll() return
        // early.
        _paused = false;
    }
    syncStreamPack();
}

int32_t GameSoundManager::countPlaying(const Sound* sound) const
{
    int32_t count = 0;
    Lock lock(_lock);
    for (const Slot& slot : _slots)
        if (sound && slot.definition && slot.definition->_waveParams == sound)
            ++count;
    return count;
}

// A sound that has played out still counts as busy until update() clears its slot.
bool GameSoundManager::isSlotBusy(int32_t index) const
{
    if (index < 0 || index >= kSlotCount)
        return false;
    Lock lock(_lock);
    return _slots[index].definition != nullptr;
}

// Slot numbers are reused, so a caller holding an old index can check here that its sound still
// has it.
bool GameSoundManager::slotPlays(int32_t index, const Sound* sound) const
{
    if (index < 0 || index >= kSlotCount || !sound)
        return false;
    Lock lock(_lock);
    return _slots[index].definition && _slots[index].definition->_waveParams == sound;
}

Audio::kqChannelHandle GameSoundManager::getSlotChannel(int32_t index) const
{
    if (index < 0 || index >= kSlotCount)
        return {};
    Lock lock(_lock);
    return _slots[index].definition ? _slots[index].channel : Audio::kqChannelHandle{};
}

// The three factors multiply: slot 0.8, effects 0.5 and master 0.5 give 0.2. Free slots are passed
// over, since they have no channel to set.
void GameSoundManager::applyVolume(int32_t index)
{
    const Slot& slot = _slots[index];
    if (slot.definition)
        kqAudioContext::setChannelVolume(slot.channel,
                                         slot.volume * (slot.category == 1 ? _effectVolume : 1.0f) * _masterVolume);
}

void GameSoundManager::applyFrequency(int32_t index)
{
    const Slot& slot = _slots[index];
    // Slots whose sound does not allow the modifier keep their own frequency.
    if (slot.definition)
        kqAudioContext::setChannelFrequency(slot.channel, slot.frequency * (slot.speedModifier ? _speedModifier : 1.0f));
}

void GameSoundManager::applyStreamVolume() { _streamer.setVolume(_streamVolume * _streamFactor * _masterVolume); }

void GameSoundManager::reapplyAll()
{
    Lock lock(_lock);
    for (int32_t i = 0; i < kSlotCount; ++i)
    {
        applyVolume(i);
        applyFrequency(i);
    }
    applyStreamVolume();
}

// A slot call outside the eight slots does nothing; inside, it runs under the lock.
template <class Step> void GameSoundManager::onSlot(int32_t index, Step step)
{
    if (index < 0 || index >= kSlotCount)
        return;
    Lock lock(_lock);
    step(_slots[index]);
}

// The value is stored in a free slot too but reaches no channel; startDefinition() replaces it
// with the sound's own volume.
void GameSoundManager::setSlotVolume(int32_t index, float volume)
{
    onSlot(index, [&](Slot& slot) {
        slot.volume = volume;
        applyVolume(index);
    });
}

void GameSoundManager::setSlotPan(int32_t index, float pan)
{
    onSlot(index, [&](Slot& slot) {
        slot.pan = pan;
        if (slot.definition)
            kqAudioContext::setChannelPan(slot.channel, pan);
    });
}

void GameSoundManager::setSlotFrequency(int32_t index, float frequency)
{
    onSlot(index, [&](Slot& slot) {
        slot.frequency = frequency;
        applyFrequency(index);
    });
}

void GameSoundManager::setMasterVolume(float volume)
{
    _masterVolume = volume;
    reapplyAll();
}

void GameSoundManager::setCategoryVolumes(uint32_t mask, float volume)
{
    if (mask & kMaskFx)
        _effectVolume = volume;
    if (mask & kMaskStream)
        _streamFactor = volume;
    reapplyAll();
}

float GameSoundManager::getCategoryVolume(int32_t category) const
{
    return category == 2 ? _streamFactor : category == 1 ? _effectVolume : 1.0f;
}

void GameSoundManager::setSpeedModifier(float modifier)
{
    _speedModifier = modifier;
    Lock lock(_lock);
    for (int32_t i = 0; i < kSlotCount; ++i)
        if (_slots[i].speedModifier)
            applyFrequency(i);
}

// Pausing twice is the same as pausing once. A closed stream is not paused, yet the depth still
// rises so that resumeAll() finds the matching level.
void GameSoundManager::pauseAll()
{
    if (_paused)
        return;
    Lock lock(_lock);
    for (const Slot& slot : _slots)
        if (slot.definition)
            kqAudioContext::setChannelPaused(slot.channel, true);
    if (_streamPauseDepth == 0 && _streamTrackOpen)
        _streamer.pause();
    ++_streamPauseDepth;
    _paused = true;
}

// The stream resumes when the depth is about to return from 1 to 0, and then only if its track is
// still open.
void GameSoundManager::resumeAll()
{
    if (!_paused)
        return;
    Lock lock(_lock);
    for (const Slot& slot : _slots)
        if (slot.definition)
            kqAudioContext::setChannelPaused(slot.channel, false);
    if (_streamPauseDepth == 1 && _streamTrackOpen)
        _streamer.resume();
    if (_streamPauseDepth > 0)
        --_streamPauseDepth;
    _paused = false;
}

void GameSoundManager::update()
{
    if (!_initialised)
        return;
    {
        Lock lock(_lock);
        // A finished channel empties its whole slot, which is how one-shot sounds make room; a
        // looping one stays until it is stopped.
        for (int32_t i = 0; i < kSlotCount; ++i)
            if (_slots[i].definition && !kqAudioContext::isChannelPlaying(_slots[i].channel))
                _slots[i] = Slot{};
        _streamer.update();
        _context->update();
    }
    syncStreamPack(); // a stream stopped through the player itself lets its pack go too
    ++_frames;
}

// Brings the pack hold in line with the streamer: the opened pack is wanted while a sound is held,
// none otherwise. Repeated calls change nothing until that answer does.
void GameSoundManager::syncStreamPack()
{
    const ContentPack* wanted = _streamer.hasSound() ? _openedPack : nullptr;
    if (wanted == _heldPack)
        return;
    const ContentPack* previous = _heldPack;
    _heldPack = wanted;
    ContentPackManager& packs = *gameServices().contentPacks;
    // The new pack is held before the old one is released. _heldPack is already updated, so a
    // nested call would find nothing to do.
    if (wanted)
        packs.holdPack(wanted);
    if (previous)
        packs.releasePack(previous);
}

// Returns 0 or -1. On failure _openedPack, _streamTrackOpen and the volume keep their old values;
// on success the track volume returns to 1.0 while category and master factors still apply.
int32_t GameSoundManager::openStream(int32_t index, const char* track, bool looping, const ContentPack* pack)
{
    if (index != 0 || !_initialised)
        return -1;
    bool opened;
    {
        Lock lock(_lock);
        opened = _streamer.open(track, looping, false, pack);
        if (opened)
        {
            _openedPack = pack;
            _streamTrackOpen = 1;
            _streamVolume = 1.0f;
            applyStreamVolume();
            _streamer.setPan(0.0f);
        }
    }
    syncStreamPack();
    return opened ? 0 : -1;
}

int32_t GameSoundManager::openSongStream(int32_t index, const Data::SongDefinition* song, bool looping)
{
    if (!song || index != 0)
        return -1;
    const char* track = song->_trackNames[0].c_str();
    if (!track || !*track)
        return -1;
    // The song's pack is the mounted pack whose description the song list gave it.
    const ContentPack* pack = nullptr;
    if (song->_contentPack)
    {
        for (const ContentPack* installed : gameServices().contentPacks->getInstalledPacks())
            if (installed && installed->descriptor == song->_contentPack)
                pack = installed;
        // A song that names a pack is refused when that pack is absent, rather than opened with a
        // null pack, which stands for a song without one.
        if (!pack)
        {
            VQ_ERROR("Audio", "song track '%s': its content pack is not mounted", track);
            return -1;
        }
    }
    return openStream(index, track, looping, pack);
}

// The one song stream is index 0; a stream call for another index does nothing.
template <class Step> void GameSoundManager::onStream(int32_t index, Step step)
{
    if (index != 0)
        return;
    Lock lock(_lock);
    step();
}

// These three act on the streamer directly and leave _paused and _streamPauseDepth as they are.
void GameSoundManager::playStream(int32_t index) { onStream(index, [this] { _streamer.play(); }); }
void GameSoundManager::pauseStream(int32_t index) { onStream(index, [this] { _streamer.pause(); }); }
void GameSoundManager::resumeStream(int32_t index) { onStream(index, [this] { _streamer.resume(); }); }

void GameSoundManager::stopStream(int32_t index)
{
    onStream(index, [this] {
        _streamer.stop();
        _streamTrackOpen = 0;
    });
    syncStreamPack();
}

// Kept in _streamVolume so later category and master changes can reapply it; the next successful
// openStream() sets it back to 1.0.
void GameSoundManager::setStreamVolume(int32_t index, float volume)
{
    onStream(index, [this, volume] {
        _streamVolume = volume;
        applyStreamVolume();
    });
}

Audio::kqKitDSPConnection* GameSoundManager::addStreamDsp(int32_t index, Audio::kqKitDSP* dsp)
{
    if (index != 0)
        return nullptr;
    Lock lock(_lock);
    return _streamer.addDsp(dsp);
}

bool GameSoundManager::isStreamReady(int32_t index) const { return index == 0 && _streamer.isReady(); }
bool GameSoundManager::hasStream(int32_t index) const { return index == 0 && _streamer.hasSound(); }
bool GameSoundManager::isStreamPlaying(int32_t index) const { return index == 0 && _streamer.isPlaying(); }

namespace {

// States that can still lead to a ready stream; waitForStreamReady() gives up on every other one.
bool isOpening(int32_t state)
{
    return state == Audio::kOpenStateLoading || state == Audio::kOpenStateConnecting ||
           state == Audio::kOpenStateBuffering || state == Audio::kOpenStateSeeking;
}

} // namespace

// Polls about every 2 ms and blocks the caller. Readiness is tested before the deadline, so a
// timeout of 0 still returns true for a ready stream.
bool GameSoundManager::waitForStreamReady(int32_t timeoutMs)
{
    // Without a held sound readiness can only come from the waiting flag, which no time
    // changes: there is nothing to wait for.
    if (!_streamer.hasSound())
        return _streamer.isReady();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!_streamer.isReady())
    {
        // Only a track the kit is still opening, buffering or seeking can become ready; one it
        // has given up on never will. Our opens finish before they return, so a song run never
        // waits here and plays the same on every run.
        if (!isOpening(_streamer.getOpenProgress()))
        {
            VQ_ERROR("Audio", "the song's stream has failed: the song goes on without it");
            return false;
        }
        if (std::chrono::steady_clock::now() >= end)
        {
            VQ_ERROR("Audio", "the song's stream is not ready after %d ms: the song goes on without it", timeoutMs);
            return false;
        }
        // The caller cannot run update() while it is blocked here, so the context is driven from
        // this loop.
        if (_context)
            _context->update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Converts a stream position to the song time being heard by taking off the output latency and the
// start delay. At position 5000 with 0.02 s of latency, 20 ms plus kStartDelayMs come off. While
// paused the last value stays.
void GameSoundManager::reportStreamPosition(int32_t ms)
{
    if (!_paused)
        _streamSongTime = ms - int32_t(_outputLatency * 1000.0f + float(kStartDelayMs));
}

// Negative drift means the stream is behind the game. With stream time 9800, game time 10000 and a
// limit of 100, the drift of -200 moves the position forward by 200 ms. A stream that is ahead is
// measured but not moved.
void GameSoundManager::syncStream()
{
    if (!_initialised || _paused || !_songModeActive || !_songModeActive())
        return;
    _drift = _streamSongTime - _gameSongTime;
    if (_drift < -tuning()._maxAudioDriftMs && _streamer.hasSound())
    {
        Lock lock(_lock);
        _streamer.setPosition(_streamer.getPosition() - _drift);
    }
}

// Inverse of reportStreamPosition(): the returned position, reported back while not paused, yields
// songTimeMs again.
int32_t GameSoundManager::songStartShiftMs(int32_t songTimeMs) const
{
    // The same whole milliseconds that the stream song time takes off the position.
    return songTimeMs + int32_t(_outputLatency * 1000.0f + float(kStartDelayMs));
}

void GameSoundManager::injectOutputLatency(float seconds)
{
    _outputLatency = seconds;
    _latencyInjected = true;
}

} // namespace Vyx::Game
