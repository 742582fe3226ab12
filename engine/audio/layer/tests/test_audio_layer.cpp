// The audio context over our audio-kit layer: sounds from engine files and archives, played
// into the hand-pumped null sink, and the release order of a context and what it made.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>
#include <string>
#include <vector>

#include "engine/audio/context/kqAudioContext.h"
#include "engine/audio/context/kqSound.h"
#include "engine/audio/layer/kqLayerAudioKit.h"
#include "engine/audio/layer/tests/support_layer.h"
#include "engine/core/files/kqArchive.h"
#include "engine/core/files/kqArchiveWriter.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "platform/audio/tests/support_vxa.h"

using namespace Vyx::Audio;
using Vyx::Core::kSuccess;

namespace
{

// A mono 16-bit WAV of a sine tone.
std::vector<uint8_t> toneWav(int rate, double hz, unsigned frames)
{
    return vxatest::makeToneWav(rate, 1, hz, frames, 0.3);
}

// Each test gets its own folder and layer, and makes its context through start() or by hand. The
// fixture keeps no context pointer: TearDown asks the singleton, so a test that stopped at a
// failed ASSERT still gets its context released.
class AudioLayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This sink mixes only when a test pumps it, so frame counts do not depend on timing.
        _folder = LayerTest::startLayer("/tmp/kq-audio-layer-XXXXXX", vxa::OutputType::kNoSoundManual);
        ASSERT_FALSE(_folder.empty());
    }
    void TearDown() override
    {
        // A test that already released its context leaves nothing here. One that is left has to go
        // before endLayer takes the kit away.
        if (kqAudioContext* c = Vyx::Core::kqTSingleton<kqAudioContext>::getInstanceIfCreated())
            c->release();
        LayerTest::endLayer(_folder);
    }
    kqAudioContext* start()
    {
        Vyx::Core::kqResult result;
        kqAudioContext* c = LayerTest::makeContext(&result);
        // EXPECT, since a gtest ASSERT returns without a value and cannot be used in a function
        // that returns a pointer.
        EXPECT_EQ(result, kSuccess);
        return c;
    }
    void writeFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        // A failed ASSERT leaves this helper only; the calling test goes on.
        ASSERT_TRUE(vxatest::writeBytes(_folder + "/" + name, bytes)) << name;
    }
    // Pumps blocks until the channel ends (bounded); the frames mixed.
    uint64_t playOut(kqChannelHandle channel, uint64_t limitFrames)
    {
        // The system's running total replaces this value on each turn, so blocks pumped before the
        // call count too, towards the result and towards limitFrames. A channel that has already
        // ended gives 0.
        uint64_t frames = 0;
        while (kqAudioContext::isChannelPlaying(channel) && frames < limitFrames)
        {
            vxa::systemPumpBlocks(kqGetLayerSystem(), 1);
            vxa::systemGetFramesMixed(kqGetLayerSystem(), &frames);
        }
        return frames;
    }
    std::string _folder;
};

TEST_F(AudioLayer, TheKitStartsWithTheGamesSettings)
{
    kqAudioContext* c = start();
    EXPECT_TRUE(c->isInitialized());
    EXPECT_EQ(c->_dspBufferSize, 512);
    EXPECT_EQ(c->_dspBufferCount, 4);
    unsigned length = 0;
    int count = 0;
    // Asks the kit itself, as the two fields above would hold 512 and 4 even if start-up had never
    // passed them on.
    EXPECT_EQ(vxa::systemGetDSPBufferSize(kqSys(c), &length, &count), vxa::kOk);
    EXPECT_EQ(length, 512u);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(kqAudioContext::getChannelsPlaying(c), 0);
    // The -1 makes the check on current fail if the call writes nothing.
    int current = -1, most = -1;
    EXPECT_EQ(kqAudioContext::getMemoryStats(c, &current, &most), 0);
    EXPECT_GT(current, 0); // the kit's allocations went through the engine's callbacks
}

// The real layer with one call made to fail: what a failed start-up leaves behind.
class kqFailingLayerKit final : public kqAudioKit
{
public:
    kqKitCall failing = kqKitCall::Count;
    int32_t call(kqKitCall id, const kqKitArg* args, int32_t count) override
    {
        // The chosen call never reaches the layer. All others do, so the steps before the failure
        // really take hold and have to be undone.
        if (id == failing)
            return vxa::kErrInternal;
        return kqGetLayerAudioKit()->call(id, args, count);
    }
};

TEST_F(AudioLayer, AFailureAtEachStartUpStepLeavesTheLayerEmpty)
{
    // A step that start-up never called would let initialize() succeed, so the kFailure check
    // below also shows that each of these calls is reached.
    const kqKitCall steps[] = {kqKitCall::eventSystemCreate,         kqKitCall::systemSetFileSystem,
                               kqKitCall::systemSetSoftwareChannels, kqKitCall::systemSetStreamBufferSize,
                               kqKitCall::systemGetDSPBufferSize,    kqKitCall::systemSetDSPBufferSize,
                               kqKitCall::systemSetSpeakerMode,      kqKitCall::eventSystemInit};
    kqFailingLayerKit kit;
    // This takes the place of the layer kit that SetUp installed. The kit is a local object, so
    // the layer goes back in before the test returns and the engine is not left with its address.
    kqSetAudioKit(&kit);
    for (kqKitCall step : steps)
    {
        SCOPED_TRACE(kqGetKitCallName(step));
        kit.failing = step;
        kqAudioContext* c = kqAudioContext::instantiateFromPool(nullptr);
        c->_usePrologic = true;
        Vyx::Core::kqMemoryPool* audio = kqAudioContext::getMemoryPoolForKitType(0);
        Vyx::Core::kqMemoryPool* own = c->getMemoryPool();
        // Taken once the context exists but before it starts, so the comparison covers what
        // start-up itself allocated.
        const auto audioBefore = audio->getStatistics();
        const auto ownBefore = own->getStatistics();
        EXPECT_EQ(c->initialize(), Vyx::Core::kFailure);
        EXPECT_EQ(c->_system, nullptr);
        // Neither the engine's pools nor the layer may keep anything from the failed start. The -1
        // tells a real zero from a value that was not written.
        int current = -1, most = 0;
        EXPECT_EQ(vxa::memoryGetStats(&current, &most, true), vxa::kOk);
        EXPECT_EQ(current, 0) << "the layer holds nothing";
        EXPECT_EQ(audio->getStatistics().blocks, audioBefore.blocks);
        EXPECT_EQ(audio->getStatistics().user, audioBefore.user);
        EXPECT_EQ(own->getStatistics().blocks, ownBefore.blocks);
        // A context that failed to start is still an object to release; the next step makes a new
        // one.
        c->release();
    }
    kqUseLayerAudioKit();
}

TEST_F(AudioLayer, ASoundPlaysFromInsideAnArchive)
{
    // Restarts the archive system, so that mounts from earlier tests do not matter.
    Vyx::Core::kqArchive::shutdown();
    ASSERT_EQ(Vyx::Core::kqArchive::initialize(), kSuccess);
    Vyx::Core::kqArchiveWriter writer({});
    writer.addBytes("sounds/tone.wav", toneWav(48000, 440.0, 24000)); // half a second
    writer.addBytes("other.bin", std::vector<uint8_t>(70000, 7));
    std::string error;
    ASSERT_TRUE(Vyx::Core::kqWriteArchiveFile(writer, (_folder + "/pack.kqa").c_str(), error)) << error;
    Vyx::Core::kqArchive* archive = Vyx::Core::kqArchive::instantiateFromPool(nullptr);
    // "host:/" leads to the scratch folder, where the archive was just written. The sound's path
    // below has no such prefix and is found through the mount.
    ASSERT_EQ(archive->mount("host:/pack.kqa", nullptr), kSuccess);
    {
        // The inner block ends the sound and the context before the archive they read from is
        // unmounted.
        kqAudioContext* c = start();
        kqSound* sound = kqAudioContext::createSound(c, "sounds/tone.wav", kModeDefault, kCodecUnknown);
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->getOpenState(), kOpenStateReady);
        EXPECT_EQ(sound->getLengthMs(), 500u);
        ASSERT_EQ(sound->play(false), kSuccess);
        // Ten blocks of 512 are 5120 frames, or 106.7 ms at 48 frames a millisecond, so a position
        // of 106 or 107 passes.
        vxa::systemPumpBlocks(kqGetLayerSystem(), 10);
        uint64_t mixed = 0;
        vxa::systemGetFramesMixed(kqGetLayerSystem(), &mixed);
        // The channel's position is the frames mixed, within a millisecond.
        EXPECT_NEAR(double(kqAudioContext::getChannelPositionMs(sound->_channel)), mixed / 48.0, 1.0);
        // The limit is three seconds, six times the sound's length: a channel that never ends
        // fails the checks below instead of hanging the test.
        const uint64_t frames = playOut(sound->_channel, 48000 * 3);
        EXPECT_FALSE(kqAudioContext::isChannelPlaying(sound->_channel));
        // 24000 / 512 is 46.875, so a channel that ends in the 47th block gives 24064 frames, 64
        // over.
        EXPECT_NEAR(double(frames), 24000.0, 512.0); // within one block of its length
        // The ended channel's handle is stale now.
        EXPECT_EQ(kqAudioContext::setChannelVolume(sound->_channel, 0.5f), vxa::kErrInvalidHandle);
        sound->release();
        c->release();
    }
    archive->unmount();
    archive->release();
    Vyx::Core::kqArchive::shutdown();
}

TEST_F(AudioLayer, AMissingOrBrokenFileGivesNoSound)
{
    kqAudioContext* c = start();
    EXPECT_EQ(kqAudioContext::createSound(c, "host:/missing.wav", kModeDefault, kCodecUnknown), nullptr);
    // Seven bytes: the file opens, but it stops inside the RIFF chunk's size field.
    writeFile("broken.wav", {'R', 'I', 'F', 'F', 1, 2, 3});
    EXPECT_EQ(kqAudioContext::createSound(c, "host:/broken.wav", kModeDefault, kCodecUnknown), nullptr);
    // A failed create must not leave a half-made sound object behind.
    EXPECT_EQ(kqSound::getLiveCount(), 0);
    // 2205 frames at 22050 Hz last 100 ms. Counted at 48000 Hz they would give about 46, so the
    // length has to come from the sound's own rate.
    const std::vector<uint8_t> wav = toneWav(22050, 1000.0, 2205);
    kqSound* fromMemory = kqAudioContext::createSoundFromMemory(c, wav.data(), uint32_t(wav.size()), kModeDefault,
                                                                kCodecWAV);
    ASSERT_NE(fromMemory, nullptr);
    EXPECT_EQ(fromMemory->getLengthMs(), 100u);
    fromMemory->release();
}

// The game holding the disk may still open a sound itself: its reads run under that hold,
// and the hold outlasts them.
TEST_F(AudioLayer, ASoundOpensOnTheThreadThatHoldsTheDisk)
{
    writeFile("tone.wav", toneWav(48000, 440.0, 4800));
    kqAudioContext* c = start();
    std::promise<kqSound*> made;
    std::future<kqSound*> done = made.get_future();
    // The sound is opened on a second thread so that a deadlock shows up as a timed-out wait here.
    // The same thread takes the hold and opens the sound, which is the case under test.
    std::thread game([&] {
        c->setLocked(true);
        kqSound* sound = kqAudioContext::createSound(c, "host:/tone.wav", kModeDefault, kCodecUnknown);
        int busy = 0;
        // Asked after the sound's reads are done: had they cleared the hold on their way out, this
        // would read 0.
        vxa::fileGetDiskBusy(&busy);
        EXPECT_EQ(busy, 1) << "the game's hold outlasts the reads";
        c->setLocked(false);
        made.set_value(sound);
    });
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
    {
        ADD_FAILURE() << "the reads waited for the hold of their own thread";
        // Frees the stuck reads so that the join below can return and the test can report its
        // failure.
        vxa::fileSetDiskBusy(0);
    }
    game.join();
    kqSound* sound = done.get();
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->getLengthMs(), 100u);
    sound->release();
}

// The parameter rows reach the layer with every argument its calls take.
TEST_F(AudioLayer, DSPParameterRowsReadTheKitsValues)
{
    kqAudioContext* c = start();
    kqKitDSP* highPass = kqAudioContext::createDSPByType(c, 4);
    ASSERT_NE(highPass, nullptr);
    ASSERT_GT(kqAudioContext::getDSPNumParameters(highPass), 0);
    ASSERT_EQ(kqAudioContext::setDSPParameter(highPass, 0, 500.0f), vxa::kOk);
    // An exact comparison is fine, as 500 has an exact float value and nothing is computed from
    // it.
    EXPECT_EQ(kqAudioContext::getDSPParameter(highPass, 0), 500.0f);
    // Equal starting values make the strict comparison below fail if the call leaves them alone.
    float minimum = -1, maximum = -1;
    // The direct layer call gives the reference values that the context's two getters must match.
    ASSERT_EQ(vxa::dspGetParameterInfo(highPass, 0, nullptr, nullptr, nullptr, 0, &minimum, &maximum), vxa::kOk);
    EXPECT_LT(minimum, maximum);
    EXPECT_EQ(kqAudioContext::getDSPParameterMin(highPass, 0), minimum);
    EXPECT_EQ(kqAudioContext::getDSPParameterMax(highPass, 0), maximum);
    EXPECT_EQ(kqAudioContext::releaseDSP(highPass), vxa::kOk);
}

// The context goes first, then what it made: nothing reaches freed kit memory (the sanitizer
// build checks it), and every engine object is gone at the end.
TEST_F(AudioLayer, ReleasingTheContextBeforeItsSoundsAndDSPs)
{
    writeFile("tone.wav", toneWav(48000, 440.0, 4800));
    kqAudioContext* c = start();
    kqSound* tone = kqAudioContext::createSound(c, "host:/tone.wav", kModeDefault, kCodecUnknown);
    ASSERT_NE(tone, nullptr);
    // A container of one sub-sound, made through the kit as a sound bank would be.
    vxa::CreateSoundExInfo info{};
    info.cbSize = int(sizeof(info));
    info.numChannels = 1;
    info.defaultFrequency = 48000;
    info.format = vxa::SoundFormat::kPcm16;
    info.numSubSounds = 1;
    vxa::Sound* bank = nullptr;
    ASSERT_EQ(vxa::systemCreateSound(kqSys(c), nullptr, vxa::kModeOpenUser, &info, &bank), vxa::kOk);
    // The engine object is made empty and given the kit's sound by hand, as no create call of the
    // context made this one.
    kqSound* container = kqSound::instantiateFromPool(nullptr);
    container->_sound = bank;
    ASSERT_EQ(container->setSubSound(0, tone), 0);
    // sub has its own release below besides tone's, and the live count of 0 at the end depends on
    // both.
    kqSound* sub = container->getSubSound(0);
    ASSERT_NE(sub, nullptr);
    kqKitDSP* lowPass = kqAudioContext::createDSPByType(c, 15);
    ASSERT_NE(lowPass, nullptr);
    EXPECT_EQ(kqAudioContext::getDSPType(lowPass), 15);
    ASSERT_EQ(tone->play(true), kSuccess);
    // With the DSP on a channel, the context's release has to deal with one that is in use.
    EXPECT_NE(kqAudioContext::addChannelDSP(tone->_channel, lowPass), nullptr);

    c->release();
    // lowPass still holds the old address, but the DSP went with the kit, so the call must refuse
    // it and not follow it.
    EXPECT_EQ(kqAudioContext::releaseDSP(lowPass), vxa::kErrInvalidHandle);
    // A getter has no result code to return, so a channel that is gone reads as 0.
    EXPECT_EQ(kqAudioContext::getChannelVolume(tone->_channel), 0.0f);
    sub->release();
    tone->release();
    container->release();
    EXPECT_EQ(kqSound::getLiveCount(), 0);
    // The sounds did not keep the context alive, and TearDown finds nothing left to release.
    EXPECT_EQ(Vyx::Core::kqTSingleton<kqAudioContext>::getInstanceIfCreated(), nullptr);
}

} // namespace
