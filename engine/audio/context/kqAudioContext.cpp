/*
 * Starts, updates and stops the audio kit for the engine's context object, and supplies the memory
 * and file callbacks through which the kit reaches the engine. initialize creates the event
 * system, configures the system inside it and ends with initEventSystem, where the platform
 * context adds its driver record; shutdown takes all of it down again. A non-null _eventSystem
 * marks a started context, and the live flag is raised only once start-up has succeeded. The
 * static functions translate engine numbers into kit numbers and turn kit result codes into engine
 * results or null pointers.
 */
#include "engine/audio/context/kqAudioContext.h"

#include <atomic>
#include <cstring>

#include "engine/audio/context/kqSound.h"
#include "engine/core/files/kqFile.h"
#include "engine/core/memory/kqAllocation.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/display/window/kqWindow.h"

namespace Vyx::Audio
{

using Core::kFailure;
using Core::kqMemoryPool;
using Core::kqResult;
using Core::kSuccess;

namespace
{

// The pools of the kit's memory types, first matching row winning.
struct kqKitPoolRow
{
    // One shared bit with the requested type is enough for a match.
    uint32_t bits;
    // The engine's number of the pool that serves the matching types.
    int poolId;
};
// Order matters when a type carries several bits: one with both the scratch and the secondary bit
// goes to pool 24, not 10. The row with 0 cannot match by its bits and has to stay last.
constexpr kqKitPoolRow kPoolRows[] = {
    {vxa::kMemoryScratch, 24},   // Temporary
    {vxa::kMemoryAuxiliary, 11}, // Auxiliary
    {vxa::kMemorySecondary, 10}, // VRAM
    {0, 22},                     // Audio: everything else
};
// This also sizes gKitPools, so slot i there belongs to row i here.
constexpr int kPoolRowCount = int(sizeof(kPoolRows) / sizeof(kPoolRows[0]));

// The kit's threads have no pool frames of their own: the pools are resolved once on the
// thread that initialises the context, and the callbacks use those.
std::atomic<kqMemoryPool*> gKitPools[kPoolRowCount];

// The loop stops before the last row, which is the answer when nothing matched. A type with only
// the auxiliary bit gives row 1, pool 11; a type of 0 gives row 3, pool 22.
int poolRowFor(uint32_t type)
{
    for (int i = 0; i < kPoolRowCount - 1; ++i)
        if (type & kPoolRows[i].bits)
            return i;
    return kPoolRowCount - 1;
}

// Has to run before the kit receives the memory callbacks. The release stores pair with the
// acquire load in getMemoryPoolForKitType, so a kit thread that sees a pool pointer also sees the
// pool behind it.
void resolveKitPools()
{
    for (int i = 0; i < kPoolRowCount; ++i)
        gKitPools[i].store(Core::kqGetMemoryPool(kPoolRows[i].poolId), std::memory_order_release);
}

// Once the kit is gone the pools may go with their Core: the next start-up resolves again.
void forgetKitPools()
{
    // With the slots empty, getMemoryPoolForKitType goes back to looking the pool up by its
    // number.
    for (int i = 0; i < kPoolRowCount; ++i)
        gKitPools[i].store(nullptr, std::memory_order_release);
}

// Indexed by the engine's type. The kit's numbers 4, 14, 15 and 16 have no engine type, so engine
// 4 is kit 5 and engine 13 is kit 17. getEngineDSPType holds the reverse as ranges and has to
// change together with this table.
constexpr int32_t kKitDSPTypes[16] = {0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 17, 18, 19};
// Indexed by the engine's property. The first four numbers agree, then gaps begin: engine 4 is kit
// 7, and engine 25 is kit 42.
constexpr int32_t kKitEventProperties[26] = {0,  1,  2,  3,  7,  11, 12, 13, 14, 16, 17, 18, 19,
                                             20, 21, 22, 23, 24, 25, 34, 35, 36, 37, 38, 39, 42};

// The custom DSP's create callback: the unit's user data become its plug-in data, where the
// caller's read callback finds them.
vxa::Result customDSPCreate(kqKitDSPState* state)
{
    if (!state)
        return kKitInvalidParam;
    void* userData = nullptr;
    // If the unit has no user data the pointer stays null, and the read callback then finds null
    // plug-in data.
    kqKit(kqKitCall::dspGetUserData, state->instance, &userData);
    state->pluginData = userData;
    return kKitOk;
}

// The event trampoline: the kit's user data word is the game's callback.
vxa::Result eventTrampoline(kqEventHandle event, int type, void* param1, void* param2, void* userData)
{
    // setEventCallback put the callback into this word. A null one means the game wants no events,
    // and the kit still gets an ok.
    if (auto callback = reinterpret_cast<kqEventCallback>(userData))
        callback(event, type, param1, param2);
    return kKitOk;
}

// The kit's callbacks receive no context, so they ask for the current one here and must cope with
// null when none exists.
kqAudioContext* currentContext()
{
    return Core::kqTSingleton<kqAudioContext>::getInstanceIfCreated();
}

} // namespace

// A null context gives a null system, so the static functions below can pass their context on
// without testing it first.
kqKitSystem* kqSys(const kqAudioContext* context)
{
    return context ? static_cast<kqKitSystem*>(context->_system) : nullptr;
}

kqKitEventSystem* kqEvs(const kqAudioContext* context)
{
    return context ? static_cast<kqKitEventSystem*>(context->_eventSystem) : nullptr;
}

KQ_IMPLEMENT_CLASS(kqAudioContext)
KQ_FIELDS(kqAudioContext)
{
    // The _window field below refers to this class, so registering the context brings the window
    // class with it.
    r.ensure(&Display::kqWindow::getClassMetaSafe);
    r.abstractProxy(&kqZorvaAudioContext::getClassMetaSafe);
    // The default of the enumeration field is given by address, so it needs a variable to point
    // to.
    const int32_t bytes = kUnitsBytes;
    KQ_FIELD_AS(_eventSystem, Core::kqRawRefMetaField);
    KQ_FIELD_AS(_system, Core::kqRawRefMetaField);
    KQ_FIELD(_maxChannels).setDefault(32);
    KQ_FIELD(_fileBlockSize).setDefault(2048);
    KQ_FIELD(_softwareChannels).setDefault(64);
    KQ_FIELD(_streamBufferSize).setDefault(16384);
    // A value of zero or less for the buffer size or count means that initialize fills in what the
    // kit itself reports.
    KQ_FIELD(_dspBufferSize).setDefault(-1);
    KQ_FIELD(_dspBufferCount).setDefault(-1);
    KQ_FIELD(_maxInputChannels).setDefault(6);
    KQ_FIELD(_streamBufferUnits).enumType(&kqGetStreamBufferUnitsEnum).setDefault(&bytes);
    KQ_FIELD(_usePrologic);
    KQ_FIELD(_useRightHanded);
    KQ_FIELD_AS(_extraDriverData, Core::kqRawRefMetaField);
    KQ_FIELD(_diskBusy);
    KQ_FIELD(_window);
    KQ_FIELD_AS(_readTimeStat, Core::kqStatHandleMetaField).get()->setDefaultName("Audio/ReadTime");
}

KQ_IMPLEMENT_CLASS(kqZorvaAudioContext)
KQ_FIELDS(kqZorvaAudioContext)
{
    r.writeProxy(&kqAudioContext::getClassMetaSafe);
    KQ_FIELD_AS(_driverData, Core::kqRawRefMetaField);
}

// The order repeats kPlaces in kqAudioRegistration.cpp, and the two have to be changed together.
void registerAudioLibraryClasses()
{
    kqZorvaAudioContext::getClassMetaSafe();
    kqSound::getClassMetaSafe();
    kqAudioContext::getClassMetaSafe();
}

// From the attach on, currentContext finds this object, which the file callbacks and playDSP
// depend on.
void kqAudioContext::userInstantiate(bool fromFile)
{
    Core::kqTSingleton<kqAudioContext>::attach(this);
    kqSingleton::userInstantiate(fromFile);
}

void kqAudioContext::userRelease()
{
    // The kit goes first, while the object is still the current context, since the kit's callbacks
    // may ask for it until the event system is released.
    shutdown();
    Core::kqTSingleton<kqAudioContext>::detach(this);
    kqSingleton::userRelease();
}


// Works in a fixed order: memory callbacks, event system, settings of the inner system, version
// checks, and last the initialisation of the event system with those settings. Every failure
// returns kFailure with both kit pointers null, so the call can be tried again.
kqResult kqAudioContext::initialize()
{
    // A second call on a started context is refused and leaves the running kit as it is.
    if (_eventSystem)
        return kFailure;
    // The pools must be in place before the next call, as the kit can allocate from then on, also
    // from its own threads.
    resolveKitPools();
    kqKit(kqKitCall::memoryInitialize, nullptr, 0, &audioKitAlloc, &audioKitRealloc, &audioKitFree,
          vxa::kMemoryAll);
    kqKitEventSystem* eventSystem = nullptr;
    if (kqKit(kqKitCall::eventSystemCreate, &eventSystem) != kKitOk || !eventSystem)
    {
        // No kit object exists yet, so only the pools need undoing.
        forgetKitPools();
        return kFailure;
    }
    // From here on a failing step lets go of the event system (and with it its system), so a
    // failed start-up leaves no kit object behind.
    auto fail = [&]() {
        kqKit(kqKitCall::eventSystemRelease, eventSystem);
        _system = nullptr;
        forgetKitPools();
        return kFailure;
    };
    kqKit(kqKitCall::debugSetLevel, 0u);
    kqKit(kqKitCall::eventSystemSetPluginPath, eventSystem, nullptr);
    kqKitSystem* system = nullptr;
    kqKit(kqKitCall::eventSystemGetSystemObject, eventSystem, &system);
    // The system belongs to the event system and is not released separately. _eventSystem stays
    // null until the settings have been accepted, because shutdown takes it as the sign of a
    // started context.
    _system = system;
    if (kqKit(kqKitCall::systemSetFileSystem, system, &audioKitFileOpen, &audioKitFileClose, &audioKitFileRead,
              &audioKitFileSeek, _fileBlockSize) != kKitOk)
        return fail();
    if (kqKit(kqKitCall::systemSetSoftwareChannels, system, _softwareChannels) != kKitOk)
        return fail();
    // The stream buffer size counts milliseconds or raw bytes depending on this setting, so 16384
    // with the default unit is 16 KB.
    const uint32_t unit = _streamBufferUnits == kUnitsMs ? uint32_t(vxa::TimeUnit::kMs)
                                                          : uint32_t(vxa::TimeUnit::kRawBytes);
    if (kqKit(kqKitCall::systemSetStreamBufferSize, system, uint32_t(_streamBufferSize), unit) != kKitOk)
        return fail();
    unsigned length = 0;
    int count = 0;
    if (kqKit(kqKitCall::systemGetDSPBufferSize, system, &length, &count) != kKitOk)
        return fail();
    // Only unset values are replaced. If the kit reports 1024 and 4, the defaults of -1 become
    // 1024 and 4, while a configured size of 512 stays. The filled-in values remain in the fields
    // and count as configured at a later start.
    if (_dspBufferSize <= 0)
        _dspBufferSize = int32_t(length);
    if (_dspBufferCount <= 0)
        _dspBufferCount = count;
    if (kqKit(kqKitCall::systemSetDSPBufferSize, system, uint32_t(_dspBufferSize), _dspBufferCount) != kKitOk)
        return fail();
    // The speaker mode is touched only when Prologic is asked for; otherwise the kit keeps its
    // own.
    if (_usePrologic && kqKit(kqKitCall::systemSetSpeakerMode, system, int32_t(vxa::SpeakerMode::kPrologic)) != kKitOk)
        return fail();
    unsigned version = 0;
    kqKit(kqKitCall::systemGetVersion, system, &version);
    if (version < kqRequiredKitVersion)
        return fail();
    // Cleared so that the system's version from the check above cannot pass for the event system's
    // if the next call fills in nothing.
    version = 0;
    kqKit(kqKitCall::eventSystemGetVersion, eventSystem, &version);
    if (version < kqRequiredKitVersion)
        return fail();
    int rate = 0, outputs = 0, inputs = 0, bits = 0;
    vxa::SoundFormat format = vxa::SoundFormat::kNone;
    vxa::DspResampler resampler = vxa::DspResampler::kNoInterp;
    // The current format is read so that rate, sample format and resampler can be handed back
    // unchanged. The purpose of the pair is to set the number of input channels.
    kqKit(kqKitCall::systemGetSoftwareFormat, system, &rate, &format, &outputs, &inputs, &resampler, &bits);
    kqKit(kqKitCall::systemSetSoftwareFormat, system, rate, format, 0, _maxInputChannels, resampler);
    // Must come before initEventSystem, which reaches the event system through this member, and
    // whose failure path releases it only when it is set.
    _eventSystem = eventSystem;
    if (initEventSystem() != kSuccess)
    {
        // The failure paths of initEventSystem already shut down and clear the pointer. The test
        // keeps the event system from being released twice and still covers a failure that left it
        // in place.
        if (_eventSystem)
            shutdown();
        _eventSystem = nullptr;
        _system = nullptr;
        forgetKitPools();
        return kFailure;
    }
    // Raised last, so sounds cannot be created on a kit that is only partly started.
    kqSetAudioKitLive(true);
    char name[1024] = {};
    kqKit(kqKitCall::systemGetDriverInfo, system, 0, name, 1023, nullptr);
    return kSuccess;
}

// The last step of the start. The platform context prepares _extraDriverData and then calls this
// version. On failure it shuts down itself, so the caller finds _eventSystem null.
kqResult kqAudioContext::initEventSystem()
{
    const uint32_t flags = _useRightHanded ? vxa::kInit3DRightHanded : vxa::kInitNormal;
    if (kqKit(kqKitCall::eventSystemInit, kqEvs(this), _maxChannels, flags, _extraDriverData, 0u) != kKitOk)
    {
        shutdown();
        return kFailure;
    }
    return kSuccess;
}

// May be called repeatedly and on a context that was not started: the kit is touched only while
// _eventSystem is set, and the pointers are cleared at the end. The answer is 0 in every case.
int32_t kqAudioContext::shutdown()
{
    if (_eventSystem)
    {
        // Every kit object goes with the event system: no call reaches them again, and the
        // sounds forget their kit handles.
        kqSetAudioKitLive(false);
        kqSound::forgetAllKitSounds();
        kqKit(kqKitCall::eventSystemRelease, kqEvs(this));
        // Follows the release, because the kit can still ask for memory while it closes down.
        forgetKitPools();
    }
    _eventSystem = nullptr;
    _system = nullptr;
    return 0;
}

// Without a started kit this does nothing, so the game loop may call it at any time.
void kqAudioContext::update()
{
    if (_eventSystem)
        kqKit(kqKitCall::eventSystemUpdate, kqEvs(this));
}

// Levels other than the three listed give flags of 0, the same value that initialize sets.
int32_t kqAudioContext::setDebugLevel(int32_t level)
{
    uint32_t flags = 0;
    switch (level)
    {
    case kDebugDetail:
        flags = 0xFFFF;
        break;
    case kDebugInfo:
        flags = 0x1401;
        break;
    case kDebugError:
        flags = 0x1402;
        break;
    default:
        break;
    }
    return kqKit(kqKitCall::debugSetLevel, flags);
}

void kqAudioContext::setLocked(bool busy)
{
    // Only a change is passed on, so calling twice with true sends a single busy call.
    if (busy == _diskBusy)
        return;
    _diskBusy = busy;
    kqKit(kqKitCall::fileSetDiskBusy, busy ? 1 : 0);
}

kqResult kqZorvaAudioContext::initEventSystem()
{
    // The platform driver record: 12 bytes, zero-filled, its first word 2.
    auto* record = static_cast<uint32_t*>(allocateZeroedInOwnPool(3, sizeof(uint32_t)));
    if (!record)
    {
        // _eventSystem is already set here, so this releases the half-started kit before the
        // failure is reported.
        shutdown();
        return kFailure;
    }
    record[0] = 2;
    // Both members point to the same block: _driverData is the owner, which shutdown frees, and
    // _extraDriverData is what the base version hands to the kit.
    _driverData = record;
    _extraDriverData = record;
    return kqAudioContext::initEventSystem();
}

int32_t kqZorvaAudioContext::shutdown()
{
    if (_driverData)
        freeInOwnPool(_driverData);
    // Cleared because shutdown can run again, for instance on release of the context after a
    // failed start, and must not free the block twice.
    _driverData = nullptr;
    return kqAudioContext::shutdown();
}

// Memory callbacks.

kqMemoryPool* kqAudioContext::getMemoryPoolForKitType(uint32_t type)
{
    const int row = poolRowFor(type);
    // Usually called on a kit thread, so it reads the pool resolved at start-up. The lookup by
    // number on the next line serves calls made while nothing is resolved.
    kqMemoryPool* pool = gKitPools[row].load(std::memory_order_acquire);
    return pool ? pool : Core::kqGetMemoryPool(kPoolRows[row].poolId);
}

void* audioKitAlloc(unsigned size, vxa::MemoryType type)
{
    // Requests below 4 bytes are raised to 4, so a size of 0 still yields a block of its own.
    return kqMemoryPool::allocate(kqAudioContext::getMemoryPoolForKitType(type), size < 4 ? 4 : size);
}

void* audioKitRealloc(void* block, unsigned size, vxa::MemoryType type)
{
    // A block stays in the pool that owns it, whatever type word the resize carries.
    if (!block)
        return audioKitAlloc(size, type);
    // The owner is found from the block's address. A block that belongs to no pool gives null and
    // is left as it was.
    if (kqMemoryPool* owner = Core::kqGetOwningMemoryPool(block))
        return kqMemoryPool::reallocate(owner, block, size < 4 ? 4 : size);
    return nullptr;
}

void audioKitFree(void* block, vxa::MemoryType)
{
    // The type is not needed: the owning pool is found from the block, as in the resize.
    if (block)
        Core::kqFreeMemory(block);
}

// File callbacks.

vxa::Result audioKitFileOpen(const char* name, int, unsigned* size, void** handle, void** userData)
{
    // A null name counts as success and leaves the outputs untouched.
    if (!name)
        return kKitOk;
    if (!size || !handle)
        return kKitInvalidParam;
    // The context only supplies the pool, so the file can also be opened when no context exists.
    kqAudioContext* context = currentContext();
    Core::kqFile* file = Core::kqFile::instantiateFromPool(context ? context->getMemoryPool() : nullptr);
    if (!file)
        return kKitMemory;
    if (file->open(name, Core::kqFile::kModeRead) != kSuccess)
    {
        // The kit gets no handle for a failed open and will not close it, so the object is
        // released here.
        file->release();
        return kKitFileNotFound;
    }
    *size = unsigned(uint64_t(file->getSize()) & 0xFFFFFFFFu);
    // The other file callbacks work from the handle alone, so the user data word is just cleared.
    if (userData)
        *userData = nullptr;
    *handle = file;
    // The file's one reference now belongs to the kit as its handle and is given back in
    // audioKitFileClose.
    return kKitOk;
}

vxa::Result audioKitFileClose(void* handle, void*)
{
    if (!handle)
        return kKitInvalidParam;
    auto* file = static_cast<Core::kqFile*>(handle);
    file->close();
    // Drops the reference that audioKitFileOpen left with the kit, so the handle is invalid
    // afterwards.
    file->release();
    return kKitOk;
}

vxa::Result audioKitFileRead(void* handle, void* buffer, unsigned size, unsigned* read, void*)
{
    if (!handle || !read)
        return kKitInvalidParam;
    auto* file = static_cast<Core::kqFile*>(handle);
    // Taken before the read, because a short result can be judged only against the place where it
    // started.
    const int64_t before = file->tell();
    // Tells the kit that the disk is in use for just as long as the read lasts.
    kqKit(kqKitCall::fileSetDiskBusy, 1);
    const int64_t done = size ? file->read(buffer, size) : 0;
    kqKit(kqKitCall::fileSetDiskBusy, 0);
    *read = done > 0 ? unsigned(done) : 0u;
    // For a request of 20 bytes at position 90 of a 100-byte file, 10 bytes reach the end (90 + 10
    // = 100) and give end of file, while 5 bytes stop at 95 and give a bad read. A request of 0
    // bytes is ok without touching the file.
    if (done >= int64_t(size))
        return kKitOk;
    // Fewer bytes: the end of the file only when the read stopped at the file's end; short
    // of it the read failed, and the kit must not take that for the sound's end.
    if (before >= 0 && before + (done > 0 ? done : 0) >= file->getSize())
        return kKitFileEof;
    return kKitFileBad;
}

vxa::Result audioKitFileSeek(void* handle, unsigned position, void*)
{
    if (!handle)
        return kKitInvalidParam;
    auto* file = static_cast<Core::kqFile*>(handle);
    // The position counts from the start of the file, and a refused seek becomes the kit's own
    // error code.
    return file->seek(int64_t(position), Core::kqFile::kSeekSet) == kSuccess ? kKitOk : kKitFileCouldNotSeek;
}

// Tables.

uint32_t kqAudioContext::getKitMode(int32_t flags, bool createStream, bool fromMemory)
{
    uint32_t mode = vxa::kModeLowMem | vxa::kModeHardware;
    // Exactly one of the two is set: a sound without the 3D flag is 2D.
    mode |= (flags & kMode3D) ? vxa::kMode3D : vxa::kMode2D;
    if (flags & kModeLooping)
        mode |= vxa::kModeLoopNormal;
    if (flags & kModeCompressedSample)
        mode |= vxa::kModeCreateCompressedSample;
    if (flags & kModeStreaming)
    {
        // Streaming wins over a compressed sample: with both flags set, the compressed bit added
        // above is taken out and only the stream bit remains.
        mode &= ~(vxa::kModeCreateCompressedSample | vxa::kModeCreateStream);
        mode |= vxa::kModeCreateStream;
        // Opening without blocking needs both the streaming flag and a call from createStream.
        // createSound with the streaming flag gives a stream that opens while the caller waits.
        if (createStream)
            mode |= vxa::kModeNonBlocking;
    }
    if (flags & kMode3DLinearRolloff)
        mode |= vxa::kMode3DLinearRolloff;
    if (fromMemory)
        mode |= vxa::kModeOpenMemory;
    return mode;
}

int32_t kqAudioContext::getKitDSPType(int32_t engineType)
{
    // Types outside 0 to 15 give 0, the same answer as for type 0.
    return engineType >= 0 && engineType < 16 ? kKitDSPTypes[engineType] : 0;
}

// The reverse of kKitDSPTypes: after each gap in the kit's numbers the offset grows, so kit 12 is
// engine 11 and kit 17 is engine 13. Kit 4, 14 to 16 and everything beyond 19 give 0, which a
// caller cannot tell from a real type 0.
int32_t kqAudioContext::getEngineDSPType(int32_t kitType)
{
    if (kitType >= 0 && kitType <= 3)
        return kitType;
    if (kitType >= 5 && kitType <= 13)
        return kitType - 1;
    if (kitType >= 17 && kitType <= 19)
        return kitType - 4;
    return 0;
}

int32_t kqAudioContext::getKitEventProperty(int32_t engineProperty)
{
    // Numbers out of range give 48 and not 0, since 0 is the kit's number for a real property.
    return engineProperty >= 0 && engineProperty <= 25 ? kKitEventProperties[engineProperty] : 48;
}

// Speakers 0 to 8 keep their number, 10, 11 and 12 share the kit's 8, 6 and 7 with them, and
// everything else, 9 included, falls back to 0.
int32_t kqAudioContext::getKitSpeaker(int32_t engineSpeaker)
{
    if (engineSpeaker >= 0 && engineSpeaker <= 8)
        return engineSpeaker;
    switch (engineSpeaker)
    {
    case 10:
        return 8;
    case 11:
        return 6;
    case 12:
        return 7;
    default:
        return 0;
    }
}

int32_t kqAudioContext::getKitEventMode(bool infoOnly, bool nonBlocking)
{
    // The two parts use separate bits, so asking for both gives 4 + 3 = 7.
    return (infoOnly ? 4 : 0) | (nonBlocking ? 3 : 0);
}

// Sounds.

namespace
{

// The common path of the three creators below. nameOrData is a file name, or the sound's own bytes
// when the mode has the open-from-memory bit. The caller owns the one reference of the returned
// sound and gets null on any failure.
kqSound* createKitSound(kqAudioContext* context, const char* nameOrData, uint32_t mode, uint32_t length,
                        uint32_t offset, int32_t codec)
{
    // The create call below goes straight to the kit, so the live state is tested here first.
    if (!context || !kqIsAudioKitLive())
        return nullptr;
    kqSound* sound = kqSound::instantiateFromPool(context->getMemoryPool());
    if (!sound)
        return nullptr;
    kqKitCreateSoundInfo info;
    // Everything not set below has to reach the kit as zero, and cbSize tells it how large this
    // record is.
    memset(&info, 0, sizeof(info));
    info.cbSize = int(sizeof(info));
    info.length = length;
    info.fileOffset = offset;
    info.suggestedSoundType = vxa::SoundType(codec);
    kqKitSound* kitSound = nullptr;
    // The engine object was made first, so when the kit refuses, or answers ok without a sound, it
    // is released again and no empty sound gets out.
    if (kqKit(kqKitCall::systemCreateSound, kqSys(context), nameOrData, mode, &info, &kitSound) != kKitOk ||
        !kitSound)
    {
        sound->release();
        return nullptr;
    }
    sound->_sound = kitSound;
    return sound;
}

} // namespace

kqSound* kqAudioContext::createSound(kqAudioContext* context, const char* name, int32_t flags, int32_t codec)
{
    return createKitSound(context, name, getKitMode(flags, false, false), 0, 0, codec);
}

kqSound* kqAudioContext::createSoundFromMemory(kqAudioContext* context, const void* data, uint32_t length,
                                               int32_t flags, int32_t codec)
{
    // A block in memory has no file to take its size from, so a length of 0 is refused before the
    // kit is asked.
    if (!data || !length)
        return nullptr;
    return createKitSound(context, static_cast<const char*>(data), getKitMode(flags, false, true), length, 0,
                          codec);
}

// Offset and length select a part of a larger file, so several streams can share one container.
kqSound* kqAudioContext::createStream(kqAudioContext* context, const char* name, uint32_t offset, uint32_t length,
                                      int32_t flags, int32_t codec)
{
    return createKitSound(context, name, getKitMode(flags, true, false), length, offset, codec);
}

// DSPs.

kqKitDSP* kqAudioContext::createDSPByType(kqAudioContext* context, int32_t engineType)
{
    // Stays null unless the kit creates a unit. An engine type out of range is not refused but
    // creates the kit's type 0.
    kqKitDSP* dsp = nullptr;
    if (kqKitLiveCall(kqKitCall::systemCreateDSPByType, kqSys(context), getKitDSPType(engineType), &dsp) != kKitOk)
        return nullptr;
    return dsp;
}

kqKitDSP* kqAudioContext::createDSP(kqAudioContext* context, kqKitDSPReadCallback read, void* userData)
{
    kqKitDSPDescription description;
    memset(&description, 0, sizeof(description));
    // The name has 14 characters, so 15 bytes include its terminator.
    memcpy(description.name, "kqAudioContext", 15);
    description.version = 0x60200;
    description.channels = 0;
    // The user data travel through the description to the new unit, and customDSPCreate moves them
    // into the plug-in data, where the read callback looks for them. Without this callback they
    // would not arrive there.
    description.create = &customDSPCreate;
    description.read = read;
    description.userData = userData;
    kqKitDSP* dsp = nullptr;
    if (kqKitLiveCall(kqKitCall::systemCreateDSP, kqSys(context), &description, &dsp) != kKitOk)
        return nullptr;
    return dsp;
}

int32_t kqAudioContext::getDSPType(kqKitDSP* dsp)
{
    // The starting value holds when the call fails, and goes through the same conversion as a real
    // type.
    vxa::DspType type = vxa::DspType::kUnknown;
    kqKitLiveCall(kqKitCall::dspGetType, dsp, &type);
    return getEngineDSPType(int32_t(type));
}

// Plays on the current context, as it takes none as a parameter. The result comes both as return
// value and through the optional pointer.
kqResult kqAudioContext::playDSP(kqResult* result, kqKitDSP* dsp, bool paused, kqChannelHandle* channel)
{
    kqChannelHandle played = 0;
    const int32_t code =
        kqKitLiveCall(kqKitCall::systemPlayDSP, kqSys(currentContext()), vxa::kChannelFree, dsp, paused, &played);
    const kqResult r = code == kKitOk ? kSuccess : kFailure;
    // After a failure the caller's channel is 0, so it does not keep an old handle.
    if (channel)
        *channel = r == kSuccess ? played : 0;
    if (result)
        *result = r;
    return r;
}

// Rows that fill or map more than one word.

int32_t kqAudioContext::getMemoryStats(kqAudioContext*, int32_t* current, int32_t* maximum)
{
    return kqKit(kqKitCall::memoryGetStats, current, maximum, true);
}

kqKitGeometry* kqAudioContext::loadGeometry(kqAudioContext* context, const void* data, int32_t size)
{
    // The block comes from a content file: it goes to the kit only with its true size, which
    // the kit's parser checks every count and offset against.
    if (!data || size <= 0)
        return nullptr;
    // Remains null unless the kit accepts the block, so the caller has one value to test.
    kqKitGeometry* geometry = nullptr;
    if (kqKitLiveCall(kqKitCall::systemLoadGeometry, kqSys(context), data, size, &geometry) != kKitOk)
        return nullptr;
    return geometry;
}

kqResult kqAudioContext::preloadFSB(kqResult* result, kqAudioContext* context, const char* fileName,
                                    int32_t streamInstance, kqSound* sound)
{
    // A null sound is allowed and passed on as null. A sound object stands for the kit handle it
    // holds.
    const kqResult r = kqKitLiveCall(kqKitCall::eventSystemPreloadFSB, kqEvs(context), fileName, streamInstance,
                                     sound ? sound->_sound : nullptr) == kKitOk
                           ? kSuccess
                           : kFailure;
    if (result)
        *result = r;
    return r;
}

bool kqAudioContext::isFSBPreloaded(kqAudioContext* context, const char* fileName, int32_t streamInstance)
{
    // The question is answered by the result code alone, so no place is given for the sound.
    return kqKitLiveCall(kqKitCall::eventSystemGetPreloadedFSB, kqEvs(context), fileName, streamInstance,
                         nullptr) == kKitOk;
}

kqKitEventProject* kqAudioContext::loadEventProjectFromMemory(kqAudioContext* context, const void* data,
                                                              int32_t length, kqKitEventProject** project)
{
    // As loadGeometry: a content block goes to the kit only with its length to check against.
    if (project)
        *project = nullptr;
    if (!data || length <= 0)
        return nullptr;
    // Zeroed and stamped with its own size, then given the block's length. The block itself goes
    // in through the argument that otherwise carries a file name.
    kqKitEventLoadInfo info;
    memset(&info, 0, sizeof(info));
    info.size = unsigned(sizeof(info));
    info.loadFromMemoryLength = unsigned(length);
    kqKitEventProject* loaded = nullptr;
    // The kit needs somewhere to write even when the caller passes no pointer, so the local takes
    // its place.
    kqKitEventProject** out = project ? project : &loaded;
    if (kqKitLiveCall(kqKitCall::eventSystemLoad, kqEvs(context), static_cast<const char*>(data), &info, out) !=
        kKitOk)
        return nullptr;
    return *out;
}

namespace
{

// Fetches the whole record for one event. Index and name are optional outputs, and since the
// record is zeroed first, a failing call reads as zeros in the getters below.
kqKitEventInfo eventInfo(kqEventHandle event, int* index, const char** name)
{
    kqKitEventInfo info;
    memset(&info, 0, sizeof(info));
    kqKitLiveCall(kqKitCall::eventGetInfo, event, index, name, &info);
    return info;
}

} // namespace

int32_t kqAudioContext::getEventIndex(kqEventHandle event)
{
    // Remains -1 when the call fails, which no real index uses.
    int index = -1;
    eventInfo(event, &index, nullptr);
    return index;
}

const char* kqAudioContext::getEventName(kqEventHandle event)
{
    // The text belongs to the kit and is not copied here; null means that the call gave no name.
    const char* name = nullptr;
    eventInfo(event, nullptr, &name);
    return name;
}

// The record's words as the 32-bit target laid them out, read by field on this host.
uint32_t kqAudioContext::getEventInfoWord4(kqEventHandle event)
{
    return uint32_t(eventInfo(event, nullptr, nullptr).positionMs);
}

uint32_t kqAudioContext::getEventInfoWord8(kqEventHandle event)
{
    return uint32_t(eventInfo(event, nullptr, nullptr).lengthMs);
}

uint32_t kqAudioContext::getEventInfoWord12(kqEventHandle event)
{
    return uint32_t(eventInfo(event, nullptr, nullptr).channelsPlaying);
}

uint32_t kqAudioContext::getEventInfoWord16(kqEventHandle event)
{
    return uint32_t(eventInfo(event, nullptr, nullptr).instancesActive);
}

uint32_t kqAudioContext::getEventInfoWord40(kqEventHandle event)
{
    return uint32_t(eventInfo(event, nullptr, nullptr).maxPlaybacks);
}

int32_t kqAudioContext::setEventCallback(kqEventHandle event, kqEventCallback callback)
{
    // The kit calls the trampoline, and the game's function rides along as the user data word. A
    // null callback still installs the trampoline, which then ignores the events.
    return kqKitLiveCall(kqKitCall::eventSetCallback, event, &eventTrampoline, reinterpret_cast<void*>(callback));
}

int32_t kqAudioContext::getEventPropertyByIndex(uint32_t* value, kqEventHandle event, int32_t property,
                                                bool thisInstance)
{
    // Cleared first, so a failing call leaves 0 and not whatever the caller had there.
    if (value)
        *value = 0;
    return kqKitLiveCall(kqKitCall::eventGetPropertyByIndex, event, getKitEventProperty(property), value,
                         thisInstance);
}

uint32_t kqAudioContext::getEventPropertyValue(kqEventHandle event, int32_t property, bool thisInstance)
{
    // This form drops the result code: 0 can be the property's value or the sign of a failed call.
    // getEventPropertyByIndex tells them apart.
    uint32_t value = 0;
    kqKitLiveCall(kqKitCall::eventGetPropertyByIndex, event, getKitEventProperty(property), &value, thisInstance);
    return value;
}

int32_t kqAudioContext::setEventPropertyByIndex(kqEventHandle event, int32_t property, uint32_t value,
                                                bool thisInstance)
{
    // The kit takes the value by address, so the parameter's own storage is passed for the length
    // of the call.
    return kqKitLiveCall(kqKitCall::eventSetPropertyByIndex, event, getKitEventProperty(property), &value,
                         thisInstance);
}

int32_t kqAudioContext::getSoundGroupMaxAudibleBehavior(kqKitSoundGroup* group)
{
    int behavior = 0;
    kqKitLiveCall(kqKitCall::soundGroupGetMaxAudibleBehavior, group, &behavior);
    // Answers outside 0 to 2 are reduced to 0, so callers see just the three known values.
    return behavior >= 0 && behavior <= 2 ? behavior : 0;
}

} // namespace Vyx::Audio
