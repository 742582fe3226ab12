// The device's context passed between two GL threads for 1,000 frames, each frame between
// acquireDevice and releaseDevice; a second holder is refused with a report.
#include <GLES2/gl2.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "engine/gfx/device/tests/support_gl_device.h"

using namespace Vyx;
using namespace Vyx::Gfx;

namespace
{

class DeviceHandoff : public Test::GlDeviceTest
{
};

// The lock guards the three plain fields. Both runners point at the same baton, and a change to a
// field is followed by a notify so that the waiting thread looks again.
struct Baton
{
    std::mutex lock;
    std::condition_variable changed;
    int turn = 0; // which thread runs the next frame
    int frames = 0;
    bool failed = false;
};

struct Runner
{
    kqVisualContext* device;
    Baton* baton;
    int me;
    int total;
};

// Takes turns with the other runner: wait for the turn, run one frame with the lock dropped, then
// take the lock again to count the frame and pass the turn. The other thread stays parked
// meanwhile because the turn has not moved.
void* runFrames(void* arg)
{
    auto* r = static_cast<Runner*>(arg);
    Baton& b = *r->baton;
    for (;;)
    {
        std::unique_lock<std::mutex> hold(b.lock);
        b.changed.wait(hold, [&] { return b.turn == r->me || b.frames >= r->total || b.failed; });
        if (b.frames >= r->total || b.failed)
            return nullptr;
        hold.unlock();
        bool ok = r->device->acquireDevice() == Core::kSuccess;
        if (ok)
        {
            r->device->beginScene();
            const float shade = float(r->me);
            // Thread 0 clears to blue and thread 1 to red, so the pixel read back shows whose
            // frame was drawn: for thread 1 the red byte is 255 and the blue byte 0.
            glClearColor(shade, 0.0f, 1.0f - shade, 1.0f);
            r->device->clearRenderDestination(1);
            std::array<uint8_t, 4> p{};
            glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
            ok = p[0] == (r->me ? 255 : 0) && p[2] == (r->me ? 0 : 255);
            r->device->endScene();
            // The release stands left of the && so that it runs even when the pixel was wrong;
            // otherwise the context would stay with this thread.
            ok = r->device->releaseDevice() == Core::kSuccess && ok;
            ok = ok && vxg::currentContext() == nullptr;
        }
        hold.lock();
        if (!ok)
            b.failed = true;
        ++b.frames;
        b.turn = 1 - r->me;
        b.changed.notify_all();
    }
}

// The step moves 0, 1 (device held), 2 (told to let go), 3 (released). The holder writes 1 and 3,
// the test writes 2.
struct Holder
{
    kqVisualContext* device;
    std::atomic<int> step{0};
};

void* holdThenRelease(void* arg)
{
    auto* h = static_cast<Holder*>(arg);
    h->device->acquireDevice();
    h->step = 1;
    while (h->step.load() != 2)
        ;
    h->device->releaseDevice();
    h->step = 3;
    return nullptr;
}

} // namespace

TEST_F(DeviceHandoff, TheContextPassesBetweenTwoThreadsForAThousandFrames)
{
    KQ_OPEN_GL_DEVICE();
    // Opening left the context current on the test's own thread, and it must be given up before a
    // runner can acquire it.
    ASSERT_EQ(device()->releaseDevice(), Core::kSuccess);
    ASSERT_EQ(vxg::currentContext(), nullptr);
    Baton baton;
    Runner a{device(), &baton, 0, 1000}, b{device(), &baton, 1, 1000};
    vxg::Thread ta, tb;
    ASSERT_EQ(vxg::threadStart(&ta, &runFrames, &a), vxg::kOk);
    ASSERT_EQ(vxg::threadStart(&tb, &runFrames, &b), vxg::kOk);
    vxg::threadJoin(&ta);
    vxg::threadJoin(&tb);
    EXPECT_FALSE(baton.failed);
    EXPECT_GE(baton.frames, 1000);
    EXPECT_EQ(device()->acquireDevice(), Core::kSuccess);
}

TEST_F(DeviceHandoff, ASecondHolderIsRefusedWithAReportUntilTheFirstReleases)
{
    KQ_OPEN_GL_DEVICE();
    ASSERT_EQ(device()->releaseDevice(), Core::kSuccess);
    Holder h{device()};
    vxg::Thread t;
    ASSERT_EQ(vxg::threadStart(&t, &holdThenRelease, &h), vxg::kOk);
    while (h.step.load() != 1)
        ;
    // Reports from opening are dropped, so the text looked for must come from the refused acquire.
    reports().clear();
    EXPECT_EQ(device()->acquireDevice(), Core::kFailure);
    EXPECT_TRUE(reported("another thread"));
    h.step = 2;
    vxg::threadJoin(&t);
    EXPECT_EQ(h.step.load(), 3);
    EXPECT_EQ(device()->acquireDevice(), Core::kSuccess);
}
