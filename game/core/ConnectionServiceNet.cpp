/*
 * Brings the SDK's network stack up and resolves the authentication server's address, one step a
 * frame. goOnline starts the stack and sets the state; update then drives step, which pumps the
 * stack while it starts, begins the host-name lookup once it runs, and hands over to stepLookup
 * until an address is stored. A failure on the way ends in goOffline, which drops the lookup,
 * stops the stack and returns to Offline, from where goOnline can be called again. The install
 * functions put one such service in place of the game's connection service and put that back at
 * the end.
 */
#include "game/core/ConnectionServiceNet.h"

#include "game/core/GameLog.h"
#include "game/core/GameServices.h"
#include "online/zqCore/zqCore.h"
#include "online/zqCore/zqSettings.h"
#include "online/zqNet/zqGetHostByName/zqGetHostByName.h"
#include "online/zqNet/zqNet.h"

namespace Vyx::Game {

NetConnectionService::NetConnectionService(zqNetImpl* net) : _net(net) {}

// The lookup ends here but the stack is not stopped, so an owner calls goOffline first, as
// releaseConnectionManager does.
NetConnectionService::~NetConnectionService()
{
    quitLookup();
}

bool NetConnectionService::goOnline()
{
    if (_state != State::Offline)
        return false;
    // Without the SDK core there is no SDK allocator: the stack could not even be made.
    if (!_net && !zqCore::isStarted())
    {
        VQ_ERROR("online", "cannot go online before the online SDK's core is started");
        return false;
    }
    if (!_net)
        _net = zqNet::getInstance();
    zqNetStartParams params;
    params.m_onlineDiscovery = true;
    params.m_localAddresses.pushBack(zqInetAddr::getAny());
    params.m_upnpConfig.m_disabled = true;
    // A stack that was not idle is another user's: its refusal leaves it as it is. One that
    // this start moved (a failure status) is stopped, or no later start would be accepted.
    const bool wasIdle = _net->getStatus() == zqNetImpl::ZQ_NET_UNINITIALIZED;
    if (!_net->start(params))
    {
        if (wasIdle && _net->getStatus() != zqNetImpl::ZQ_NET_UNINITIALIZED)
            _net->stop();
        return false;
    }
    _state = State::StartingNetwork;
    return true;
}

void NetConnectionService::goOffline()
{
    quitLookup();
    if (_net && _net->getStatus() != zqNetImpl::ZQ_NET_UNINITIALIZED)
        _net->stop();
    _state = State::Offline;
}

void NetConnectionService::quitLookup()
{
    if (!_lookup)
        return;
    // quit is for a lookup that has left its uninitialized status; one that has not is just
    // deleted.
    if (_lookup->getStatus() != zqGetHostByName::ZQ_GHBN_UNINITIALIZED)
        _lookup->quit();
    delete _lookup;
    _lookup = nullptr;
}

void NetConnectionService::update()
{
    gameServices().onlineTasks->pumpTasks();
    step();
    pumpLobby();
}

void NetConnectionService::step()
{
    if (_state == State::Offline || !_net)
        return;
    const int32_t status = _net->getStatus();
    if (status == zqNetImpl::ZQ_NET_STARTING && _state == State::StartingNetwork)
    {
        _net->pump();
        return;
    }
    // Also reached in the later states, so a stack that stops running after the server was found
    // takes the service offline.
    if (status != zqNetImpl::ZQ_NET_RUNNING)
    {
        goOffline();
        return;
    }
    if (_state == State::StartingNetwork)
    {
        _lookup = new zqGetHostByName();
        _state = State::ResolvingAuthServer;
        if (!_lookup->start(zqGetSettings().authHost, zqGetHostByNameConfig()))
        {
            goOffline();
            return;
        }
    }
    // Runs in the same frame that started the lookup, so an answer already there is taken at once.
    if (_state == State::ResolvingAuthServer)
        stepLookup();
}

void NetConnectionService::stepLookup()
{
    const uint32_t status = _lookup->getStatus();
    if (status == zqGetHostByName::ZQ_GHBN_PENDING)
    {
        _lookup->pump();
        return;
    }
    if (status != zqGetHostByName::ZQ_GHBN_DONE || _lookup->getNumAddresses() == 0)
    {
        goOffline();
        return;
    }
    _authServer = zqAddr(zqInetAddr(_lookup->getAddressAt(0)), zqGetSettings().authPort);
    // The address is copied first, because quitLookup deletes the object it is read from.
    quitLookup();
    _state = State::AuthServerFound;
}

namespace {
NetConnectionService* gInstalled = nullptr;
ConnectionService* gReplaced = nullptr;
} // namespace

void installConnectionManager()
{
    if (gInstalled || !zqCore::isStarted())
        return;
    gInstalled = new NetConnectionService();
    gReplaced = gameServices().connection;
    gameServices().connection = gInstalled;
}

void releaseConnectionManager()
{
    if (!gInstalled)
        return;
    gInstalled->goOffline();
    // Another service may have been put in since; then that one stays in force.
    if (gameServices().connection == gInstalled)
        gameServices().connection = gReplaced;
    delete gInstalled;
    gInstalled = nullptr;
    gReplaced = nullptr;
}

NetConnectionService* installedConnectionManager() { return gInstalled; }

} // namespace Vyx::Game
