#pragma once
// The render thread: woken once per submitted frame, it draws the frame through the hand-off
// queue (which takes the context, draws, lets it go and signals frame-done, in that order).
// Its stack is 1 MB: the software rasteriser runs deep on the caller's stack.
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

namespace Vyx::Game
{

class RenderThread
{
public:
    static constexpr const char* kName = "RenderThread";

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
    int32_t run();

    Attrs::kqAttrQueue* _queue;
    std::unique_ptr<Core::kqOsxThread> _thread;
    std::counting_semaphore<1 << 30> _wake{0};
    std::atomic<bool> _run{false};
    std::atomic<bool> _running{false};
    std::atomic<int64_t> _drawn{0};
};

} // namespace Vyx::Game
