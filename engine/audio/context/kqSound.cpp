/*
 * Ties a kit sound handle to a counted engine object and keeps a locked list of the objects in
 * existence. Instantiation adds an object to the list and release takes it off before giving the
 * handle back. At shutdown the list is walked to null the handles, so a later release finds
 * nothing to free twice. Playing, sub-sounds and mode changes go through the live gate, and the
 * remaining calls come from the row list at the end.
 */
#include "engine/audio/context/kqSound.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "engine/audio/context/kqAudioContext.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaFieldKinds.h"

namespace Vyx::Audio
{

using Core::kFailure;
using Core::kqResult;
using Core::kSuccess;

namespace
{

// The live sounds, so a shutdown can make them forget kit handles the kit has freed.
std::mutex& liveLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<kqSound*>& liveSounds()
{
    static std::vector<kqSound*> sounds;
    return sounds;
}

} // namespace

KQ_IMPLEMENT_CLASS(kqSound)
KQ_FIELDS(kqSound)
{
    KQ_FIELD_AS(_sound, Core::kqRawRefMetaField);
    KQ_FIELD(_channel);
    KQ_FIELD(_parent).persistent(false);
}

// The inner block ends the lock before the base class runs, so base code is not called with the
// list locked.
void kqSound::userInstantiate(bool fromFile)
{
    {
        std::lock_guard<std::mutex> guard(liveLock());
        liveSounds().push_back(this);
    }
    kqObject::userInstantiate(fromFile);
}

void kqSound::userRelease()
{
    {
        std::lock_guard<std::mutex> guard(liveLock());
        auto& sounds = liveSounds();
        sounds.erase(std::remove(sounds.begin(), sounds.end(), this), sounds.end());
    }
    if (_sound && kqIsAudioKitLive())
        kqKit(kqKitCall::soundRelease, _sound);
    _sound = nullptr;
    // The counted _parent is let go by the field pass after this: the parent outlives the
    // kit handle of its sub-sound.
    kqObject::userRelease();
}

void kqSound::forgetAllKitSounds()
{
    std::lock_guard<std::mutex> guard(liveLock());
    for (kqSound* sound : liveSounds())
        sound->_sound = nullptr;
}

// Counts objects, not kit handles: a sound whose _sound is null is included until its release.
int32_t kqSound::getLiveCount()
{
    std::lock_guard<std::mutex> guard(liveLock());
    return int32_t(liveSounds().size());
}

kqResult kqSound::play(bool paused)
{
    return play(nullptr, paused);
}

kqResult kqSound::play(kqResult* result, bool paused)
{
    kqAudioContext* context = Core::kqTSingleton<kqAudioContext>::getInstanceIfCreated();
    const kqResult r = kqKitLiveCall(kqKitCall::systemPlaySound, kqSys(context), vxa::kChannelFree, _sound, paused,
                                     &_channel) == kKitOk
                           ? kSuccess
                           : kFailure;
    if (result)
        *result = r;
    return r;
}

kqSound* kqSound::getSubSound(int32_t index)
{
    return getSubSound(nullptr, index);
}

kqSound* kqSound::getSubSound(kqSound** out, int32_t index)
{
    if (out)
        *out = nullptr;
    // Starts null because the kit may answer ok without giving a sound; the check below treats
    // that as a failure too.
    kqKitSound* kitSub = nullptr;
    if (kqKitLiveCall(kqKitCall::soundGetSubSound, _sound, index, &kitSub) != kKitOk || !kitSub)
        return nullptr;
    kqSound* sub = kqSound::instantiateFromPool(getMemoryPool());
    if (!sub)
    {
        // No object exists to own the new handle, so it is given back here or it would leak.
        kqKit(kqKitCall::soundRelease, kitSub);
        return nullptr;
    }
    sub->_sound = kitSub;
    // This is the count that _parent stands for, and the sub-sound's release drops it.
    addRef();
    sub->_parent = this;
    if (out)
        *out = sub;
    return sub;
}

int32_t kqSound::set3D(bool flag)
{
    vxa::Mode mode = 0;
    kqKitLiveCall(kqKitCall::soundGetMode, _sound, &mode);
    // The old bits are cleared first, so the previous choice does not stay set beside the new one.
    // The other mode bits are kept.
    mode = (mode & ~0x18u) | (flag ? vxa::kMode3D : vxa::kMode2D);
    return kqKitLiveCall(kqKitCall::soundSetMode, _sound, mode);
}

int32_t kqSound::setLinearRolloff()
{
    vxa::Mode mode = 0;
    kqKitLiveCall(kqKitCall::soundGetMode, _sound, &mode);
    mode = (mode & ~0x04300000u) | vxa::kMode3DLinearRolloff;
    return kqKitLiveCall(kqKitCall::soundSetMode, _sound, mode);
}

OpenState kqSound::getOpenState()
{
    int32_t state = kOpenStateError;
    kqKitLiveCall(kqKitCall::soundGetOpenState, _sound, &state, nullptr, nullptr);
    // Values outside 0 to 6 become the error state before the cast: 7 and -1 both do.
    return state >= 0 && state <= 6 ? OpenState(state) : kOpenStateError;
}

#define KQ_AUDIO_OWNER kqSound
#define KQ_AUDIO_ROWS "engine/audio/context/kqSoundWrappers.inl"
#include "engine/audio/context/kqAudioDefineRows.inl"

} // namespace Vyx::Audio
