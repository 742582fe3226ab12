/*
 * Runs the audio context against a recording kit that keeps each call with its arguments and can
 * be told to fail or to answer differently. A test makes a context through the fixture, drives it,
 * then reads back from `kit` the order, count and arguments of the calls and the objects still
 * alive. The cases follow a context's life: start-up, failed start-up, shutdown with objects still
 * held, and a second start. The rest call the memory and file callbacks directly, comparing pool
 * statistics and file counts before and after to show that nothing leaks.
 */
#include "engine/audio/context/tests/support_recording_kit.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "engine/core/files/kqFile.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/display/window/kqWindow.h"

using namespace Vyx::Audio;
using namespace Vyx::Audio::Test;
using Vyx::Core::kFailure;
using Vyx::Core::kqMemoryPool;
using Vyx::Core::kSuccess;

namespace
{

using AudioContext = kqAudioFakeTest;

TEST_F(AudioContext, ClassesFieldsAndSingleton)
{
    // With false the context is made but not started, so the fields below still hold their
    // defaults and the event system is null.
    kqAudioContext* c = makeContext(false);
    // Made through the abstract class, it is the platform's context, and the singleton.
    EXPECT_STREQ(c->getMeta()->_name.c_str(), "kqZorvaAudioContext");
    EXPECT_EQ(Vyx::Core::kqTSingleton<kqAudioContext>::getInstanceIfCreated(), c);
    EXPECT_NE(Vyx::Display::kqWindow::getClassMetaSafe(), nullptr);
    EXPECT_EQ(c->_maxChannels, 32);
    EXPECT_EQ(c->_fileBlockSize, 2048);
    EXPECT_EQ(c->_softwareChannels, 64);
    EXPECT_EQ(c->_streamBufferSize, 16384);
    EXPECT_EQ(c->_maxInputChannels, 6);
    EXPECT_EQ(c->_streamBufferUnits, kUnitsBytes);
    EXPECT_EQ(c->_eventSystem, nullptr);
    // The order is part of the check: the loop compares names by index, so a field that is added,
    // dropped or moved in the class must change here too.
    const char* fields[] = {"_eventSystem",     "_system",          "_maxChannels",      "_fileBlockSize",
                            "_softwareChannels", "_streamBufferSize", "_dspBufferSize",    "_dspBufferCount",
                            "_maxInputChannels", "_streamBufferUnits", "_usePrologic",     "_useRightHanded",
                            "_extraDriverData",  "_diskBusy",         "_window",           "_readTimeStat"};
    Vyx::Core::kqMetaObject* meta = kqAudioContext::getClassMetaSafe();
    // An ASSERT, because the loop runs to the class's own count and would read past `fields` if
    // that count were larger.
    ASSERT_EQ(meta->getMetaFieldCount(), int32_t(std::size(fields)));
    for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
        EXPECT_STREQ(meta->getIndexedMetaField(i)->name(), fields[i]);
    // This drops the last reference, and the singleton slot must be empty afterwards so that a
    // later test can make its own context.
    c->release();
    EXPECT_EQ(Vyx::Core::kqTSingleton<kqAudioContext>::getInstanceIfCreated(), nullptr);
}

TEST_F(AudioContext, StartUpPassesTheSettingsInOrder)
{
    kqAudioContext* c = makeContext();
    // The whole sequence is compared, so an extra call fails the test as well. The speaker mode
    // call is absent because `_usePrologic` is off by default. The DSP buffer size is read before
    // it is set, since the context needs the kit's own numbers when its settings are 0.
    const std::vector<kqKitCall> expected = {
        kqKitCall::memoryInitialize,         kqKitCall::eventSystemCreate,        kqKitCall::debugSetLevel,
        kqKitCall::eventSystemSetPluginPath, kqKitCall::eventSystemGetSystemObject, kqKitCall::systemSetFileSystem,
        kqKitCall::systemSetSoftwareChannels, kqKitCall::systemSetStreamBufferSize, kqKitCall::systemGetDSPBufferSize,
        kqKitCall::systemSetDSPBufferSize,   kqKitCall::systemGetVersion,         kqKitCall::eventSystemGetVersion,
        kqKitCall::systemGetSoftwareFormat,  kqKitCall::systemSetSoftwareFormat,  kqKitCall::eventSystemInit,
        kqKitCall::systemGetDriverInfo};
    EXPECT_EQ(kit.sequence(), expected);
    EXPECT_EQ(kit.last(kqKitCall::memoryInitialize)->args[5].asUint(), 0xFFFFFFFFu);
    EXPECT_EQ(kit.last(kqKitCall::memoryInitialize)->args[0].p, nullptr);
    EXPECT_EQ(kit.last(kqKitCall::debugSetLevel)->args[0].asUint(), 0u);
    // From here the arguments repeat the field defaults: 2048 is `_fileBlockSize`, 64
    // `_softwareChannels` and 16384 `_streamBufferSize`. The unit 8 is what `kUnitsBytes` becomes
    // for the kit.
    EXPECT_EQ(kit.last(kqKitCall::systemSetFileSystem)->args[5].asInt(), 2048);
    EXPECT_EQ(kit.last(kqKitCall::systemSetSoftwareChannels)->args[1].asInt(), 64);
    EXPECT_EQ(kit.last(kqKitCall::systemSetStreamBufferSize)->args[1].asUint(), 16384u);
    EXPECT_EQ(kit.last(kqKitCall::systemSetStreamBufferSize)->args[2].asUint(), 8u);
    // No DSP size was set on the context, so 512 and 4 are the kit's own answers handed back to
    // it.
    EXPECT_EQ(kit.last(kqKitCall::systemSetDSPBufferSize)->args[1].asUint(), 512u);
    EXPECT_EQ(kit.last(kqKitCall::systemSetDSPBufferSize)->args[2].asInt(), 4);
    const auto& format = kit.last(kqKitCall::systemSetSoftwareFormat)->args;
    EXPECT_EQ(format[1].asInt(), 48000);
    EXPECT_EQ(format[3].asInt(), 0);
    // The 6 is the default of `_maxInputChannels`.
    EXPECT_EQ(format[4].asInt(), 6);
    EXPECT_EQ(format[5].asInt(), int(vxa::DspResampler::kLinear));
    const auto& init = kit.last(kqKitCall::eventSystemInit)->args;
    // 32 is `_maxChannels`. The flags word after it stays 0 because `_useRightHanded` is off.
    EXPECT_EQ(init[1].asInt(), 32);
    EXPECT_EQ(init[2].asUint(), 0u);
    EXPECT_EQ(init[4].asUint(), 0u);
    // The platform driver record: 12 bytes, its first word 2, the rest zero.
    EXPECT_EQ(kit.driverRecord[0], 2u);
    EXPECT_EQ(kit.driverRecord[1], 0u);
    EXPECT_EQ(kit.driverRecord[2], 0u);
    EXPECT_EQ(kit.last(kqKitCall::systemGetDriverInfo)->args[3].asInt(), 1023);
    EXPECT_NE(c->_eventSystem, nullptr);
    EXPECT_NE(c->_system, nullptr);
    // A second start-up changes nothing.
    const size_t before = kit.calls.size();
    // The refusal has to come before the first kit call, or a running context would set up the kit
    // twice. The unchanged call count proves it.
    EXPECT_EQ(c->initialize(), kFailure);
    EXPECT_EQ(kit.calls.size(), before);
}

TEST_F(AudioContext, SettingsOfTheKitAndOptions)
{
    // Made without starting, since `initialize` reads both the fields and the kit's answers, and
    // these must be in place before it runs.
    kqAudioContext* c = kqAudioContext::instantiateFromPool(nullptr);
    c->_usePrologic = true;
    c->_useRightHanded = true;
    c->_streamBufferUnits = kUnitsMs;
    kit.dspLength = 256;
    kit.dspCount = 3;
    ASSERT_EQ(c->initialize(), kSuccess);
    EXPECT_EQ(c->_dspBufferSize, 256); // 0 or less takes the kit's own
    EXPECT_EQ(c->_dspBufferCount, 3);
    // This call is made because `_usePrologic` is on; the default start-up leaves it out.
    EXPECT_EQ(kit.last(kqKitCall::systemSetSpeakerMode)->args[1].asInt(), 7);
    // Right-handed coordinates turn the flags word from 0 into 2, and the millisecond unit goes
    // out as 1 where bytes went out as 8.
    EXPECT_EQ(kit.last(kqKitCall::eventSystemInit)->args[2].asUint(), 2u);
    EXPECT_EQ(kit.last(kqKitCall::systemSetStreamBufferSize)->args[2].asUint(), 1u);
}

// Each tested step of the start-up, made to fail: no kit object stays, the pools hold what
// they held before, and the context is as before.
TEST_F(AudioContext, FailureAtEachStepLeavesNothing)
{
    // One way to break the start-up. `call` names the kit call that fails; the two flags instead
    // make the kit report another version, where each call succeeds and the context itself must
    // refuse.
    struct Case
    {
        const char* what;
        kqKitCall call;
        bool oldSystem, oldEvents;
    };
    const Case cases[] = {
        {"create", kqKitCall::eventSystemCreate, false, false},
        {"file system", kqKitCall::systemSetFileSystem, false, false},
        {"software channels", kqKitCall::systemSetSoftwareChannels, false, false},
        {"stream buffer", kqKitCall::systemSetStreamBufferSize, false, false},
        {"get DSP buffer", kqKitCall::systemGetDSPBufferSize, false, false},
        {"set DSP buffer", kqKitCall::systemSetDSPBufferSize, false, false},
        {"speaker mode", kqKitCall::systemSetSpeakerMode, false, false},
        {"system version", kqKitCall::Count, true, false},
        {"event version", kqKitCall::Count, false, true},
        {"event init", kqKitCall::eventSystemInit, false, false},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.what);
        kqAudioContext* c = makeContext(false);
        // Without this the speaker mode step would be skipped, and its case would start up
        // successfully.
        c->_usePrologic = true;
        kqMemoryPool* audio = kqAudioContext::getMemoryPoolForKitType(0);
        kqMemoryPool* own = c->getMemoryPool();
        // Taken after the context is made, so its own blocks are part of the baseline and only
        // what `initialize` leaves behind would show.
        const auto audioBefore = audio->getStatistics();
        const auto ownBefore = own->getStatistics();
        // A fresh recorder drops the calls, failures and versions of the previous round. This is
        // possible here because the context has not started and no kit object is alive.
        kit = kqRecordingKit();
        if (k.call != kqKitCall::Count)
            kit.failures[k.call] = vxa::kErrInternal;
        // A version other than `vxa::kVersion`, which is put back further down for the good start.
        if (k.oldSystem)
            kit.systemVersion = 0x42906;
        if (k.oldEvents)
            kit.eventVersion = 0x42906;
        EXPECT_EQ(c->initialize(), kFailure);
        EXPECT_TRUE(kit.live.empty());
        EXPECT_EQ(c->_eventSystem, nullptr);
        EXPECT_EQ(c->_system, nullptr);
        EXPECT_FALSE(kqIsAudioKitLive());
        EXPECT_EQ(audio->getStatistics().blocks, audioBefore.blocks);
        EXPECT_EQ(audio->getStatistics().user, audioBefore.user);
        EXPECT_EQ(own->getStatistics().blocks, ownBefore.blocks);
        EXPECT_EQ(own->getStatistics().user, ownBefore.user);
        // The context starts once the kit lets it.
        kit.failures.clear();
        kit.systemVersion = kit.eventVersion = vxa::kVersion;
        // The same context must start now. A leftover from the failed attempt could make it look
        // already started, and `initialize` answers `kFailure` in that state.
        EXPECT_EQ(c->initialize(), kSuccess);
        c->release();
        EXPECT_TRUE(kit.live.empty());
    }
}

TEST_F(AudioContext, ShutDownEndsEveryKitObject)
{
    kqAudioContext* c = makeContext();
    // A sound, its sub-sound and a DSP are deliberately still held when the context goes away.
    kqSound* sound = kqAudioContext::createSound(c, "ram:/none.wav", kModeDefault, kCodecUnknown);
    ASSERT_NE(sound, nullptr);
    kqSound* sub = sound->getSubSound(0);
    ASSERT_NE(sub, nullptr);
    kqKitDSP* dsp = kqAudioContext::createDSPByType(c, 4);
    ASSERT_NE(dsp, nullptr);
    c->release(); // the kit takes its objects with it
    EXPECT_TRUE(kit.live.empty());
    const size_t before = kit.calls.size();
    // Nothing reaches the kit any more: the calls answer invalid-handle or their start value.
    EXPECT_EQ(kqAudioContext::releaseDSP(dsp), kKitInvalidHandle);
    EXPECT_EQ(kqAudioContext::setChannelVolume(sound->_channel, 0.5f), kKitInvalidHandle);
    EXPECT_EQ(kqAudioContext::getChannelVolume(sound->_channel), 0.0f);
    EXPECT_EQ(sound->play(false), kFailure);
    EXPECT_EQ(sound->setLoopCount(2), kKitInvalidHandle);
    EXPECT_EQ(sound->getOpenState(), kOpenStateError);
    EXPECT_EQ(kqAudioContext::createSound(c, "ram:/none.wav", kModeDefault, kCodecUnknown), nullptr);
    // Both sound objects outlive the context. The sub-sound's reference keeps the parent alive, so
    // the count stays 2 here, and releasing the sub-sound then frees both.
    sound->release(); // the sub-sound still holds its parent
    EXPECT_EQ(kqSound::getLiveCount(), 2);
    sub->release();
    EXPECT_EQ(kqSound::getLiveCount(), 0);
    // The sounds were destroyed without a kit release call, since their kit objects went with the
    // system.
    EXPECT_EQ(kit.calls.size(), before);
    EXPECT_TRUE(kit.staleUses.empty());
}

TEST_F(AudioContext, ASecondStartUpAfterShutDown)
{
    kqAudioContext* c = makeContext();
    // An explicit shutdown keeps the context object itself, so the same object can start again,
    // which creates a second event system.
    EXPECT_EQ(c->shutdown(), 0);
    EXPECT_EQ(c->_system, nullptr);
    EXPECT_TRUE(kit.live.empty());
    EXPECT_EQ(c->initialize(), kSuccess);
    EXPECT_EQ(kit.count(kqKitCall::eventSystemCreate), 2);
    c->update();
    EXPECT_EQ(kit.count(kqKitCall::eventSystemUpdate), 1);
}

TEST_F(AudioContext, DebugLevelAndDiskLock)
{
    kqAudioContext* c = makeContext();
    // Levels 1 to 3 have flag words of their own; numbers outside that range, such as 7 and -1,
    // turn the output off like 0.
    const std::pair<int32_t, uint32_t> levels[] = {{0, 0}, {1, 0xFFFF}, {2, 0x1401}, {3, 0x1402}, {7, 0}, {-1, 0}};
    for (auto [level, flags] : levels)
    {
        c->setDebugLevel(level);
        EXPECT_EQ(kit.last(kqKitCall::debugSetLevel)->args[0].asUint(), flags) << level;
    }
    c->setLocked(true);
    // Locking twice reaches the kit once, because only a change of state is passed on. Unlocking
    // is such a change and makes the second call.
    c->setLocked(true);
    EXPECT_EQ(kit.count(kqKitCall::fileSetDiskBusy), 1);
    c->setLocked(false);
    EXPECT_EQ(kit.count(kqKitCall::fileSetDiskBusy), 2);
    EXPECT_EQ(kit.last(kqKitCall::fileSetDiskBusy)->args[0].asInt(), 0);
}

TEST_F(AudioContext, MemoryCallbacksPickPoolsAndKeepOwners)
{
    makeContext();
    struct Case
    {
        uint32_t type;
        int pool;
    };
    // The bits have a precedence: 0x800000 wins over 0x100000 and over 0x400000, so both combined
    // rows give pool 24. A type with none of the three, such as 0x1, falls back to pool 22.
    const Case cases[] = {{0, 22}, {0x800000 | 0x100000, 24}, {0x100000, 11}, {0x400000, 10}, {0x400000 | 0x800000, 24},
                          {0x1, 22}};
    for (const Case& k : cases)
        EXPECT_EQ(kqAudioContext::getMemoryPoolForKitType(k.type), Vyx::Core::kqGetMemoryPool(k.pool)) << k.type;
    kqMemoryPool* audio = kqAudioContext::getMemoryPoolForKitType(0);
    const auto before = audio->getStatistics();
    // A request for 1 byte must be counted as at least 4.
    void* small = audioKitAlloc(1, 0);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(Vyx::Core::kqGetOwningMemoryPool(small), audio);
    EXPECT_GE(audio->getStatistics().user - before.user, 4u);
    // A resize whose type names another pool stays in the block's own pool.
    void* scratch = audioKitAlloc(64, 0x800000);
    kqMemoryPool* owner = Vyx::Core::kqGetOwningMemoryPool(scratch);
    // Type 0 alone would pick pool 22, while the block was allocated with the type bit of pool 24.
    void* grown = audioKitRealloc(scratch, 4096, 0);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(Vyx::Core::kqGetOwningMemoryPool(grown), owner);
    audioKitFree(grown, 0);
    // The type given here names pool 10 although the block lies in pool 22. Freeing goes by the
    // block's owner, or the block count below would not return to its start.
    audioKitFree(small, 0x400000);
    audioKitFree(nullptr, 0);
    EXPECT_EQ(audio->getStatistics().blocks, before.blocks);
}

class AudioFiles : public kqAudioFakeTest
{
protected:
    // Tests compare this count with an earlier reading, so files opened elsewhere do not disturb
    // them.
    int32_t liveFiles() { return Vyx::Core::kqFile::getClassMetaSafe()->getInstanceCount(false); }
};

TEST_F(AudioFiles, OpenReadSeekClose)
{
    makeContext();
    char data[] = "0123456789";
    ASSERT_EQ(Vyx::Core::kqFileContext::getInstance()->addMemoryFile("ram:/ten.bin", data, 10), kSuccess);
    unsigned size = 0;
    void* handle = nullptr;
    // Starts out non-null so that the open can be seen to clear it.
    void* user = &size;
    const int32_t files = liveFiles();
    EXPECT_EQ(audioKitFileOpen("ram:/missing.bin", 0, &size, &handle, &user), kKitFileNotFound);
    EXPECT_EQ(liveFiles(), files);
    // A null name is not an error: the open succeeds and gives a null handle.
    EXPECT_EQ(audioKitFileOpen(nullptr, 0, &size, &handle, &user), kKitOk);
    EXPECT_EQ(handle, nullptr);
    ASSERT_EQ(audioKitFileOpen("ram:/ten.bin", 0, &size, &handle, &user), kKitOk);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(user, nullptr);
    char buffer[16] = {};
    unsigned got = 0;
    EXPECT_EQ(audioKitFileRead(handle, buffer, 4, &got, nullptr), kKitOk);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(audioKitFileSeek(handle, 8, nullptr), kKitOk);
    EXPECT_EQ(audioKitFileRead(handle, buffer, 4, &got, nullptr), kKitFileEof); // a short read at the end
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(std::string(buffer, 2), "89");
    // The file has 10 bytes, so position 8 was accepted and 11 is refused.
    EXPECT_EQ(audioKitFileSeek(handle, 11, nullptr), kKitFileCouldNotSeek); // a failed seek is told
    EXPECT_EQ(audioKitFileRead(nullptr, buffer, 4, &got, nullptr), kKitInvalidParam);
    EXPECT_EQ(audioKitFileRead(handle, buffer, 4, nullptr, nullptr), kKitInvalidParam);
    EXPECT_EQ(audioKitFileSeek(nullptr, 0, nullptr), kKitInvalidParam);
    EXPECT_EQ(audioKitFileClose(nullptr, nullptr), kKitInvalidParam);
    EXPECT_EQ(audioKitFileClose(handle, nullptr), kKitOk);
    EXPECT_EQ(liveFiles(), files);
    // The read callback takes and gives back the disk around each read.
    EXPECT_EQ(kit.count(kqKitCall::fileSetDiskBusy), 4);
}

TEST_F(AudioFiles, AReadErrorIsNotTheEnd)
{
    makeContext();
    // The fixture's folder is what the `host:/` prefix opens below.
    const std::string path = appFolder + "/tail.bin";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::string bytes(4096, 'a');
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    fclose(f);
    unsigned size = 0;
    void* handle = nullptr;
    ASSERT_EQ(audioKitFileOpen("host:/tail.bin", 0, &size, &handle, nullptr), kKitOk);
    ASSERT_EQ(size, 4096u);
    ASSERT_EQ(truncate(path.c_str(), 100), 0); // the file loses its tail under the reader
    char buffer[512];
    unsigned got = 0;
    // The seek passes because 1000 is checked against the 4096 bytes known from the open, not
    // against the 100 now on disk.
    EXPECT_EQ(audioKitFileSeek(handle, 1000, nullptr), kKitOk);
    // By the size at opening, 1000 + 512 = 1512 is well before 4096, so getting no data cannot be
    // the normal end. Answering end-of-file would hide the damage from the kit.
    EXPECT_EQ(audioKitFileRead(handle, buffer, sizeof(buffer), &got, nullptr), kKitFileBad);
    EXPECT_EQ(audioKitFileClose(handle, nullptr), kKitOk);
}

} // namespace
