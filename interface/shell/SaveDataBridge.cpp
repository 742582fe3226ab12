#include "interface/shell/SaveDataBridge.h"

#include <chrono>
#include <thread>

namespace Vyx::Shell {

namespace {

bool always() { return true; }

} // namespace

SaveDataBridge::SaveDataBridge(SaveStore& store, MainQueue& main) : _store(store), _main(main) {}

SaveDataBridge::~SaveDataBridge()
{
    shutdown();
    *_alive = false;
}

SaveDataBridge::Request SaveDataBridge::single(std::function<bool()> allowed, StoreCall call)
{
    return {std::move(allowed), [call = std::move(call)](const std::function<bool(const StoreCall&)>& step) {
                step(call);
            }};
}

void SaveDataBridge::postToMain(std::function<void()> work)
{
    _main.post([alive = _alive, work = std::move(work)] {
        if (*alive)
            work();
    });
}

void SaveDataBridge::submit(Request request, bool wait)
{
    if (_shutDown)
        return;
    if (!wait)
        postToMain([this, request = std::move(request)]() mutable { runOnMainThread(std::move(request), false); });
    else if (_main.isMainThread())
        runOnMainThread(std::move(request), false);
    else
        runOnGameThread(request);
}

// The fault mended (decision 983): a game-thread request that found a call running was
// dropped, losing quit and song data; it now waits its turn.
void SaveDataBridge::runOnGameThread(const Request& request)
{
    PassLock::Released away; // the main thread's saves may run while this one waits
    {
        std::unique_lock<std::mutex> hold(_lock);
        ++_waiting;
        _idle.wait(hold, [&] { return !_busy || _shutDown; });
        --_waiting;
        if (_shutDown)
            return;
        _busy = true;
    }
    if (request.allowed())
        request.body([this](const StoreCall& call) {
            return !_shutDown && _main.performAndWait([&] { call(_store); }, _shutDown);
        });
    release();
}

// The main thread never waits for the game thread: a request finding a call running (the
// game thread's, its method queued on this thread) goes in line and runs after it.
void SaveDataBridge::runOnMainThread(Request request, bool front)
{
    {
        std::lock_guard<std::mutex> hold(_lock);
        if (_shutDown)
            return;
        if (_busy)
        {
            if (front)
                _queued.push_front(std::move(request));
            else
                _queued.push_back(std::move(request));
            return;
        }
        _busy = true;
    }
    {
        PassLock::Held between(_passLock.load()); // between game passes
        if (request.allowed())
            request.body([this](const StoreCall& call) {
                call(_store);
                return true;
            });
    }
    release();
}

void SaveDataBridge::release()
{
    bool drain = false;
    {
        std::lock_guard<std::mutex> hold(_lock);
        _busy = false;
        _idle.notify_all();
        if (!_queued.empty() && !_drainPosted && !_shutDown)
            drain = _drainPosted = true;
    }
    if (drain)
        postToMain([this] { drainQueued(); });
}

// One queued request a pass; its release posts the next.
void SaveDataBridge::drainQueued()
{
    Request next;
    {
        std::lock_guard<std::mutex> hold(_lock);
        _drainPosted = false;
        if (_queued.empty() || _busy || _shutDown)
            return; // a game-thread call took the store: its release drains
        next = std::move(_queued.front());
        _queued.pop_front();
    }
    runOnMainThread(std::move(next), true);
}

template <typename T> T SaveDataBridge::askOnMain(const std::function<T()>& question, T none)
{
    if (_shutDown)
        return none;
    if (_main.isMainThread())
        return question();
    T answer = none;
    PassLock::Released away;
    _main.performAndWait([&] { answer = question(); }, _shutDown);
    return answer;
}

void SaveDataBridge::load() { submit(single(always, [](SaveStore& s) { s.load(); }), true); }

bool SaveDataBridge::isLoading() const { return _store.isLoading(); }

void SaveDataBridge::loadGameData(bool wait)
{
    submit(single(always, [](SaveStore& s) { s.loadGameData(); }), wait);
}

void SaveDataBridge::loadActiveAvatarData()
{
    submit(single(always, [](SaveStore& s) { s.loadActiveAvatarData(); }), true);
}

// The fault mended: the store was read on the game thread; it is the main thread's alone.
bool SaveDataBridge::hasGenderAvatarPieces(int gender)
{
    return askOnMain<bool>([&] { return _store.hasGenderAvatarPieces(gender); }, false);
}

void SaveDataBridge::saveAccountInfo()
{
    if (savesAllowed())
        submit(single([this] { return savesAllowed(); }, [](SaveStore& s) { s.saveAccountInfo(); }), true);
}

// The fault mended: the game's account save (the account handler's and the account screens')
// was the base's, which does nothing, so a new account or its flags were not saved at once.
void SaveDataBridge::writeAccount(const Game::SavedAccount&)
{
    if (savesAllowed())
        submit(single([this] { return savesAllowed(); }, [](SaveStore& s) { s.saveAccountInfo(); }), !_main.isMainThread());
}

void SaveDataBridge::saveAvatarData()
{
    auto allowed = [this] { return _avatarSavingEnabled && savesAllowed(); };
    if (allowed())
        submit(single(allowed, [](SaveStore& s) { s.saveAvatarData(); }), true);
}

void SaveDataBridge::saveOnSongComplete(bool wait)
{
    if (!savesAllowed())
        return;
    _songCompletePending = false;
    submit(single([this] { return savesAllowed(); }, [](SaveStore& s) { s.saveGameDataOnSongComplete(); }), wait);
}

void SaveDataBridge::saveOnQuit()
{
    if (savesAllowed())
        submit(single([this] { return savesAllowed(); }, [](SaveStore& s) { s.saveGameDataOnQuit(); }), true);
}

void SaveDataBridge::saveUserSpentTime()
{
    if (savesAllowed())
        submit(single([this] { return savesAllowed(); }, [](SaveStore& s) { s.saveUserSpentTime(); }), true);
}

void SaveDataBridge::saveMailData()
{
    if (savesAllowed())
        submit(single([this] { return savesAllowed(); }, [](SaveStore& s) { s.saveMailData(); }), true);
}

void SaveDataBridge::removeContext()
{
    submit(single(always, [](SaveStore& s) { s.removeContext(); }), true);
}

void SaveDataBridge::performOnMain(StoreCall call, bool wait) { submit(single(always, std::move(call)), wait); }

void SaveDataBridge::saveAll()
{
    if (!savesAllowed())
        return;
    Request all;
    all.allowed = [this] { return savesAllowed(); };
    // Another thread may block saving between the steps: each looks at the flags again.
    all.body = [this](const std::function<bool(const StoreCall&)>& step) {
        if (!step([](SaveStore& s) { s.saveAccountInfo(); }))
            return;
        if (_avatarSavingEnabled && savesAllowed() && !step([](SaveStore& s) { s.saveAvatarData(); }))
            return;
        if (savesAllowed() && !step([](SaveStore& s) { s.saveUserSpentTime(); }))
            return;
        if (savesAllowed() && !step([](SaveStore& s) { s.saveMailData(); }))
            return;
        if (!savesAllowed())
            return;
        if (_songCompletePending.exchange(false))
        {
            if (!step([](SaveStore& s) { s.saveGameDataOnSongComplete(); }))
                _songCompletePending = true; // not saved: still pending
        }
        else
            step([](SaveStore& s) { s.saveGameDataOnQuit(); });
    };
    submit(std::move(all), true);
}

bool SaveDataBridge::busy() const
{
    std::lock_guard<std::mutex> hold(_lock);
    return _busy;
}

size_t SaveDataBridge::queuedCount() const
{
    std::lock_guard<std::mutex> hold(_lock);
    return _queued.size();
}

size_t SaveDataBridge::waitingCount() const
{
    std::lock_guard<std::mutex> hold(_lock);
    return _waiting;
}

void SaveDataBridge::shutdown()
{
    _shutDown = true;
    {
        std::lock_guard<std::mutex> hold(_lock);
        _queued.clear();
        _idle.notify_all();
    }
    _main.wakeWaiters();
}

// The fault mended (decision 1671): terminate's saveAll, queued behind a game-thread call,
// was dropped by the shut-down at once.
void SaveDataBridge::saveAllThenShutdown()
{
    saveAll();
    while (_main.isMainThread())
    {
        Request next;
        {
            std::lock_guard<std::mutex> hold(_lock);
            if (_queued.empty() || _shutDown)
                break;
            if (!_busy)
            {
                next = std::move(_queued.front());
                _queued.pop_front();
            }
        }
        if (next.body)
            runOnMainThread(std::move(next), true);
        else
        {
            // The game thread's call waits for this thread to run its store method.
            _main.kitQueue().drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    shutdown();
}

// Both forms of the game's song save: the flag (saveAll saves it whatever happens next)
// and the save now, waiting (decision 983).
void SaveDataBridge::requestSongCompletedSave()
{
    setSongCompletePending(true);
    saveOnSongComplete(true);
}

void SaveDataBridge::writeProgress(const Game::SavedProgress& progress)
{
    askOnMain<bool>(
        [&] {
            _store.writeProgress(progress);
            return true;
        },
        false);
}

bool SaveDataBridge::readProgress(Game::SavedProgress& progress)
{
    return askOnMain<bool>([&] { return _store.readProgress(progress); }, false);
}

} // namespace Vyx::Shell
