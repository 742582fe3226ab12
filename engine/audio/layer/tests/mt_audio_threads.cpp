// The kit's own threads in the engine's callbacks: streams opened without blocking and played
// by the real-time mixer read through engine files on the stream thread and allocate through
// the engine's pools on the mixer thread, while the game thread polls, holds the disk busy
// and releases what it made.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/audio/context/kqAudioContext.h"
#include "engine/audio/context/kqSound.h"
#include "engine/audio/layer/kqLayerAudioKit.h"
#include "engine/audio/layer/tests/support_layer.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "platform/audio/tests/support_vxa.h"

using namespace Vyx::Audio;
using Vyx::Core::kSuccess;

namespace
{

TEST(AudioThreads, StreamsPlayInRealTimeWhileTheGameThreadWorks)
{
    // The mixer thread runs in real time.
    const std::string folder = LayerTest::startLayer("/tmp/kq-audio-mt-XXXXXX", vxa::OutputType::kNoSound);
    ASSERT_FALSE(folder.empty());
    const std::vector<uint8_t> ogg = vxatest::makeOgg(48000, 330.0, 0.4);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(vxatest::writeBytes(folder + "/s" + std::to_string(i) + ".ogg", ogg));
    Vyx::Core::kqResult result;
    kqAudioContext* c = LayerTest::makeContext(&result);
    ASSERT_EQ(result, kSuccess);

    std::vector<kqSound*> streams;
    for (int i = 0; i < 4; ++i)
    {
        const std::string name = "host:/s" + std::to_string(i) + ".ogg";
        kqSound* s = kqAudioContext::createStream(c, name.c_str(), 0, 0, kModeStreaming, kCodecOGGVORBIS);
        ASSERT_NE(s, nullptr);
        streams.push_back(s);
    }
    int started = 0;
    for (int round = 0; round < 3000 && started < 4; ++round)
    {
        started = 0;
        for (kqSound* s : streams)
        {
            const OpenState state = s->getOpenState();
            if (state == kOpenStateReady && !s->_channel)
            {
                EXPECT_EQ(s->play(false), kSuccess);
            }
            started += s->_channel != 0;
        }
        c->update();
        usleep(1000);
    }
    EXPECT_EQ(started, 4);
    // Holding the disk keeps the stream thread's reads waiting; giving it back lets them on.
    c->setLocked(true);
    usleep(20000);
    c->setLocked(false);
    bool playing = true;
    for (int round = 0; round < 5000 && playing; ++round)
    {
        playing = false;
        for (kqSound* s : streams)
        {
            kqAudioContext::getChannelPositionMs(s->_channel);
            playing = playing || kqAudioContext::isChannelPlaying(s->_channel);
        }
        c->update();
        usleep(1000);
    }
    EXPECT_FALSE(playing);
    // The last stream goes after the context, the others before.
    for (size_t i = 0; i + 1 < streams.size(); ++i)
        streams[i]->release();
    c->release();
    streams.back()->release();
    EXPECT_EQ(kqSound::getLiveCount(), 0);
    LayerTest::endLayer(folder);
}

} // namespace
