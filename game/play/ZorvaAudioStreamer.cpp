/*
 * Holds at most one streamed sound and passes playback calls on to that sound's channel. open()
 * checks the name, builds a path, replaces the old sound and starts the new one playing or paused.
 * A track opened paused is marked as waiting until play() starts it. Without a sound the setters
 * do nothing and the getters answer with zero, false or an empty handle, so callers need not check
 * first.
 */
#include "game/play/ZorvaAudioStreamer.h"

#include <cstdio>
#include <string>

#include "engine/audio/context/kqAudioContext.h"
#include "engine/audio/context/kqSound.h"
#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/play/SoundManager.h"

namespace Vyx::Game {

using Audio::kqAudioContext;

ZorvaAudioStreamer::~ZorvaAudioStreamer() { releaseSound(); }

// Clearing the pointer lets stop(), open() and the destructor each call this without releasing a
// sound twice.
void ZorvaAudioStreamer::releaseSound()
{
    if (_sound)
        _sound->release();
    _sound = nullptr;
}

Audio::kqChannelHandle ZorvaAudioStreamer::getChannel() const { return _sound ? _sound->_channel : Audio::kqChannelHandle{}; }

void ZorvaAudioStreamer::update()
{
    if (_owner && _sound)
        _owner->reportStreamPosition(getPosition());
}

bool ZorvaAudioStreamer::open(const char* track, bool looping, bool startNow, const ContentPack* pack)
{
    // Cleared before the checks, so a refused name cannot leave the path of an earlier track
    // behind.
    _path[0] = '\0';
    // Track names come from song lists and packs: only plain relative names reach a device.
    if (!track || !FileSystem::isSafePath(track))
    {
        VQ_ERROR("Audio", "stream track '%s' is not a plain relative name and is refused", track ? track : "");
        return false;
    }
    std::string path = FileSystem::dataPath(track, pack);
    if (path.empty())
    {
        VQ_ERROR("Audio", "stream track '%s': the content pack has no usable device", track);
        return false;
    }
    // The old sound goes only once the new name has given a path; a refusal above leaves it in
    // place.
    releaseSound();
    _waiting = false;
    const int32_t mode = looping ? (Audio::kModeStreaming | Audio::kModeLooping) : Audio::kModeStreaming;
    _sound = _context ? kqAudioContext::createSound(_context, path.c_str(), mode, 0) : nullptr;
    // Only a data-folder track falls back to the core packs: a pack song plays its own file.
    if (!_sound && !pack && _context)
    {
        path = FileSystem::corePackPath(track);
        _sound = kqAudioContext::createSound(_context, path.c_str(), mode, 0);
    }
    // Stored even when opening failed, so the path tried last can be read. A path over 511
    // characters is cut.
    snprintf(_path, sizeof(_path), "%s", path.c_str());
    if (!_sound)
    {
        VQ_ERROR("Audio", "stream track '%s' cannot be opened: the song plays on without it", track);
        return false;
    }
    // A sound that opened but did not start is still held here, until the next open, stop() or the
    // destructor releases it.
    if (_sound->play(!startNow) != Core::kSuccess)
        return false;
    // Set only after a successful paused start; from here play() has to start the track.
    _waiting = !startNow;
    return true;
}

void ZorvaAudioStreamer::play()
{
    if (!_sound)
        return;
    kqAudioContext::setChannelPaused(_sound->_channel, false);
    _waiting = false;
}

void ZorvaAudioStreamer::stop()
{
    if (!_sound)
        return;
    // The channel is reached through the sound, so it must be stopped before the sound is
    // released.
    kqAudioContext::stopChannel(_sound->_channel);
    releaseSound();
    _waiting = false;
}

void ZorvaAudioStreamer::pause()
{
    // A waiting track is already paused, so there is nothing to do.
    if (_sound && !_waiting)
        kqAudioContext::setChannelPaused(_sound->_channel, true);
}

void ZorvaAudioStreamer::resume()
{
    // Without the waiting check, leaving a pause during the lead-in would start the track before
    // play() is called.
    if (_sound && !_waiting)
        kqAudioContext::setChannelPaused(_sound->_channel, false);
}

Audio::kqKitDSPConnection* ZorvaAudioStreamer::addDsp(Audio::kqKitDSP* dsp)
{
    return _sound && dsp ? kqAudioContext::addChannelDSP(_sound->_channel, dsp) : nullptr;
}

void ZorvaAudioStreamer::setVolume(float volume)
{
    if (_sound)
        kqAudioContext::setChannelVolume(_sound->_channel, volume);
}

float ZorvaAudioStreamer::getVolume() const { return _sound ? kqAudioContext::getChannelVolume(_sound->_channel) : 0.0f; }

void ZorvaAudioStreamer::setPan(float pan)
{
    if (_sound)
        kqAudioContext::setChannelPan(_sound->_channel, pan);
}

float ZorvaAudioStreamer::getPan() const { return _sound ? kqAudioContext::getChannelPan(_sound->_channel) : 0.0f; }

void ZorvaAudioStreamer::setFrequency(float frequency)
{
    if (_sound)
        kqAudioContext::setChannelFrequency(_sound->_channel, frequency);
}

float ZorvaAudioStreamer::getFrequency() const
{
    return _sound ? kqAudioContext::getChannelFrequency(_sound->_channel) : 0.0f;
}

int32_t ZorvaAudioStreamer::getPosition() const
{
    return _sound ? int32_t(kqAudioContext::getChannelPositionMs(_sound->_channel)) : 0;
}

int32_t ZorvaAudioStreamer::setPosition(int32_t ms)
{
    if (!_sound)
        return 0;
    // The channel takes an unsigned position: -250 becomes 0 here, where a plain cast would give a
    // huge one.
    kqAudioContext::setChannelPositionMs(_sound->_channel, uint32_t(ms < 0 ? 0 : ms));
    // Answers with the position read back from the channel, which need not be the one asked for.
    return getPosition();
}

int32_t ZorvaAudioStreamer::getOpenProgress() const { return _sound ? int32_t(_sound->getOpenState()) : 0; }

bool ZorvaAudioStreamer::isPlaying() const { return _sound && kqAudioContext::isChannelPlaying(_sound->_channel); }

bool ZorvaAudioStreamer::isReady() const
{
    if (!_sound)
        return _waiting;
    const Audio::OpenState state = _sound->getOpenState();
    // A waiting track counts as ready whatever its open state says.
    return state == Audio::kOpenStateReady || state == Audio::kOpenStateStreaming || _waiting;
}

} // namespace Vyx::Game
