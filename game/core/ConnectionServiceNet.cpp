#include "game/core/ConnectionServiceNet.h"

#include "game/core/GameServices.h"
#include "online/zqCore/zqSettings.h"
#include "online/zqNet/zqGetHostByName/zqGetHostByName.h"
#include "online/zqNet/zqNet.h"

namespace Vyx::Game {

NetConnectionService::NetConnectionService(zqNetImpl* net) : _net(net) {}

NetConnectionService::~NetConnectionService()
{
    quitLookup();
}

bool NetConnectionService::goOnline()
{
    if (_state != State::Offline)
        return true;
    if (!_net)
        _net = zqNet::getInstance();
    zqNetStartParams params;
    params.m_onlineDiscovery = true;
    params.m_localAddresses.pushBack(zqInetAddr::getAny());
    params.m_upnpConfig.m_disabled = true;
    _state = State::StartingNetwork;
    if (!_net->start(params))
    {
        goOffline();
        return false;
    }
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
    quitLookup();
    _state = State::AuthServerFound;
}

} // namespace Vyx::Game
