#pragma once
// The connection manager's network side: it brings the SDK's UDP stack up and finds the
// authentication server. Going online starts the stack with the default parameters, one local
// address 0.0.0.0, online discovery on and UPnP off; each frame step pumps the online tasks
// and then the step of its state: the stack's pump while it starts (status 1), the
// authentication server's host-name lookup once it runs (status 2, first address with the
// settings' port), and offline on any other status. Going offline stops the stack whenever its
// status is not 0. Runs on the game thread; the SDK core must be started.
#include <cstdint>

#include "game/core/OnlineServices.h"
#include "online/zqCore/zqSocket/zqAddr.h"

class zqNetImpl;
class zqGetHostByName;

namespace Vyx::Game {

class NetConnectionService : public ConnectionService
{
public:
    enum class State
    {
        Offline,
        StartingNetwork,
        ResolvingAuthServer,
        AuthServerFound,
    };

    // The stack to drive; null uses the SDK's one (zqNet::getInstance) when going online.
    explicit NetConnectionService(zqNetImpl* net = nullptr);
    ~NetConnectionService() override;
    NetConnectionService(const NetConnectionService&) = delete;
    NetConnectionService& operator=(const NetConnectionService&) = delete;

    // False, with nothing changed, when not offline, before the SDK core is started or when
    // the stack refused to start (a stack it moved out of status 0 is stopped again).
    bool goOnline();
    void goOffline();

    void update() override;
    void pumpLobby() override {}
    // The lobby connection comes after the authentication server: not yet.
    bool isConnected() const override { return false; }

    State state() const { return _state; }
    // Valid in AuthServerFound.
    const zqAddr& authServerAddr() const { return _authServer; }

private:
    void step();
    void stepLookup();
    void quitLookup();

    zqNetImpl* _net;
    zqGetHostByName* _lookup = nullptr;
    State _state = State::Offline;
    zqAddr _authServer;
};

// The game's connection manager, made at start-up once the online layer has started the SDK
// core, and in force in gameServices() until the world goes (it goes offline first). Nothing
// goes online until the login monitor asks. Without the core nothing is installed.
void installConnectionManager();
void releaseConnectionManager();
// The installed manager, or null.
NetConnectionService* installedConnectionManager();

} // namespace Vyx::Game
