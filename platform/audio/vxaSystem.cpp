// The system: set-up, its threads (mixer and stream), the channel table, sound creation
// and playing, and the block mixer.
#include "platform/audio/vxaInternal.h"
#include "platform/audio/vxaSink.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace vxa
{
namespace detail
{

extern int liveSystems;

// ---- the process-wide channel table ----
namespace
{
struct ChannelSlot
{
    std::uint32_t gen = 1;
    ChannelImpl* impl = nullptr;
    // Bit g % 64: generation g ended by being stolen. The last 64 generations are told
    // apart, so a handle stolen a few plays ago still answers the stolen code.
    std::uint64_t stolen = 0;
};
ChannelSlot gChannelSlots[kMaxChannelSlots];
std::uint32_t gChannelSlotsUsed = 0;

void bumpGen(ChannelSlot& s, EndReason why)
{
    const std::uint64_t bit = 1ull << (s.gen & 63u);
    s.stolen = why == EndReason::kStolen ? (s.stolen | bit) : (s.stolen & ~bit);
    s.gen = (s.gen + 1) & 0xFFFFFu;
    if (s.gen == 0)
        s.gen = 1;
}
} // namespace

Channel channelHandle(const ChannelImpl* c)
{
    return (gChannelSlots[c->index].gen << 12) | static_cast<std::uint32_t>(c->index + 1);
}

ChannelImpl* channelLookup(Channel h, Result* why)
{
    std::uint32_t slot = h & 0xFFFu;
    *why = kErrInvalidHandle;
    if (slot == 0 || slot > kMaxChannelSlots)
        return nullptr;
    ChannelSlot& s = gChannelSlots[slot - 1];
    std::uint32_t gen = h >> 12;
    if (s.impl && s.gen == gen && s.impl->inUse)
    {
        *why = kOk;
        return s.impl;
    }
    std::uint32_t age = (s.gen - gen) & 0xFFFFFu; // generations since this handle's
    if (age >= 1 && age <= 64 && ((s.stolen >> (gen & 63u)) & 1u))
        *why = kErrChannelStolen;
    return nullptr;
}

SystemImpl* systemOf(System* s)
{
    return lookup<SystemImpl>(s, Kind::kSystem);
}

// ---- sounds ----

void soundAddRef(SoundImpl* s)
{
    ++s->refs;
}

namespace
{

void soundFree(SoundImpl* s)
{
    SystemImpl* sys = s->system;
    if (s->alive)
        handleDestroy(s->handle);
    s->alive = false;
    for (SoundImpl* child : s->subSounds)
        if (child)
        {
            child->parent = nullptr;
            soundUnref(child);
        }
    s->subSounds.clear();
    streamDestroy(s);
    kitFree(s->samples);
    unlist(sys->sounds, s);
    SoundImpl* parent = s->parent;
    kitDelete(s);
    if (parent)
        soundUnref(parent);
}

} // namespace

void soundUnref(SoundImpl* s)
{
    if (--s->refs == 0)
        soundFree(s);
}

std::uint64_t soundFrames(const SoundImpl* s)
{
    return s->stream ? s->info.frames : s->frames;
}

void streamDestroy(SoundImpl* s)
{
    StreamState* st = s->stream;
    if (!st)
        return;
    {
        std::lock_guard<std::mutex> lock(st->decodeMutex);
        decoderClose(st->decoder);
        st->decoder = nullptr;
        fileClose(st->file);
    }
    kitFree(st->ring);
    kitFree(st->temp);
    kitFree(st->memoryCopy);
    kitDelete(st);
    s->stream = nullptr;
}

void streamRestart(SoundImpl* s, std::uint64_t frame)
{
    StreamState* st = s->stream;
    if (!st)
        return;
    std::lock_guard<std::mutex> lock(st->ringMutex);
    st->restart = true;
    st->restartFrame = frame;
    st->epoch++;
    st->written = st->read = 0;
    st->eof = false;
    st->loop = (s->mode & (kModeLoopNormal | kModeLoopBidi)) != 0 && !(s->mode & kModeLoopOff);
    st->loopsLeft = s->loopCount;
    st->loopStart = s->loopStart;
    st->loopEnd = s->loopEnd ? s->loopEnd : s->info.frames;
}

long streamConsume(SoundImpl* s, float* out, long frames, bool* finished)
{
    StreamState* st = s->stream;
    std::lock_guard<std::mutex> lock(st->ringMutex);
    std::uint64_t avail = st->written - st->read;
    long n = static_cast<long>(std::min<std::uint64_t>(avail, static_cast<std::uint64_t>(frames)));
    for (long i = 0; i < n; ++i)
    {
        std::uint64_t at = (st->read + static_cast<std::uint64_t>(i)) % st->ringFrames;
        std::memcpy(out + i * st->channels, st->ring + at * static_cast<std::uint64_t>(st->channels),
                    sizeof(float) * static_cast<std::size_t>(st->channels));
    }
    st->read += static_cast<std::uint64_t>(n);
    *finished = st->written == st->read && !st->restart && (st->eof || st->error.load());
    return n;
}

namespace
{

// Fills one stream's ring as far as it goes. Called without the kit lock.
void streamFill(SoundImpl* s)
{
    StreamState* st = s->stream;
    std::lock_guard<std::mutex> dlock(st->decodeMutex);
    if (!st->decoder || st->error.load())
        return;
    // A loop pass that gave no frames (an empty file, or data shorter than its header
    // says) would wrap forever: it ends the stream instead.
    std::uint64_t wrapEpoch = ~0ull, writtenAtWrap = 0;
    for (;;)
    {
        std::uint64_t epoch;
        long space;
        bool loop;
        std::uint64_t loopEnd;
        {
            std::lock_guard<std::mutex> lock(st->ringMutex);
            if (st->restart)
            {
                st->restart = false;
                bool moved = st->restartFrame != st->decodePos; // a fresh stream needs no seek
                st->decodePos = st->restartFrame;
                if (moved && !decoderSeek(st->decoder, st->decodePos))
                {
                    st->error = true;
                    s->openState = static_cast<int>(OpenState::kError);
                    return;
                }
            }
            if (st->eof)
                return;
            epoch = st->epoch;
            space = static_cast<long>(st->ringFrames - (st->written - st->read));
            loop = st->loop && st->loopsLeft != 0 && st->loopEnd > st->loopStart;
            loopEnd = st->loopEnd;
        }
        if (space <= 0)
            return;
        long want = std::min<long>(space, static_cast<long>(st->tempFrames));
        if (loop && st->decodePos < loopEnd)
            want = std::min<long>(want, static_cast<long>(loopEnd - st->decodePos));
        long got = 0;
        bool atEnd = loop && st->decodePos >= loopEnd;
        if (!atEnd)
        {
            got = decoderRead(st->decoder, st->temp, want);
            if (got < 0)
            {
                st->error = true;
                s->openState = static_cast<int>(OpenState::kError);
                debugLine("stream read error");
                return;
            }
            atEnd = got == 0 || (loop && st->decodePos + static_cast<std::uint64_t>(got) >= loopEnd);
        }
        std::lock_guard<std::mutex> lock(st->ringMutex);
        if (st->epoch != epoch || st->restart)
        {
            // Played again or moved while decoding: the slice is stale, but the decoder has
            // moved past it, which the next restart's seek must know.
            st->decodePos += static_cast<std::uint64_t>(got);
            continue;
        }
        for (long i = 0; i < got; ++i)
        {
            std::uint64_t at = (st->written + static_cast<std::uint64_t>(i)) % st->ringFrames;
            std::memcpy(st->ring + at * static_cast<std::uint64_t>(st->channels), st->temp + i * st->channels,
                        sizeof(float) * static_cast<std::size_t>(st->channels));
        }
        st->written += static_cast<std::uint64_t>(got);
        st->decodePos += static_cast<std::uint64_t>(got);
        if (atEnd)
        {
            bool emptyPass = wrapEpoch == st->epoch && writtenAtWrap == st->written;
            if (st->loop && st->loopsLeft != 0 && st->loopEnd > st->loopStart && !emptyPass)
            {
                wrapEpoch = st->epoch;
                writtenAtWrap = st->written;
                if (st->loopsLeft > 0)
                    st->loopsLeft--;
                st->decodePos = st->loopStart;
                if (!decoderSeek(st->decoder, st->decodePos))
                {
                    st->error = true;
                    s->openState = static_cast<int>(OpenState::kError);
                    return;
                }
            }
            else
            {
                st->eof = true;
                return;
            }
        }
    }
}

struct LoadRequest
{
    FileIo io;
    const char* name = nullptr;
    const void* memory = nullptr;
    std::uint64_t memoryLength = 0;
    std::uint64_t offset = 0, length = 0;
    SoundType suggested = SoundType::kUnknown;
    unsigned ringFrames = 0;
};

// Opens and decodes (sample) or opens (stream) outside the kit lock, then publishes.
Result soundLoad(SoundImpl* s, const LoadRequest& rq)
{
    bool isStream = (s->mode & kModeCreateStream) != 0;
    KitFile file;
    KitFile* fp = &file;
    StreamState* st = nullptr;
    if (isStream)
    {
        st = kitNew<StreamState>(kMemoryStreamFile);
        if (!st)
            return kErrMemory;
        fp = &st->file;
    }
    auto fail = [&](Result r)
    {
        if (st)
        {
            decoderClose(st->decoder);
            fileClose(st->file);
            kitFree(st->ring);
            kitFree(st->temp);
            kitDelete(st);
        }
        else
        {
            fileClose(file);
        }
        return r;
    };
    Result r = fileOpen(*fp, rq.io, rq.name, rq.memory, rq.memoryLength, rq.offset, rq.length);
    if (r != kOk)
        return fail(r);
    Decoder* dec = nullptr;
    DecoderInfo info;
    r = decoderOpen(*fp, rq.suggested, &dec, &info);
    if (r != kOk)
        return fail(r);
    if (info.channels > 8)
    {
        decoderClose(dec);
        return fail(kErrFormat);
    }
    float* samples = nullptr;
    std::uint64_t frames = 0;
    if (isStream)
    {
        st->decoder = dec;
        st->channels = info.channels;
        st->ringFrames = std::max<unsigned>(rq.ringFrames, 4096u);
        st->tempFrames = 2048;
        st->ring = static_cast<float*>(kitAlloc(
            sizeof(float) * st->ringFrames * static_cast<unsigned>(info.channels), kMemoryStreamDecode));
        st->temp = static_cast<float*>(kitAlloc(
            sizeof(float) * st->tempFrames * static_cast<unsigned>(info.channels), kMemoryStreamDecode));
        if (!st->ring || !st->temp)
            return fail(kErrMemory);
    }
    else
    {
        std::uint64_t capacity = info.frames ? info.frames : 4096;
        if (capacity * static_cast<std::uint64_t>(info.channels) * sizeof(float) > 0x7FFF0000ull)
        {
            decoderClose(dec);
            return fail(kErrMemory);
        }
        samples = static_cast<float*>(kitAlloc(
            sizeof(float) * capacity * static_cast<std::uint64_t>(info.channels), kMemorySampleData));
        if (!samples)
        {
            decoderClose(dec);
            return fail(kErrMemory);
        }
        for (;;)
        {
            if (frames == capacity)
            {
                std::uint64_t bigger = capacity * 2;
                if (bigger * static_cast<std::uint64_t>(info.channels) * sizeof(float) > 0x7FFF0000ull)
                {
                    kitFree(samples);
                    decoderClose(dec);
                    return fail(kErrMemory);
                }
                auto* grown = static_cast<float*>(
                    kitRealloc(samples, sizeof(float) * bigger * static_cast<std::uint64_t>(info.channels),
                               kMemorySampleData));
                if (!grown)
                {
                    kitFree(samples);
                    decoderClose(dec);
                    return fail(kErrMemory);
                }
                samples = grown;
                capacity = bigger;
            }
            long got = decoderRead(dec, samples + frames * static_cast<std::uint64_t>(info.channels),
                                   static_cast<long>(capacity - frames));
            if (got < 0)
            {
                kitFree(samples);
                decoderClose(dec);
                return fail(kErrFileBad);
            }
            if (got == 0)
                break;
            frames += static_cast<std::uint64_t>(got);
        }
        decoderClose(dec);
        fileClose(file);
        info.frames = frames;
    }
    std::lock_guard<std::recursive_mutex> lock(kitLock());
    s->info = info;
    s->frames = frames;
    s->samples = samples;
    s->stream = st;
    s->loopStart = 0;
    s->loopEnd = info.frames;
    if (s->defFrequency <= 0)
        s->defFrequency = static_cast<float>(info.rate);
    if (st)
    {
        streamRestart(s, 0);
    }
    s->openState = static_cast<int>(OpenState::kReady);
    return kOk;
}

struct PendingOpen
{
    SoundImpl* sound;
    LoadRequest rq;
    char* nameCopy;
    void* dataCopy;
};

} // namespace

// ---- stream work (stream thread, systemUpdate with kInitStreamFromUpdate, pumps) ----
void streamWork(SystemImpl* sys)
{
    KitVector<SoundImpl*> streams;
    KitVector<void*> opens;
    {
        std::lock_guard<std::recursive_mutex> lock(kitLock());
        try
        {
            streams.reserve(sys->sounds.size());
            for (SoundImpl* s : sys->sounds)
                if (s->stream)
                {
                    streams.push_back(s);
                    soundAddRef(s);
                }
        }
        catch (const std::bad_alloc&)
        {
        }
        opens.swap(sys->pendingOpens);
        sys->opensInFlight += static_cast<int>(opens.size());
    }
    for (void* item : opens)
    {
        auto* p = static_cast<PendingOpen*>(item);
        Result r = soundLoad(p->sound, p->rq);
        std::lock_guard<std::recursive_mutex> lock(kitLock());
        if (r != kOk)
            p->sound->openState = static_cast<int>(OpenState::kError);
        kitFree(p->nameCopy);
        if (p->sound->stream && p->dataCopy)
            p->sound->stream->memoryCopy = p->dataCopy;
        else
            kitFree(p->dataCopy);
        soundUnref(p->sound);
        kitDelete(p);
        --sys->opensInFlight;
    }
    for (SoundImpl* s : streams)
        streamFill(s);
    std::lock_guard<std::recursive_mutex> lock(kitLock());
    for (SoundImpl* s : streams)
        soundUnref(s);
}

namespace
{

void mixerThread(SystemImpl* sys)
{
    using clock = std::chrono::steady_clock;
    const auto blockTime = std::chrono::nanoseconds(1000000000ll * sys->dspBufferLength / kMixRate);
    auto next = clock::now();
    const unsigned queueLimit =
        sys->dspBufferLength * static_cast<unsigned>(std::max(1, sys->dspBufferCount));
    while (!sys->stop.load())
    {
        if (sys->sink->paced)
        {
            if (sys->sink->queuedFrames() + sys->dspBufferLength > queueLimit)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
        }
        else
        {
            std::this_thread::sleep_until(next);
            next += blockTime;
        }
        {
            std::lock_guard<std::recursive_mutex> lock(kitLock());
            mixBlock(sys, sys->mixBuffer);
        }
        sys->sink->write(sys->mixBuffer, sys->dspBufferLength);
        sys->wake.notify_one();
    }
}

void streamThread(SystemImpl* sys)
{
    while (!sys->stop.load())
    {
        streamWork(sys);
        std::unique_lock<std::mutex> lock(sys->wakeMutex);
        sys->wake.wait_for(lock, std::chrono::milliseconds(5));
    }
}

void stopThreads(SystemImpl* sys)
{
    sys->stop = true;
    sys->wake.notify_all();
    if (sys->mixer.joinable())
        sys->mixer.join();
    if (sys->streamer.joinable())
        sys->streamer.join();
}

ChannelImpl* allocChannel(SystemImpl* sys, int priority, Result* why)
{
    ChannelImpl* victim = nullptr;
    for (int i = 0; i < sys->maxChannels; ++i)
    {
        ChannelImpl* c = &sys->channels[i];
        if (!c->inUse)
            return c;
        if (!victim || c->priority > victim->priority ||
            (c->priority == victim->priority && c->startOrder < victim->startOrder))
            victim = c;
    }
    if (!victim || victim->priority < priority)
    {
        *why = kErrChannelAlloc;
        return nullptr;
    }
    channelEnd(victim, EndReason::kStolen);
    return victim;
}

// Takes a fresh channel, wires its unit to the master group and leaves it paused or not.
ChannelImpl* startChannel(SystemImpl* sys, int channelIndex, int priority, Result* why)
{
    ChannelImpl* c = nullptr;
    if (channelIndex >= 0)
    {
        if (channelIndex >= sys->maxChannels)
        {
            *why = kErrInvalidParam;
            return nullptr;
        }
        c = &sys->channels[channelIndex];
        if (c->inUse)
            channelEnd(c, EndReason::kStolen);
    }
    else
    {
        c = allocChannel(sys, priority, why);
        if (!c)
            return nullptr;
    }
    ConnectionImpl* conn = nullptr;
    *why = dspConnect(sys->masterGroup->head, c->source, &conn);
    if (*why != kOk)
        return nullptr;
    c->inUse = true;
    c->top = c->source;
    c->group = sys->masterGroup;
    c->paused = c->mute = false;
    c->volume = 1;
    c->pan = 0;
    for (float& l : c->levels)
        l = 0;
    c->levels[0] = c->levels[1] = 1;
    for (float& m : c->inputMix)
        m = 1;
    c->priority = priority;
    c->pos = 0;
    c->framesMixed = 0;
    c->stageFrames = 0;
    c->frac = 0;
    c->fetchPos = 0;
    c->fetchLoopsLeft = -1;
    c->wraps = 0;
    c->sourceDone = false;
    c->lowPassGain = 1;
    c->pos3d = c->vel3d = Vector{};
    c->occDirect = c->occReverb = 0;
    c->startOrder = ++sys->playOrder;
    c->waveFill = 0;
    return c;
}

} // namespace

void channelEnd(ChannelImpl* c, EndReason reason)
{
    if (!c->inUse)
        return;
    for (DspImpl* d : c->chain)
    {
        while (!d->inputs.empty())
            dspDisconnect(d->inputs.back());
        while (!d->outputs.empty())
            dspDisconnect(d->outputs.back());
        d->channel = nullptr;
    }
    c->chain.clear();
    while (!c->source->outputs.empty())
        dspDisconnect(c->source->outputs.back());
    while (!c->source->inputs.empty())
        dspDisconnect(c->source->inputs.back());
    c->inUse = false;
    c->top = c->source;
    if (c->sound)
    {
        if (c->sound->streamChannel == c)
            c->sound->streamChannel = nullptr;
        SoundImpl* s = c->sound;
        c->sound = nullptr;
        soundUnref(s);
    }
    c->playDsp = nullptr;
    ChannelSlot& slot = gChannelSlots[c->index];
    bumpGen(slot, reason);
}

} // namespace detail

using namespace detail;

namespace
{
// A setting fixed at initialization: refused after it, and outside [lo, hi] (as an int).
template <class T> Result setBeforeInit(const SystemImpl* sys, T& field, T value, int lo, int hi)
{
    if (sys->initialized)
        return kErrInitialized;
    if (static_cast<int>(value) < lo || static_cast<int>(value) > hi)
        return kErrInvalidParam;
    field = value;
    return kOk;
}
} // namespace

Result systemCreate(System** system)
{
    if (!system)
        return kErrInvalidParam;
    std::lock_guard<std::recursive_mutex> lock(kitLock());
    auto* sys = kitNew<SystemImpl>(kMemoryPersistent);
    if (!sys)
        return kErrMemory;
    sys->handle = handleCreate(Kind::kSystem, sys);
    if (!sys->handle)
    {
        kitDelete(sys);
        return kErrMemory;
    }
    ++liveSystems;
    *system = toHandle<System>(sys->handle);
    return kOk;
}

Result systemRelease(System* system)
{
    SystemImpl* sys;
    {
        std::lock_guard<std::recursive_mutex> lock(kitLock());
        sys = systemOf(system);
        if (!sys)
            return kErrInvalidHandle;
        handleDestroy(sys->handle); // no caller reaches it from here on
        // Held by this very thread (or the guard above would still wait): let the mixer go.
        while (sys->dspLockDepth > 0)
        {
            --sys->dspLockDepth;
            kitLock().unlock();
        }
    }
    stopThreads(sys);
    std::lock_guard<std::recursive_mutex> lock(kitLock());
    while (sys->loadsInFlight > 0)
    {
        // A blocking open is reading without the kit lock: it finishes and drops its sound.
        kitLock().unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        kitLock().lock();
    }
    if (sys->channels)
    {
        for (int i = 0; i < sys->maxChannels; ++i)
        {
            ChannelImpl* c = &sys->channels[i];
            channelEnd(c, EndReason::kEnded);
            gChannelSlots[c->index].impl = nullptr;
            kitFree(c->stage);
        }
        channelSlotsRelease(sys);
        for (int i = 0; i < sys->maxChannels; ++i)
            sys->channels[i].~ChannelImpl();
    }
    for (void* item : sys->pendingOpens)
    {
        auto* p = static_cast<PendingOpen*>(item);
        kitFree(p->nameCopy);
        kitFree(p->dataCopy);
        soundUnref(p->sound);
        kitDelete(p);
    }
    sys->pendingOpens.clear();
    // Every sound goes, whatever its references: its handle dies with the system.
    for (SoundImpl* s : sys->sounds)
    {
        for (SoundImpl*& child : s->subSounds)
            child = nullptr;
        s->parent = nullptr;
        s->refs = 1;
    }
    while (!sys->sounds.empty())
        soundUnref(sys->sounds.back());
    geometryDestroyAll(sys);
    for (SoundGroupImpl* g : sys->soundGroups)
    {
        handleDestroy(g->handle);
        kitDelete(g);
    }
    sys->soundGroups.clear();
    while (!sys->dsps.empty())
        dspDestroyInternal(sys->dsps.back());
    for (GroupImpl* g : sys->groups)
    {
        handleDestroy(g->handle);
        kitDelete(g);
    }
    sys->groups.clear();
    kitFree(sys->channels);
    kitFree(sys->mixBuffer);
    if (sys->sink)
        sinkClose(sys->sink);
    --liveSystems;
    // Channels released above gave back their slots' objects; the slots stay for reuse.
    sys->sounds = KitVector<SoundImpl*>();
    sys->dsps = KitVector<DspImpl*>();
    sys->groups = KitVector<GroupImpl*>();
    sys->soundGroups = KitVector<SoundGroupImpl*>();
    sys->geometries = KitVector<void*>();
    sys->pendingOpens = KitVector<void*>();
    kitDelete(sys);
    return kOk;
}

namespace detail
{
namespace
{
std::int32_t gFreeSlotHead = -1;
std::int32_t gSlotNext[kMaxChannelSlots];
int takeSlot()
{
    if (gFreeSlotHead >= 0)
    {
        int s = gFreeSlotHead;
        gFreeSlotHead = gSlotNext[s];
        return s;
    }
    if (gChannelSlotsUsed < kMaxChannelSlots)
        return static_cast<int>(gChannelSlotsUsed++);
    return -1;
}
void giveSlot(int s)
{
    gSlotNext[s] = gFreeSlotHead;
    gFreeSlotHead = s;
}
} // namespace
void channelSlotsRelease(SystemImpl* sys)
{
    for (int i = 0; i < sys->maxChannels; ++i)
        giveSlot(sys->channels[i].index);
}
} // namespace detail

Result systemInit(System* system, int maxChannels, InitFlags flags, void* extraDriverData)
{
    VXA_SYSTEM(system);
    if (sys->initialized)
        return kErrInitialized;
    if (maxChannels <= 0 || maxChannels > 1024)
        return kErrInvalidParam;
    sys->maxChannels = maxChannels;
    sys->initFlags = flags;
    sys->extraDriverData = extraDriverData; // the platform driver record: kept, not read
    Result r = kOk;
    auto undo = [&](Result why)
    {
        if (sys->channels)
        {
            for (int i = 0; i < sys->maxChannels; ++i)
            {
                ChannelImpl* c = &sys->channels[i];
                if (c->index >= 0)
                {
                    gChannelSlots[c->index].impl = nullptr;
                    giveSlot(c->index);
                }
                kitFree(c->stage);
                c->~ChannelImpl();
            }
            kitFree(sys->channels);
            sys->channels = nullptr;
        }
        while (!sys->dsps.empty())
            dspDestroyInternal(sys->dsps.back());
        for (GroupImpl* g : sys->groups)
        {
            handleDestroy(g->handle);
            kitDelete(g);
        }
        sys->groups.clear();
        for (SoundGroupImpl* g : sys->soundGroups)
        {
            handleDestroy(g->handle);
            kitDelete(g);
        }
        sys->soundGroups.clear();
        kitFree(sys->mixBuffer);
        sys->mixBuffer = nullptr;
        if (sys->sink)
            sinkClose(sys->sink);
        sys->sink = nullptr;
        sys->masterGroup = nullptr;
        sys->masterSoundGroup = nullptr;
        sys->soundcard = sys->top = nullptr;
        return why;
    };
    sys->mixBuffer =
        static_cast<float*>(kitAlloc(sizeof(float) * 2 * sys->dspBufferLength, kMemoryDspBuffer));
    if (!sys->mixBuffer)
        return undo(kErrMemory);
    try
    {
        sys->soundcard = dspCreateInternal(sys, DspRole::kSoundcard, DspType::kMixer);
        if (!sys->soundcard)
            return undo(kErrMemory);
        sys->top = sys->soundcard;
        ChannelGroup* master = nullptr;
        r = systemCreateChannelGroup(system, "master", &master);
        if (r != kOk)
            return undo(r);
        sys->masterGroup = lookup<GroupImpl>(master, Kind::kChannelGroup);
        sys->masterGroup->master = true;
        ConnectionImpl* conn = nullptr;
        r = dspConnect(sys->soundcard, sys->masterGroup->top, &conn);
        if (r != kOk)
            return undo(r);
        SoundGroup* sg = nullptr;
        r = systemCreateSoundGroup(system, "master", &sg);
        if (r != kOk)
            return undo(r);
        sys->masterSoundGroup = lookup<SoundGroupImpl>(sg, Kind::kSoundGroup);
        sys->masterSoundGroup->master = true;
    }
    catch (const std::bad_alloc&)
    {
        return undo(kErrMemory);
    }
    sys->channels = static_cast<ChannelImpl*>(
        kitAlloc(sizeof(ChannelImpl) * static_cast<unsigned>(maxChannels), kMemoryPersistent));
    if (!sys->channels)
        return undo(kErrMemory);
    for (int i = 0; i < maxChannels; ++i)
    {
        ChannelImpl* c = new (&sys->channels[i]) ChannelImpl();
        c->system = sys;
        c->local = i;
        c->index = -1;
    }
    for (int i = 0; i < maxChannels; ++i)
    {
        ChannelImpl* c = &sys->channels[i];
        c->index = takeSlot();
        if (c->index < 0)
            return undo(kErrMemory);
        gChannelSlots[c->index].impl = c;
        c->source = dspCreateInternal(sys, DspRole::kChannelSource, DspType::kMixer);
        if (!c->source)
            return undo(kErrMemory);
        c->source->channel = c;
        c->top = c->source;
    }
    r = sinkOpen(sys->output, sys->outputFile, sys->outputFileLimit, sys->dspBufferLength, &sys->sink,
                 &sys->activeOutput);
    if (r != kOk)
        return undo(r);
    sys->stop = false;
    try
    {
        if (sys->sink->realTime)
            sys->mixer = std::thread(mixerThread, sys);
        if (!(flags & kInitStreamFromUpdate))
            sys->streamer = std::thread(streamThread, sys);
    }
    catch (const std::system_error&)
    {
        stopThreads(sys);
        return undo(kErrInitialization);
    }
    sys->initialized = true;
    return kOk;
}

Result systemUpdate(System* system)
{
    SystemImpl* sys;
    {
        std::lock_guard<std::recursive_mutex> lock(kitLock());
        sys = systemOf(system);
        if (!sys)
            return kErrInvalidHandle;
        if (!sys->initialized)
            return kErrUninitialized;
        if (!(sys->initFlags & kInitStreamFromUpdate))
        {
            // A pumped sink's pump fills the streams before each block: waking the thread
            // here would only have it contend with the pump for the kit lock. It still wakes
            // for opens and starts, and on its own every few milliseconds.
            if (sys->sink->realTime)
                sys->wake.notify_one();
            return kOk;
        }
    }
    streamWork(sys);
    return kOk;
}

VXA_GETTER(systemGetVersion, System*, VXA_SYSTEM, unsigned, kVersion)

Result systemSetFileSystem(System* system, FileOpenCallback open, FileCloseCallback close,
                           FileReadCallback read, FileSeekCallback seek, int blockAlign)
{
    VXA_SYSTEM(system);
    if (sys->initialized)
        return kErrInitialized;
    if (blockAlign < 0)
        return kErrInvalidParam;
    bool all = open && close && read && seek;
    bool none = !open && !close && !read && !seek;
    if (!all && !none)
        return kErrInvalidParam;
    sys->io = FileIo{open, close, read, seek};
    sys->blockAlign = blockAlign;
    return kOk;
}

Result systemSetSoftwareChannels(System* system, int count)
{
    VXA_SYSTEM(system);
    return setBeforeInit(sys, sys->softwareChannels, count, 0, 4096);
}

Result systemSetStreamBufferSize(System* system, unsigned size, TimeUnit unit)
{
    VXA_SYSTEM(system);
    if (unit != TimeUnit::kMs && unit != TimeUnit::kPcm && unit != TimeUnit::kPcmBytes &&
        unit != TimeUnit::kRawBytes)
        return kErrInvalidParam;
    if (size == 0 || size > (64u << 20))
        return kErrInvalidParam;
    sys->streamBufferSize = size;
    sys->streamBufferUnit = unit;
    return kOk;
}

Result systemGetDSPBufferSize(System* system, unsigned* bufferLength, int* numBuffers)
{
    VXA_SYSTEM(system);
    putIf(bufferLength, sys->dspBufferLength);
    putIf(numBuffers, sys->dspBufferCount);
    return kOk;
}

Result systemSetDSPBufferSize(System* system, unsigned bufferLength, int numBuffers)
{
    VXA_SYSTEM(system);
    if (sys->initialized)
        return kErrInitialized;
    if (bufferLength < 64 || bufferLength > 8192 || numBuffers < 2 || numBuffers > 16)
        return kErrInvalidParam;
    sys->dspBufferLength = bufferLength;
    sys->dspBufferCount = numBuffers;
    return kOk;
}

Result systemSetSpeakerMode(System* system, SpeakerMode mode)
{
    VXA_SYSTEM(system);
    return setBeforeInit(sys, sys->speakerMode, mode, 0, 7);
}

VXA_GETTER(systemGetSpeakerMode, System*, VXA_SYSTEM, SpeakerMode, sys->speakerMode)

Result systemGetSoftwareFormat(System* system, int* sampleRate, SoundFormat* format, int* numOutputChannels,
                               int* maxInputChannels, DspResampler* resampleMethod, int* bits)
{
    VXA_SYSTEM(system);
    putIf(sampleRate, kMixRate);
    putIf(format, SoundFormat::kPcmFloat);
    if (numOutputChannels)
        *numOutputChannels = 0; // 0: as the speaker mode (stereo)
    putIf(maxInputChannels, sys->maxInputChannels);
    putIf(resampleMethod, sys->resampler);
    putIf(bits, 32);
    return kOk;
}

Result systemSetSoftwareFormat(System* system, int sampleRate, SoundFormat format, int numOutputChannels,
                               int maxInputChannels, DspResampler resampleMethod)
{
    VXA_SYSTEM(system);
    if (sys->initialized)
        return kErrInitialized;
    if (sampleRate != kMixRate || (format != SoundFormat::kPcmFloat && format != SoundFormat::kPcm16))
        return kErrUnsupported;
    if (numOutputChannels < 0 || numOutputChannels > 8 || maxInputChannels < 1 || maxInputChannels > 16)
        return kErrInvalidParam;
    sys->maxInputChannels = maxInputChannels;
    sys->resampler = resampleMethod; // every method mixes linearly here
    return kOk;
}

Result systemGetDriverInfo(System* system, int id, char* name, int nameLength, Guid* guid)
{
    VXA_SYSTEM(system);
    if (id != 0)
        return kErrInvalidParam;
    const char* text = "vxa stereo output";
    if (name && nameLength > 0)
    {
        std::snprintf(name, static_cast<std::size_t>(nameLength), "%s", text);
    }
    putIf(guid, Guid{});
    return kOk;
}

Result systemSetOutput(System* system, OutputType output)
{
    VXA_SYSTEM(system);
    return setBeforeInit(sys, sys->output, output, 0, 5);
}

VXA_GETTER(systemGetOutput, System*, VXA_SYSTEM, OutputType,
           sys->initialized ? sys->activeOutput : sys->output)

Result systemSetOutputFile(System* system, const char* path)
{
    VXA_SYSTEM(system);
    if (sys->initialized)
        return kErrInitialized;
    if (!path || std::strlen(path) >= sizeof(sys->outputFile))
        return kErrInvalidParam;
    std::snprintf(sys->outputFile, sizeof(sys->outputFile), "%s", path);
    return kOk;
}

Result systemSetOutputFileLimit(System* system, std::uint64_t frames)
{
    VXA_SYSTEM(system);
    if (sys->initialized)
        return kErrInitialized;
    sys->outputFileLimit = frames == 0 || frames > kWavWriterMaxFrames ? kWavWriterMaxFrames : frames;
    return kOk;
}

Result systemPumpBlocks(System* system, unsigned blocks)
{
    SystemImpl* sys;
    {
        std::lock_guard<std::recursive_mutex> lock(kitLock());
        sys = systemOf(system);
        if (!sys)
            return kErrInvalidHandle;
        if (!sys->initialized)
            return kErrUninitialized;
        if (sys->sink->realTime)
            return kErrUnsupported;
    }
    for (unsigned i = 0; i < blocks; ++i)
    {
        streamWork(sys);
        // Opens the stream thread took first are done before the block, as the pump's own are;
        // not while this thread holds the DSP lock, which the stream thread needs to finish.
        std::unique_lock<std::recursive_mutex> lock(kitLock());
        while (systemOf(system) == sys && sys->opensInFlight > 0 && sys->dspLockDepth == 0)
        {
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            lock.lock();
        }
        if (systemOf(system) != sys)
            return kErrInvalidHandle;
        mixBlock(sys, sys->mixBuffer);
        sys->sink->write(sys->mixBuffer, sys->dspBufferLength);
        if (sys->sink->failed.load())
            return kErrFileBad;
    }
    return kOk;
}

VXA_GETTER(systemGetFramesMixed, System*, VXA_SYSTEM, std::uint64_t, sys->framesMixed)

Result systemGetOutputLatency(System* system, unsigned* frames)
{
    VXA_SYSTEM(system);
    if (!frames)
        return kErrInvalidParam;
    if (!sys->initialized)
        return kErrUninitialized;
    *frames = sys->sink->paced ? sys->dspBufferLength * static_cast<unsigned>(sys->dspBufferCount)
                               : (sys->sink->realTime ? sys->dspBufferLength : 0);
    return kOk;
}

Result systemCreateSound(System* system, const char* nameOrData, Mode mode, CreateSoundExInfo* exinfo,
                         Sound** sound)
{
    VXA_SYSTEM(system);
    if (!sound)
        return kErrInvalidParam;
    *sound = nullptr;
    if (!sys->initialized)
        return kErrUninitialized;
    if (exinfo && exinfo->cbSize != static_cast<int>(sizeof(CreateSoundExInfo)))
        return kErrInvalidParam;
    bool user = (mode & kModeOpenUser) != 0;
    bool fromMemory = (mode & (kModeOpenMemory | kModeOpenMemoryPoint)) != 0;
    if (!user && !nameOrData)
        return kErrInvalidParam;
    if (fromMemory && (!exinfo || exinfo->length == 0))
        return kErrInvalidParam;
    if (mode & kModeOpenRaw)
        return kErrUnsupported;
    if (user && (!exinfo || exinfo->numSubSounds <= 0 || exinfo->numSubSounds > 1024 ||
                 (exinfo->defaultFrequency > 0 && !soundRateTaken(exinfo->defaultFrequency))))
        return kErrInvalidParam;
    if ((mode & kModeCreateStream) && (mode & kModeCreateSample))
        return kErrInvalidParam;
    SoundImpl* s = nullptr;
    try
    {
        s = kitNew<SoundImpl>(kMemoryNormal);
        if (!s)
            return kErrMemory;
        s->system = sys;
        s->mode = mode;
        s->soundGroup = sys->masterSoundGroup;
        s->handle = handleCreate(Kind::kSound, s);
        if (!s->handle)
        {
            kitDelete(s);
            return kErrMemory;
        }
        sys->sounds.push_back(s);
    }
    catch (const std::bad_alloc&)
    {
        if (s)
        {
            handleDestroy(s->handle);
            kitDelete(s);
        }
        return kErrMemory;
    }
    auto drop = [&](Result r)
    {
        s->refs = 1;
        soundUnref(s);
        return r;
    };
    if (user)
    {
        s->container = true;
        try
        {
            s->subSounds.assign(static_cast<std::size_t>(exinfo->numSubSounds), nullptr);
        }
        catch (const std::bad_alloc&)
        {
            return drop(kErrMemory);
        }
        s->info.channels = exinfo->numChannels > 0 ? exinfo->numChannels : 2;
        s->info.rate = exinfo->defaultFrequency > 0 ? exinfo->defaultFrequency : kMixRate;
        s->info.type = SoundType::kUser;
        s->defFrequency = static_cast<float>(s->info.rate);
        s->openState = static_cast<int>(OpenState::kReady);
        *sound = toHandle<Sound>(s->handle);
        return kOk;
    }
    LoadRequest rq;
    rq.io = sys->io;
    rq.suggested = exinfo ? exinfo->suggestedSoundType : SoundType::kUnknown;
    if (exinfo && !fromMemory)
    {
        rq.offset = exinfo->fileOffset;
        rq.length = exinfo->length;
    }
    if (fromMemory)
    {
        rq.memory = nameOrData;
        rq.memoryLength = exinfo->length;
    }
    else
    {
        rq.name = nameOrData;
    }
    // Ring: the stream buffer size rule, at least 400 ms at 48 kHz.
    unsigned ring = 19200;
    if (exinfo && exinfo->decodeBufferSize)
        ring = std::max(ring, exinfo->decodeBufferSize);
    else if (sys->streamBufferUnit == TimeUnit::kMs)
        ring = std::max(ring, sys->streamBufferSize * 48u);
    else if (sys->streamBufferUnit == TimeUnit::kPcm)
        ring = std::max(ring, sys->streamBufferSize);
    rq.ringFrames = ring;
    bool copyMemory = fromMemory && !(mode & kModeOpenMemoryPoint) &&
                      ((mode & kModeCreateStream) || (mode & kModeNonBlocking));
    if (mode & kModeNonBlocking)
    {
        auto* p = kitNew<PendingOpen>(kMemoryNormal);
        if (!p)
            return drop(kErrMemory);
        p->sound = s;
        p->rq = rq;
        p->nameCopy = nullptr;
        p->dataCopy = nullptr;
        if (rq.name)
        {
            std::size_t n = std::strlen(rq.name) + 1;
            p->nameCopy = static_cast<char*>(kitAlloc(n, kMemoryNormal));
            if (!p->nameCopy)
            {
                kitDelete(p);
                return drop(kErrMemory);
            }
            std::memcpy(p->nameCopy, rq.name, n);
            p->rq.name = p->nameCopy;
        }
        if (copyMemory)
        {
            p->dataCopy = kitAlloc(static_cast<std::size_t>(rq.memoryLength), kMemoryNormal);
            if (!p->dataCopy)
            {
                kitFree(p->nameCopy);
                kitDelete(p);
                return drop(kErrMemory);
            }
            std::memcpy(p->dataCopy, rq.memory, static_cast<std::size_t>(rq.memoryLength));
            p->rq.memory = p->dataCopy;
        }
        try
        {
            sys->pendingOpens.push_back(p);
        }
        catch (const std::bad_alloc&)
        {
            kitFree(p->nameCopy);
            kitFree(p->dataCopy);
            kitDelete(p);
            return drop(kErrMemory);
        }
        soundAddRef(s); // the open holds the sound until it is done
        s->openState = static_cast<int>(OpenState::kLoading);
        sys->wake.notify_one();
        *sound = toHandle<Sound>(s->handle);
        return kOk;
    }
    void* copy = nullptr;
    if (copyMemory)
    {
        copy = kitAlloc(static_cast<std::size_t>(rq.memoryLength), kMemoryNormal);
        if (!copy)
            return drop(kErrMemory);
        std::memcpy(copy, rq.memory, static_cast<std::size_t>(rq.memoryLength));
        rq.memory = copy;
    }
    s->openState = static_cast<int>(OpenState::kLoading);
    // Opened and decoded without the kit lock, so the mixer plays on while the file is read
    // (no caller knows the sound yet; the system's release waits for loads in flight).
    ++sys->loadsInFlight;
    kitLock().unlock();
    Result r = soundLoad(s, rq);
    kitLock().lock();
    --sys->loadsInFlight;
    if (r == kOk && systemOf(system) != sys)
        r = kErrInvalidHandle; // released meanwhile: the sound goes now, not with the system
    if (r != kOk)
    {
        drop(r);
        kitFree(copy); // after the stream reading it has gone
        return r;
    }
    if (copy)
        s->stream->memoryCopy = copy;
    *sound = toHandle<Sound>(s->handle);
    return kOk;
}

Result systemPlaySound(System* system, int channelIndex, Sound* sound, bool paused, Channel* channel)
{
    VXA_SYSTEM(system);
    SoundImpl* s = lookup<SoundImpl>(sound, Kind::kSound);
    if (channel && channelIndex != kChannelReuse)
        *channel = 0;
    if (!s || s->system != sys)
        return kErrInvalidHandle;
    if (!sys->initialized)
        return kErrUninitialized;
    if (s->openState.load() == static_cast<int>(OpenState::kLoading))
        return kErrNotReady;
    if (s->openState.load() == static_cast<int>(OpenState::kError))
        return kErrFormat;
    if (s->container)
        return kErrUnsupported;
    if (channelIndex == kChannelReuse)
    {
        Result why;
        ChannelImpl* old = channel ? channelLookup(*channel, &why) : nullptr;
        channelIndex = old && old->system == sys ? old->local : kChannelFree;
    }
    else if (channelIndex < kChannelFree)
    {
        return kErrInvalidParam;
    }
    // Sound group limits.
    SoundGroupImpl* g = s->soundGroup;
    bool muteExtra = false;
    if (g && g->maxAudible >= 0)
    {
        int playing = 0;
        ChannelImpl* oldest = nullptr;
        for (int i = 0; i < sys->maxChannels; ++i)
        {
            ChannelImpl* c = &sys->channels[i];
            if (c->inUse && c->sound && c->sound->soundGroup == g)
            {
                ++playing;
                if (!oldest || c->startOrder < oldest->startOrder)
                    oldest = c;
            }
        }
        if (playing >= g->maxAudible)
        {
            if (g->behavior == 0)
                return kErrChannelAlloc;
            if (g->behavior == 1)
                muteExtra = true;
            else if (oldest)
                channelEnd(oldest, EndReason::kStolen);
        }
    }
    if (s->stream && s->streamChannel)
        channelEnd(s->streamChannel, EndReason::kStolen); // a stream plays on one channel
    Result why = kOk;
    ChannelImpl* c = startChannel(sys, channelIndex, s->defPriority, &why);
    if (!c)
        return why;
    unsigned need = (8 * sys->dspBufferLength + 4) * static_cast<unsigned>(std::max(1, s->info.channels));
    if (c->stageCapacity < need)
    {
        float* stage = static_cast<float*>(kitRealloc(c->stage, sizeof(float) * need, kMemoryDspBuffer));
        if (!stage)
        {
            channelEnd(c, EndReason::kEnded);
            return kErrMemory;
        }
        c->stage = stage;
        c->stageCapacity = need;
    }
    soundAddRef(s);
    c->sound = s;
    c->paused = paused;
    c->mute = muteExtra;
    c->frequency = s->defFrequency > 0 ? s->defFrequency : static_cast<float>(s->info.rate);
    c->volume = s->defVolume;
    c->pan = s->defPan;
    c->mode = s->mode;
    c->loopCount = s->loopCount;
    c->loopStart = s->loopStart;
    c->loopEnd = s->loopEnd ? s->loopEnd : soundFrames(s);
    c->fetchLoopsLeft = c->loopCount;
    if (s->stream)
    {
        s->streamChannel = c;
        streamRestart(s, 0);
        sys->wake.notify_one();
    }
    putIf(channel, channelHandle(c));
    return kOk;
}

Result systemPlayDSP(System* system, int channelIndex, DSP* dsp, bool paused, Channel* channel)
{
    VXA_SYSTEM(system);
    putIf(channel, 0);
    DspImpl* d = lookup<DspImpl>(dsp, Kind::kDsp);
    if (!d || d->system != sys)
        return kErrInvalidHandle;
    if (!sys->initialized)
        return kErrUninitialized;
    if (channelIndex < kChannelFree)
        return kErrInvalidParam;
    Result why = kOk;
    ChannelImpl* c = startChannel(sys, channelIndex, d->defPriority, &why);
    if (!c)
        return why;
    ConnectionImpl* conn = nullptr;
    why = dspConnect(c->source, d, &conn);
    if (why != kOk)
    {
        channelEnd(c, EndReason::kEnded);
        return why;
    }
    d->active = true;
    c->playDsp = d;
    c->paused = paused;
    c->frequency = d->defFrequency;
    c->volume = d->defVolume;
    c->pan = d->defPan;
    c->mode = kModeDefault;
    putIf(channel, channelHandle(c));
    return kOk;
}

Result systemGetChannelsPlaying(System* system, int* channels)
{
    VXA_SYSTEM(system);
    if (!channels)
        return kErrInvalidParam;
    int n = 0;
    for (int i = 0; i < sys->maxChannels; ++i)
        if (sys->channels[i].inUse)
            ++n;
    *channels = n;
    return kOk;
}

Result systemGetCPUUsage(System* system, float* dsp, float* stream, float* geometry, float* update,
                         float* total)
{
    VXA_SYSTEM(system);
    putIf(dsp, sys->cpuDsp);
    putIf(stream, 0);
    putIf(geometry, 0);
    putIf(update, 0);
    putIf(total, sys->cpuDsp);
    return kOk;
}

Result systemGetSoundRAM(System* system, int* currentAllocated, int* maxAllocated, int* total)
{
    VXA_SYSTEM(system);
    // No sound memory of its own on this host.
    putIf(currentAllocated, 0);
    putIf(maxAllocated, 0);
    putIf(total, 0);
    return kOk;
}

VXA_GETTER(systemGetOutputHandle, System*, VXA_SYSTEM, void*, sys->sink)

Result systemLockDSP(System* system)
{
    VXA_SYSTEM(system);
    kitLock().lock(); // the mixer waits until systemUnlockDSP
    ++sys->dspLockDepth;
    return kOk;
}

Result systemUnlockDSP(System* system)
{
    VXA_SYSTEM(system);
    if (sys->dspLockDepth == 0)
        return kErrInvalidParam; // not locked (by this thread: the lock is held above)
    --sys->dspLockDepth;
    kitLock().unlock();
    return kOk;
}

Result systemSet3DSettings(System* system, float dopplerScale, float distanceFactor, float rolloffScale)
{
    VXA_SYSTEM(system);
    if (distanceFactor <= 0 || dopplerScale < 0 || rolloffScale < 0)
        return kErrInvalidParam;
    sys->dopplerScale = dopplerScale;
    sys->distanceFactor = distanceFactor;
    sys->rolloffScale = rolloffScale;
    return kOk;
}

Result systemGet3DSettings(System* system, float* dopplerScale, float* distanceFactor, float* rolloffScale)
{
    VXA_SYSTEM(system);
    putIf(dopplerScale, sys->dopplerScale);
    putIf(distanceFactor, sys->distanceFactor);
    putIf(rolloffScale, sys->rolloffScale);
    return kOk;
}

VXA_SETTER_UNLESS(systemSet3DNumListeners, System*, VXA_SYSTEM, int, sys->numListeners, value<1 || value> 4)

VXA_GETTER(systemGet3DNumListeners, System*, VXA_SYSTEM, int, sys->numListeners)

Result systemSet3DListenerAttributes(System* system, int listener, const Vector* position,
                                     const Vector* velocity, const Vector* forward, const Vector* up)
{
    VXA_SYSTEM(system);
    if (listener < 0 || listener >= sys->numListeners)
        return kErrInvalidParam;
    const Vector* in[4] = {position, velocity, forward, up};
    for (int i = 0; i < 4; ++i)
        if (in[i])
            sys->listener[listener][i] = *in[i];
    return kOk;
}

Result systemGet3DListenerAttributes(System* system, int listener, Vector* position, Vector* velocity,
                                     Vector* forward, Vector* up)
{
    VXA_SYSTEM(system);
    if (listener < 0 || listener >= sys->numListeners)
        return kErrInvalidParam;
    Vector* out[4] = {position, velocity, forward, up};
    for (int i = 0; i < 4; ++i)
        if (out[i])
            *out[i] = sys->listener[listener][i];
    return kOk;
}

} // namespace vxa
