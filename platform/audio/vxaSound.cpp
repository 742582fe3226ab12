// Sound calls: release and references (sub-sounds hold their parent), format, open
// state, defaults, 3D settings, modes and loops.
#include "platform/audio/vxaInternal.h"

#include <cmath>

namespace vxa
{

using namespace detail;

#define VXA_SOUND(h) VXA_LOOKUP(SoundImpl, s, kSound, h)

namespace
{
bool ready(const SoundImpl* s)
{
    return s->openState.load() == static_cast<int>(OpenState::kReady);
}
} // namespace

Result soundRelease(Sound* sound)
{
    VXA_SOUND(sound);
    if (--s->userRefs > 0)
    {
        soundUnref(s);
        return kOk;
    }
    // The last caller reference: channels stop, the handle dies, the table lets go.
    SystemImpl* sys = s->system;
    for (int i = 0; sys->channels && i < sys->maxChannels; ++i)
        if (sys->channels[i].inUse && sys->channels[i].sound == s)
            channelEnd(&sys->channels[i], EndReason::kEnded);
    handleDestroy(s->handle);
    s->alive = false;
    soundAddRef(s); // keep it while the table lets go of its sub-sounds
    for (SoundImpl*& child : s->subSounds)
        if (child)
        {
            SoundImpl* k = child;
            child = nullptr;
            soundUnref(k);
        }
    soundUnref(s);
    soundUnref(s);
    return kOk;
}

Result soundGetLength(Sound* sound, unsigned* length, TimeUnit unit)
{
    VXA_SOUND(sound);
    VXA_OUT(length);
    if (!ready(s))
        return kErrNotReady;
    if (unit == TimeUnit::kRawBytes)
    {
        *length = s->stream ? static_cast<unsigned>(s->stream->file.size)
                            : static_cast<unsigned>(s->frames * static_cast<std::uint64_t>(s->info.channels) *
                                                    static_cast<std::uint64_t>(s->info.bits / 8));
        return kOk;
    }
    bool ok;
    unsigned v = framesToTime(soundFrames(s), unit, s->info, &ok);
    if (!ok)
        return kErrInvalidParam;
    *length = v;
    return kOk;
}

Result soundGetFormat(Sound* sound, SoundType* type, SoundFormat* format, int* channels, int* bits)
{
    VXA_SOUND(sound);
    if (!ready(s))
        return kErrNotReady;
    putIf(type, s->info.type);
    putIf(format, s->info.format);
    putIf(channels, s->info.channels);
    putIf(bits, s->info.bits);
    return kOk;
}

Result soundGetOpenState(Sound* sound, OpenState* state, unsigned* percentBuffered, bool* starving)
{
    VXA_SOUND(sound);
    int st = s->openState.load();
    if (s->stream && s->stream->error.load())
        st = static_cast<int>(OpenState::kError);
    putIf(state, static_cast<OpenState>(st));
    if (percentBuffered)
    {
        unsigned pct = 100;
        if (s->stream && st == static_cast<int>(OpenState::kReady))
        {
            std::lock_guard<std::mutex> ring(s->stream->ringMutex);
            std::uint64_t have = s->stream->written - s->stream->read;
            pct = static_cast<unsigned>(have * 100 / s->stream->ringFrames);
        }
        else if (st == static_cast<int>(OpenState::kLoading))
        {
            pct = 0;
        }
        *percentBuffered = pct;
    }
    if (starving)
    {
        bool starved = false;
        if (s->stream && s->streamChannel && st == static_cast<int>(OpenState::kReady))
        {
            std::lock_guard<std::mutex> ring(s->stream->ringMutex);
            starved = s->stream->written == s->stream->read && !s->stream->eof;
        }
        *starving = starved;
    }
    return kOk;
}

Result soundSetDefaults(Sound* sound, float frequency, float volume, float pan, int priority)
{
    VXA_SOUND(sound);
    if (!std::isfinite(frequency) || frequency < 0 || !(volume >= 0 && volume <= 1) ||
        !(pan >= -1 && pan <= 1) || priority < 0 || priority > 256)
        return kErrInvalidParam;
    s->defFrequency = frequency;
    s->defVolume = volume;
    s->defPan = pan;
    s->defPriority = priority;
    return kOk;
}

Result soundGetDefaults(Sound* sound, float* frequency, float* volume, float* pan, int* priority)
{
    VXA_SOUND(sound);
    putIf(frequency, s->defFrequency);
    putIf(volume, s->defVolume);
    putIf(pan, s->defPan);
    putIf(priority, s->defPriority);
    return kOk;
}

Result soundSetVariations(Sound* sound, float frequencyVar, float volumeVar, float panVar)
{
    VXA_SOUND(sound);
    if (!(frequencyVar >= 0) || !(volumeVar >= 0) || !(panVar >= 0))
        return kErrInvalidParam;
    // Kept; plays use the defaults unvaried so a render stays the same every time.
    s->varFrequency = frequencyVar;
    s->varVolume = volumeVar;
    s->varPan = panVar;
    return kOk;
}

Result soundGetVariations(Sound* sound, float* frequencyVar, float* volumeVar, float* panVar)
{
    VXA_SOUND(sound);
    putIf(frequencyVar, s->varFrequency);
    putIf(volumeVar, s->varVolume);
    putIf(panVar, s->varPan);
    return kOk;
}

Result soundSet3DMinMaxDistance(Sound* sound, float minDistance, float maxDistance)
{
    VXA_SOUND(sound);
    if (!(minDistance >= 0) || !(maxDistance >= minDistance))
        return kErrInvalidParam;
    s->minDistance = minDistance;
    s->maxDistance = maxDistance;
    return kOk;
}

VXA_GETTER_PAIR(soundGet3DMinMaxDistance, Sound*, VXA_SOUND, float, s->minDistance, s->maxDistance)

Result soundSet3DConeSettings(Sound* sound, float insideAngle, float outsideAngle, float outsideVolume)
{
    VXA_SOUND(sound);
    if (!(insideAngle >= 0 && insideAngle <= 360) || !(outsideAngle >= insideAngle && outsideAngle <= 360) ||
        !(outsideVolume >= 0 && outsideVolume <= 1))
        return kErrInvalidParam;
    s->coneInside = insideAngle;
    s->coneOutside = outsideAngle;
    s->coneOutsideVolume = outsideVolume;
    return kOk;
}

Result soundGet3DConeSettings(Sound* sound, float* insideAngle, float* outsideAngle, float* outsideVolume)
{
    VXA_SOUND(sound);
    putIf(insideAngle, s->coneInside);
    putIf(outsideAngle, s->coneOutside);
    putIf(outsideVolume, s->coneOutsideVolume);
    return kOk;
}

Result soundSetSubSound(Sound* sound, int index, Sound* subSound)
{
    VXA_SOUND(sound);
    if (!s->container || index < 0 || static_cast<std::size_t>(index) >= s->subSounds.size())
        return kErrInvalidParam;
    SoundImpl* k = nullptr;
    if (subSound)
    {
        k = lookup<SoundImpl>(subSound, Kind::kSound);
        if (!k || k->system != s->system)
            return kErrInvalidHandle;
        if (k == s || k->parent || k->container)
            return kErrInvalidParam; // one parent each, no nesting of containers
    }
    SoundImpl* old = s->subSounds[static_cast<std::size_t>(index)];
    if (old == k)
        return kOk;
    if (k)
    {
        soundAddRef(k); // the table holds the child
        soundAddRef(s); // the child holds its parent
        k->parent = s;
    }
    s->subSounds[static_cast<std::size_t>(index)] = k;
    if (old)
    {
        old->parent = nullptr;
        soundUnref(s);
        soundUnref(old);
    }
    return kOk;
}

Result soundGetSubSound(Sound* sound, int index, Sound** subSound)
{
    VXA_SOUND(sound);
    VXA_OUT(subSound);
    *subSound = nullptr;
    if (index < 0 || static_cast<std::size_t>(index) >= s->subSounds.size())
        return kErrInvalidParam;
    SoundImpl* k = s->subSounds[static_cast<std::size_t>(index)];
    if (!k)
        return kErrInvalidParam;
    if (!k->alive)
    {
        // Its caller let it go; the handle given now is a new one.
        k->handle = handleCreate(Kind::kSound, k);
        if (!k->handle)
            return kErrMemory;
        k->alive = true;
    }
    k->userRefs++;
    soundAddRef(k);
    *subSound = toHandle<Sound>(k->handle);
    return kOk;
}

VXA_GETTER(soundGetNumSubSounds, Sound*, VXA_SOUND, int, static_cast<int>(s->subSounds.size()))

Result soundSetSoundGroup(Sound* sound, SoundGroup* group)
{
    VXA_SOUND(sound);
    SoundGroupImpl* g = lookup<SoundGroupImpl>(group, Kind::kSoundGroup);
    if (!g || g->system != s->system)
        return kErrInvalidHandle;
    s->soundGroup = g;
    return kOk;
}

VXA_GETTER(soundGetSoundGroup, Sound*, VXA_SOUND, SoundGroup*,
           s->soundGroup ? toHandle<SoundGroup>(s->soundGroup->handle) : nullptr)

Result soundSetMode(Sound* sound, Mode mode)
{
    VXA_SOUND(sound);
    // How the sound was opened stays; loop, 2D/3D and roll-off bits may change.
    const Mode changeable = kModeLoopOff | kModeLoopNormal | kModeLoopBidi | kMode2D | kMode3D |
                            kMode3DHeadRelative | kMode3DWorldRelative | kMode3DLogRolloff |
                            kMode3DLinearRolloff | kMode3DCustomRolloff | kModeVirtualPlayFromStart;
    if ((mode & kMode2D) && (mode & kMode3D))
        return kErrInvalidParam;
    s->mode = (s->mode & ~changeable) | (mode & changeable);
    return kOk;
}

VXA_GETTER(soundGetMode, Sound*, VXA_SOUND, Mode, s->mode)

VXA_SETTER_UNLESS(soundSetLoopCount, Sound*, VXA_SOUND, int, s->loopCount, value < -1)

VXA_GETTER(soundGetLoopCount, Sound*, VXA_SOUND, int, s->loopCount)

Result soundSetLoopPoints(Sound* sound, unsigned start, TimeUnit startUnit, unsigned end, TimeUnit endUnit)
{
    VXA_SOUND(sound);
    if (!ready(s))
        return kErrNotReady;
    bool ok1, ok2;
    std::uint64_t a = timeToFrames(start, startUnit, s->info, &ok1);
    std::uint64_t b = timeToFrames(end, endUnit, s->info, &ok2) + (endUnit == TimeUnit::kPcm ? 1 : 0);
    if (!ok1 || !ok2 || a >= b || b > soundFrames(s))
        return kErrInvalidParam;
    s->loopStart = a;
    s->loopEnd = b;
    return kOk;
}

Result soundGetLoopPoints(Sound* sound, unsigned* start, TimeUnit startUnit, unsigned* end, TimeUnit endUnit)
{
    VXA_SOUND(sound);
    if (!ready(s))
        return kErrNotReady;
    bool ok1 = true, ok2 = true;
    if (start)
        *start = framesToTime(s->loopStart, startUnit, s->info, &ok1);
    if (end)
        *end = framesToTime(s->loopEnd ? s->loopEnd - (endUnit == TimeUnit::kPcm ? 1 : 0) : 0, endUnit,
                            s->info, &ok2);
    return ok1 && ok2 ? kOk : kErrInvalidParam;
}

VXA_SETTER(soundSetUserData, Sound*, VXA_SOUND, void*, s->userData)

VXA_GETTER(soundGetUserData, Sound*, VXA_SOUND, void*, s->userData)

} // namespace vxa
