// Streams through the audio context: an Ogg stream from inside an archive rendered at its
// pitch and length, and a read error of the engine's file callbacks ending a stream in its
// error state rather than as the end of the sound.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/context/kqAudioContext.h"
#include "engine/audio/context/kqSound.h"
#include "engine/audio/layer/kqLayerAudioKit.h"
#include "engine/audio/layer/tests/support_layer.h"
#include "engine/core/files/kqArchive.h"
#include "engine/core/files/kqArchiveWriter.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "platform/audio/tests/support_vxa.h"

using namespace Vyx::Audio;
using Vyx::Core::kSuccess;

namespace
{

class AudioStreams : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _folder = LayerTest::startLayer("/tmp/kq-audio-streams-XXXXXX", vxa::OutputType::kNoSoundManual);
        ASSERT_FALSE(_folder.empty());
        Vyx::Core::kqResult result;
        _context = LayerTest::makeContext(&result);
        ASSERT_EQ(result, kSuccess);
    }
    void TearDown() override
    {
        if (_context)
            _context->release();
        LayerTest::endLayer(_folder);
    }
    // Pumps until the stream has opened (non-blocking opens finish on the stream thread).
    OpenState waitOpen(kqSound* sound)
    {
        OpenState state = sound->getOpenState();
        for (int i = 0; i < 2000 && state == kOpenStateLoading; ++i)
        {
            usleep(1000);
            state = sound->getOpenState();
        }
        return state;
    }
    // Pumps block by block while the channel plays (bounded); the blocks pumped.
    unsigned pumpWhilePlaying(kqChannelHandle channel, unsigned limit)
    {
        unsigned blocks = 0;
        while (blocks < limit && kqAudioContext::isChannelPlaying(channel))
        {
            vxa::systemPumpBlocks(kqGetLayerSystem(), 1);
            ++blocks;
        }
        return blocks;
    }
    std::string _folder;
    kqAudioContext* _context = nullptr;
};

TEST_F(AudioStreams, AnOggStreamFromAnArchiveKeepsItsPitchAndLength)
{
    Vyx::Core::kqArchive::shutdown();
    ASSERT_EQ(Vyx::Core::kqArchive::initialize(), kSuccess);
    Vyx::Core::kqArchiveWriter writer({});
    writer.addBytes("music/tone.ogg", vxatest::makeOgg(48000, 440.0, 1.0));
    std::string error;
    ASSERT_TRUE(Vyx::Core::kqWriteArchiveFile(writer, (_folder + "/music.kqa").c_str(), error)) << error;
    Vyx::Core::kqArchive* archive = Vyx::Core::kqArchive::instantiateFromPool(nullptr);
    ASSERT_EQ(archive->mount("host:/music.kqa", nullptr), kSuccess);

    vxatest::Capture capture;
    capture.attach(kqGetLayerSystem());
    kqSound* stream = kqAudioContext::createStream(_context, "music/tone.ogg", 0, 0, kModeStreaming, kCodecOGGVORBIS);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(waitOpen(stream), kOpenStateReady);
    EXPECT_EQ(stream->getLengthMs(), 1000u);
    ASSERT_EQ(stream->play(false), kSuccess);
    const unsigned blocks = pumpWhilePlaying(stream->_channel, 400);
    EXPECT_NEAR(blocks * 512.0, 48000.0, 512.0) << "within one block of its length";
    ASSERT_GT(capture.frames.size(), 2u * 40000);
    EXPECT_NEAR(vxatest::measureHz(capture.frames.data() + 2 * 4800, 38400, 2, 48000.0), 440.0, 1.0);
    stream->release();
    _context->release();
    _context = nullptr;
    archive->unmount();
    archive->release();
    Vyx::Core::kqArchive::shutdown();
}

TEST_F(AudioStreams, AReadErrorMidStreamIsAnErrorNotTheEnd)
{
    const std::vector<uint8_t> ogg = vxatest::makeOgg(48000, 440.0, 30.0);
    const std::string path = _folder + "/long.ogg";
    ASSERT_TRUE(vxatest::writeBytes(path, ogg));
    kqSound* stream = kqAudioContext::createSound(_context, "host:/long.ogg", kModeStreaming, kCodecOGGVORBIS);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(stream->getOpenState(), kOpenStateReady);
    ASSERT_EQ(stream->play(false), kSuccess);
    pumpWhilePlaying(stream->_channel, 20);
    // The file loses its second half under the stream: the engine's reads come up short of
    // the size the file had when opened.
    ASSERT_EQ(truncate(path.c_str(), off_t(ogg.size() / 2)), 0);
    const unsigned blocks = pumpWhilePlaying(stream->_channel, 8000);
    EXPECT_EQ(stream->getOpenState(), kOpenStateError);
    EXPECT_LT(blocks * 512.0, 30.0 * 48000 * 0.75) << "it stopped near the failure, not at the end";
    stream->release();
}

// The game still holds the disk as it shuts the context down while a stream opens: the
// stream thread's reads wait for that hold, so the shut-down ends it before ending the kit,
// and a new context's streams read again.
TEST_F(AudioStreams, AShutDownWhileTheGameHoldsTheDiskEndsTheHold)
{
    ASSERT_TRUE(vxatest::writeBytes(_folder + "/held.ogg", vxatest::makeOgg(48000, 440.0, 0.5)));
    _context->setLocked(true);
    kqSound* stream = kqAudioContext::createStream(_context, "host:/held.ogg", 0, 0, kModeStreaming, kCodecOGGVORBIS);
    ASSERT_NE(stream, nullptr);
    std::promise<void> ended;
    std::future<void> done = ended.get_future();
    std::thread game([&] {
        _context->release();
        _context = nullptr;
        ended.set_value();
    });
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
    {
        ADD_FAILURE() << "the shut-down waited for the stream thread, which waited for the hold";
        vxa::fileSetDiskBusy(0);
    }
    game.join();
    int busy = 1;
    vxa::fileGetDiskBusy(&busy);
    EXPECT_EQ(busy, 0);
    stream->release();

    _context = kqAudioContext::instantiateFromPool(nullptr);
    ASSERT_EQ(_context->initialize(), kSuccess);
    EXPECT_FALSE(_context->_diskBusy);
    kqSound* again = kqAudioContext::createStream(_context, "host:/held.ogg", 0, 0, kModeStreaming, kCodecOGGVORBIS);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(waitOpen(again), kOpenStateReady);
    again->release();
}

} // namespace
