// Handles and lifetimes: stale and stolen channels, released objects, sub-sounds in any
// release order, the system's release taking everything, memory through the callbacks.
#include "platform/audio/tests/support_vxa.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>

#include <vector>

using namespace vxa;
using namespace vxatest;

namespace
{

// A system with a single channel makes the second play steal the first. The test tells two kinds
// of dead handle apart: one whose channel was taken by another sound, and one whose sound was
// stopped or ran out.
TEST(VxaObjects, StaleChannelAnswersInvalidHandleAndStolenAnswersStolen)
{
    MemoryFiles::clear();
    MemoryFiles::add("a.wav", makeWav16(48000, 1, 500, 0.5));
    System* sys = makeSystem(OutputType::kNoSoundManual, nullptr, 1);
    Sound* snd = nullptr;
    ASSERT_EQ(systemCreateSound(sys, "a.wav", kModeDefault, nullptr, &snd), kOk);
    Channel first = 0, second = 0;
    ASSERT_EQ(systemPlaySound(sys, kChannelFree, snd, false, &first), kOk);
    ASSERT_EQ(systemPlaySound(sys, kChannelFree, snd, false, &second), kOk);
    // A value no call here would return, so a failing getter that writes its output shows up.
    float volume = 7;
    EXPECT_EQ(channelGetVolume(first, &volume), kErrChannelStolen);
    EXPECT_EQ(volume, 7); // untouched
    EXPECT_EQ(channelSetVolume(first, 0.5f), kErrChannelStolen);
    EXPECT_EQ(channelGetVolume(second, &volume), kOk);
    ASSERT_EQ(channelStop(second), kOk);
    // A stop is not a theft, so the handle answers invalid instead of stolen.
    EXPECT_EQ(channelGetVolume(second, &volume), kErrInvalidHandle);
    bool playing = true;
    EXPECT_EQ(channelIsPlaying(second, &playing), kErrInvalidHandle);
    // Zero is what the tests preset a handle to, and all ones is a value no play returned here;
    // both have to be refused like a stale handle.
    EXPECT_EQ(channelGetVolume(0, &volume), kErrInvalidHandle);
    EXPECT_EQ(channelGetVolume(0xFFFFFFFFu, &volume), kErrInvalidHandle);
    // A channel that ran to its end is stale too.
    Channel third = 0;
    ASSERT_EQ(systemPlaySound(sys, kChannelFree, snd, false, &third), kOk);
    // 60 blocks of 512 are 30720 frames, more than the 24000 of the half-second sound, so it has
    // surely ended.
    systemPumpBlocks(sys, 60);
    EXPECT_EQ(channelGetVolume(third, &volume), kErrInvalidHandle);
    ASSERT_EQ(soundRelease(snd), kOk);
    // The first release dropped the only reference, so the same pointer is now refused instead of
    // being released twice.
    EXPECT_EQ(soundRelease(snd), kErrInvalidHandle);
    systemRelease(sys);
}

// Forty plays over four channels steal 36 times. Each old handle has to remember that it was
// stolen, however many plays came after it.
TEST(VxaObjects, EveryStolenChannelAnswersStolenNotOnlyTheLatest)
{
    MemoryFiles::clear();
    MemoryFiles::add("a.wav", makeWav16(48000, 1, 500, 0.5));
    // No block is pumped in this test, so no sound ends by itself and the counts below are exact.
    const int channels = 4, plays = 40;
    System* sys = makeSystem(OutputType::kNoSoundManual, nullptr, channels);
    Sound* snd = nullptr;
    ASSERT_EQ(systemCreateSound(sys, "a.wav", kModeDefault, nullptr, &snd), kOk);
    std::vector<Channel> handles;
    for (int i = 0; i < plays; ++i)
    {
        Channel ch = 0;
        ASSERT_EQ(systemPlaySound(sys, kChannelFree, snd, false, &ch), kOk);
        handles.push_back(ch);
    }
    ASSERT_EQ(channelStop(handles.back()), kOk); // an ending that is not a theft
    for (int i = 0; i < plays; ++i)
    {
        bool playing = false;
        // Handles 0 to 35 were stolen, 36 to 38 still hold their channels, and 39 was stopped by
        // hand. The last one is tested first, because it would otherwise count among the live
        // ones.
        Result expected = i == plays - 1 ? kErrInvalidHandle : i < plays - channels ? kErrChannelStolen : kOk;
        EXPECT_EQ(channelIsPlaying(handles[static_cast<std::size_t>(i)], &playing), expected) << i;
    }
    soundRelease(snd);
    systemRelease(sys);
}

// Creates one object of each kind the system can own, releases only the system, then uses each old
// handle. The answer has to be an error code, not a read of freed memory.
TEST(VxaObjects, SystemReleaseInvalidatesEveryObject)
{
    MemoryFiles::clear();
    MemoryFiles::add("a.wav", makeWav16(48000, 2, 500, 0.5));
    System* sys = makeSystem();
    Sound* snd = nullptr;
    ASSERT_EQ(systemCreateSound(sys, "a.wav", kModeDefault, nullptr, &snd), kOk);
    Channel ch = 0;
    ASSERT_EQ(systemPlaySound(sys, kChannelFree, snd, false, &ch), kOk);
    DSP* dsp = nullptr;
    ASSERT_EQ(systemCreateDSPByType(sys, DspType::kHighPass, &dsp), kOk);
    DSPConnection* conn = nullptr;
    // The connection is kept because it is an object with a handle of its own, which dies with the
    // system too.
    ASSERT_EQ(channelAddDSP(ch, dsp, &conn), kOk);
    ChannelGroup* group = nullptr;
    ASSERT_EQ(systemCreateChannelGroup(sys, "g", &group), kOk);
    SoundGroup* sg = nullptr;
    ASSERT_EQ(systemCreateSoundGroup(sys, "s", &sg), kOk);
    Geometry* geo = nullptr;
    ASSERT_EQ(systemCreateGeometry(sys, 4, 16, &geo), kOk);
    ASSERT_EQ(systemRelease(sys), kOk);
    // These only give the getters somewhere to write; their values are not read.
    float f;
    Mode m;
    bool b;
    // The system's own handle goes stale as well, so a second release is an error and not a double
    // free.
    EXPECT_EQ(systemRelease(sys), kErrInvalidHandle);
    EXPECT_EQ(systemPlaySound(sys, kChannelFree, snd, false, &ch), kErrInvalidHandle);
    EXPECT_EQ(channelGetVolume(ch, &f), kErrInvalidHandle);
    EXPECT_EQ(soundGetMode(snd, &m), kErrInvalidHandle);
    EXPECT_EQ(soundRelease(snd), kErrInvalidHandle);
    EXPECT_EQ(dspGetActive(dsp, &b), kErrInvalidHandle);
    EXPECT_EQ(dspRelease(dsp), kErrInvalidHandle);
    EXPECT_EQ(connectionGetMix(conn, &f), kErrInvalidHandle);
    EXPECT_EQ(channelGroupGetVolume(group, &f), kErrInvalidHandle);
    EXPECT_EQ(soundGroupGetVolume(sg, &f), kErrInvalidHandle);
    EXPECT_EQ(geometrySetActive(geo, false), kErrInvalidHandle);
    // A handle of one kind is not taken for another.
    EXPECT_EQ(soundGetMode(reinterpret_cast<Sound*>(dsp), &m), kErrInvalidHandle);
}

// A sound is counted by reference. The child gets one reference from its creation, one from the
// parent's table and one from soundGetSubSound, three in all, and lives until the last is dropped.
// Each pass drops them in a different order on a new system.
TEST(VxaObjects, SubSoundsHoldTheirParentInEveryReleaseOrder)
{
    MemoryFiles::clear();
    MemoryFiles::add("a.wav", makeWav16(48000, 1, 500, 0.2));
    for (int order = 0; order < 3; ++order)
    {
        System* sys = makeSystem();
        CreateSoundExInfo ex{};
        ex.cbSize = sizeof ex;
        // A user-made parent with two slots and no file behind it; the slots start empty.
        ex.numSubSounds = 2;
        ex.numChannels = 1;
        ex.defaultFrequency = 48000;
        Sound* parent = nullptr;
        ASSERT_EQ(systemCreateSound(sys, nullptr, kModeOpenUser, &ex, &parent), kOk);
        Sound* child = nullptr;
        ASSERT_EQ(systemCreateSound(sys, "a.wav", kModeDefault, nullptr, &child), kOk);
        ASSERT_EQ(soundSetSubSound(parent, 0, child), kOk);
        // A parent in its own table would hold a reference to itself and could never be freed.
        EXPECT_EQ(soundSetSubSound(parent, 1, parent), kErrInvalidParam);
        Sound* again = nullptr;
        ASSERT_EQ(soundGetSubSound(parent, 0, &again), kOk);
        EXPECT_EQ(again, child);
        // An empty slot is an error, and the output is set to null, so the child pointer from the
        // call above does not linger.
        EXPECT_EQ(soundGetSubSound(parent, 1, &again), kErrInvalidParam);
        EXPECT_EQ(again, nullptr);
        int n = 0;
        soundGetNumSubSounds(parent, &n);
        EXPECT_EQ(n, 2);
        if (order == 0)
        { // parent first, then both child references
            // The parent's release drops the table's reference, leaving two. The next release
            // leaves one, which is why the child can still be played.
            EXPECT_EQ(soundRelease(parent), kOk);
            EXPECT_EQ(soundRelease(child), kOk);
            Channel ch;
            EXPECT_EQ(systemPlaySound(sys, kChannelFree, child, false, &ch), kOk); // still one reference
            EXPECT_EQ(soundRelease(child), kOk);
            // The count reached zero on the release before, so the handle is now dead.
            EXPECT_EQ(soundRelease(child), kErrInvalidHandle);
        }
        else if (order == 1)
        { // child references first
            EXPECT_EQ(soundRelease(child), kOk);
            // Both references held by the test are gone after this; only the table's keeps the
            // child alive.
            EXPECT_EQ(soundRelease(child), kOk);
            Sound* back = nullptr;
            EXPECT_EQ(soundGetSubSound(parent, 0, &back), kOk); // the table kept it
            // Gives back the reference that soundGetSubSound has just added.
            EXPECT_EQ(soundRelease(back), kOk);
            EXPECT_EQ(soundRelease(parent), kOk);
        }
        // order 2: the system's release takes all of them
        ASSERT_EQ(systemRelease(sys), kOk);
    }
}

// Atomic, so that the totals hold even if blocks are taken and freed on several threads.
std::atomic<long> gAllocs{0}, gFrees{0};
void* countingAlloc(unsigned size, MemoryType)
{
    ++gAllocs;
    return std::malloc(size);
}
// A resized block is still one block, so neither counter moves.
void* countingRealloc(void* p, unsigned size, MemoryType)
{
    return std::realloc(p, size);
}
void countingFree(void* p, MemoryType)
{
    ++gFrees;
    std::free(p);
}

// Installs counting callbacks, plays a looping stream through them and releases only the system.
// Allocations and frees then have to match, the kit's own total has to be back at 0, and no file
// handle may stay open.
TEST(VxaObjects, EveryBlockGoesThroughTheCallbacksAndComesBack)
{
    int current = -1, peak = -1;
    memoryGetStats(&current, &peak, true);
    // The counts below mean something only if no block is left over from an earlier test in the
    // same process.
    ASSERT_EQ(current, 0);
    ASSERT_EQ(memoryInitialize(nullptr, 0, countingAlloc, countingRealloc, countingFree, kMemoryAll), kOk);
    // A fixed pool together with callbacks is refused. The address 16 is not real memory, so the
    // refusal has to come before the pool is touched.
    EXPECT_EQ(memoryInitialize(reinterpret_cast<void*>(16), 64, countingAlloc, countingRealloc, countingFree,
                               kMemoryAll),
              kErrUnsupported);
    MemoryFiles::clear();
    MemoryFiles::add("a.ogg", makeOgg(48000, 300, 0.5));
    System* sys = makeSystem();
    ASSERT_NE(sys, nullptr);
    // The callbacks cannot be swapped while a system lives, since blocks taken through one set
    // would be freed through another.
    EXPECT_EQ(memoryInitialize(nullptr, 0, nullptr, nullptr, nullptr, 0), kErrInitialized);
    Sound* snd = nullptr;
    ASSERT_EQ(systemCreateSound(sys, "a.ogg", kModeCreateStream | kModeLoopNormal, nullptr, &snd), kOk);
    Channel ch;
    ASSERT_EQ(systemPlaySound(sys, kChannelFree, snd, false, &ch), kOk);
    systemPumpBlocks(sys, 10);
    memoryGetStats(&current, &peak, true);
    // Shows that the run did use the kit's memory; a balance of 0 against 0 would prove nothing.
    EXPECT_GT(current, 0);
    EXPECT_GT(gAllocs.load(), 10);
    // The sound and its channel are not released by hand: the system has to free them and close
    // the stream's file.
    systemRelease(sys);
    memoryGetStats(&current, &peak, true);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(gAllocs.load(), gFrees.load());
    EXPECT_EQ(MemoryFiles::openCount(), 0);
    // Takes the counting functions out again, so that later tests do not run on them. This works
    // only now that the system is gone.
    ASSERT_EQ(memoryInitialize(nullptr, 0, nullptr, nullptr, nullptr, kMemoryAll), kOk);
}

// Callbacks that refuse the allocation after a given number have been served.
std::atomic<long> gServeLeft{-1}, gLiveBlocks{0};
void* refusingAlloc(unsigned size, MemoryType)
{
    if (gServeLeft.load() == 0)
        return nullptr;
    if (gServeLeft.load() > 0)
        --gServeLeft;
    ++gLiveBlocks;
    return std::malloc(size);
}
void* refusingRealloc(void* p, unsigned size, MemoryType)
{
    // As with the standard realloc, a refusal leaves the old block valid and still owned by the
    // caller, so the live count does not change.
    if (gServeLeft.load() == 0)
        return nullptr;
    if (gServeLeft.load() > 0)
        --gServeLeft;
    return std::realloc(p, size);
}
void refusingFree(void* p, MemoryType)
{
    // Freeing null is allowed and returns no block, so it must not lower the count.
    if (p)
        --gLiveBlocks;
    std::free(p);
}

// Repeats one scenario with the refusal moved one allocation later each time: with served at 0 the
// first request fails, at 1 the second, and so on. Whatever got built before the refusal has to be
// freed completely. The sweep ends with the first pass that has allowance to spare, because
// nothing was refused in it.
TEST(VxaObjects, AnAllocationRefusedAtAnyPointLeavesNothingBehind)
{
    MemoryFiles::clear();
    std::vector<std::uint8_t> ogg = makeOgg(44100, 440, 0.3);
    MemoryFiles::add("a.ogg", ogg);
    MemoryFiles::add("a.wav", makeWav16(22050, 2, 440, 0.2));
    ASSERT_EQ(memoryInitialize(nullptr, 0, refusingAlloc, refusingRealloc, refusingFree, kMemoryAll), kOk);
    bool everyStepRan = false;
    // The bound of 1000 keeps the sweep finite; if the scenario needed more allocations than that,
    // the check after the loop would fail.
    for (long served = 0; served < 1000 && !everyStepRan; ++served)
    {
        gServeLeft = served;
        EventSystem* events = nullptr;
        // When creation fails there is nothing to release, but the checks at the end of the pass
        // still run.
        if (eventSystemCreate(&events) == kOk)
        {
            System* sys = nullptr;
            eventSystemGetSystemObject(events, &sys);
            systemSetOutput(sys, OutputType::kNoSoundManual);
            systemSetDSPBufferSize(sys, 512, 4);
            systemSetFileSystem(sys, MemoryFiles::open, MemoryFiles::close, MemoryFiles::read, MemoryFiles::seek,
                                2048);
            if (eventSystemInit(events, 8, kInitNormal, nullptr, 0) == kOk)
            {
                // Results below are left unchecked because any of these calls may fail. The
                // pointers start as null, so that later steps can skip what was not made.
                Sound* stream = nullptr;
                Sound* sample = nullptr;
                Sound* fromMemory = nullptr;
                systemCreateSound(sys, "a.ogg", kModeCreateStream | kModeLoopNormal | kModeNonBlocking, nullptr,
                                  &stream);
                systemCreateSound(sys, "a.wav", kModeDefault, nullptr, &sample);
                CreateSoundExInfo ex{};
                ex.cbSize = sizeof ex;
                // A sound opened from memory has no file size to ask for, so its length is given
                // here. The bytes live outside the loop and outlast the stream that reads them.
                ex.length = static_cast<unsigned>(ogg.size());
                systemCreateSound(sys, reinterpret_cast<const char*>(ogg.data()), kModeOpenMemory | kModeCreateStream,
                                  &ex, &fromMemory);
                DSP* filter = nullptr;
                systemCreateDSPByType(sys, DspType::kLowPassSimple, &filter);
                systemPumpBlocks(sys, 1);
                // Stays 0 if nothing could be played; adding the filter then has to fail cleanly.
                Channel ch = 0;
                for (Sound* s : {stream, sample, fromMemory})
                    if (s)
                        systemPlaySound(sys, kChannelFree, s, false, &ch);
                DSPConnection* conn = nullptr;
                if (filter)
                    channelAddDSP(ch, filter, &conn);
                systemPumpBlocks(sys, 4);
                // Only the sample is released by hand, so the sweep covers both this path and
                // release by the system.
                if (sample)
                    soundRelease(sample);
            }
            // Also runs when init failed, since the object created above still has to be freed.
            eventSystemRelease(events); // the rest goes with the system
        }
        // Exactly 0 left does not show whether a request was refused, so the sweep goes on for one
        // more pass.
        everyStepRan = gServeLeft.load() > 0;
        int current = -1;
        memoryGetStats(&current, nullptr, true);
        // The kit's own total and the live count are checked separately; the number printed tells
        // which allocation was refused.
        EXPECT_EQ(current, 0) << served;
        EXPECT_EQ(gLiveBlocks.load(), 0) << served;
        EXPECT_EQ(MemoryFiles::openCount(), 0) << served;
    }
    EXPECT_TRUE(everyStepRan);
    // Lifts the limit, which the last pass left at some positive rest.
    gServeLeft = -1;
    ASSERT_EQ(memoryInitialize(nullptr, 0, nullptr, nullptr, nullptr, kMemoryAll), kOk);
}

// Adds two units to a group, cuts one or both of them out of the graph, then releases the group.
// The release must cope with links that are already gone and must not take the units along.
TEST(VxaObjects, AGroupReleasedAfterItsUnitsWereCutOffLeavesThemFree)
{
    System* sys = makeSystem();
    // The first pass leaves the second unit attached, so the group's release has to detach it; in
    // the second pass both are already loose.
    for (bool cutBoth : {false, true})
    {
        ChannelGroup* group = nullptr;
        ASSERT_EQ(systemCreateChannelGroup(sys, "g", &group), kOk);
        DSP* first = nullptr;
        DSP* second = nullptr;
        ASSERT_EQ(systemCreateDSPByType(sys, DspType::kHighPass, &first), kOk);
        ASSERT_EQ(systemCreateDSPByType(sys, DspType::kLowPass, &second), kOk);
        DSPConnection* conn = nullptr;
        ASSERT_EQ(channelGroupAddDSP(group, first, &conn), kOk);
        ASSERT_EQ(channelGroupAddDSP(group, second, &conn), kOk);
        EXPECT_EQ(dspDisconnectAll(first, true, true), kOk);
        if (cutBoth)
        {
            EXPECT_EQ(dspDisconnectAll(second, true, true), kOk);
        }
        EXPECT_EQ(channelGroupRelease(group), kOk);
        // Both units outlive the group, free of it.
        int count = -1;
        // The first unit has to be left without any output; a link back to the group would point
        // at a released object.
        EXPECT_EQ(dspGetNumOutputs(first, &count), kOk);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(dspRelease(first), kOk);
        EXPECT_EQ(dspRelease(second), kOk);
    }
    // Walks the graph once more after both rounds, where a link to a released unit or group would
    // be followed.
    EXPECT_EQ(systemPumpBlocks(sys, 2), kOk);
    systemRelease(sys);
}

// Runs the calls on both sides of systemInit: most settings are accepted only before it, and
// sounds can be created only after it.
TEST(VxaObjects, SetUpCallsBeforeAndAfterInit)
{
    System* sys = nullptr;
    ASSERT_EQ(systemCreate(&sys), kOk);
    unsigned version = 0, length = 0;
    int count = 0;
    EXPECT_EQ(systemGetVersion(sys, &version), kOk);
    EXPECT_GE(version, 0x42907u);
    EXPECT_EQ(systemGetDSPBufferSize(sys, &length, &count), kOk);
    // The defaults, read before anything is changed: 1024 frames in 4 buffers.
    EXPECT_EQ(length, 1024u);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(systemSetDSPBufferSize(sys, 512, 4), kOk);
    EXPECT_EQ(systemSetStreamBufferSize(sys, 16384, TimeUnit::kRawBytes), kOk);
    EXPECT_EQ(systemSetSoftwareChannels(sys, 64), kOk);
    EXPECT_EQ(systemSetSpeakerMode(sys, SpeakerMode::kPrologic), kOk);
    int rate = 0, outCh = -1, inCh = 0, bits = 0;
    SoundFormat fmt;
    DspResampler rs;
    EXPECT_EQ(systemGetSoftwareFormat(sys, &rate, &fmt, &outCh, &inCh, &rs, &bits), kOk);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(systemSetSoftwareFormat(sys, rate, fmt, 0, 6, rs), kOk);
    // The mixer accepts 48000 Hz, the rate it reports itself, and refuses 44100.
    EXPECT_EQ(systemSetSoftwareFormat(sys, 44100, fmt, 0, 6, rs), kErrUnsupported);
    systemSetOutput(sys, OutputType::kNoSoundManual);
    Sound* snd = nullptr;
    EXPECT_EQ(systemCreateSound(sys, "x", kModeDefault, nullptr, &snd), kErrUninitialized);
    std::uint32_t driver[3] = {2, 0, 0};
    ASSERT_EQ(systemInit(sys, 32, kInit3DRightHanded, driver), kOk);
    EXPECT_EQ(systemInit(sys, 32, 0, nullptr), kErrInitialized);
    EXPECT_EQ(systemSetDSPBufferSize(sys, 256, 4), kErrInitialized);
    char name[64] = {};
    EXPECT_EQ(systemGetDriverInfo(sys, 0, name, sizeof name, nullptr), kOk);
    EXPECT_STRNE(name, "");
    // Locks are counted: two locks need two unlocks, and an unlock without a lock is an error,
    // tried here before the first lock and again after the last.
    EXPECT_EQ(systemUnlockDSP(sys), kErrInvalidParam);
    EXPECT_EQ(systemLockDSP(sys), kOk);
    EXPECT_EQ(systemLockDSP(sys), kOk);
    EXPECT_EQ(systemUnlockDSP(sys), kOk);
    EXPECT_EQ(systemUnlockDSP(sys), kOk);
    EXPECT_EQ(systemUnlockDSP(sys), kErrInvalidParam);
    // Starts at 1, so that the 0 below has to come from the call.
    unsigned latency = 1;
    EXPECT_EQ(systemGetOutputLatency(sys, &latency), kOk);
    EXPECT_EQ(latency, 0u); // pumped by hand: nothing queued
    EXPECT_EQ(systemRelease(sys), kOk);
}

// The event system creates and owns one ordinary system, which the test reaches and configures
// through it. Project data is refused, yet the calls around it still give definite answers.
TEST(VxaObjects, EventSystemFrontsOneSystemAndRefusesProjects)
{
    EventSystem* es = nullptr;
    ASSERT_EQ(eventSystemCreate(&es), kOk);
    System* sys = nullptr;
    ASSERT_EQ(eventSystemGetSystemObject(es, &sys), kOk);
    unsigned version = 0;
    EXPECT_EQ(eventSystemGetVersion(es, &version), kOk);
    EXPECT_GE(version, 0x42907u);
    EXPECT_EQ(eventSystemSetPluginPath(es, nullptr), kOk);
    // Set on the inner system before the event system's init, which then starts with this output.
    systemSetOutput(sys, OutputType::kNoSoundManual);
    ASSERT_EQ(eventSystemInit(es, 32, 0, nullptr, 0), kOk);
    const char blob[] = "not a project at all";
    EventLoadInfo info{};
    info.size = sizeof info;
    // sizeof counts the closing zero too, 21 bytes in all.
    info.loadFromMemoryLength = sizeof blob;
    // A pointer that is neither null nor real, so the check below proves that a failed load clears
    // it.
    EventProject* project = reinterpret_cast<EventProject*>(1);
    EXPECT_EQ(eventSystemLoad(es, blob, &info, &project), kErrFormat);
    EXPECT_EQ(project, nullptr);
    info.loadFromMemoryLength = 2; // shorter than any header
    EXPECT_EQ(eventSystemLoad(es, blob, &info, &project), kErrFormat);
    MemoryFiles::clear();
    EXPECT_EQ(eventSystemLoad(es, "missing.fev", nullptr, &project), kErrFileNotFound);
    Sound* bank = nullptr;
    EXPECT_EQ(eventSystemGetPreloadedFSB(es, "bank.fsb", 0, &bank), kErrFileNotFound);
    EventCategory* master = nullptr;
    ASSERT_EQ(eventSystemGetCategory(es, "master", &master), kOk);
    EXPECT_EQ(categorySetVolume(master, 0.25f), kOk);
    ChannelGroup* mg = nullptr;
    systemGetMasterChannelGroup(sys, &mg);
    // The master category and the master channel group control the same volume: 0.25 set on one is
    // read back from the other.
    float v = 0;
    channelGroupGetVolume(mg, &v);
    EXPECT_FLOAT_EQ(v, 0.25f);
    unsigned state = 0;
    // No project was loaded, so no event handle was ever given out and any number has to be
    // refused.
    EXPECT_EQ(eventGetState(1, &state), kErrInvalidHandle);
    EXPECT_EQ(eventStart(0), kErrInvalidHandle);
    // Releasing the event system takes the inner system and the category with it, as the next
    // three calls show.
    ASSERT_EQ(eventSystemRelease(es), kOk);
    EXPECT_EQ(eventSystemUpdate(es), kErrInvalidHandle);
    EXPECT_EQ(systemUpdate(sys), kErrInvalidHandle);
    EXPECT_EQ(categorySetVolume(master, 1), kErrInvalidHandle);
}

} // namespace
