/*
 * Asks the authentication service to create an account, change its password or delete it. Creation
 * and password change share one helper that opens the password stored in the credentials, hands it
 * to the request and wipes its buffer; deletion uses the name and password it was constructed
 * with. Each start() returns 0 without a service, and otherwise what keepRequest makes of the
 * request's result.
 */
#include "game/online/OrbweaveAccountTasks.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "game/online/AccountCredentials.h"
#include "game/online/OrbweaveManager.h"
#include "online/zqLobby/zqLobbyCommon/zqAuthService.h"

namespace Vyx::Game {

namespace {

// Hands send the credentials' account name and opened password, then zeroes the password.
// A record that does not open is never sent: the task then fails with the server's
// "password refused".
template <class Send>
bool sendWithPassword(int32_t& error, Send send)
{
    const AccountCredentials* account = AccountCredentials::getInstance();
    char buffer[AccountCredentials::kPasswordCapacity];
    const char* password = account ? account->getPassword(buffer, sizeof buffer) : nullptr;
    // A missing credentials object ends here too. The error is set before the caller's keepRequest
    // runs, and the null password then keeps send from being called.
    if (!password)
        error = int32_t(OrbweaveManager::kPasswordRefused);
    const bool sent = password && send(account->getAccountName(), password);
    // Wiped whether or not the request was sent. A plain memset on a buffer about to go out of
    // scope could be optimised away.
    explicit_bzero(buffer, sizeof buffer);
    return sent;
}

} // namespace

int OrbweaveCreateAccountTask::start()
{
    setName("CreateAccountTask");
    zqAuthService* auth = getOrbweaveAuthService();
    if (!auth)
        return 0;
    return keepRequest(sendWithPassword(
        mError, [&](const char* name, const char* password) { return auth->createAccount(name, password); }));
}

OrbweaveChangePasswordTask::OrbweaveChangePasswordTask(const char* newPassword)
{
    // A text that does not fit leaves the field empty, as initialised, rather than cut to 63
    // characters.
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
    return keepRequest(sendWithPassword(mError, [&](const char* name, const char* password) {
        return auth->changePassword(name, password, mNewPassword);
    }));
}

void OrbweaveChangePasswordTask::handleDone()
{
    // The field still holds the password here, since only the destructor wipes it.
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
