#pragma once
// The account tasks on the connection manager's authentication service: create the
// credentials' account, change its password, delete a named account. Passwords are held
// only as long as the task lives and are zeroed with it.
#include "game/online/OrbweaveTask.h"

namespace Vyx::Game {

class OrbweaveCreateAccountTask : public OrbweaveAuthenticationServiceTask
{
public:
    int start() override;
};

class OrbweaveChangePasswordTask : public OrbweaveAuthenticationServiceTask
{
public:
    explicit OrbweaveChangePasswordTask(const char* newPassword);
    ~OrbweaveChangePasswordTask() override;
    int start() override;
    // The server took it: the credentials keep the new password from now on.
    void handleDone() override;

    char mNewPassword[64] = {};
};

class OrbweaveDeleteAccountTask : public OrbweaveAuthenticationServiceTask
{
public:
    OrbweaveDeleteAccountTask(const char* name, const char* password);
    ~OrbweaveDeleteAccountTask() override;
    int start() override;

    char mAccountName[64] = {};
    char mPassword[64] = {};
};

} // namespace Vyx::Game
