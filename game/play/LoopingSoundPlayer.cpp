/*
 * Plays looping sounds with timed volume fades and muffles the instrument's stream when notes are
 * missed. LoopingSoundPlayer holds the manager slots its sound plays in and moves between idle,
 * playing, fading and suspended; advance carries a fade forward each frame. An audio suspend drops
 * the sound pointer, so CrowdAndTrackEffect::update and WhammyLoop::step fetch the sound again
 * from the global sounds, and only then can the player resume. CrowdAndTrackEffect also puts
 * filters on the stream and switches their bypass as note events arrive.
 */
#include "game/play/LoopingSoundPlayer.h"

#include <algorithm>

#include "engine/audio/context/kqAudioContext.h"
#include "game/core/ObjectMessenger.h"
#include "game/data/SoundData.h"
#include "game/data/SystemData.h"
#include "game/play/NoteEvents.h"
#include "game/play/SongClock.h"
#include "game/play/SoundManager.h"

namespace Vyx::Game {

using Audio::kqAudioContext;

namespace {
constexpr int32_t kFlowType = 0;
constexpr int32_t kAudioResumed = 8;
constexpr int32_t kAudioSuspended = 9;
constexpr int32_t kApplicationInactive = 6;
constexpr int32_t kSongResultType = 17;
constexpr int32_t kCrowdType = 23;
// These two are filter types for createDSPByType, not message values.
constexpr int32_t kEngineLowPass = 3;
constexpr int32_t kEngineHighPass = 4;
} // namespace

LoopingSoundPlayer::LoopingSoundPlayer(Data::Sound* sound, GameSoundManager* manager)
    : _sound(sound), _manager(manager ? manager : &GameSoundManager::getInstance())
{
    ObjectMessenger::getInstance().subscribe(this, kFlowType);
}

LoopingSoundPlayer::~LoopingSoundPlayer()
{
    ObjectMessenger::getInstance().unsubscribeAll(this);
    if (_state == kPlaying || _state == kFading)
        stop();
}

void LoopingSoundPlayer::pruneSlots()
{
    // The manager frees a slot whose channel ended and hands it to the next sound: a slot
    // number alone no longer says that it plays ours.
    _slots.erase(std::remove_if(_slots.begin(), _slots.end(),
                                [this](int32_t slot) { return !_manager->slotPlays(slot, _sound); }),
                 _slots.end());
}

void LoopingSoundPlayer::applyVolume()
{
    pruneSlots();
    for (int32_t slot : _slots)
        _manager->setSlotVolume(slot, _volume);
}

void LoopingSoundPlayer::releaseSlots()
{
    // Without this, stopSlot could cut off another sound that has since been given one of our old
    // slots.
    pruneSlots();
    for (int32_t slot : _slots)
        _manager->stopSlot(slot);
    _slots.clear();
}

void LoopingSoundPlayer::start()
{
    if (_state != kIdle && _state != kSuspended)
        return;
    _slots = _manager->playSound(_sound);
    // Entries of -1 are not slots. If nothing else is left the state does not change, which tells
    // fadeTo that no sound started.
    _slots.erase(std::remove(_slots.begin(), _slots.end(), -1), _slots.end());
    if (!_slots.empty())
        _state = kPlaying;
}

void LoopingSoundPlayer::stop()
{
    if (_state != kPlaying && _state != kFading)
        return;
    releaseSlots();
    _state = kIdle;
}

void LoopingSoundPlayer::setVolume(float volume)
{
    _volume = volume;
    applyVolume();
}

void LoopingSoundPlayer::fadeTo(int32_t ms, float target)
{
    if (_state == kFading)
    {
        // The new fade takes as long as the part of the old one already done.
        const int32_t duration = _fadeDuration > 0 ? int32_t(int64_t(ms) * _fadeElapsed / _fadeDuration) : 0;
        // The new fade runs on from the volume reached so far, so there is no jump. With 300 of
        // 600 ms done, a call for 1000 ms gets 1000 * 300 / 600 = 500 ms.
        _fadeStart = _volume;
        _fadeTarget = target;
        _fadeDuration = duration;
        _fadeElapsed = _fadeStart == _fadeTarget ? duration : 0;
        return;
    }
    if (_state == kSuspended)
        return;
    if (_state == kIdle)
    {
        start();
        if (_state != kPlaying)
            return;
        // _volume may still hold the level of an earlier run; a fade out of idle has to begin in
        // silence.
        _volume = 0.0f;
        applyVolume();
    }
    prepareFade(ms, target);
    _state = kFading;
}

void LoopingSoundPlayer::prepareFade(int32_t ms, float target)
{
    _fadeStart = _volume;
    _fadeTarget = target;
    _fadeDuration = ms;
    // When start and target are equal the fade counts as fully elapsed, so the next advance in
    // kFading ends it at once instead of waiting out ms.
    _fadeElapsed = _fadeStart == _fadeTarget ? ms : 0;
}

void LoopingSoundPlayer::update() { advance(frameTimeMs()); }

void LoopingSoundPlayer::advance(int32_t frameMs)
{
    // The resume message alone is not enough: suspending cleared _sound, so this waits until the
    // owner has called setSound again.
    if (_state == kSuspended && _resumePending && _sound)
    {
        _resumePending = false;
        if (_stateBeforeSuspend == kPlaying || _stateBeforeSuspend == kFading)
        {
            start();
            if (_state == kPlaying)
            {
                // start leaves the state at kPlaying. Putting kFading back lets an interrupted
                // fade go on from the elapsed time and volume it had.
                _state = _stateBeforeSuspend;
                applyVolume();
            }
        }
        else
            _state = kIdle;
    }
    if (_state != kFading)
        return;
    _fadeElapsed += frameMs;
    if (_fadeElapsed < _fadeDuration)
    {
        // Linear in time: from 0 to 0.8 over 1000 ms, 250 ms gives 0.2.
        _volume = _fadeStart + float(_fadeElapsed) * (_fadeTarget - _fadeStart) / float(_fadeDuration);
        applyVolume();
        return;
    }
    _volume = _fadeTarget;
    applyVolume();
    if (_fadeTarget == 0.0f)
    {
        // Silence at the end of a fade frees the slots too; the idle state makes the next fadeTo
        // start the sound again.
        releaseSlots();
        _state = kIdle;
    }
    else
        _state = kPlaying;
}

void LoopingSoundPlayer::receive(const ObjectMessage& message)
{
    if (message.mType != kFlowType)
        return;
    if (message.mValue == kAudioSuspended)
    {
        // The manager has let go of its sounds: ours is gone with them.
        if (_state != kSuspended)
            _stateBeforeSuspend = _state;
        // The slots are cleared without stopSlot, and a resume that was still waiting is
        // cancelled. A second suspend message keeps the state saved by the first.
        _sound = nullptr;
        _state = kSuspended;
        _slots.clear();
        _resumePending = false;
    }
    else if (message.mValue == kAudioResumed)
        _resumePending = true;
}

CrowdAndTrackEffect::CrowdAndTrackEffect(int32_t instrument, GameSoundManager* manager)
    : _instrument(instrument), _crowd(nullptr, manager),
      _manager(manager ? manager : &GameSoundManager::getInstance())
{
    const Data::SystemData& t = tuning();
    // Instrument 1 takes the bass cutoff, and is also the one that gets a high-pass filter in
    // update.
    _lowPassCutoff = instrument == 1 ? t._lowPassFrequencyBass : t._lowPassFrequencyGuitar;
    _highPassCutoff = t._highPassFrequencyBass;
    ObjectMessenger& messenger = ObjectMessenger::getInstance();
    for (int32_t type : {MessageType::kNoteEvent, kSongResultType, kCrowdType, kFlowType})
        messenger.subscribe(this, type);
}

CrowdAndTrackEffect::~CrowdAndTrackEffect()
{
    ObjectMessenger::getInstance().unsubscribeAll(this);
    releaseFilters();
}

void CrowdAndTrackEffect::releaseFilters()
{
    // Going through the members' addresses lets each be nulled after its release, so a second
    // call, such as the destructor's after a suspend, does nothing. A filter is taken out of the
    // audio graph before it is released.
    for (Audio::kqKitDSP** dsp : {&_lowPass, &_highPass})
        if (*dsp)
        {
            kqAudioContext::removeDSP(*dsp);
            kqAudioContext::releaseDSP(*dsp);
            *dsp = nullptr;
        }
    _attached = false;
    _muffled = false;
}

// Hits and input resets bring the clear sound back by bypassing the filters. _muffled keeps
// repeated events from setting the bypass again.
void CrowdAndTrackEffect::clearMuffle()
{
    _manager->setStreamVolume(_streamIndex, 1.0f);
    if (_attached && _muffled)
    {
        for (Audio::kqKitDSP* dsp : {_lowPass, _highPass})
            if (dsp)
                kqAudioContext::setDSPBypass(dsp, true);
        _muffled = false;
    }
}

void CrowdAndTrackEffect::muffle()
{
    // The stream stays at full volume; the muffled sound comes from the filters alone.
    _manager->setStreamVolume(_streamIndex, 1.0f);
    if (_attached && !_muffled)
    {
        for (Audio::kqKitDSP* dsp : {_lowPass, _highPass})
            if (dsp)
                kqAudioContext::setDSPBypass(dsp, false);
        _muffled = true;
    }
}

void CrowdAndTrackEffect::update()
{
    // True at first and again after a suspend. The player itself is not updated in the frame that
    // fetches the sound.
    if (!_crowd.getSound())
    {
        Data::GlobalSounds* global = _manager->getGlobalSounds();
        _crowd.setSound(global ? global->_UICrowdLoop : nullptr);
    }
    else
        _crowd.update();
    // Filters can only be added once the stream exists, so this is tried each update until they
    // are attached, and again after releaseFilters.
    if (_attached || !_manager->isInitialised() || !_manager->isStreamReady(_streamIndex) ||
        !_manager->hasStream(_streamIndex))
        return;
    Audio::kqAudioContext* context = _manager->getContext();
    auto make = [&](int32_t type, float cutoff) {
        Audio::kqKitDSP* dsp = kqAudioContext::createDSPByType(context, type);
        if (dsp)
        {
            kqAudioContext::setDSPParameter(dsp, 0, cutoff);
            kqAudioContext::setDSPActive(dsp, true);
            // A new filter starts bypassed, in step with _muffled = false, so the track sounds
            // unchanged until the first miss.
            kqAudioContext::setDSPBypass(dsp, true);
            _manager->addStreamDsp(_streamIndex, dsp);
        }
        return dsp;
    };
    _lowPass = make(kEngineLowPass, _lowPassCutoff);
    if (_instrument == 1)
        _highPass = make(kEngineHighPass, _highPassCutoff);
    _attached = _lowPass != nullptr;
    _muffled = false;
}

void CrowdAndTrackEffect::receive(const ObjectMessage& message)
{
    const Data::SystemData& t = tuning();
    switch (message.mType)
    {
    // Value 0 stops the crowd at once, 1 fades to a percentage (50 gives volume 0.5), 2 fades in
    // fully and 3 fades out.
    case kCrowdType:
        if (message.mValue == 0)
            _crowd.stop();
        else if (message.mValue == 1)
            _crowd.fadeTo(t._crowdSfxFadeInMs, float(message.number()) / 100.0f);
        else if (message.mValue == 2)
            _crowd.fadeIn(t._crowdSfxFadeInMs);
        else if (message.mValue == 3)
            _crowd.fadeOut(t._crowdSfxFadeOutMs);
        break;
    case MessageType::kNoteEvent:
        switch (message.mValue)
        {
        case NOTE_Hit:
        case NOTE_HitHammerOn:
        case NOTE_InputReset:
            clearMuffle();
            break;
        case NOTE_SustainBroken:
        case NOTE_StreakBreak:
            // Only these two events play the miss sound; NOTE_Missed and NOTE_SustainCut below
            // muffle the track silently.
            if (isMissedNoteSoundOn())
                if (Data::GlobalSounds* global = _manager->getGlobalSounds())
                    _manager->playSound(global->_missNote);
            muffle();
            break;
        case NOTE_Missed:
        case NOTE_SustainCut:
            muffle();
            break;
        default:
            break;
        }
        break;
    case kFlowType:
        // Inactive: the filters go; suspended: they went with the audio context and are
        // made again once the stream is back.
        if (message.mValue == kApplicationInactive || message.mValue == kAudioSuspended)
            releaseFilters();
        break;
    default:
        break;
    }
}

void WhammyLoop::step()
{
    // A null _manager means the shared instance, the same choice that the player made in its
    // constructor.
    GameSoundManager* manager = _manager ? _manager : &GameSoundManager::getInstance();
    if (!_player.getSound())
    {
        Data::GlobalSounds* global = manager->getGlobalSounds();
        _player.setSound(global ? global->_whammyLoop : nullptr);
    }
    else
        _player.update();
}

} // namespace Vyx::Game
