#include "game/online/OrbweaveAccountTasks.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "game/online/AccountCredentials.h"
#include "game/online/OrbweaveManager.h"
#include "online/zqLobby/zqLobbyCommon/zqAuthService.h"

namespace Vyx::Game {

namespace {

// The credentials' password opened into buffer, or null (no record, or one that does not
// open: the task then fails with the server's "password refused").
const char* openPassword(char (&buffer)[AccountCredentials::kPasswordCapacity], int32_t& error)
{
    const AccountCredentials* account = AccountCredentials::getInstance();
    const char* password = account ? account->getPassword(buffer, sizeof buffer) : nullptr;
    if (!password)
        error = int32_t(OrbweaveManager::kPasswordRefused);
    return password;
}

} // namespace

int OrbweaveCreateAccountTask::start()
{
    setName("CreateAccountTask");
    zqAuthService* auth = getOrbweaveAuthService();
    if (!auth)
        return 0;
    char buffer[AccountCredentials::kPasswordCapacity];
    const char* password = openPassword(buffer, mError);
    const bool sent = password && auth->createAccount(AccountCredentials::getInstance()->getAccountName(), password);
    explicit_bzero(buffer, sizeof buffer);
    return keepRequest(sent);
}

OrbweaveChangePasswordTask::OrbweaveChangePasswordTask(const char* newPassword)
{
    if (fitsField(newPassword, sizeof mNewPassword))
        std::snprintf(mNewPassword, sizeof mNewPassword, "%s", newPassword);
}

OrbweaveChangePasswordTask::~OrbweaveChangePasswordTask() { explicit_bzero(mNewPassword, sizeof mNewPassword); }

int OrbweaveChangePasswordTask::start()
{
    setName("ChangePasswordTask");
    zqAuthService* auth = getOrbweaveAuthService();
    if (!auth)
        return 0;
    char buffer[AccountCredentials::kPasswordCapacity];
    const char* password = openPassword(buffer, mError);
    const bool sent = password && auth->changePassword(AccountCredentials::getInstance()->getAccountName(), password,
                                                       mNewPassword);
    explicit_bzero(buffer, sizeof buffer);
    return keepRequest(sent);
}

void OrbweaveChangePasswordTask::handleDone()
{
    if (AccountCredentials* account = AccountCredentials::getInstance())
        account->setPassword(mNewPassword);
}

OrbweaveDeleteAccountTask::OrbweaveDeleteAccountTask(const char* name, const char* password)
{
    if (fitsField(name, sizeof mAccountName))
        std::snprintf(mAccountName, sizeof mAccountName, "%s", name);
    if (fitsField(password, sizeof mPassword))
        std::snprintf(mPassword, sizeof mPassword, "%s", password);
}

OrbweaveDeleteAccountTask::~OrbweaveDeleteAccountTask()
{
    explicit_bzero(mPassword, sizeof mPassword);
}

int OrbweaveDeleteAccountTask::start()
{
    setName("DeleteAccountTask");
    zqAuthService* auth = getOrbweaveAuthService();
    if (!auth)
        return 0;
    return keepRequest(auth->deleteAccount(mAccountName, mPassword));
}

} // namespace Vyx::Game
