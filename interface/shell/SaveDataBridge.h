#pragma once
// The game thread's way to the save store: each request runs the store's method on the main
// thread, one at a time (`busy`), and saves are refused until the stored avatar has been
// rebuilt (`savingBlocked`) or while the avatar changes (`avatarSavingEnabled` clear).
// Decision 983: a request that finds a call running is no longer dropped. A request run on the
// main thread takes the game thread's pass lock; a game-thread caller lets its pass go while it
// waits (decision 1611).
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "game/core/GameplayServices.h"
#include "interface/shell/MainQueue.h"
#include "interface/shell/PassLock.h"
#include "interface/shell/SaveStore.h"

namespace Vyx::Shell {

class SaveDataBridge : public Game::SaveBridge
{
public:
    using StoreCall = std::function<void(SaveStore&)>;

    SaveDataBridge(SaveStore& store, MainQueue& main);
    ~SaveDataBridge() override; // shuts down

    // Loads (never blocked by savingBlocked).
    void load();
    bool isLoading() const; // asked of the store on the calling thread
    void loadGameData(bool wait); // without wait: scheduled on the main thread
    void loadActiveAvatarData();
    // Read on the main thread (the game thread waits); false after shut-down.
    bool hasGenderAvatarPieces(int gender);

    // Saves: dropped while savingBlocked is set.
    void saveAccountInfo();
    void saveAvatarData(); // also dropped while avatarSavingEnabled is clear
    void saveOnSongComplete(bool wait); // clears songCompletePending at once
    void saveOnQuit();
    void saveUserSpentTime() override;
    void saveMailData();
    void removeContext();
    void performOnMain(StoreCall call, bool wait);
    // Account, avatar, time, mail, then the song-complete or the quit data; the flags are
    // looked at again between the steps.
    void saveAll() override;

    // The game thread's pass lock (null: none), set by the thread's host.
    void setPassLock(PassLock* lock) { _passLock.store(lock); }
    PassLock* passLock() const { return _passLock.load(); }

    void setSongCompletePending(bool on) { _songCompletePending = on; }
    void setSavingBlocked(bool on) override { _savingBlocked = on; }
    void setAvatarSavingEnabled(bool on) override { _avatarSavingEnabled = on; }
    bool songCompletePending() const { return _songCompletePending; }
    bool savingBlocked() const override { return _savingBlocked; }
    bool avatarSavingEnabled() const { return _avatarSavingEnabled; }
    bool busy() const;
    // Main-thread requests queued behind a running call.
    size_t queuedCount() const;
    // Game-thread requests waiting for the running call to end.
    size_t waitingCount() const;

    // Termination: later requests are dropped, and a game-thread caller waiting for a call
    // or for the main thread returns at once (a store method already running ends first).
    void shutdown();
    bool isShutDown() const { return _shutDown; }
    // Main thread, at terminate: saveAll, run through before the shut-down drops the queue
    // (decision 1671); a game-thread call holding the store has its work run here meanwhile.
    void saveAllThenShutdown();

    // The game's requests.
    void requestSongCompletedSave() override;
    void requestQuitSave() override { saveOnQuit(); }
    // The avatar system's save ({30, 0, 0}): the store's avatar save (it did nothing).
    void saveAvatar() override { saveAvatarData(); }
    // The account entity: the store's account save, which reads the credentials as they are
    // then. Waited for off the main thread; on it, run after the work running now (a game
    // thread may wait on that work inside its pass).
    void writeAccount(const Game::SavedAccount& account) override;
    void readSaveStore() override { load(); }
    void writeProgress(const Game::SavedProgress& progress) override;
    bool readProgress(Game::SavedProgress& progress) override;

private:
    struct Request
    {
        std::function<bool()> allowed; // looked at once the request has the store
        // Runs the store's work; `step` runs one method (false: the wait was ended).
        std::function<void(const std::function<bool(const StoreCall&)>& step)> body;
    };
    Request single(std::function<bool()> allowed, StoreCall call);
    void submit(Request request, bool wait);
    void runOnGameThread(const Request& request);
    void runOnMainThread(Request request, bool front);
    void release();
    void drainQueued();
    bool savesAllowed() const { return !_savingBlocked; }
    void postToMain(std::function<void()> work);
    template <typename T> T askOnMain(const std::function<T()>& question, T none);

    SaveStore& _store;
    MainQueue& _main;
    std::atomic<bool> _songCompletePending{false};
    std::atomic<bool> _savingBlocked{true};
    std::atomic<bool> _avatarSavingEnabled{true};
    std::atomic<bool> _shutDown{false};
    std::atomic<PassLock*> _passLock{nullptr};
    // Work posted to the main thread checks it: the bridge may be gone when it runs.
    std::shared_ptr<std::atomic<bool>> _alive = std::make_shared<std::atomic<bool>>(true);

    mutable std::mutex _lock;
    std::condition_variable _idle;
    bool _busy = false;
    bool _drainPosted = false;
    size_t _waiting = 0;
    std::deque<Request> _queued; // main-thread requests that found the store busy
};

} // namespace Vyx::Shell
