#include "game/online/OrbweaveTaskManager.h"

#include <algorithm>

#include "game/core/GameServices.h"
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
    if (gameServices().onlineTasks == gInstance)
        gameServices().onlineTasks = gReplaced;
    delete gInstance;
    gInstance = nullptr;
    gReplaced = nullptr;
}

OrbweaveTaskManager* OrbweaveTaskManager::getInstance() { return gInstance; }

OrbweaveTaskManager::OrbweaveTaskManager() : _random(gameClockNow()) {}

OrbweaveTaskManager::~OrbweaveTaskManager() { clear(); }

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
        if (id == 0 || id == _currentId)
            continue;
        if (std::none_of(_queue.begin(), _queue.end(), [id](const OrbweaveTask* t) { return t->mTaskId == id; }))
            break;
    }
    task->mTaskId = id;
    _queue.push_back(task);
    return id;
}

OrbweaveTask* OrbweaveTaskManager::popNextTask()
{
    const GameTicks now = gameClockNow();
    std::lock_guard<std::mutex> hold(_lock);
    if (GameTicks(now - _lastStart - kStartSpacingTicks) >= 0x80000000u || _queue.empty())
        return nullptr;
    OrbweaveTask* task = _queue.front();
    _queue.erase(_queue.begin());
    _lastStart = now;
    _currentId = task->mTaskId;
    return task;
}

void OrbweaveTaskManager::clear()
{
    for (;;)
    {
        OrbweaveTask* task = nullptr;
        {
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
