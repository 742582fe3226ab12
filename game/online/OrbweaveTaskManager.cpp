/*
 * Queues online tasks from any thread and hands them, spaced apart, to the game thread. A starter
 * checks that the connection is ready, builds a task and passes it to addTask(), which gives it an
 * ID and takes ownership; popNextTask() passes ownership on to its caller, and currentTaskEnded()
 * frees the ID. The queue, the current ID and the ID generator share one mutex, while creating and
 * destroying the single instance take no lock.
 */
#include "game/online/OrbweaveTaskManager.h"

#include <algorithm>
#include <memory>

#include "game/core/GameServices.h"
#include "game/online/OrbweaveContentStreamingTask.h"
#include "game/online/OrbweaveManager.h"
#include "game/online/OrbweaveTask.h"

namespace Vyx::Game {

namespace {
OrbweaveTaskManager* gInstance = nullptr;
OnlineTaskService* gReplaced = nullptr;
} // namespace

OrbweaveTaskManager* OrbweaveTaskManager::create()
{
    if (!gInstance)
    {
        gInstance = new OrbweaveTaskManager();
        gReplaced = gameServices().onlineTasks;
        gameServices().onlineTasks = gInstance;
    }
    return gInstance;
}

void OrbweaveTaskManager::destroy()
{
    if (!gInstance)
        return;
    // Another service may have been installed since create(); it is then left in place.
    if (gameServices().onlineTasks == gInstance)
        gameServices().onlineTasks = gReplaced;
    // The destructor clears the queue, so tasks still waiting are deleted here without being
    // started.
    delete gInstance;
    gInstance = nullptr;
    gReplaced = nullptr;
}

OrbweaveTaskManager* OrbweaveTaskManager::getInstance() { return gInstance; }

OrbweaveTaskManager::OrbweaveTaskManager() : _random(gameClockNow()) {}

OrbweaveTaskManager::~OrbweaveTaskManager() { clear(); }

// Called with _lock held: the generator changes state on each draw, and setIdSource() can swap the
// source.
uint32_t OrbweaveTaskManager::drawId() const
{
    return _idSource ? _idSource() : uint32_t(_random());
}

uint32_t OrbweaveTaskManager::addTask(OrbweaveTask* task)
{
    if (!task)
        return 0;
    std::lock_guard<std::mutex> hold(_lock);
    // 0 means "not started" to every caller, and a shared ID would let one screen act on
    // another's task: draw again until neither.
    uint32_t id = 0;
    for (;;)
    {
        id = drawId();
        // With 7 queued and 9 running, draws of 0, 9, 7 and 12 give the ID 12.
        if (id == 0 || id == _currentId)
            continue;
        if (std::none_of(_queue.begin(), _queue.end(), [id](const OrbweaveTask* t) { return t->mTaskId == id; }))
            break;
    }
    // The ID is set before the task can be seen in the queue, as popNextTask() copies it to
    // _currentId.
    task->mTaskId = id;
    _queue.push_back(task);
    return id;
}

OrbweaveTask* OrbweaveTaskManager::popNextTask()
{
    const GameTicks now = gameClockNow();
    std::lock_guard<std::mutex> hold(_lock);
    // The runner asks every idle frame, so the spacing is seen to pass long before the clock
    // could come round and read a quiet spell of hours as "too soon".
    _spacingPassed = _spacingPassed || GameTicks(now - _lastStart - kStartSpacingTicks) < 0x80000000u;
    // Unsigned subtraction decides the spacing: after a start at tick 1000, tick 20000 gives 19000
    // - 26215, which wraps to 4294960081 and is too early, while tick 27215 gives 0 and is due. An
    // empty queue leaves _spacingPassed set.
    if (!_spacingPassed || _queue.empty())
        return nullptr;
    OrbweaveTask* task = _queue.front();
    _queue.erase(_queue.begin());
    // The spacing restarts only when a task is handed out, so it runs between starts and not
    // between calls.
    _lastStart = now;
    _spacingPassed = false;
    _currentId = task->mTaskId;
    return task;
}

void OrbweaveTaskManager::clear()
{
    for (;;)
    {
        OrbweaveTask* task = nullptr;
        {
            // The lock covers the removal only. The delete below runs without it, so a task's
            // destructor may call the manager without deadlocking on the non-recursive mutex.
            std::lock_guard<std::mutex> hold(_lock);
            if (_queue.empty())
                return;
            task = _queue.front();
            _queue.erase(_queue.begin());
        }
        delete task;
    }
}

size_t OrbweaveTaskManager::queuedCount() const
{
    std::lock_guard<std::mutex> hold(_lock);
    return _queue.size();
}

void OrbweaveTaskManager::currentTaskEnded()
{
    std::lock_guard<std::mutex> hold(_lock);
    // 0 is never given as an ID, so it can mark that no task is current.
    _currentId = 0;
}

bool OrbweaveTaskManager::canStartAccountTasks() const
{
    OrbweaveManager* m = OrbweaveManager::getInstance();
    return m && m->getAuthService() && m->mOnline.load();
}

bool OrbweaveTaskManager::canStartLobbyTasks() const
{
    OrbweaveManager* m = OrbweaveManager::getInstance();
    return m && m->getLobbyService() && m->mConnected.load();
}

// Content streaming starters.
namespace {

// Queued when connected and the setter took the arguments; otherwise destroyed.
template <class Set>
uint32_t queueContentTask(OrbweaveTaskManager& tasks, Set set)
{
    if (!tasks.canStartLobbyTasks())
        return 0;
    auto task = std::make_unique<OrbweaveContentStreamingTask>();
    // Until release() the unique_ptr owns the task, so a setter that refuses leaves nothing to
    // free.
    if (!set(*task))
        return 0;
    return tasks.addTask(task.release());
}

} // namespace

uint32_t OrbweaveTaskManager::startDownloadPublisherFileTask(uint64_t fileID, const char* destination,
                                                             const char* baseDirectory, bool moveToDocuments)
{
    return queueContentTask(*this, [&](OrbweaveContentStreamingTask& t) {
        return t.setDownloadPublisherFile(fileID, destination, baseDirectory, moveToDocuments);
    });
}

uint32_t OrbweaveTaskManager::startDownloadContentPackTask(const zqFileMetaData& listed, const char* destination,
                                                           const char* baseDirectory, int32_t packNumber,
                                                           std::shared_ptr<std::atomic<uint32_t>> progressSink)
{
    return queueContentTask(*this, [&](OrbweaveContentStreamingTask& t) {
        // The setter runs first: when it refuses, the pack check is not set and the sink is not
        // moved. The lambda runs at most once, which is what allows moving out of the captured
        // sink.
        if (!t.setDownloadPublisherFile(listed.m_fileID, destination, baseDirectory, true))
            return false;
        t.setPackCheck(listed, packNumber);
        t.mProgressSink = std::move(progressSink);
        return true;
    });
}

uint32_t OrbweaveTaskManager::startDownloadUserFileTask(uint64_t fileID, const char* destination)
{
    return queueContentTask(*this,
                            [&](OrbweaveContentStreamingTask& t) { return t.setDownloadUserFile(fileID, destination); });
}

uint32_t OrbweaveTaskManager::startDownloadUserFileBySlotTask(const char* ownerName, int32_t slot,
                                                              const char* destination)
{
    return queueContentTask(*this, [&](OrbweaveContentStreamingTask& t) {
        return t.setDownloadUserFileBySlot(ownerName, slot, destination);
    });
}

uint32_t OrbweaveTaskManager::startListAllPublisherFilesTask(int32_t category, uint32_t timeValue,
                                                             const char* nameFilter)
{
    return queueContentTask(*this, [&](OrbweaveContentStreamingTask& t) {
        return t.setListAllPublisherFiles(category, timeValue, nameFilter);
    });
}

uint32_t OrbweaveTaskManager::startListFilesByOwnerTask(const char* ownerName, uint32_t timeValue)
{
    return queueContentTask(*this,
                            [&](OrbweaveContentStreamingTask& t) { return t.setListFilesByOwner(ownerName, timeValue); });
}

uint32_t OrbweaveTaskManager::startUploadUserFileTask(const char* localPath, const char* uploadName, int32_t slot)
{
    return queueContentTask(*this, [&](OrbweaveContentStreamingTask& t) {
        return t.setUploadUserFile(localPath, uploadName, slot);
    });
}
// End of the content streaming starters.

void OrbweaveTaskManager::pumpTasks()
{
    if (OrbweaveManager* m = OrbweaveManager::getInstance())
        m->updateTasks();
}

void OrbweaveTaskManager::setIdSource(IdSource source)
{
    std::lock_guard<std::mutex> hold(_lock);
    _idSource = std::move(source);
}

} // namespace Vyx::Game
