#include "game/presentation/RenderThread.h"

#include <chrono>

#include "engine/attrs/core/kqAttrQueue.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/system/kqThread.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "platform/gfx/vxg.h"

namespace Vyx::Game {

RenderThread::RenderThread(Attrs::kqAttrQueue* queue) : _queue(queue) {}

RenderThread::~RenderThread() { stop(); }

bool RenderThread::start(size_t stackBytes)
{
    if (_thread || !_queue)
        return false;
    _thread = std::make_unique<Core::kqOsxThread>();
    _thread->setName(kName);
    _thread->_function = &RenderThread::body;
    _thread->_arg = this;
    if (_thread->setStackSize(unsigned(stackBytes)) != Core::kSuccess)
    {
        Core::kqReportHandler::reportError("RenderThread: no %zu-byte stack", stackBytes);
        _thread.reset();
        return false;
    }
    _queue->setThreaded(true);
    _context = _queue->_visualContext ? static_cast<vxg::Context*>(_queue->_visualContext->getNativeDeviceHandle())
                                      : nullptr;
    if (_context)
        vxg::setParkRequest(_context, &RenderThread::letGo, this);
    _run.store(true);
    // Running from here: the thread's end clears it.
    _running.store(true);
    if (_thread->start() != Core::kSuccess)
    {
        if (_context)
            vxg::setParkRequest(_context, nullptr, nullptr);
        _running.store(false);
        _run.store(false);
        _queue->setThreaded(false);
        _thread.reset();
        return false;
    }
    return true;
}

void RenderThread::wake() { _wake.release(); }

void RenderThread::stop()
{
    if (!_thread)
        return;
    _run.store(false);
    _wake.release();
    int result = 0;
    _thread->waitForResult(true, &result);
    _thread.reset();
    if (_context)
        vxg::setParkRequest(_context, nullptr, nullptr);
}

void RenderThread::letGo(vxg::Context*, void* self)
{
    // Only the wake-up: vxg has the asker wait for the let-go, which comes at this thread's
    // next turn's end (a spare wake-up finds no frame to draw).
    static_cast<RenderThread*>(self)->_wake.release();
}

void RenderThread::answerLetGo()
{
    if (_context && vxg::isAskedFor(_context))
        vxg::releaseParked(_context);
}

size_t RenderThread::stackBytes() const { return _thread ? _thread->_stackSize : 0; }

int32_t RenderThread::body(void* self) { return static_cast<RenderThread*>(self)->run(); }

namespace {
std::atomic<RenderThread::IdlePresent> idlePresent{nullptr};
std::atomic<void*> idleUser{nullptr};
std::atomic<int32_t> idleIntervalMs{33};
} // namespace

void RenderThread::setIdlePresent(IdlePresent present, void* user, int32_t intervalMs)
{
    idleUser.store(user);
    idleIntervalMs.store(intervalMs > 0 ? intervalMs : 33);
    idlePresent.store(present);
}

void RenderThread::waitForWake()
{
    for (;;)
    {
        IdlePresent present = idlePresent.load();
        if (!present || !_context)
        {
            _wake.acquire();
            return;
        }
        if (_wake.try_acquire_for(std::chrono::milliseconds(idleIntervalMs.load())))
            return;
        answerLetGo();
        if (!_run.load())
            return;
        // A context nobody holds (before the game's first frame, after a loader's bracket) is
        // taken parked, so the kit shows while no frame comes; nothing is taken from an asker.
        if (vxg::currentContext() != _context)
            vxg::takeParked(_context);
        if (vxg::currentContext() == _context && vxg::isParked(_context))
            present(_context, idleUser.load());
    }
}

int32_t RenderThread::run()
{
    vxg::keepOnRelease(_context != nullptr);
    // A frame's end may start the next (a submit waiting with it): that one is drawn at once,
    // its wake-up left for the next pass. No yield between frames: the game thread just woken
    // would take this thread's processor for its next frame's build.
    bool running = true;
    while (running)
    {
        waitForWake();
        while (true)
        {
            answerLetGo();
            if (!_run.load())
            {
                running = false;
                break;
            }
            if (_queue->render() != Core::kSuccess)
                break;
            _drawn.fetch_add(1);
        }
    }
    // The last call: a frame still pending is drawn and frame-done handed back.
    _queue->setThreaded(false);
    vxg::keepOnRelease(false);
    if (_context)
        vxg::releaseParked(_context);
    answerLetGo();
    _running.store(false);
    return 0;
}

} // namespace Vyx::Game
