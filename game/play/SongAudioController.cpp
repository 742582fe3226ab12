/*
 * Drives the menu music on stream 0 as a state machine: the mode says what should play, the play
 * state how far the stream has got. setMode lets audible music fade out first, then startMode
 * opens whatever the mode asks for at that moment. advance, called from update with the frame's
 * milliseconds, moves an opened song through starting, fading in and playing, then out again once
 * its play length has passed. The two filters follow a separate timeline armed by setMode. While
 * the mode is kNotStarted, as after suspend, advance does nothing, and createFilters brings the
 * waiting mode back.
 */
#include "game/play/SongAudioController.h"

#include "engine/audio/context/kqAudioContext.h"
#include "game/core/ObjectMessenger.h"
#include "game/data/SongData.h"
#include "game/data/SongList.h"
#include "game/data/SystemData.h"
#include "game/play/SongClock.h"
#include "game/play/SoundManager.h"
#include "game/ui2d/Random.h"

namespace Vyx::Game {

using Audio::kqAudioContext;

namespace {
GameSongAudioController* gInstance = nullptr;
// Kept outside the controller so that a song chosen before one exists, or under an earlier one, is
// picked up by the next constructor. The pointer is borrowed and never released here.
Data::SongDefinition* gChosenSong = nullptr;
constexpr int32_t kGameplayType = 13;
constexpr int32_t kStarPowerOn = 8;
constexpr int32_t kStarPowerOff = 9;
constexpr int32_t kEngineLowPass = 3;
constexpr int32_t kEngineHighPass = 4;

// Looks the list up on each call instead of holding a pointer, so a list created after the
// controller is still found; until then the count is 0 and startMode stays silent.
GameSongAudioController::SongSource songListSource()
{
    return {[] {
                Data::SongList* list = Data::SongList::getInstanceIfCreated();
                return list ? list->getSongCount() : 0;
            },
            [](int32_t index) {
                Data::SongList* list = Data::SongList::getInstanceIfCreated();
                return list ? list->getSong(index) : nullptr;
            }};
}
} // namespace

// A null manager falls back to the shared one, and a source missing either function is replaced as
// a whole by the song list.
GameSongAudioController::GameSongAudioController(GameSoundManager* manager, SongSource songs)
    : _manager(manager ? manager : &GameSoundManager::getInstance()),
      _songs(songs.count && songs.song ? std::move(songs) : songListSource())
{
    gInstance = this;
    if (gChosenSong)
        _song = gChosenSong;
    _timer.start();
    createFilters();
    ObjectMessenger& messenger = ObjectMessenger::getInstance();
    messenger.subscribe(this, kModeMessage);
    messenger.subscribe(this, kGameplayType);
}

GameSongAudioController::~GameSongAudioController()
{
    ObjectMessenger::getInstance().unsubscribeAll(this);
    releaseFilters();
    // A newer controller may have taken over the pointer, so only the current holder clears it.
    if (gInstance == this)
        gInstance = nullptr;
}

GameSongAudioController* GameSongAudioController::getInstance() { return gInstance; }

void GameSongAudioController::setSong(Data::SongDefinition* song)
{
    if (!song)
        return;
    gChosenSong = song;
    if (gInstance)
        gInstance->_song = song;
}

// Does nothing until audio is initialised. Old filters are released first, so calling it again
// does not leak a pair.
void GameSongAudioController::createFilters()
{
    if (!_manager->isInitialised())
        return;
    releaseFilters();
    const Data::SystemData& t = tuning();
    Audio::kqAudioContext* context = _manager->getContext();
    _lowPass = kqAudioContext::createDSPByType(context, kEngineLowPass);
    _highPass = kqAudioContext::createDSPByType(context, kEngineHighPass);
    for (Audio::kqKitDSP* dsp : {_lowPass, _highPass})
        if (dsp)
        {
            kqAudioContext::setDSPActive(dsp, true);
            kqAudioContext::setDSPBypass(dsp, false);
        }
    setCutoffs(t._lowPassFrequencyMusicUI, t._highPassFrequencyMusicUI);
    // The pending mode is taken and cleared before setMode. After suspend the mode is kNotStarted
    // and the state idle, so the restored mode counts as a change and starts at once.
    const int32_t pending = _pendingMode;
    _pendingMode = 0;
    setMode(pending);
}

void GameSongAudioController::releaseFilters()
{
    for (Audio::kqKitDSP** dsp : {&_lowPass, &_highPass})
        if (*dsp)
        {
            kqAudioContext::removeDSP(*dsp);
            kqAudioContext::releaseDSP(*dsp);
            *dsp = nullptr;
        }
}

// The values are stored even without filters, so the getters still report the cut-offs last asked
// for.
void GameSongAudioController::setCutoffs(float lowPass, float highPass)
{
    _lowPassCutoff = lowPass;
    _highPassCutoff = highPass;
    if (_lowPass)
        kqAudioContext::setDSPParameter(_lowPass, 0, lowPass);
    if (_highPass)
        kqAudioContext::setDSPParameter(_highPass, 0, highPass);
}

void GameSongAudioController::resetFilters()
{
    const Data::SystemData& t = tuning();
    setCutoffs(t._lowPassFrequencyMusicUI, t._highPassFrequencyMusicUI);
}

void GameSongAudioController::setMode(int32_t mode)
{
    // Out-of-range values, kNotStarted included, become silence, so only suspend can put the
    // controller back to not started.
    if (mode >= 5 || mode < 0)
        mode = kSilence;
    // Asking for the running mode changes nothing: a song set during kChosenPreview is heard only
    // once the current preview has run out and startMode is reached again.
    if (mode == _mode)
        return;
    const Data::SystemData& t = tuning();
    if (mode == kChosenPreview)
    {
        resetFilters();
        _filterDelay = t._dspFadeDelayMs;
        _filterDuration = t._dspFadeMs;
        _filterDelayElapsed = _filterElapsed = 0;
        _filterArmed = true;
    }
    else
        _filterArmed = false;
    _mode = mode;
    switch (_playState)
    {
    case kPlaying:
        _playState = kFadingOut;
        _fadeStep = 0;
        break;
    case kFadingIn:
        _playState = kFadingOut;
        // Mirrors the step so the fade-out begins at the level the fade-in had reached: at step 10
        // of 30 it continues from step 20, and 1 - 20/30 equals 10/30.
        _fadeStep = _fadeSteps - _fadeStep;
        break;
    case kFadingOut:
        // The running fade goes on; startMode reads the mode only at its end, so the latest
        // request wins.
        break;
    default:
        // Idle, opening and starting have no audible fade to finish, so the new mode begins
        // immediately.
        startMode();
        break;
    }
}

void GameSongAudioController::openSong(Data::SongDefinition* song, int32_t startMs, int32_t lengthMs)
{
    _startPosition = startMs;
    _playLength = lengthMs;
    _fadeSteps = kFadeSteps;
    _fadeStep = 0;
    // The previous stream is stopped before the next is opened, and the new one begins at volume 0
    // so that the fade-in rises from silence.
    _manager->stopStream(0);
    if (song && song->_trackNames[0].c_str() && *song->_trackNames[0].c_str() && _manager->openSongStream(0, song, false) == 0)
        _manager->setStreamVolume(0, 0.0f);
    _playState = kOpening;
}

void GameSongAudioController::startMode()
{
    switch (_mode)
    {
    case kSilence:
        _manager->stopStream(0);
        _manager->setStreamVolume(0, 0.0f);
        _playState = kIdle;
        break;
    case kFollowStream:
        // Opens nothing: whatever stream 0 holds is left alone and merely counted as playing.
        _playState = kPlaying;
        break;
    case kRandomSong:
    case kRandomPreview:
    {
        const int32_t count = _songs.count();
        Data::SongDefinition* song = nullptr;
        int32_t index = -1;
        if (count > 0)
        {
            // Redraws until the song differs from the last one. A single song is exempt, as the
            // loop would otherwise never end, and the count check above keeps the modulo from
            // dividing by zero.
            do
                index = int32_t(gameRandom().next() % unsigned(count));
            while (index == _lastSong && count > 1);
            song = _songs.song(index);
        }
        if (!song)
        {
            // Nothing to draw from: silence until the mode changes.
            _manager->stopStream(0);
            _playState = kIdle;
            break;
        }
        resetFilters();
        if (_mode == kRandomPreview)
            openSong(song, song->_demoStartMS, song->_demoLengthMS);
        else
            openSong(song, 0, song->_songLengthInSeconds * 1000);
        _lastSong = index;
        break;
    }
    case kChosenPreview:
        if (_song)
            openSong(_song, _song->_demoStartMS, _song->_demoLengthMS);
        break;
    default:
        break;
    }
}

// Cuts the music without a fade. Setting the mode directly to silence means that asking for the
// former mode again is seen as a change and restarts it.
void GameSongAudioController::stopMusic()
{
    _manager->stopStream(0);
    _manager->setStreamVolume(0, 0.0f);
    _playState = kIdle;
    _mode = kSilence;
}

void GameSongAudioController::setMusicVolume(float volume) { _manager->setStreamVolume(0, volume); }

void GameSongAudioController::suspend()
{
    // A second suspend in a row finds kNotStarted and must not overwrite the mode already waiting.
    if (_mode != kNotStarted)
        _pendingMode = _mode;
    _mode = kNotStarted;
    _playState = kIdle;
    _filterArmed = false;
    releaseFilters();
}

void GameSongAudioController::startPreview(Data::SongDefinition* song, int32_t startMs, int32_t lengthMs, int32_t steps)
{
    _manager->stopStream(0);
    _startPosition = startMs;
    _playLength = lengthMs;
    _fadeSteps = steps;
    if (song && song->_trackNames[0].c_str() && *song->_trackNames[0].c_str() && _manager->openSongStream(0, song, false) == 0)
        _manager->setStreamVolume(0, 0.0f);
}

void GameSongAudioController::update()
{
    _timer.update();
    const float seconds = _timer.getElapsed();
    const int32_t frameMs = int32_t((seconds - _lastTimerSeconds) * 1000.0f);
    _lastTimerSeconds = seconds;
    // A negative difference counts as 0, so the controller's clock never runs backwards.
    advance(frameMs < 0 ? 0 : frameMs);
}

void GameSongAudioController::stepFilterFade(int32_t frameMs)
{
    if (!_filterArmed)
        return;
    // The frame that completes the delay is spent on it; the opening starts with the next frame.
    if (_filterDelayElapsed < _filterDelay)
    {
        _filterDelayElapsed += frameMs;
        return;
    }
    _filterElapsed += frameMs;
    const Data::SystemData& t = tuning();
    const float low = t._lowPassFrequencyMusicUI, high = t._highPassFrequencyMusicUI;
    // A duration of 0 opens the filters at once.
    if (_filterDuration <= 0 || _filterElapsed >= _filterDuration)
    {
        setCutoffs(kOpenLowPass, 0.0f);
        _filterArmed = false;
        return;
    }
    const float e = float(_filterElapsed), d = float(_filterDuration);
    // Both cut-offs move linearly. With low 1000, high 400 and a duration of 2000 ms, 500 ms in
    // gives 1000 + 500 * 21000 / 2000 = 6250 and 400 - 100 = 300.
    setCutoffs(low + e * (kOpenLowPass - low) / d, high - e * high / d);
}

void GameSongAudioController::advance(int32_t frameMs)
{
    if (_mode == kNotStarted)
        return;
    _nowMs += frameMs;
    stepFilterFade(frameMs);
    const float volume = tuning()._volumeMusicUI;
    ZorvaAudioStreamer* stream = _manager->getStreamer();
    switch (_playState)
    {
    case kPlaying:
        if (_mode == kFollowStream)
        {
            if (!_manager->isStreamPlaying(0))
                startMode();
        }
        else if (_nowMs - _startTime > _playLength)
        {
            _playState = kFadingOut;
            _fadeStep = 0;
        }
        break;
    case kOpening:
        // The position can be set only once the stream has a sound, so this state waits for it;
        // playback follows on a later call.
        if (stream->hasSound())
        {
            stream->setPosition(_startPosition);
            _playState = kStarting;
        }
        break;
    case kStarting:
        if (stream->hasSound())
        {
            _manager->playStream(0);
            // The same two filters serve song after song, so each is detached from its former
            // place before joining the newly opened stream.
            for (Audio::kqKitDSP* dsp : {_lowPass, _highPass})
                if (dsp)
                {
                    kqAudioContext::removeDSP(dsp);
                    _manager->addStreamDsp(0, dsp);
                }
            // The play length is measured from here, so it includes the fade-in but not the time
            // spent opening.
            _startTime = _nowMs;
            _fadeStep = 0;
            _playState = kFadingIn;
        }
        break;
    case kFadingIn:
        // No steps: straight to the full volume.
        if (_fadeSteps <= 0)
        {
            _manager->setStreamVolume(0, volume);
            _playState = kPlaying;
        }
        else if (_fadeStep <= _fadeSteps)
        {
            // Steps count calls, not milliseconds. With 30 steps and a volume of 0.8, step 15
            // gives 0.4 and step 30 the full 0.8; the call after that switches to playing.
            _manager->setStreamVolume(0, float(_fadeStep) * volume / float(_fadeSteps));
            ++_fadeStep;
        }
        else
            _playState = kPlaying;
        break;
    case kFadingOut:
        if (_fadeSteps > 0 && _fadeStep <= _fadeSteps)
        {
            _manager->setStreamVolume(0, volume * (1.0f - float(_fadeStep) / float(_fadeSteps)));
            ++_fadeStep;
        }
        else
            startMode();
        break;
    default:
        break;
    }
}

void GameSongAudioController::receive(const ObjectMessage& message)
{
    if (message.mType == kModeMessage && message.mValue == 0)
        setMode(message.number());
    else if (message.mType == kGameplayType && (message.mValue == kStarPowerOn || message.mValue == kStarPowerOff))
        if (_manager->hasStream(0))
            _manager->getStreamer()->setPan(0.0f);
}

} // namespace Vyx::Game
