// The kit's own threads against the caller's: a real-time mixer and the stream thread
// while channels are changed, sounds released and the disk held busy.
#include "platform/audio/tests/support_vxa.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace vxa;
using namespace vxatest;

namespace
{

// Reads the way the engine's callback does: under the kit's disk lock.
std::atomic<int> gLockedReads{0};
Result lockedRead(void* handle, void* buffer, unsigned size, unsigned* got, void* user)
{
    fileSetDiskBusy(1);
    Result r = MemoryFiles::read(handle, buffer, size, got, user);
    ++gLockedReads; // counted while the lock is held, so a holder sees every read done
    fileSetDiskBusy(0);
    return r;
}

template <class F> bool eventually(F done)
{
    for (int i = 0; i < 4000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

TEST(VxaThreads, RealTimeMixerAndStreamThreadWithCallersChangingChannels)
{
    MemoryFiles::clear();
    MemoryFiles::add("long.ogg", makeOgg(48000, 440, 30.0));
    MemoryFiles::add("short.wav", makeWav16(48000, 1, 800, 0.2));
    System* sys = makeSystem(OutputType::kNoSound, nullptr, 16, lockedRead);
    ASSERT_NE(sys, nullptr);
    Sound* stream = nullptr;
    ASSERT_EQ(systemCreateSound(sys, "long.ogg", kModeCreateStream | kModeLoopNormal, nullptr, &stream), kOk);
    Sound* blip = nullptr;
    ASSERT_EQ(systemCreateSound(sys, "short.wav", kModeDefault, nullptr, &blip), kOk);
    Channel music = 0;
    ASSERT_EQ(systemPlaySound(sys, kChannelFree, stream, false, &music), kOk);
    ASSERT_EQ(channelSetPriority(music, 0), kOk);  // never the one stolen for a blip
    EXPECT_TRUE(eventually([&] {
        unsigned ms = 0;
        channelGetPosition(music, &ms, TimeUnit::kMs);
        return ms > 50;
    }));

    std::atomic<bool> stop{false};
    std::thread fiddler([&] {
        while (!stop.load())
        {
            Channel ch = 0;
            if (systemPlaySound(sys, kChannelFree, blip, true, &ch) == kOk)
            {
                channelSetVolume(ch, 0.3f);
                channelSetPan(ch, -0.5f);
                channelSetPaused(ch, false);
            }
            channelSetFrequency(music, 47000.0f);
            systemUpdate(sys);
            std::this_thread::yield();
        }
    });
    // The disk held busy: the stream's reads wait, the mixer plays on from the ring.
    fileSetDiskBusy(1);
    int readsBefore = gLockedReads.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(gLockedReads.load(), readsBefore);
    fileSetDiskBusy(0);
    EXPECT_TRUE(eventually([&] { return gLockedReads.load() > readsBefore; }));
    stop = true;
    fiddler.join();
    OpenState st;
    soundGetOpenState(stream, &st, nullptr, nullptr);
    EXPECT_EQ(st, OpenState::kReady);
    EXPECT_EQ(soundRelease(stream), kOk);  // while its channel plays
    bool playing = true;
    EXPECT_EQ(channelIsPlaying(music, &playing), kErrInvalidHandle);
    EXPECT_EQ(soundRelease(blip), kOk);
    EXPECT_EQ(systemRelease(sys), kOk);
    EXPECT_EQ(MemoryFiles::openCount(), 0);
}

// Slow reads under the disk lock, so releases and moves land while the stream thread reads.
Result slowRead(void* handle, void* buffer, unsigned size, unsigned* got, void* user)
{
    fileSetDiskBusy(1);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    Result r = MemoryFiles::read(handle, buffer, size, got, user);
    fileSetDiskBusy(0);
    return r;
}

TEST(VxaThreads, StreamsReleasedAndMovedWhileTheStreamThreadReads)
{
    MemoryFiles::clear();
    MemoryFiles::add("long.ogg", makeOgg(48000, 440, 5.0));
    MemoryFiles::add("long.wav", makeWav16(48000, 2, 440, 5.0));
    System* sys = makeSystem(OutputType::kNoSound, nullptr, 8, slowRead);
    ASSERT_NE(sys, nullptr);
    for (int i = 0; i < 40; ++i)
    {
        Sound* s = nullptr;
        Mode m = kModeCreateStream | kModeLoopNormal | ((i & 1) ? kModeNonBlocking : 0);
        ASSERT_EQ(systemCreateSound(sys, (i & 2) ? "long.ogg" : "long.wav", m, nullptr, &s), kOk);
        Channel ch = 0;
        EXPECT_TRUE(eventually([&] { return systemPlaySound(sys, kChannelFree, s, false, &ch) == kOk; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(i % 7));
        channelSetPosition(ch, 1000, TimeUnit::kMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(i % 3));
        EXPECT_EQ(soundRelease(s), kOk);
    }
    // The system goes with streams playing and non-blocking opens still pending.
    for (int i = 0; i < 4; ++i)
    {
        Sound* s = nullptr;
        ASSERT_EQ(systemCreateSound(sys, "long.ogg", kModeCreateStream | kModeNonBlocking, nullptr, &s), kOk);
        Channel ch = 0;
        systemPlaySound(sys, kChannelFree, s, false, &ch);
    }
    EXPECT_EQ(systemRelease(sys), kOk);
    EXPECT_EQ(MemoryFiles::openCount(), 0);
    int current = -1;
    memoryGetStats(&current, nullptr, true);
    EXPECT_EQ(current, 0);
}

// A read that waits (with a generous bound, so a fault fails instead of hanging) until
// another caller has got through the kit.
struct Gate
{
    std::mutex m;
    std::condition_variable cv;
    bool reading = false, otherThrough = false, gaveUp = false;
} gGate;
Result gatedRead(void* handle, void* buffer, unsigned size, unsigned* got, void* user)
{
    std::unique_lock<std::mutex> lock(gGate.m);
    gGate.reading = true;
    gGate.cv.notify_all();
    if (!gGate.gaveUp && !gGate.cv.wait_for(lock, std::chrono::seconds(10), [] { return gGate.otherThrough; }))
        gGate.gaveUp = true;
    lock.unlock();
    return MemoryFiles::read(handle, buffer, size, got, user);
}

TEST(VxaThreads, ABlockingOpenReadsWithoutHoldingOtherCallersOrTheMixer)
{
    MemoryFiles::clear();
    MemoryFiles::add("a.wav", makeWav16(48000, 1, 440, 0.2));
    System* sys = nullptr;
    ASSERT_EQ(systemCreate(&sys), kOk);
    systemSetOutput(sys, OutputType::kNoSound);
    systemSetFileSystem(sys, MemoryFiles::open, MemoryFiles::close, gatedRead, MemoryFiles::seek, 2048);
    ASSERT_EQ(systemInit(sys, 4, kInitNormal, nullptr), kOk);
    std::thread other([&] {
        {
            std::unique_lock<std::mutex> lock(gGate.m);
            gGate.cv.wait(lock, [] { return gGate.reading; });
        }
        int playing = -1;
        EXPECT_EQ(systemGetChannelsPlaying(sys, &playing), kOk); // the kit lock is free
        std::lock_guard<std::mutex> lock(gGate.m);
        gGate.otherThrough = true;
        gGate.cv.notify_all();
    });
    Sound* snd = nullptr;
    ASSERT_EQ(systemCreateSound(sys, "a.wav", kModeDefault, nullptr, &snd), kOk);
    bool otherGotThroughDuringTheRead;
    {
        std::lock_guard<std::mutex> lock(gGate.m);
        otherGotThroughDuringTheRead = gGate.otherThrough;
    }
    other.join();
    EXPECT_TRUE(otherGotThroughDuringTheRead);
    EXPECT_EQ(soundRelease(snd), kOk);
    EXPECT_EQ(systemRelease(sys), kOk);
}

} // namespace
