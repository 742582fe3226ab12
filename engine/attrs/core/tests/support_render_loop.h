#pragma once
// A render thread as the queue's owner runs it: the owner sets the queue threaded, starts
// the thread, wakes it once per submitted frame, and stops it by flag, wake-up and join.
// The thread's last call is setThreaded(false).
#include <atomic>
#include <semaphore>
#include <thread>

#include "engine/attrs/core/kqAttrQueue.h"

namespace Vyx::Attrs::Test
{

class RenderLoop
{
public:
    explicit RenderLoop(kqAttrQueue* queue) : _queue(queue) {}
    ~RenderLoop() { stop(); }

    // The owner sets the queue threaded before the thread exists, so no submit can slip
    // past the token rule while the thread starts.
    void start()
    {
        _queue->setThreaded(true);
        _run.store(true);
        _thread = std::thread([this] {
            while (true)
            {
                _wake.acquire();
                if (!_run.load())
                    break;
                // A frame whose end started the next draws that one too.
                while (_queue->render() == Core::kSuccess)
                    _frames.fetch_add(1);
            }
            _queue->setThreaded(false);
        });
    }
    void wake() { _wake.release(); }
    void stop()
    {
        if (!_thread.joinable())
            return;
        _run.store(false);
        _wake.release();
        _thread.join();
    }
    int32_t frames() const { return _frames.load(); }

private:
    kqAttrQueue* _queue;
    std::atomic<bool> _run{false};
    std::counting_semaphore<1 << 30> _wake{0};
    std::atomic<int32_t> _frames{0};
    std::thread _thread;
};

} // namespace Vyx::Attrs::Test
