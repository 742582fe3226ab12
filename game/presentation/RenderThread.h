#pragma once
// The render thread: woken once per submitted frame, it draws the frame through the hand-off
// queue (which takes the context, draws, lets it go and signals frame-done, in that order).
// Its stack is 1 MB: the software rasteriser runs deep on the caller's stack.
//
// Its release keeps the context current here (parked) until another thread asks for it: each
// eglMakeCurrent costs a few microseconds, and most frames nobody else wants the context. A
// taker's makeCurrent wakes this thread and waits; this thread lets the context go at its
// turn's end (a frame's, an idle present's); it takes it again at its next frame, or parked at
// an idle turn when nobody holds or asks for it. It lets it go for good when it stops.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <semaphore>

namespace Vyx::Core
{
class kqOsxThread;
}

namespace Vyx::Attrs
{
class kqAttrQueue;
}

namespace vxg
{
struct Context;
}

namespace Vyx::Game
{

class RenderThread
{
public:
    static constexpr const char* kName = "RenderThread";

    // Called on the render thread when no frame came for the interval and the context is
    // parked here (current, nobody asking for it; taken parked when nobody held it, also
    // before the first frame): the shell presents its kit alone then.
    using IdlePresent = void (*)(vxg::Context* context, void* user);
    static void setIdlePresent(IdlePresent present, void* user, int32_t intervalMs);

    explicit RenderThread(Attrs::kqAttrQueue* queue);
    ~RenderThread();
    RenderThread(const RenderThread&) = delete;
    RenderThread& operator=(const RenderThread&) = delete;

    // Puts the queue into threaded mode on the calling thread, then starts the thread.
    bool start(size_t stackBytes);
    // One wake-up per submitted frame.
    void wake();
    // Clears the run flag, wakes the thread and waits for it; it leaves threaded mode last.
    void stop();
    bool isRunning() const { return _running.load(); }
    int64_t drawnFrames() const { return _drawn.load(); }
    size_t stackBytes() const;

private:
    static int32_t body(void* self);
    // Waits for the next wake-up, presenting idle frames meanwhile when a hook is set.
    void waitForWake();
    int32_t run();
    // vxg's park request, on the taking thread: wakes this thread (vxg has the taker wait).
    static void letGo(vxg::Context* context, void* self);
    // At each turn's end: lets the context go while a thread waits for it.
    void answerLetGo();

    Attrs::kqAttrQueue* _queue;
    std::unique_ptr<Core::kqOsxThread> _thread;
    vxg::Context* _context = nullptr;
    std::counting_semaphore<1 << 30> _wake{0};
    std::atomic<bool> _run{false};
    std::atomic<bool> _running{false};
    std::atomic<int64_t> _drawn{0};
};

} // namespace Vyx::Game
