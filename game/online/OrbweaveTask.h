#pragma once
// One online request of the game: it starts one SDK request, follows it each frame and ends
// by posting "Orbweave<name>Done" or "Orbweave<name>Failed" (after "...Started") with its
// task ID and itself as user info. The connection manager runs one at a time (Orbweave
// TaskManager queues them); the task is destroyed right after its end is delivered.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "online/zqLobby/zqRemoteTaskManager/zqRemoteTask.h"

class zqAuthService;
class zqLobbyService;

namespace Vyx::Game {

class OrbweaveTask
{
public:
    static constexpr size_t kNameSize = 128;

    OrbweaveTask();
    virtual ~OrbweaveTask() = default;
    OrbweaveTask(const OrbweaveTask&) = delete;
    OrbweaveTask& operator=(const OrbweaveTask&) = delete;

    // Follows the request; ends the task (Done or Failed, mDone) once it has ended.
    virtual void update() = 0;
    // 1 when the request was started, 0 when it was not (the task then dies silently).
    virtual int start() = 0;
    virtual void postStarted();
    // Failed unless already finished.
    virtual void abort();
    virtual void handleDone() {}
    virtual void handleFailed() {}

    // "Orbweave<name>Done", "...Failed", "...Started" and the name itself.
    void setName(const char* name);

    int32_t mError = 0;
    bool mDone = false;
    // Written by an owner on any thread; the runner samples it once per frame.
    std::atomic<bool> mAbortRequested{false};
    char mDoneName[kNameSize];
    char mFailedName[kNameSize];
    char mStartedName[kNameSize];
    char mTaskName[kNameSize];
    uint32_t mTaskId = 0;

protected:
    // handleDone or handleFailed, then the notification, then mDone.
    void finishDone();
    void finishFailed();
    void post(const char* name);
};

// A task that runs as an SDK remote task on the lobby connection.
class OrbweaveRemoteTask : public OrbweaveTask
{
public:
    ~OrbweaveRemoteTask() override;
    void update() override;
    void abort() override;

    zqReference<zqRemoteTask> mRemoteTask;
    uint32_t mResultCount = 0;

protected:
    // Keeps what the service operation gave (none when it refused): Started, then Failed.
    int keepRemoteTask(const zqReference<zqRemoteTask>& task);
};

// A task that runs on the connection manager's authentication service.
class OrbweaveAuthenticationServiceTask : public OrbweaveTask
{
public:
    void update() override;

protected:
    // Whether the service took the request: one it refused (a request already outstanding,
    // a password that does not open) shows Started, then Failed, and leaves the service's
    // last code alone.
    int keepRequest(bool sent);

private:
    bool _sent = false;
};

// Whether a text fits a field of that many bytes with its terminator (null does not).
bool fitsField(const char* text, size_t fieldSize);
// A user name for a task's 64-byte field: "player" when none is given or it does not fit.
void copyUserName(char (&field)[64], const char* name);

// How tasks reach their services: null without a connection manager (or its service).
zqAuthService* getOrbweaveAuthService();
zqLobbyService* getOrbweaveLobbyService();
// One of the lobby service's services (its getter, e.g. &zqLobbyService::getStats); null
// without a lobby.
template <class Service>
Service* getOrbweaveLobbyService(Service* (zqLobbyService::*getter)())
{
    zqLobbyService* lobby = getOrbweaveLobbyService();
    return lobby ? (lobby->*getter)() : nullptr;
}

} // namespace Vyx::Game
