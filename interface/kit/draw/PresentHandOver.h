#pragma once
// Who presents the kit's layer on the window's one context: the main thread from the start
// (before the render device exists), the render thread from the hand-over on (decision 454).
// The main thread's frames and the hand-over run on the main thread, so its last frame has
// ended before the hand-over lets go of the context; the render thread's frames run only once
// the hand-over is done, so no frame comes from both.
#include <atomic>
#include <cstdint>
#include <functional>

namespace Vyx::Kit
{

class PresentHandOver
{
public:
    // Main thread: runs the frame while the main thread presents; false (nothing run) from the
    // hand-over's start on.
    bool presentOnMain(const std::function<void()>& frame)
    {
        if (mainStopped())
            return false;
        frame();
        _mainFrames.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    // Main thread, once: `letGo` lets the context go there (the main thread presents no more
    // from its start); then the render thread may present. Later calls do nothing (false).
    bool handOver(const std::function<void()>& letGo)
    {
        if (_handedOver.load(std::memory_order_relaxed) || _handingOver)
            return false;
        _handingOver = true;
        if (letGo)
            letGo();
        _handedOver.store(true, std::memory_order_release);
        return true;
    }
    // Render thread: runs the frame once handed over; false (nothing run) before.
    bool presentOnRender(const std::function<void()>& frame)
    {
        if (!_handedOver.load(std::memory_order_acquire))
            return false;
        frame();
        _renderFrames.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    // True once the hand-over is done (any thread).
    bool handedOver() const { return _handedOver.load(std::memory_order_acquire); }
    // Main thread: true from the hand-over's start (its let-go included) on.
    bool mainStopped() const { return _handingOver || handedOver(); }
    uint64_t mainFrames() const { return _mainFrames.load(std::memory_order_relaxed); }
    uint64_t renderFrames() const { return _renderFrames.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> _handedOver{false};
    bool _handingOver = false; // main thread only
    std::atomic<uint64_t> _mainFrames{0}, _renderFrames{0};
};

} // namespace Vyx::Kit
