// Channels (32-bit handles with a generation), channel groups and sound groups.
#include "platform/audio/vxaInternal.h"

#include <cmath>
#include <cstdio>

namespace vxa
{
namespace detail
{

// Multiplies the volumes from the group up through its parents, so 0.5 inside a group at 0.8 gives
// 0.4. A muted group anywhere on the way makes the result 0 while its stored volume stays for the
// unmute. A null group gives 1.
float groupGain(const GroupImpl* g)
{
    float gain = 1;
    for (; g; g = g->parent)
        gain *= g->mute ? 0.0f : g->volume;
    return gain;
}

// Pitches multiply up the parents as volumes do: 2 inside a group at 0.5 plays at 1.
float groupPitch(const GroupImpl* g)
{
    float pitch = 1;
    for (; g; g = g->parent)
        pitch *= g->pitch;
    return pitch;
}

// True if the group or a group above it is paused. The flags below are not touched, so resuming
// the parent brings back what each child had.
bool groupPaused(const GroupImpl* g)
{
    for (; g; g = g->parent)
        if (g->paused)
            return true;
    return false;
}

namespace
{

// Rounds down to a whole frame: 250 ms at 44100 Hz are 11025 frames. The product is taken in 64
// bits, since a 32-bit time multiplied by a rate can pass 32 bits. An unsupported unit returns 0,
// which is also a valid frame, so callers have to look at ok.
std::uint64_t toFrames(unsigned value, TimeUnit unit, int rate, int channels, int bits, bool* ok)
{
    *ok = true;
    switch (unit)
    {
    case TimeUnit::kMs:
        return static_cast<std::uint64_t>(value) * static_cast<std::uint64_t>(rate) / 1000u;
    case TimeUnit::kPcm:
        return value;
    case TimeUnit::kPcmBytes:
    {
        // Kept at 1 or more so that a format without bits or channels does not divide by zero.
        // With 16-bit stereo a frame is 4 bytes, and 1003 bytes give frame 250.
        int frameBytes = std::max(1, channels * bits / 8);
        return value / static_cast<unsigned>(frameBytes);
    }
    default:
        *ok = false;
        return 0;
    }
}

// The way back also rounds down, so a round trip can lose a unit: at 44100 Hz, 1 ms becomes 44
// frames, and 44 frames become 0 ms. A rate of 0 gives 0 ms and still counts as ok.
unsigned fromFrames(std::uint64_t frames, TimeUnit unit, int rate, int channels, int bits, bool* ok)
{
    *ok = true;
    switch (unit)
    {
    case TimeUnit::kMs:
        return rate > 0 ? static_cast<unsigned>(frames * 1000u / static_cast<std::uint64_t>(rate)) : 0;
    case TimeUnit::kPcm:
        return static_cast<unsigned>(frames);
    case TimeUnit::kPcmBytes:
        return static_cast<unsigned>(frames * static_cast<std::uint64_t>(std::max(1, channels * bits / 8)));
    default:
        *ok = false;
        return 0;
    }
}

} // namespace

// Shared by sounds and channels.
std::uint64_t timeToFrames(unsigned value, TimeUnit unit, const DecoderInfo& info, bool* ok)
{
    return toFrames(value, unit, info.rate, info.channels, info.bits, ok);
}
unsigned framesToTime(std::uint64_t frames, TimeUnit unit, const DecoderInfo& info, bool* ok)
{
    return fromFrames(frames, unit, info.rate, info.channels, info.bits, ok);
}

// Hangs a group with its whole unit chain below another one. It returns nothing; the parent field
// changes only once the connection is made, and channelGroupAddGroup compares that field to learn
// whether the move worked.
void groupMoveTo(GroupImpl* child, GroupImpl* parent)
{
    while (!child->top->outputs.empty())
        dspDisconnect(child->top->outputs.back());
    ConnectionImpl* c = nullptr;
    // The child's top feeds the parent's head. Units added to a group are inserted after its top
    // and become the new top, so sound that enters at the head passes through all of them.
    if (dspConnect(parent->head, child->top, &c) == kOk)
        child->parent = parent;
}

} // namespace detail

using namespace detail;

// Declares the lock, why_ and c in the calling function, so it is used once, at the start, and the
// lock is held until the function returns. The mutex is recursive, which lets a thread that
// already holds it call these functions again. A handle that no longer resolves returns its error
// from the caller.
#define VXA_CHANNEL(h)                                                                                       \
    std::lock_guard<std::recursive_mutex> lock(kitLock());                                                   \
    Result why_;                                                                                             \
    ChannelImpl* c = channelLookup(h, &why_);                                                                \
    if (!c)                                                                                                  \
    return why_

Result channelStop(Channel channel)
{
    VXA_CHANNEL(channel);
    channelEnd(c, EndReason::kEnded);
    return kOk;
}

// The plain accessors are generated from the function name, the handle type, the lookup macro and
// the field. In the UNLESS forms the last argument is the condition under which a value is
// refused.
VXA_SETTER(channelSetPaused, Channel, VXA_CHANNEL, bool, c->paused)

VXA_GETTER(channelGetPaused, Channel, VXA_CHANNEL, bool, c->paused)

VXA_SETTER_CLAMPED(channelSetVolume, Channel, VXA_CHANNEL, c->volume, 0.0f, 1.0f)

VXA_GETTER(channelGetVolume, Channel, VXA_CHANNEL, float, c->volume)

Result channelSetFrequency(Channel channel, float frequency)
{
    VXA_CHANNEL(channel);
    // The finite check has to be there beside the comparison, because NaN < 0 is false and NaN
    // would pass.
    if (!std::isfinite(frequency) || frequency < 0)
        return kErrInvalidParam;
    c->frequency = std::min(frequency, 8.0f * kMixRate);
    return kOk;
}

VXA_GETTER(channelGetFrequency, Channel, VXA_CHANNEL, float, c->frequency)

VXA_SETTER_CLAMPED(channelSetPan, Channel, VXA_CHANNEL, c->pan, -1.0f, 1.0f)

VXA_GETTER(channelGetPan, Channel, VXA_CHANNEL, float, c->pan)

Result channelSetSpeakerMix(Channel channel, float frontLeft, float frontRight, float center, float lfe,
                            float backLeft, float backRight, float sideLeft, float sideRight)
{
    VXA_CHANNEL(channel);
    // The order of this list is the index order of the levels array, the same one that the speaker
    // number selects in channelSetSpeakerLevels.
    float v[8] = {frontLeft, frontRight, center, lfe, backLeft, backRight, sideLeft, sideRight};
    for (int i = 0; i < 8; ++i)
    {
        if (!std::isfinite(v[i]))
            return kErrInvalidParam;
        // Levels above 1 amplify, up to 5: a level of 7 is stored as 5, and one of -1 as 0.
        c->levels[i] = std::min(5.0f, std::max(0.0f, v[i]));
    }
    return kOk;
}

Result channelSetSpeakerLevels(Channel channel, Speaker speaker, const float* levels, int count)
{
    VXA_CHANNEL(channel);
    if (speaker < 0 || speaker > 7 || !levels || count < 1 || count > 16)
        return kErrInvalidParam;
    // The level of the speaker is the mean of the input levels given for it.
    float sum = 0;
    for (int i = 0; i < count; ++i)
    {
        if (!std::isfinite(levels[i]))
            return kErrInvalidParam;
        sum += levels[i];
    }
    // The limit applies to the mean, not to the single inputs: 1 and 0.5 give 0.75, while 9 and 3
    // average 6 and are stored as 5.
    c->levels[speaker] = std::min(5.0f, std::max(0.0f, sum / static_cast<float>(count)));
    return kOk;
}

Result channelGetSpeakerLevels(Channel channel, Speaker speaker, float* levels, int count)
{
    VXA_CHANNEL(channel);
    if (speaker < 0 || speaker > 7 || !levels || count < 1 || count > 16)
        return kErrInvalidParam;
    // One level is stored for the speaker, so it is repeated for all inputs asked about. After
    // setting 1 and 0.5, both entries read back as 0.75.
    for (int i = 0; i < count; ++i)
        levels[i] = c->levels[speaker];
    return kOk;
}

Result channelSetInputChannelMix(Channel channel, const float* levels, int count)
{
    VXA_CHANNEL(channel);
    if (!levels || count < 1 || count > 16)
        return kErrInvalidParam;
    // Entries from count on keep what they had, so a shorter list changes just the first inputs.
    for (int i = 0; i < count; ++i)
        c->inputMix[i] = levels[i];
    return kOk;
}

Result channelGetInputChannelMix(Channel channel, float* levels, int count)
{
    VXA_CHANNEL(channel);
    if (!levels || count < 1 || count > 16)
        return kErrInvalidParam;
    for (int i = 0; i < count; ++i)
        levels[i] = c->inputMix[i];
    return kOk;
}

VXA_SETTER(channelSetMute, Channel, VXA_CHANNEL, bool, c->mute)

VXA_GETTER(channelGetMute, Channel, VXA_CHANNEL, bool, c->mute)

VXA_SETTER_UNLESS(channelSetPriority, Channel, VXA_CHANNEL, int, c->priority, value<0 || value> 256)

VXA_GETTER(channelGetPriority, Channel, VXA_CHANNEL, int, c->priority)

Result channelSetPosition(Channel channel, unsigned position, TimeUnit unit)
{
    VXA_CHANNEL(channel);
    if (!c->sound)
        return kErrInvalidParam; // a played DSP has no position
    bool ok;
    std::uint64_t frame = timeToFrames(position, unit, c->sound->info, &ok);
    if (!ok)
        return kErrInvalidParam;
    // The end itself is not a position: a sound of 1000 frames takes 0 to 999. A sound without
    // frames refuses them all.
    if (frame >= soundFrames(c->sound))
        return kErrInvalidPosition;
    // These fields describe one place in the source and are reset together. Left over staged
    // frames or an old fetch position would go on playing from the old place, and a set sourceDone
    // would still mark the source as finished.
    c->pos = static_cast<double>(frame);
    c->frac = 0;
    c->stageFrames = 0;
    c->fetchPos = frame;
    c->wraps = 0;
    c->sourceDone = false;
    // A stream's decoding belongs to the sound, so moving the channel's fields is not enough and
    // the decoder has to start again at the same frame.
    if (c->sound->stream)
        streamRestart(c->sound, frame);
    return kOk;
}

Result channelGetPosition(Channel channel, unsigned* position, TimeUnit unit)
{
    VXA_CHANNEL(channel);
    VXA_OUT(position);
    // These units count blocks mixed for the channel, not a place in the sound, and setting the
    // position does not change them. With 1300 frames mixed the answers are 5, 2 and 1.
    switch (unit)
    {
    case TimeUnit::kUnit256:
        *position = static_cast<unsigned>(c->framesMixed / 256);
        return kOk;
    case TimeUnit::kUnit512:
        *position = static_cast<unsigned>(c->framesMixed / 512);
        return kOk;
    case TimeUnit::kUnit1024:
        *position = static_cast<unsigned>(c->framesMixed / 1024);
        return kOk;
    default:
        break;
    }
    if (!c->sound)
    {
        // A played DSP has no source format to convert with, so its time comes from the frames
        // mixed at the mixer's rate, in milliseconds.
        if (unit != TimeUnit::kMs)
            return kErrInvalidParam;
        *position = static_cast<unsigned>(c->framesMixed * 1000u / kMixRate);
        return kOk;
    }
    bool ok;
    unsigned v = framesToTime(static_cast<std::uint64_t>(c->pos), unit, c->sound->info, &ok);
    if (!ok)
        return kErrInvalidParam;
    // Worked out again from the position with its fraction, which the whole-frame conversion
    // drops. At 44100 Hz, position 44.9 is 1 ms this way but 0 ms when cut to frame 44 first.
    if (unit == TimeUnit::kMs && c->sound->info.rate > 0)
        v = static_cast<unsigned>(c->pos * 1000.0 / c->sound->info.rate);
    *position = v;
    return kOk;
}

Result channelSetLowPassGain(Channel channel, float gain)
{
    VXA_CHANNEL(channel);
    if (!std::isfinite(gain))
        return kErrInvalidParam;
    c->lowPassGain = std::min(1.0f, std::max(0.0f, gain)); // kept; no per-channel filter here
    return kOk;
}

VXA_GETTER(channelGetLowPassGain, Channel, VXA_CHANNEL, float, c->lowPassGain)

Result channelSetChannelGroup(Channel channel, ChannelGroup* group)
{
    VXA_CHANNEL(channel);
    // The group must belong to the channel's own system, as the two are about to be joined in one
    // DSP graph.
    GroupImpl* g = lookup<GroupImpl>(group, Kind::kChannelGroup);
    if (!g || g->system != c->system)
        return kErrInvalidHandle;
    // The top is the output end of the channel's own units, so reconnecting it moves the source
    // and its added units together.
    while (!c->top->outputs.empty())
        dspDisconnect(c->top->outputs.back());
    ConnectionImpl* conn = nullptr;
    Result r = dspConnect(g->head, c->top, &conn);
    if (r != kOk)
    {
        // Hooks the channel back to its old group, so that a failed move does not leave it silent.
        // c->group still names that group, since it changes only after success.
        dspConnect(c->group->head, c->top, &conn);
        return r;
    }
    c->group = g;
    return kOk;
}

VXA_GETTER(channelGetChannelGroup, Channel, VXA_CHANNEL, ChannelGroup*,
           toHandle<ChannelGroup>(c->group->handle))

Result channelSet3DAttributes(Channel channel, const Vector* position, const Vector* velocity)
{
    VXA_CHANNEL(channel);
    // A null pointer leaves that attribute as it is, so position and velocity can be set
    // separately.
    if (position)
        c->pos3d = *position;
    if (velocity)
        c->vel3d = *velocity;
    return kOk;
}

VXA_GETTER_PAIR(channelGet3DAttributes, Channel, VXA_CHANNEL, Vector, c->pos3d, c->vel3d)

Result channelSet3DMinMaxDistance(Channel channel, float minDistance, float maxDistance)
{
    VXA_CHANNEL(channel);
    // Written as negated comparisons so that NaN is refused: a comparison with NaN is false and
    // the negation turns it into an error. Equal distances are allowed.
    if (!(minDistance >= 0) || !(maxDistance >= minDistance))
        return kErrInvalidParam;
    c->min3d = minDistance;
    c->max3d = maxDistance;
    return kOk;
}

VXA_GETTER_PAIR(channelGet3DMinMaxDistance, Channel, VXA_CHANNEL, float, c->min3d, c->max3d)

Result channelSet3DOcclusion(Channel channel, float direct, float reverb)
{
    VXA_CHANNEL(channel);
    // The same form keeps NaN out of both factors; 0 and 1 themselves are accepted.
    if (!(direct >= 0 && direct <= 1) || !(reverb >= 0 && reverb <= 1))
        return kErrInvalidParam;
    c->occDirect = direct;
    c->occReverb = reverb;
    return kOk;
}

VXA_GETTER_PAIR(channelGet3DOcclusion, Channel, VXA_CHANNEL, float, c->occDirect, c->occReverb)

VXA_SETTER_UNLESS(channelSet3DSpread, Channel, VXA_CHANNEL, float, c->spread, !(value >= 0 && value <= 360))

VXA_GETTER(channelGet3DSpread, Channel, VXA_CHANNEL, float, c->spread)

VXA_SETTER_UNLESS(channelSet3DPanLevel, Channel, VXA_CHANNEL, float, c->panLevel, !(value >= 0 && value <= 1))

VXA_GETTER(channelGet3DPanLevel, Channel, VXA_CHANNEL, float, c->panLevel)

VXA_GETTER(channelGetDSPHead, Channel, VXA_CHANNEL, DSP*, toHandle<DSP>(c->top->handle))

Result channelAddDSP(Channel channel, DSP* dsp, DSPConnection** connection)
{
    VXA_CHANNEL(channel);
    DspImpl* d = lookup<DspImpl>(dsp, Kind::kDsp);
    if (!d || d->system != c->system)
        return kErrInvalidHandle;
    // Units with an internal role can't be moved by callers. The unit that the channel plays is
    // its source and can't also stand in the chain that the source feeds.
    if (d->role != DspRole::kUser || d == c->playDsp)
        return kErrInvalidParam;
    // A unit that is connected elsewhere is taken out of there first, so it is not left in two
    // places of the graph.
    if (!d->inputs.empty() || !d->outputs.empty())
        dspRemove(dsp);
    // Room is made before the graph changes. The push_back after the insert then can't run out of
    // memory, which would leave a connected unit missing from the chain.
    try
    {
        c->chain.reserve(c->chain.size() + 1);
    }
    catch (const std::bad_alloc&)
    {
        return kErrMemory;
    }
    ConnectionImpl* conn = nullptr;
    Result r = dspInsertAfter(c->top, d, &conn);
    if (r != kOk)
        return r;
    c->chain.push_back(d);
    d->channel = c;
    // The new unit becomes the output end, so units run in the order they were added and the
    // latest one is heard last.
    c->top = d;
    putIf(connection, toHandle<DSPConnection>(conn->handle));
    return kOk;
}

// Pausing does not clear inUse, so a paused channel still reads as playing.
VXA_GETTER(channelIsPlaying, Channel, VXA_CHANNEL, bool, c->inUse)

VXA_GETTER(channelIsVirtual, Channel, VXA_CHANNEL, bool, false) // every channel is mixed

VXA_GETTER(channelGetAudibility, Channel, VXA_CHANNEL, float, c->audibility)

Result channelGetWaveData(Channel channel, float* waveArray, int numValues, int channelOffset)
{
    VXA_CHANNEL(channel);
    if (!waveArray || numValues <= 0 || numValues > 512 || channelOffset < 0 || channelOffset > 1)
        return kErrInvalidParam;
    // Gives the newest frames, aligned to the end, with silence in front when there are too few.
    // With 100 frames stored and 256 asked for, the first 156 values are 0 and value 156 is the
    // oldest frame.
    int have = c->waveFill;
    for (int i = 0; i < numValues; ++i)
    {
        int at = have - numValues + i;
        // The wave buffer holds interleaved stereo, so a frame takes two entries and channelOffset
        // picks left or right.
        waveArray[i] = at >= 0 ? c->wave[2 * at + channelOffset] : 0.0f;
    }
    return kOk;
}

VXA_GETTER(channelGetIndex, Channel, VXA_CHANNEL, int, c->local)

// Everything is mixed in software here.
VXA_GETTER(channelGetMode, Channel, VXA_CHANNEL, Mode, (c->mode & ~kModeHardware) | kModeSoftware)

Result channelSetLoopCount(Channel channel, int count)
{
    VXA_CHANNEL(channel);
    if (count < -1)
        return kErrInvalidParam;
    if (c->sound && c->sound->stream)
        return kErrInvalidParam; // a stream decodes ahead: its loop count is set on its sound before playing
    c->loopCount = count;
    // The count used while fetching starts over as well, so loops already played do not reduce the
    // new number.
    c->fetchLoopsLeft = count;
    return kOk;
}

VXA_GETTER(channelGetLoopCount, Channel, VXA_CHANNEL, int, c->loopCount)

Result channelSetLoopPoints(Channel channel, unsigned start, TimeUnit startUnit, unsigned end,
                            TimeUnit endUnit)
{
    VXA_CHANNEL(channel);
    if (!c->sound || c->sound->stream)
        return kErrInvalidParam; // a stream's loop is set on its sound before playing
    bool ok1, ok2;
    std::uint64_t s = timeToFrames(start, startUnit, c->sound->info, &ok1);
    // An end in PCM frames names the last frame played, while loopEnd is stored as one past it:
    // start 0 and end 999 become 0 and 1000. Ends in other units are already exclusive and get
    // nothing added.
    std::uint64_t e = timeToFrames(end, endUnit, c->sound->info, &ok2) + (endUnit == TimeUnit::kPcm ? 1 : 0);
    if (!ok1 || !ok2 || s >= e || e > soundFrames(c->sound))
        return kErrInvalidParam;
    c->loopStart = s;
    c->loopEnd = e;
    return kOk;
}

Result channelGetLoopPoints(Channel channel, unsigned* start, TimeUnit startUnit, unsigned* end,
                            TimeUnit endUnit)
{
    VXA_CHANNEL(channel);
    if (!c->sound)
        return kErrInvalidParam;
    // Both start as true because a null output skips its conversion, and a skipped one must not
    // fail the call.
    bool ok1 = true, ok2 = true;
    if (start)
        *start = framesToTime(c->loopStart, startUnit, c->sound->info, &ok1);
    // Takes back the one frame that channelSetLoopPoints adds for PCM, so an end set as 999 reads
    // back as 999.
    if (end)
        *end = framesToTime(c->loopEnd - (endUnit == TimeUnit::kPcm ? 1 : 0), endUnit, c->sound->info, &ok2);
    return ok1 && ok2 ? kOk : kErrInvalidParam;
}

// ---- channel groups ----
Result systemCreateChannelGroup(System* system, const char* name, ChannelGroup** group)
{
    VXA_SYSTEM(system);
    VXA_OUT(group);
    *group = nullptr;
    auto* g = kitNew<GroupImpl>(kMemoryNormal);
    if (!g)
        return kErrMemory;
    g->system = sys;
    // Cuts a name that is too long and still ends it with a zero; a null name becomes an empty
    // one.
    std::snprintf(g->name, sizeof(g->name), "%s", name ? name : "");
    g->head = dspCreateInternal(sys, DspRole::kGroupHead, DspType::kMixer);
    // The group is listed only if its head unit exists. If either step fails, the head, when there
    // is one, and the group are given back, and the caller's output stays null.
    bool listed = g->head && listWithHandle(g, Kind::kChannelGroup, sys->groups);
    if (!listed)
    {
        if (g->head)
            dspDestroyInternal(g->head);
        kitDelete(g);
        return kErrMemory;
    }
    g->head->group = g;
    g->top = g->head;
    // While the system has no master group yet, the new group stays without a parent and so
    // becomes a root. Later groups start below the master.
    if (sys->masterGroup)
        groupMoveTo(g, sys->masterGroup);
    *group = toHandle<ChannelGroup>(g->handle);
    return kOk;
}

Result systemGetMasterChannelGroup(System* system, ChannelGroup** group)
{
    VXA_SYSTEM(system);
    VXA_OUT(group);
    return putHandle(group, sys->masterGroup);
}

Result systemGetDSPHead(System* system, DSP** dsp)
{
    VXA_SYSTEM(system);
    VXA_OUT(dsp);
    return putHandle(dsp, sys->top);
}

Result systemAddDSP(System* system, DSP* dsp, DSPConnection** connection)
{
    VXA_SYSTEM(system);
    if (!sys->top)
        return kErrUninitialized;
    DspImpl* d = lookup<DspImpl>(dsp, Kind::kDsp);
    if (!d || d->system != sys)
        return kErrInvalidHandle;
    if (d->role != DspRole::kUser)
        return kErrInvalidParam;
    if (!d->inputs.empty() || !d->outputs.empty())
        dspRemove(dsp);
    ConnectionImpl* conn = nullptr;
    // Inserted after the current top and then made the top, so the last unit added works on the
    // output of all the earlier ones.
    Result r = dspInsertAfter(sys->top, d, &conn);
    if (r != kOk)
        return r;
    sys->top = d;
    putIf(connection, toHandle<DSPConnection>(conn->handle));
    return kOk;
}

#define VXA_GROUP(h) VXA_LOOKUP(GroupImpl, g, kChannelGroup, h)

Result channelGroupRelease(ChannelGroup* group)
{
    VXA_GROUP(group);
    // The master group can't go, since the channels and subgroups of other released groups are
    // handed to it below.
    if (g->master)
        return kErrInvalidParam;
    SystemImpl* sys = g->system;
    // Channels directly in the group play on in the master group. They have to move before the
    // head is destroyed, because their outputs lead into it.
    for (int i = 0; i < sys->maxChannels; ++i)
    {
        ChannelImpl* c = &sys->channels[i];
        if (c->inUse && c->group == g)
            channelSetChannelGroup(channelHandle(c), toHandle<ChannelGroup>(sys->masterGroup->handle));
    }
    // Only direct children are moved; groups further down stay below their own parents and come
    // along with them.
    for (GroupImpl* other : sys->groups)
        if (other->parent == g)
            groupMoveTo(other, sys->masterGroup);
    // Units added to the group go with it: taken out first, also those cut off from its
    // chain by hand (they still name the group).
    while (g->top != g->head && g->top->group == g)
        if (dspRemove(toHandle<DSP>(g->top->handle)) != kOk)
            break;
    // Counts down by index, so an entry that leaves the list does not shift the ones still to be
    // visited. The head is left out because it is destroyed separately next.
    for (std::size_t i = sys->dsps.size(); i-- > 0;)
        if (sys->dsps[i]->group == g && sys->dsps[i] != g->head)
            dspRemove(toHandle<DSP>(sys->dsps[i]->handle));
    dspDestroyInternal(g->head);
    // The handle goes before the memory does, so that it can't lead to a freed group.
    handleDestroy(g->handle);
    unlist(sys->groups, g);
    kitDelete(g);
    return kOk;
}

VXA_SETTER_CLAMPED(channelGroupSetVolume, ChannelGroup*, VXA_GROUP, g->volume, 0.0f, 1.0f)

VXA_GETTER(channelGroupGetVolume, ChannelGroup*, VXA_GROUP, float, g->volume)

VXA_SETTER_UNLESS(channelGroupSetPitch, ChannelGroup*, VXA_GROUP, float, g->pitch,
                  !std::isfinite(value) || value < 0 || value > 8)

VXA_GETTER(channelGroupGetPitch, ChannelGroup*, VXA_GROUP, float, g->pitch)

VXA_SETTER(channelGroupSetPaused, ChannelGroup*, VXA_GROUP, bool, g->paused)

VXA_GETTER(channelGroupGetPaused, ChannelGroup*, VXA_GROUP, bool, g->paused)

VXA_SETTER(channelGroupSetMute, ChannelGroup*, VXA_GROUP, bool, g->mute)

VXA_GETTER(channelGroupGetMute, ChannelGroup*, VXA_GROUP, bool, g->mute)

namespace
{
// A group counts as part of its own tree. channelGroupAddGroup relies on this to refuse adding a
// group to itself.
bool inGroupTree(const GroupImpl* g, const GroupImpl* root)
{
    for (; g; g = g->parent)
        if (g == root)
            return true;
    return false;
}
// Calls f for the channels in use in the group or at any depth below it. It walks the system's
// channel array by index, so f may end the channel it is given without upsetting the loop.
template <class F> void forChannelsUnder(GroupImpl* g, F f)
{
    SystemImpl* sys = g->system;
    for (int i = 0; i < sys->maxChannels; ++i)
    {
        ChannelImpl* c = &sys->channels[i];
        if (c->inUse && inGroupTree(c->group, g))
            f(c);
    }
}
} // namespace

Result channelGroupStop(ChannelGroup* group)
{
    VXA_GROUP(group);
    forChannelsUnder(g, [](ChannelImpl* c) { channelEnd(c, EndReason::kEnded); });
    return kOk;
}

Result channelGroupOverrideVolume(ChannelGroup* group, float volume)
{
    VXA_GROUP(group);
    if (!std::isfinite(volume))
        return kErrInvalidParam;
    float v = std::min(1.0f, std::max(0.0f, volume));
    // Writes the value once into the channels playing now. The group's own volume is unchanged,
    // and channels that join later keep theirs.
    forChannelsUnder(g, [v](ChannelImpl* c) { c->volume = v; });
    return kOk;
}

Result channelGroupOverrideFrequency(ChannelGroup* group, float frequency)
{
    VXA_GROUP(group);
    if (!std::isfinite(frequency) || frequency < 0)
        return kErrInvalidParam;
    // The same cap as in channelSetFrequency, applied here because the fields are written
    // directly.
    float f = std::min(frequency, 8.0f * kMixRate);
    forChannelsUnder(g, [f](ChannelImpl* c) { c->frequency = f; });
    return kOk;
}

Result channelGroupOverridePan(ChannelGroup* group, float pan)
{
    VXA_GROUP(group);
    if (!std::isfinite(pan))
        return kErrInvalidParam;
    float p = std::min(1.0f, std::max(-1.0f, pan));
    forChannelsUnder(g, [p](ChannelImpl* c) { c->pan = p; });
    return kOk;
}

Result channelGroupAddGroup(ChannelGroup* group, ChannelGroup* child)
{
    VXA_GROUP(group);
    GroupImpl* k = lookup<GroupImpl>(child, Kind::kChannelGroup);
    if (!k || k->system != g->system)
        return kErrInvalidHandle;
    // If B lies below A, adding A to B is refused. The parent walks in groupGain and inGroupTree
    // end only because the parents form no circle.
    if (k->master || inGroupTree(g, k))
        return kErrInvalidParam; // would make a loop
    groupMoveTo(k, g);
    return k->parent == g ? kOk : kErrMemory;
}

Result channelGroupGetNumGroups(ChannelGroup* group, int* count)
{
    VXA_GROUP(group);
    VXA_OUT(count);
    int n = 0;
    for (GroupImpl* other : g->system->groups)
        if (other->parent == g)
            ++n;
    *count = n;
    return kOk;
}

Result channelGroupGetGroup(ChannelGroup* group, int index, ChannelGroup** child)
{
    VXA_GROUP(group);
    VXA_OUT(child);
    int n = 0;
    // The counter moves only for matching groups, since && skips n++ for the others. A negative
    // index or one past the last child matches nothing and ends in kErrInvalidParam.
    for (GroupImpl* other : g->system->groups)
        if (other->parent == g && n++ == index)
        {
            *child = toHandle<ChannelGroup>(other->handle);
            return kOk;
        }
    return kErrInvalidParam;
}

VXA_GETTER(channelGroupGetParentGroup, ChannelGroup*, VXA_GROUP, ChannelGroup*,
           g->parent ? toHandle<ChannelGroup>(g->parent->handle) : nullptr)

VXA_GETTER(channelGroupGetDSPHead, ChannelGroup*, VXA_GROUP, DSP*, toHandle<DSP>(g->top->handle))

Result channelGroupAddDSP(ChannelGroup* group, DSP* dsp, DSPConnection** connection)
{
    VXA_GROUP(group);
    DspImpl* d = lookup<DspImpl>(dsp, Kind::kDsp);
    if (!d || d->system != g->system)
        return kErrInvalidHandle;
    if (d->role != DspRole::kUser)
        return kErrInvalidParam;
    if (!d->inputs.empty() || !d->outputs.empty())
        dspRemove(dsp);
    ConnectionImpl* conn = nullptr;
    Result r = dspInsertAfter(g->top, d, &conn);
    if (r != kOk)
        return r;
    // Records the owner, which is how channelGroupRelease finds the unit again even when it is no
    // longer in the chain.
    d->group = g;
    g->top = d;
    putIf(connection, toHandle<DSPConnection>(conn->handle));
    return kOk;
}

Result channelGroupGetNumChannels(ChannelGroup* group, int* count)
{
    VXA_GROUP(group);
    VXA_OUT(count);
    int n = 0;
    SystemImpl* sys = g->system;
    // Counts the channels directly in this group, unlike channelGroupStop and the overrides, which
    // reach into subgroups as well.
    for (int i = 0; i < sys->maxChannels; ++i)
        if (sys->channels[i].inUse && sys->channels[i].group == g)
            ++n;
    *count = n;
    return kOk;
}

Result channelGroupGetChannel(ChannelGroup* group, int index, Channel* channel)
{
    VXA_GROUP(group);
    VXA_OUT(channel);
    int n = 0;
    SystemImpl* sys = g->system;
    // The index runs over the channels in use at this moment, so it is not a lasting name: when
    // the first one ends, the second moves to index 0.
    for (int i = 0; i < sys->maxChannels; ++i)
        if (sys->channels[i].inUse && sys->channels[i].group == g && n++ == index)
        {
            *channel = channelHandle(&sys->channels[i]);
            return kOk;
        }
    return kErrInvalidParam;
}

// ---- sound groups ----
Result systemCreateSoundGroup(System* system, const char* name, SoundGroup** group)
{
    VXA_SYSTEM(system);
    VXA_OUT(group);
    *group = nullptr;
    auto* g = kitNew<SoundGroupImpl>(kMemoryNormal);
    if (!g)
        return kErrMemory;
    g->system = sys;
    std::snprintf(g->name, sizeof(g->name), "%s", name ? name : "");
    if (!listWithHandle(g, Kind::kSoundGroup, sys->soundGroups))
    {
        kitDelete(g);
        return kErrMemory;
    }
    *group = toHandle<SoundGroup>(g->handle);
    return kOk;
}

Result systemGetMasterSoundGroup(System* system, SoundGroup** group)
{
    VXA_SYSTEM(system);
    VXA_OUT(group);
    return putHandle(group, sys->masterSoundGroup);
}

#define VXA_SOUNDGROUP(h) VXA_LOOKUP(SoundGroupImpl, g, kSoundGroup, h)

Result soundGroupRelease(SoundGroup* group)
{
    VXA_SOUNDGROUP(group);
    if (g->master)
        return kErrInvalidParam;
    SystemImpl* sys = g->system;
    // Moves sounds that are no longer alive but still listed too, because they hold a pointer to
    // the group that is about to be freed.
    for (SoundImpl* s : sys->sounds)
        if (s->soundGroup == g)
            s->soundGroup = sys->masterSoundGroup;
    handleDestroy(g->handle);
    unlist(sys->soundGroups, g);
    kitDelete(g);
    return kOk;
}

VXA_SETTER_UNLESS(soundGroupSetMaxAudible, SoundGroup*, VXA_SOUNDGROUP, int, g->maxAudible, value < -1)

VXA_GETTER(soundGroupGetMaxAudible, SoundGroup*, VXA_SOUNDGROUP, int, g->maxAudible)

VXA_SETTER_UNLESS(soundGroupSetMaxAudibleBehavior, SoundGroup*, VXA_SOUNDGROUP, int, g->behavior,
                  value<0 || value> 2)

VXA_GETTER(soundGroupGetMaxAudibleBehavior, SoundGroup*, VXA_SOUNDGROUP, int, g->behavior)

VXA_SETTER_UNLESS(soundGroupSetMuteFadeSpeed, SoundGroup*, VXA_SOUNDGROUP, float, g->muteFadeSpeed,
                  !(value >= 0))

VXA_GETTER(soundGroupGetMuteFadeSpeed, SoundGroup*, VXA_SOUNDGROUP, float, g->muteFadeSpeed)

VXA_SETTER_CLAMPED(soundGroupSetVolume, SoundGroup*, VXA_SOUNDGROUP, g->volume, 0.0f, 1.0f)

VXA_GETTER(soundGroupGetVolume, SoundGroup*, VXA_SOUNDGROUP, float, g->volume)

Result soundGroupStop(SoundGroup* group)
{
    VXA_SOUNDGROUP(group);
    SystemImpl* sys = g->system;
    for (int i = 0; i < sys->maxChannels; ++i)
    {
        ChannelImpl* c = &sys->channels[i];
        // A channel that plays a DSP has no sound and so belongs to no sound group; the null check
        // skips it.
        if (c->inUse && c->sound && c->sound->soundGroup == g)
            channelEnd(c, EndReason::kEnded);
    }
    return kOk;
}

Result soundGroupGetNumSounds(SoundGroup* group, int* count)
{
    VXA_SOUNDGROUP(group);
    VXA_OUT(count);
    int n = 0;
    for (SoundImpl* s : g->system->sounds)
        if (s->alive && s->soundGroup == g)
            ++n;
    *count = n;
    return kOk;
}

Result soundGroupGetNumPlaying(SoundGroup* group, int* count)
{
    VXA_SOUNDGROUP(group);
    VXA_OUT(count);
    int n = 0;
    SystemImpl* sys = g->system;
    // Counts channels, not sounds: one sound playing on three channels adds three.
    for (int i = 0; i < sys->maxChannels; ++i)
        if (sys->channels[i].inUse && sys->channels[i].sound && sys->channels[i].sound->soundGroup == g)
            ++n;
    *count = n;
    return kOk;
}

} // namespace vxa
