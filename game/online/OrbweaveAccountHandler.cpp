#include "game/online/OrbweaveAccountHandler.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "game/core/GameLog.h"
#include "game/core/GameServices.h"
#include "game/online/AccountCredentials.h"
#include "game/online/OrbweaveLoginMonitor.h"
#include "game/online/OrbweaveManager.h"
#include "game/online/OrbweaveTask.h"
#include "game/online/OrbweaveTaskManager.h"

namespace Vyx::Game {

namespace {

// The creations this handler started: the others (the name and account screens') are the
// starters' to answer.
std::mutex gOwnLock;
std::vector<uint32_t> gOwnTasks;

uint32_t startCreateAccount()
{
    OrbweaveTaskManager* tasks = OrbweaveTaskManager::getInstance();
    const uint32_t id = tasks ? tasks->startCreateAccountTask() : 0;
    if (id)
    {
        std::lock_guard<std::mutex> hold(gOwnLock);
        gOwnTasks.push_back(id);
    }
    return id;
}

// True, and forgotten, when the notification ends a creation this handler started.
bool endsOwnCreation(const NotificationInfo& info)
{
    const NotificationValue* id = findNotificationValue(info, "taskId");
    if (!id)
        return false;
    std::lock_guard<std::mutex> hold(gOwnLock);
    const auto own = std::find(gOwnTasks.begin(), gOwnTasks.end(), uint32_t(id->number));
    if (own == gOwnTasks.end())
        return false;
    gOwnTasks.erase(own);
    return true;
}

// The auth server's answer the task kept.
int32_t createAccountStatus(const NotificationInfo& info)
{
    const NotificationValue* pointer = findNotificationValue(info, "taskPointer");
    const OrbweaveTask* task = pointer ? static_cast<const OrbweaveTask*>(pointer->pointer) : nullptr;
    return task ? task->mError : 0;
}

} // namespace

OrbweaveAccountHandler::OrbweaveAccountHandler(LocalNotificationCentre& centre) : _centre(centre)
{
    // The mended fault: every creation's end was taken for the handler's own, so a name the
    // leaderboard or account screen asked for, refused, made a new anonymous identity under
    // that screen (the player's name and password replaced, the old account out of reach).
    _observers.push_back(_centre.addInfoObserver(kDoneName, [this](const NotificationInfo& info) {
        if (endsOwnCreation(info))
            accountCreationEnded(createAccountStatus(info));
    }));
    _observers.push_back(_centre.addInfoObserver(kFailedName, [this](const NotificationInfo& info) {
        if (endsOwnCreation(info))
            accountCreationEnded(0);
    }));
}

OrbweaveAccountHandler::~OrbweaveAccountHandler()
{
    for (int id : _observers)
        _centre.removeObserver(id);
}

uint32_t OrbweaveAccountHandler::startAnonymousAccount()
{
    AccountCredentials* account = AccountCredentials::getInstance();
    if (!account)
        return 0;
    std::string error;
    if (!account->makeAnonymousIdentity(&error))
    {
        VQ_ERROR("online", "no anonymous identity: %s", error.c_str());
        return 0;
    }
    // The record now names an account the server does not know yet (decision 1171).
    account->mValidAccount = false;
    account->mAnonymousAccount = true;
    return startCreateAccount();
}

void OrbweaveAccountHandler::accountCreationEnded(int32_t status)
{
    AccountCredentials* account = AccountCredentials::getInstance();
    if (status == kAccountCreated && account)
    {
        if (OrbweaveManager* manager = OrbweaveManager::getInstance())
            manager->login();
        account->mValidAccount = true;
        gameServices().saves->writeAccount(account->toSaved());
        return;
    }
    if (OrbweaveLoginMonitor* monitor = OrbweaveLoginMonitor::getInstance())
        monitor->countAnonymousAttempt();
    startAnonymousAccount();
}

} // namespace Vyx::Game
