#pragma once
// Inside the audio kit: the handle table, kit memory, the object records and the mixer's
// state. One process-wide recursive lock (kitLock) guards every object; the mixer holds it
// for one block, the stream thread only while it hands a decoded slice to a ring.
#include "platform/audio/vxaKit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace vxa::detail
{

inline constexpr int kMixRate = 48000;
inline constexpr int kMixChannels = 2;
// Below the range a damaged header's rate (a decoder reports 0 as 1) would stretch a short
// sound over hours.
inline bool soundRateTaken(long rate)
{
    return rate >= kSoundRateMin && rate <= kSoundRateMax;
}

std::recursive_mutex& kitLock();

// ---- memory: every block of the kit goes through the installed callbacks ----
void* kitAlloc(std::size_t size, MemoryType type);
void kitFree(void* ptr);
void* kitRealloc(void* ptr, std::size_t size, MemoryType type);
bool kitCallbacksInstalled();

template <class T, class... A> T* kitNew(MemoryType type, A&&... args)
{
    void* p = kitAlloc(sizeof(T), type);
    return p ? new (p) T(static_cast<A&&>(args)...) : nullptr;
}
template <class T> void kitDelete(T* p)
{
    if (p)
    {
        p->~T();
        kitFree(p);
    }
}

template <class T> struct KitAllocator
{
    using value_type = T;
    KitAllocator() = default;
    template <class U> KitAllocator(const KitAllocator<U>&) {}
    T* allocate(std::size_t n)
    {
        void* p = kitAlloc(n * sizeof(T), kMemoryNormal);
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) { kitFree(p); }
    template <class U> bool operator==(const KitAllocator<U>&) const { return true; }
};
template <class T> using KitVector = std::vector<T, KitAllocator<T>>;

// Fills an optional out-pointer: calls reading several values skip the ones not asked for.
template <class T, class V> void putIf(T* out, V value)
{
    if (out)
        *out = value;
}

// Takes an object off a list it stands in once (nothing when it is not there).
template <class List, class T> void unlist(List& list, T* object)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] == object)
        {
            list.erase(list.begin() + static_cast<long>(i));
            return;
        }
}

// ---- handles ----
enum class Kind : std::uint8_t
{
    kNone,
    kSystem,
    kSound,
    kChannelGroup,
    kSoundGroup,
    kDsp,
    kConnection,
    kGeometry,
    kEventSystem,
    kEventCategory,
};
struct SystemImpl;
// Registers an object; 0 when the table is full.
std::uintptr_t handleCreate(Kind kind, void* object);
void handleDestroy(std::uintptr_t handle);
// The object, or null when the handle is stale or of another kind.
void* handleLookup(std::uintptr_t handle, Kind kind);

// Gives a new object its handle and lists it on its system; when either fails neither is
// left done (the handle reads 0) and the caller frees the object.
template <class Impl, class List> bool listWithHandle(Impl* object, Kind kind, List& list)
{
    object->handle = handleCreate(kind, object);
    if (!object->handle)
        return false;
    try
    {
        list.push_back(object);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        handleDestroy(object->handle);
        object->handle = 0;
        return false;
    }
}

template <class Impl, class Public> Impl* lookup(Public* handle, Kind kind)
{
    return static_cast<Impl*>(handleLookup(reinterpret_cast<std::uintptr_t>(handle), kind));
}
template <class Public> Public* toHandle(std::uintptr_t h)
{
    return reinterpret_cast<Public*>(h);
}

// The handle of an object the system makes at initialization (none before it).
template <class Public, class Impl> Result putHandle(Public** out, const Impl* object)
{
    if (!object)
        return kErrUninitialized;
    *out = toHandle<Public>(object->handle);
    return kOk;
}

// ---- files: the system's callbacks, with position and size kept here ----
struct FileIo
{
    FileOpenCallback open = nullptr;
    FileCloseCallback close = nullptr;
    FileReadCallback read = nullptr;
    FileSeekCallback seek = nullptr;
};

struct KitFile
{
    FileIo io;
    void* handle = nullptr;
    void* userData = nullptr;
    const std::uint8_t* memory = nullptr; // open from memory
    std::uint64_t base = 0;               // start of the stretch in the file
    std::uint64_t size = 0;               // bytes of the stretch
    std::uint64_t pos = 0;                // relative to base
    std::uint64_t devicePos = ~0ull;      // where the device is, absolute (unknown at first)
    bool error = false;                   // a read or seek failed (not end of file)
    bool open_ = false;
};
Result fileOpen(KitFile& f, const FileIo& io, const char* name, const void* memory,
                std::uint64_t memoryLength, std::uint64_t offset, std::uint64_t length);
void fileClose(KitFile& f);
// Bytes read (short at the end of the stretch or on an error: f.error tells which).
std::size_t fileRead(KitFile& f, void* buffer, std::size_t bytes);
bool fileSeek(KitFile& f, std::int64_t offset, int whence);

// ---- decoders ----
struct Decoder;
struct DecoderInfo
{
    int channels = 0;
    int rate = 0;
    std::uint64_t frames = 0; // total frames
    SoundType type = SoundType::kUnknown;
    SoundFormat format = SoundFormat::kPcm16;
    int bits = 16;
};
// Opens a decoder over an open file (the file stays owned by the caller and must outlive it).
Result decoderOpen(KitFile& file, SoundType suggested, Decoder** decoder, DecoderInfo* info);
// Decodes up to `frames` interleaved float frames; returns frames, 0 at the end, -1 on error.
long decoderRead(Decoder* d, float* out, long frames);
bool decoderSeek(Decoder* d, std::uint64_t frame);
void decoderClose(Decoder* d);

// ---- objects ----
struct DspImpl;
struct ConnectionImpl
{
    std::uintptr_t handle = 0;
    DspImpl* input = nullptr;
    DspImpl* output = nullptr;
    float mix = 1.0f;
};

struct ChannelImpl;
struct GroupImpl;
enum class DspRole : std::uint8_t
{
    kUser,
    kChannelSource,
    kGroupHead,
    kSoundcard
};

struct DspImpl
{
    std::uintptr_t handle = 0;
    SystemImpl* system = nullptr;
    DspRole role = DspRole::kUser;
    DspType type = DspType::kUnknown;
    bool active = false;
    bool bypass = false;
    float params[2] = {0, 0};
    int numParams = 0;
    // filter state (per output channel): two delays per channel
    double z1[2] = {0, 0}, z2[2] = {0, 0};
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    bool coeffsDirty = true;
    DspDescription desc{};
    DspState state{};
    void* userData = nullptr;
    float defFrequency = 48000, defVolume = 1, defPan = 0;
    int defPriority = 128;
    KitVector<ConnectionImpl*> inputs;
    KitVector<ConnectionImpl*> outputs;
    ChannelImpl* channel = nullptr; // source unit's channel / the chain it was added to
    GroupImpl* group = nullptr;     // head unit's group
    std::uint64_t stamp = 0;
    // A channel source's buffer holds the zeros of an idle block (cleared once, not each
    // block); its channel's render clears the flag.
    bool silent = false;
    float* buffer = nullptr; // one block, stereo
    float* scratch = nullptr;
};

struct SoundGroupImpl
{
    std::uintptr_t handle = 0;
    SystemImpl* system = nullptr;
    bool master = false;
    int maxAudible = -1;
    int behavior = 0;
    float muteFadeSpeed = 0;
    float volume = 1;
    char name[64] = {};
};

struct GroupImpl
{
    std::uintptr_t handle = 0;
    SystemImpl* system = nullptr;
    GroupImpl* parent = nullptr;
    bool master = false;
    float volume = 1, pitch = 1;
    bool paused = false, mute = false;
    DspImpl* head = nullptr;
    DspImpl* top = nullptr;
    char name[64] = {};
};

// A stream: its file and decoder (decodeMutex), and the ring the mixer reads (ringMutex).
struct StreamState
{
    KitFile file;
    Decoder* decoder = nullptr;
    float* ring = nullptr;
    std::uint32_t ringFrames = 0;
    int channels = 0;
    float* temp = nullptr;
    std::uint32_t tempFrames = 0;
    std::mutex ringMutex;
    std::mutex decodeMutex;
    std::uint64_t written = 0, read = 0;
    std::uint64_t epoch = 0;
    bool restart = false;
    std::uint64_t restartFrame = 0;
    bool loop = false;
    int loopsLeft = -1;
    std::uint64_t loopStart = 0, loopEnd = 0;
    std::uint64_t decodePos = 0;
    bool eof = false;
    std::atomic<bool> error{false};
    void* memoryCopy = nullptr;
};

struct SoundImpl
{
    std::uintptr_t handle = 0;
    SystemImpl* system = nullptr;
    int userRefs = 1;  // caller references: creation and each soundGetSubSound
    int refs = 1;      // userRefs plus internal holders (parent table, sub-sound on parent)
    bool alive = true; // handle still valid
    Mode mode = 0;
    std::atomic<int> openState{0};
    DecoderInfo info;
    float* samples = nullptr; // whole decoded sound (samples), interleaved
    std::uint64_t frames = 0;
    StreamState* stream = nullptr;
    // container
    bool container = false;
    KitVector<SoundImpl*> subSounds;
    SoundImpl* parent = nullptr;
    SoundGroupImpl* soundGroup = nullptr;
    float defFrequency = 0, defVolume = 1, defPan = 0;
    int defPriority = 128;
    float varFrequency = 0, varVolume = 0, varPan = 0;
    float minDistance = 1, maxDistance = 10000;
    float coneInside = 360, coneOutside = 360, coneOutsideVolume = 1;
    int loopCount = -1;
    std::uint64_t loopStart = 0, loopEnd = 0; // frames, end exclusive
    void* userData = nullptr;
    ChannelImpl* streamChannel = nullptr; // a stream plays on one channel at a time
};

struct ChannelImpl
{
    int index = -1; // slot in the process-wide channel table
    int local = 0;  // index among the system's channels
    SystemImpl* system = nullptr;
    bool inUse = false;
    SoundImpl* sound = nullptr; // holds one internal reference
    DspImpl* source = nullptr;  // channel unit
    DspImpl* top = nullptr;     // nearest the output
    DspImpl* playDsp = nullptr; // systemPlayDSP: the unit played
    KitVector<DspImpl*> chain;  // units added with channelAddDSP
    GroupImpl* group = nullptr;
    Mode mode = 0;
    bool paused = false, mute = false;
    float volume = 1, frequency = 48000, pan = 0;
    float levels[8] = {1, 1, 0, 0, 0, 0, 0, 0};
    float inputMix[16] = {};
    int priority = 128;
    double pos = 0; // play position in source frames (what is heard)
    std::uint64_t framesMixed = 0;
    // resampling stage: source frames fetched but not yet passed
    float* stage = nullptr;
    unsigned stageCapacity = 0; // floats
    long stageFrames = 0;
    double frac = 0;
    std::uint64_t fetchPos = 0; // next source frame to fetch (samples)
    int fetchLoopsLeft = -1;
    int wraps = 0; // loop wraps fetched but not yet heard
    bool sourceDone = false;
    int loopCount = -1;
    std::uint64_t loopStart = 0, loopEnd = 0;
    float lowPassGain = 1;
    Vector pos3d{}, vel3d{};
    float min3d = 1, max3d = 10000, occDirect = 0, occReverb = 0, spread = 0, panLevel = 1;
    std::uint64_t startOrder = 0;
    float audibility = 0;
    float wave[512 * 2] = {};
    int waveFill = 0;
};

enum class EndReason : std::uint8_t
{
    kNone,
    kEnded,
    kStolen
};

struct Sink;
struct SystemImpl
{
    std::uintptr_t handle = 0;
    std::uintptr_t eventHandle = 0; // the event system fronting it, when any
    bool initialized = false;
    FileIo io;
    int blockAlign = 2048;
    int softwareChannels = 64;
    unsigned streamBufferSize = 16384;
    TimeUnit streamBufferUnit = TimeUnit::kRawBytes;
    unsigned dspBufferLength = 1024;
    int dspBufferCount = 4;
    SpeakerMode speakerMode = SpeakerMode::kStereo;
    int maxInputChannels = 6;
    DspResampler resampler = DspResampler::kLinear;
    OutputType output = OutputType::kAuto;
    OutputType activeOutput = OutputType::kAuto;
    char outputFile[512] = {};
    std::uint64_t outputFileLimit = kWavWriterMaxFrames;
    int maxChannels = 0;
    InitFlags initFlags = 0;
    void* extraDriverData = nullptr;
    ChannelImpl* channels = nullptr;
    GroupImpl* masterGroup = nullptr;
    SoundGroupImpl* masterSoundGroup = nullptr;
    DspImpl* soundcard = nullptr;
    DspImpl* top = nullptr;
    KitVector<SoundImpl*> sounds;
    KitVector<DspImpl*> dsps;
    KitVector<GroupImpl*> groups;
    KitVector<SoundGroupImpl*> soundGroups;
    KitVector<void*> geometries;
    KitVector<void*> pendingOpens; // non-blocking opens for the stream thread
    std::uint64_t stamp = 0;
    std::uint64_t framesMixed = 0;
    std::uint64_t playOrder = 0;
    float* mixBuffer = nullptr;
    Sink* sink = nullptr;
    // threads
    std::thread mixer;
    std::thread streamer;
    std::atomic<bool> stop{false};
    std::mutex wakeMutex;
    std::condition_variable wake;
    std::atomic<int> pendingWork{0};
    int dspLockDepth = 0; // systemLockDSP holds the kit lock this many times
    int loadsInFlight = 0; // blocking opens decoding without the kit lock (the release waits)
    int opensInFlight = 0; // non-blocking opens a stream worker took and has not finished
    float cpuDsp = 0;
    float dopplerScale = 1, distanceFactor = 1, rolloffScale = 1;
    int numListeners = 1;
    Vector listener[4][4] = {};
    float maxWorldSize = 1000;
};

SystemImpl* systemOf(System* s);
// Mixes one block into out (stereo interleaved, dspBufferLength frames); kit lock held.
void mixBlock(SystemImpl* sys, float* out);
// Stream work: fills every stream's ring and finishes non-blocking opens. Not under the kit lock.
void streamWork(SystemImpl* sys);

// Channels: the process-wide table.
inline constexpr int kMaxChannelSlots = 4095;
ChannelImpl* channelLookup(Channel handle, Result* why);
Channel channelHandle(const ChannelImpl* c);
void channelEnd(ChannelImpl* c, EndReason reason);
void channelSlotsRelease(SystemImpl* sys);

// Sounds
void soundAddRef(SoundImpl* s);
void soundUnref(SoundImpl* s);
std::uint64_t soundFrames(const SoundImpl* s);
// Reads frames of a stream's ring into out (source channels, interleaved); returns frames.
long streamConsume(SoundImpl* s, float* out, long frames, bool* finished);
void streamRestart(SoundImpl* s, std::uint64_t frame);
void streamDestroy(SoundImpl* s);

// DSP graph
DspImpl* dspCreateInternal(SystemImpl* sys, DspRole role, DspType type);
void dspDestroyInternal(DspImpl* d);
Result dspConnect(DspImpl* output, DspImpl* input, ConnectionImpl** connection);
void dspDisconnect(ConnectionImpl* c);
// Puts d after `top` (taking over top's outputs); returns the connection top -> d.
Result dspInsertAfter(DspImpl* top, DspImpl* d, ConnectionImpl** connection);
const float* dspPull(DspImpl* d, unsigned frames);
void dspProcess(DspImpl* d, float* in, float* out, unsigned frames);

std::uint64_t timeToFrames(unsigned value, TimeUnit unit, const DecoderInfo& info, bool* ok);
unsigned framesToTime(std::uint64_t frames, TimeUnit unit, const DecoderInfo& info, bool* ok);

// Groups
float groupGain(const GroupImpl* g);
float groupPitch(const GroupImpl* g);
bool groupPaused(const GroupImpl* g);
void groupMoveTo(GroupImpl* child, GroupImpl* parent);

void debugLine(const char* fmt, ...);

// Geometry and events (vxaGeometry.cpp, vxaEvent.cpp)
void geometryDestroyAll(SystemImpl* sys);

} // namespace vxa::detail

// ---- call bodies of one shape ----
// LOOKUP is the file's handle check (VXA_CHANNEL, VXA_SOUND, ...): it takes the kit lock and
// names the object, or returns the handle's error. Each call checks its handle before its
// out-pointer, so a stale handle reads as such whatever else is wrong.
#define VXA_OUT(p)                                                                                           \
    if (!(p))                                                                                                \
    return kErrInvalidParam

// Takes the kit lock and names the object of a handle of one kind (Impl* var), or answers
// kErrInvalidHandle.
#define VXA_LOOKUP(Impl, var, kind, h)                                                                       \
    std::lock_guard<std::recursive_mutex> lock(kitLock());                                                   \
    Impl* var = lookup<Impl>(h, Kind::kind);                                                                 \
    if (!var)                                                                                                \
    return kErrInvalidHandle

#define VXA_SYSTEM(h)                                                                                        \
    std::lock_guard<std::recursive_mutex> lock(kitLock());                                                   \
    SystemImpl* sys = systemOf(h);                                                                           \
    if (!sys)                                                                                                \
    return kErrInvalidHandle

// Reads one value into a checked out-pointer.
#define VXA_GETTER(name, Handle, LOOKUP, Type, value)                                                        \
    Result name(Handle handle_, Type* out_)                                                                  \
    {                                                                                                        \
        LOOKUP(handle_);                                                                                     \
        VXA_OUT(out_);                                                                                       \
        *out_ = (value);                                                                                     \
        return kOk;                                                                                          \
    }

// Reads two values of one type, each into an optional out-pointer.
#define VXA_GETTER_PAIR(name, Handle, LOOKUP, Type, first, second)                                           \
    Result name(Handle handle_, Type* first_, Type* second_)                                                 \
    {                                                                                                        \
        LOOKUP(handle_);                                                                                     \
        putIf(first_, first);                                                                                \
        putIf(second_, second);                                                                              \
        return kOk;                                                                                          \
    }

// Writes one member as given.
#define VXA_SETTER(name, Handle, LOOKUP, Type, member)                                                       \
    Result name(Handle handle_, Type value)                                                                  \
    {                                                                                                        \
        LOOKUP(handle_);                                                                                     \
        member = value;                                                                                      \
        return kOk;                                                                                          \
    }

// Writes one member unless `refused` (a condition on `value`) holds: then an invalid parameter.
#define VXA_SETTER_UNLESS(name, Handle, LOOKUP, Type, member, refused)                                       \
    Result name(Handle handle_, Type value)                                                                  \
    {                                                                                                        \
        LOOKUP(handle_);                                                                                     \
        if (refused)                                                                                         \
            return kErrInvalidParam;                                                                         \
        member = value;                                                                                      \
        return kOk;                                                                                          \
    }

// Writes one finite level, held within [lo, hi]; not a number is refused.
#define VXA_SETTER_CLAMPED(name, Handle, LOOKUP, member, lo, hi)                                             \
    Result name(Handle handle_, float value)                                                                 \
    {                                                                                                        \
        LOOKUP(handle_);                                                                                     \
        if (!std::isfinite(value))                                                                           \
            return kErrInvalidParam;                                                                         \
        member = std::min(hi, std::max(lo, value));                                                          \
        return kOk;                                                                                          \
    }
