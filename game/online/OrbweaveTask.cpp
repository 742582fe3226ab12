/*
 * Carries a request from its start to one end notification. Each frame update() polls the remote
 * task or pumps the authentication service and, once the outcome is known, records the error and
 * goes through finishDone() or finishFailed(). A refused request is kept as an empty handle or a
 * false flag, so its failure is reported by the next update() and not by start(). mDone keeps
 * later updates and aborts from ending the task again.
 */
#include "game/online/OrbweaveTask.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/online/OrbweaveManager.h"
#include "online/zqLobby/zqLobbyCommon/zqAuthService.h"

namespace Vyx::Game {

OrbweaveTask::OrbweaveTask()
{
    std::snprintf(mDoneName, sizeof mDoneName, "%s", "unknown task done");
    std::snprintf(mFailedName, sizeof mFailedName, "%s", "unknown task failed");
    std::snprintf(mStartedName, sizeof mStartedName, "%s", "unknown task started");
    std::snprintf(mTaskName, sizeof mTaskName, "%s", "unknown task");
}

void OrbweaveTask::setName(const char* name)
{
    if (!name)
        return;
    std::snprintf(mDoneName, sizeof mDoneName, "Orbweave%sDone", name);
    std::snprintf(mFailedName, sizeof mFailedName, "Orbweave%sFailed", name);
    std::snprintf(mStartedName, sizeof mStartedName, "Orbweave%sStarted", name);
    std::snprintf(mTaskName, sizeof mTaskName, "%s", name);
}

bool fitsField(const char* text, size_t fieldSize)
{
    // The terminator needs a byte: 63 characters fit a 64-byte field, 64 do not.
    return text && std::strlen(text) < fieldSize;
}

void copyUserName(char (&field)[64], const char* name)
{
    std::snprintf(field, sizeof field, "%s", fitsField(name, sizeof field) ? name : "player");
}

void OrbweaveTask::post(const char* name) { postTaskNotification(name, this); }

void OrbweaveTask::postStarted() { post(mStartedName); }

void OrbweaveTask::finishDone()
{
    handleDone();
    post(mDoneName);
    // Set last, so the handler and the notification's listeners still see the task as unfinished.
    mDone = true;
}

void OrbweaveTask::finishFailed()
{
    handleFailed();
    post(mFailedName);
    mDone = true;
}

void OrbweaveTask::abort()
{
    if (!mDone)
        finishFailed();
}

OrbweaveRemoteTask::~OrbweaveRemoteTask() { mRemoteTask = nullptr; }

int OrbweaveRemoteTask::keepRemoteTask(const zqReference<zqRemoteTask>& task)
{
    mRemoteTask = task;
    return 1;
}

void OrbweaveRemoteTask::abort()
{
    // Cancelled before the base class posts Failed; a task already done posts nothing more.
    if (mRemoteTask)
        mRemoteTask->cancel();
    OrbweaveTask::abort();
}

void OrbweaveRemoteTask::update()
{
    if (!mRemoteTask)
    {
        abort();
        return;
    }
    const int32_t status = mRemoteTask->getStatus();
    if (mDone || (status != ZQ_DONE && status != ZQ_FAILED && status != ZQ_TIMED_OUT))
        return;
    // A time-out sets no code of its own: what the remote task holds is kept either way.
    mError = int32_t(mRemoteTask->getErrorCode());
    // A reply may announce more records than the task had room for; the screens index the
    // task's arrays by this count, so it is what was read (decision 1381).
    mResultCount = std::min(mRemoteTask->getNumResults(), mRemoteTask->getNumRead());
    // With 45 results announced and 30 read the count is 30. A time-out takes the Failed branch.
    if (status == ZQ_DONE)
        finishDone();
    else
        finishFailed();
}

int OrbweaveAuthenticationServiceTask::keepRequest(bool sent)
{
    _sent = sent;
    return 1;
}

void OrbweaveAuthenticationServiceTask::update()
{
    zqAuthService* auth = getOrbweaveAuthService();
    if (!auth || !_sent)
    {
        abort();
        return;
    }
    // A non-zero pump is taken as still running, so the error code is read only after it returns
    // 0.
    if (auth->pump() != 0 || mDone)
        return;
    mError = int32_t(auth->getErrorCode());
    if (mError == int32_t(ZQ_AUTH_SUCCESS))
        finishDone();
    else
        finishFailed();
}

} // namespace Vyx::Game
