/*
 * Brings the network stack up and down around one game socket. Without online discovery, start()
 * binds the socket and initialises the router and the connection store at once. With it, start()
 * only begins the DNS lookup and UPnP, and repeated pump() calls lead through the lookups and the
 * IP and NAT type discovery, one server at a time, to finishDiscovery(). Once the stack runs,
 * receiveAll(), dispatchAll() and sendAll() move the connections' data. m_status holds the
 * outcome, and once it shows a failure, start() is refused until stop() has reset it.
 */
#include "online/zqNet/zqNet.h"

#include "online/zqCore/zqSettings.h"
#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqCore/zqUtilities/zqElapsedTimer.h"
#include "online/zqNet/zqGetHostByName/zqGetHostByName.h"
#include "online/zqPlatform/zqPlatformLog.h"
#include "online/zqPlatform/zqPlatformTime.h"
#include "online/zqSocket/zqNAT/zqIPDiscoveryClient.h"
#include "online/zqSocket/zqNAT/zqNATTravClient.h"
#include "online/zqSocket/zqNAT/zqNATTypeDiscoveryClient.h"
#include "online/zqSocket/zqQoS/zqQoSProbe.h"
#include "online/zqSocket/zqSocketRouter.h"

namespace {
const char* const kChannel = "zqNet/net";
// With 20 ms between passes, stop() makes at most about fifty of them before the one-second limit
// forces the shutdown.
constexpr uint32_t kStopSleepMs = 20;
constexpr float kStopForceAfterS = 1.0f;

// A server address the resolver may hand back that no discovery server can have: sending
// there reaches this host (any), a whole segment (broadcast) or a group (multicast).
bool isUsableServerIP(const zqInetAddr& ip)
{
    const uint32_t firstOctet = ip.getValue() & 0xFFu; // network order: the first byte is lowest
    // Multicast is a first byte of 224 to 239, whose upper four bits are 1110: 239 is 0xEF and
    // masks to 0xE0, so it is rejected, while 192 is 0xC0 and passes.
    return ip.isValid() && ip != zqInetAddr::getAny() && !ip.isBroadcast() && (firstOctet & 0xF0u) != 0xE0u;
}
} // namespace

// Takes the servers from the settings and skips the empty slots. If all slots are empty the list
// stays empty, and start() then refuses online discovery unless the caller adds a name.
zqNetStartParams::zqNetStartParams()
{
    const zqSettings& settings = zqGetSettings();
    for (uint32_t i = 0; i < ZQ_IP_DISCOVERY_HOST_COUNT; ++i)
        if (settings.ipDiscoveryHosts[i][0])
            m_ipDiscoveryServers.pushBack(zqString(settings.ipDiscoveryHosts[i]));
    m_ipDiscoveryServerPort = settings.ipDiscoveryPort;
}

zqNetImpl::zqNetImpl() = default;

zqNetImpl::~zqNetImpl()
{
    deleteLookup();
    deleteDiscoveryClients();
    // The store keeps the router's address: it lets go of it before the router goes.
    if (m_connectionStore.getStatus() != zqConnectionStore::ZQ_CONNECTION_STORE_UNINITIALIZED)
        m_connectionStore.startShutdown(true);
    if (m_socketRouter)
    {
        m_socketRouter->quit();
        delete m_socketRouter;
        m_socketRouter = nullptr;
    }
    // The stack owns the socket from start on; destroyed without a stop it would leak.
    if (m_params.m_socket)
    {
        m_params.m_socket->close();
        delete m_params.m_socket;
        m_params.m_socket = nullptr;
    }
}

// The result alone does not say that the stack runs. The online path returns true while the status
// is still STARTING, and a failed bind address or bind also answers true with a failure status, so
// callers have to read m_status.
bool zqNetImpl::start(const zqNetStartParams& params)
{
    if (m_status != ZQ_NET_UNINITIALIZED)
    {
        ZQ_LOG_WARN(kChannel, "zqNet can only be started when in the uninitialized state. Call stop() to reset");
        return false;
    }
    if (params.m_onlineDiscovery && params.m_ipDiscoveryServers.getSize() == 0)
    {
        ZQ_LOG_WARN(kChannel, "Online discovery needs at least one name in m_ipDiscoveryServers; zqNet not started");
        return false;
    }
    // From here on the socket in params belongs to the stack. The two refusals above return before
    // this copy, so they leave the socket with the caller and m_status unchanged.
    m_params = params;
    const uint16_t requestedPort = params.m_port;

    zqAddr bindAddr;
    if (!getBindAddr(bindAddr))
    {
        ZQ_LOG_WARN(kChannel, "Failed to configure bind address");
        m_status = ZQ_NET_BIND_ADDRESS_FAILED;
        return true;
    }
    // Only finds a port and writes it into bindAddr; the game socket itself is bound further down.
    if (!findFreePort(bindAddr))
    {
        ZQ_LOG_WARN(kChannel, "Failed to find a free port");
        m_status = ZQ_NET_SOCKET_FAILED;
        return false;
    }
    // A socket that could not be made is not bound: that failure is reported as such.
    if (!m_params.m_socket)
    {
        m_params.m_socket = new zqSocket();
        if (!m_params.m_socket->create(false, true))
        {
            ZQ_LOG_WARN(kChannel, "Failed to create game socket");
            m_status = ZQ_NET_SOCKET_FAILED;
            return false;
        }
    }
    if (m_params.m_socket->bind(bindAddr) != 1)
    {
        ZQ_LOG_WARN(kChannel, "Failed to bind");
        m_status = ZQ_NET_SOCKET_FAILED;
        return true;
    }
    // Port 0 asks the system for one: the port in use is the socket's.
    const uint16_t bound = m_params.m_socket->getLocalPort();
    m_params.m_port = bound ? bound : bindAddr.getPort();
    ZQ_LOG_INFO(kChannel, "Requested port %u, using port %u", unsigned(requestedPort), unsigned(m_params.m_port));

    m_socketRouter = new zqSocketRouter();
    m_socketRouter->setServices(new zqNATTravClient(), new zqQoSProbe());

    if (m_params.m_onlineDiscovery)
    {
        m_status = ZQ_NET_STARTING;
        // Two separate positions: m_serverIndex walks the resolved addresses, m_lookupIndex the
        // names still to be resolved. One name can give several addresses.
        m_serverIndex = 0;
        m_lookupIndex = 0;
        m_getHostByName = new zqGetHostByName();
        if (!m_getHostByName->start(m_params.m_ipDiscoveryServers[0].getBuffer(), m_params.m_getHostByNameConfig))
        {
            ZQ_LOG_WARN(kChannel, "Failed to start DNS lookup task.");
            m_status = ZQ_NET_LOOKUP_FAILED;
            return false;
        }
        // UPnP runs alongside the lookups and is optional: a failed start is only logged, and
        // pump() counts an uninitialised or failed UPnP as done, so discovery goes on without it.
        if (!m_upnp.init(m_params.m_port, &m_params.m_localAddresses, m_params.m_upnpConfig))
            ZQ_LOG_ERR(kChannel, "UPnP module failed to start.");
        return true;
    }

    m_status = ZQ_NET_RUNNING;
    // Nothing was asked about the outside, so the common address has the local addresses, an empty
    // public one and an open NAT type.
    const zqReference<zqCommonAddr> commonAddr(new zqCommonAddr(localAddrsWithPort(), zqAddr(), ZQ_NAT_OPEN));
    // The router comes first because the store is initialised with it. A failure of either
    // replaces the RUNNING status set above.
    if (!m_socketRouter->init(m_params.m_socket, commonAddr, zqSocketRouterConfig()) ||
        !m_connectionStore.init(m_socketRouter, zqConnectionStoreConfig()))
    {
        ZQ_LOG_WARN(kChannel, "Failed to initialise the socket router or the connection store");
        m_status = ZQ_NET_SOCKET_FAILED;
    }
    return true;
}

// Needs the port that start() stored after the bind. If port 0 was requested and the system gave
// 50000, the addresses must carry 50000 for others to reach this host.
zqArray<zqAddr> zqNetImpl::localAddrsWithPort() const
{
    ZQ_ASSERT_TEXT(m_params.m_localAddresses.getSize() != 0, "m_localAddresses.getSize() != 0",
                   "No local address specified when starting zqNet. See zqNetStartParams.");
    zqArray<zqAddr> addrs;
    for (uint32_t i = 0; i < m_params.m_localAddresses.getSize(); ++i)
        addrs.pushBack(zqAddr(m_params.m_localAddresses[i], m_params.m_port));
    return addrs;
}

// The format must hold exactly one %s, which takes the server's name.
void zqNetImpl::warnPerServer(const char* format)
{
    for (uint32_t i = 0; i < m_params.m_ipDiscoveryServers.getSize(); ++i)
        ZQ_LOG_WARN(kChannel, format, m_params.m_ipDiscoveryServers[i].getBuffer());
}

// Drives UPnP and handles a port that is already mapped. The port status counts only once UPnP has
// finished; a collision then restarts the whole stack on another port, because the game socket is
// bound to the old one. restarted tells pump() that its state has been replaced.
void zqNetImpl::pumpUPnP(bool& restarted)
{
    restarted = false;
    const uint32_t state = m_upnp.getState();
    if (state == zqUPnP::ZQ_UPNP_UNINITIALISED || state == zqUPnP::ZQ_UPNP_FAILED)
        return;
    if (state != zqUPnP::ZQ_UPNP_FINISHED)
    {
        m_upnp.pump();
        return;
    }
    if (m_upnp.getPortStatus() != zqUPnPDevice::ZQ_UPNP_PORT_COLLISION)
        return;
    ++m_portCollisions;
    // The copy must be made before stop(), which clears the local addresses and server names in
    // m_params. Its port is the one really in use, not the one first requested.
    zqNetStartParams next = m_params;
    // stop() deletes the socket, so a pointer kept here would make start() bind a deleted one.
    // Null makes it create a new socket.
    next.m_socket = nullptr;
    if (m_portCollisions <= kMaxPortCollisions)
    {
        // A collision on 5000 leads to 5001. The cast keeps the sum in 16 bits: after 65535 comes
        // 0, which lets the system choose.
        next.m_port = uint16_t(next.m_port + 1);
        ZQ_LOG_INFO(kChannel, "UPnP Mapping collision found. New port Selected: %d", int(next.m_port));
    }
    else
    {
        m_upnp.startShutdown(1);
        ZQ_LOG_WARN(kChannel, "UPnP stopping after %u port collisions. ", m_portCollisions);
        next.m_port = 3074;
        next.m_upnpConfig.m_runMode = 1;
    }
    // start() accepts only an uninitialised stack, hence stop() first. That call blocks, so this
    // one pump() can take a second or more. How the new start went is left in m_status.
    stop();
    start(next);
    restarted = true;
}

// Resolves the names one after another with a single lookup object. A name that fails is logged
// and passed over, so one dead name does not end discovery; pump() gives up only if no name gave a
// usable address.
void zqNetImpl::pumpLookups()
{
    const uint32_t names = m_params.m_ipDiscoveryServers.getSize();
    const char* name = m_lookupIndex < names ? m_params.m_ipDiscoveryServers[m_lookupIndex].getBuffer() : "";
    const uint32_t status = m_getHostByName->getStatus();
    if (status == zqGetHostByName::ZQ_GHBN_DONE)
    {
        for (uint32_t i = 0; i < m_getHostByName->getNumAddresses(); ++i)
        {
            const zqAddr addr(zqInetAddr(m_getHostByName->getAddressAt(i)), m_params.m_ipDiscoveryServerPort);
            char text[32] = {};
            addr.toString(text, sizeof text);
            if (!isUsableServerIP(addr.getAddress()))
            {
                ZQ_LOG_WARN(kChannel, "Unusable IP %s for Host: %s ignored", text, name);
                continue;
            }
            bool duplicate = false;
            // Two names may resolve to the same address. Kept twice, a server that does not answer
            // would be tried twice.
            for (uint32_t j = 0; j < m_ipDiscoveryServerAddrs.getSize() && !duplicate; ++j)
                duplicate = m_ipDiscoveryServerAddrs[j] == addr;
            if (duplicate)
            {
                ZQ_LOG_INFO(kChannel, "Duplicate IP %s for Host: %s ignored", text, name);
                continue;
            }
            ZQ_LOG_INFO(kChannel, "Adding IP %s for Host: %s ", text, name);
            m_ipDiscoveryServerAddrs.pushBack(addr);
        }
    }
    else if (status == zqGetHostByName::ZQ_GHBN_PENDING)
    {
        m_getHostByName->pump();
        return;
    }
    else
    {
        ZQ_LOG_WARN(kChannel, "No IP found for Host: %s ", name);
    }
    ++m_lookupIndex;
    if (m_lookupIndex < names)
    {
        // The object is used again for the next name, so the finished lookup is ended before the
        // new start.
        m_getHostByName->quit();
        if (!m_getHostByName->start(m_params.m_ipDiscoveryServers[m_lookupIndex].getBuffer(),
                                    m_params.m_getHostByNameConfig))
        {
            ZQ_LOG_WARN(kChannel, "Failed to start DNS lookup task.");
            m_status = ZQ_NET_LOOKUP_FAILED;
        }
        return;
    }
    // A null m_getHostByName is how pump() sees that all names are done.
    deleteLookup();
}

// Both clients work on the game socket, so the public address they find belongs to the port the
// game will use. m_serverIndex must be within the address list and the earlier clients deleted,
// since their pointers are overwritten. On failure the status is set and a client already made
// stays until stop() or the destructor deletes it.
bool zqNetImpl::startDiscoveryClients()
{
    const zqAddr& server = m_ipDiscoveryServerAddrs[m_serverIndex];
    m_ipDiscoveryClient = new zqIPDiscoveryClient();
    if (!m_ipDiscoveryClient->init(m_params.m_socket, server, zqIPDiscoveryConfig()))
    {
        ZQ_LOG_WARN(kChannel, "Failed to start IP discovery");
        m_status = ZQ_NET_DISCOVERY_FAILED;
        return false;
    }
    m_natTypeDiscoveryClient = new zqNATTypeDiscoveryClient();
    if (!m_natTypeDiscoveryClient->init(m_params.m_socket, server, zqNATTypeDiscoveryConfig()))
    {
        ZQ_LOG_WARN(kChannel, "Failed to start NAT type discovery");
        m_status = ZQ_NET_DISCOVERY_FAILED;
        return false;
    }
    return true;
}

// One step of the online start; it does nothing in any other state. The order is UPnP, lookups,
// starting the clients, then one datagram for them.
void zqNetImpl::pump()
{
    if (!m_params.m_onlineDiscovery || m_status != ZQ_NET_STARTING)
        return;
    // Taken before the lookups advance, so the check further down can tell whether they were
    // already complete when this call began.
    const uint32_t lookupsBefore = m_lookupIndex;
    const uint32_t names = m_params.m_ipDiscoveryServers.getSize();

    bool restarted = false;
    pumpUPnP(restarted);
    // The restart has replaced the socket, the lookup and the status, and may have failed, so
    // nothing more of this call applies.
    if (restarted)
        return;

    if (m_getHostByName)
        pumpLookups();
    if (!m_getHostByName && m_status == ZQ_NET_STARTING)
    {
        const uint32_t state = m_upnp.getState();
        const bool upnpDone = state == zqUPnP::ZQ_UPNP_UNINITIALISED || state == zqUPnP::ZQ_UPNP_FINISHED ||
                              state == zqUPnP::ZQ_UPNP_FAILED;
        // UPnP may have finished with a collision in this very call, and pumpUPnP() acts on it
        // only in the next. Clients started now would use a socket about to be replaced.
        const bool collision = m_upnp.getPortStatus() == zqUPnPDevice::ZQ_UPNP_PORT_COLLISION;
        if (upnpDone && !collision && !m_ipDiscoveryClient && !m_natTypeDiscoveryClient)
        {
            if (m_ipDiscoveryServerAddrs.getSize() == 0)
            {
                warnPerServer("Failed to lookup address %s");
                m_status = ZQ_NET_DISCOVERY_FAILED;
                return;
            }
            if (!startDiscoveryClients())
                return;
        }
    }

    uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
    zqAddr sender;
    const int result = m_params.m_socket->receiveFrom(sender, buffer, sizeof buffer);
    bool ipRunning = true;
    if (m_ipDiscoveryClient)
    {
        // Both clients get the same datagram, as replies for either arrive on the one socket. They
        // are pumped whatever the receive result is, so also when nothing came.
        m_ipDiscoveryClient->pump(sender, buffer, result);
        ipRunning = m_ipDiscoveryClient->getStatus() == zqIPDiscoveryClient::ZQ_IPDISCOVERY_RUNNING;
    }
    if (!m_natTypeDiscoveryClient)
        return;
    m_natTypeDiscoveryClient->pump(sender, buffer, result);
    // Judges a server only when both clients have ended. With one name, the call that completes
    // its lookup has lookupsBefore 0 against names 1 and returns here; the next has 1 against 1
    // and may go on.
    if (m_status != ZQ_NET_STARTING || lookupsBefore != names || ipRunning || m_natTypeDiscoveryClient->isRunning())
        return;

    if (m_ipDiscoveryClient &&
        m_ipDiscoveryClient->getStatus() == zqIPDiscoveryClient::ZQ_IPDISCOVERY_SUCCEEDED &&
        m_natTypeDiscoveryClient->getStatus() == zqNATTypeDiscoveryClient::ZQ_NTDC_COMPLETE)
    {
        finishDiscovery();
        return;
    }
    // One failed client is enough to drop this server, and both start afresh on the next. With
    // three addresses, indexes 0, 1 and 2 are tried; at 2 the test 3 < 3 fails and discovery ends.
    deleteDiscoveryClients();
    if (m_serverIndex + 1 < m_ipDiscoveryServerAddrs.getSize())
    {
        ZQ_LOG_INFO(kChannel, "Trying next IP address for IP and NAT discovery.");
        ++m_serverIndex;
        startDiscoveryClients();
        return;
    }
    warnPerServer("Failed to do IP and NAT discovery using %s");
    m_status = ZQ_NET_DISCOVERY_FAILED;
}

// Turns the results of both clients into the common address and starts the router and the store
// with it. It may be called only after both have succeeded.
void zqNetImpl::finishDiscovery()
{
    const zqArray<zqAddr> locals = localAddrsWithPort();
    const zqAddr publicAddr = m_ipDiscoveryClient->getPublicAddress();
    const int32_t natType = int32_t(m_natTypeDiscoveryClient->getNATType());
    zqAddr external;
    // The UPnP address is only compared for the log; the common address takes the one the
    // discovery server saw.
    if (m_upnp.getExternalAddr(external))
    {
        if (external == publicAddr)
            ZQ_LOG_INFO(kChannel, "UPnP mapping confirmed.");
        else
            ZQ_LOG_INFO(kChannel, "External IP detected through STUN server does not match the one detected "
                                  "through UPnP. Possible Nested NATs.");
    }
    const zqReference<zqCommonAddr> commonAddr(new zqCommonAddr(locals, publicAddr, natType));
    // The public address and NAT type are copied out above, so the clients can go before the
    // router is given the same socket.
    deleteDiscoveryClients();

    // The server that answered goes first.
    zqArray<zqAddr> introducers = m_ipDiscoveryServerAddrs;
    if (m_serverIndex != 0)
    {
        const zqAddr first = introducers[0];
        // A swap, so no address is lost: with index 2 of three, the order 0, 1, 2 becomes 2, 1, 0.
        // Only the copy changes, and m_serverIndex still fits the member list.
        introducers[0] = introducers[m_serverIndex];
        introducers[m_serverIndex] = first;
    }
    if (!m_socketRouter->init(m_params.m_socket, commonAddr, zqSocketRouterConfig()) ||
        !m_connectionStore.init(m_socketRouter, zqConnectionStoreConfig()))
    {
        ZQ_LOG_WARN(kChannel, "Failed to initialise the socket router or the connection store");
        m_status = ZQ_NET_SOCKET_FAILED;
        return;
    }
    // Not fatal: the stack still goes to RUNNING, with only the warning to show for it.
    if (!m_socketRouter->setupIntroducers(introducers))
        ZQ_LOG_WARN(kChannel, "Failed to hand the introducers to NAT traversal");
    m_status = ZQ_NET_RUNNING;
}

// Resets the pointers as well, so that it can be called repeatedly and a later
// startDiscoveryClients() finds the places free.
void zqNetImpl::deleteDiscoveryClients()
{
    if (m_ipDiscoveryClient)
    {
        m_ipDiscoveryClient->quit();
        delete m_ipDiscoveryClient;
        m_ipDiscoveryClient = nullptr;
    }
    if (m_natTypeDiscoveryClient)
    {
        m_natTypeDiscoveryClient->quit();
        delete m_natTypeDiscoveryClient;
        m_natTypeDiscoveryClient = nullptr;
    }
}

void zqNetImpl::deleteLookup()
{
    if (!m_getHostByName)
        return;
    // A lookup that is uninitialised has nothing to quit and is only deleted.
    if (m_getHostByName->getStatus() != zqGetHostByName::ZQ_GHBN_UNINITIALIZED)
        m_getHostByName->quit();
    delete m_getHostByName;
    m_getHostByName = nullptr;
}

// Blocks until the connection store and UPnP are down, or forces them after about a second, then
// frees everything and returns to the uninitialised state. It works from any state, including a
// failed start.
void zqNetImpl::stop()
{
    m_upnp.startShutdown(0);
    const bool storeActive =
        m_connectionStore.getStatus() != zqConnectionStore::ZQ_CONNECTION_STORE_UNINITIALIZED;
    if (storeActive)
        m_connectionStore.startShutdown(false);
    zqElapsedTimer timer;
    timer.start();
    for (;;)
    {
        bool active = false;
        if (m_connectionStore.getStatus() != zqConnectionStore::ZQ_CONNECTION_STORE_UNINITIALIZED)
        {
            active = true;
            // The store needs traffic to close its connections in an orderly way, and the title is
            // not pumping while this call blocks, so the loop does it.
            receiveAll();
            m_connectionStore.dispatchAll();
            sendAll();
        }
        if (m_upnp.getState() != zqUPnP::ZQ_UPNP_UNINITIALISED)
        {
            active = true;
            m_upnp.pump();
        }
        // Without this limit, a peer that no longer answers could hold the loop open.
        if (timer.getElapsedTimeInS() > kStopForceAfterS)
        {
            if (m_connectionStore.getStatus() != zqConnectionStore::ZQ_CONNECTION_STORE_UNINITIALIZED)
                m_connectionStore.startShutdown(true);
            m_upnp.startShutdown(1);
            zqPlatformTime::sleep(kStopSleepMs);
            break;
        }
        zqPlatformTime::sleep(kStopSleepMs);
        // active was set before this pass did its work, so the loop ends only after a pass that
        // found both already down. Even an idle stack therefore sleeps once.
        if (!active)
            break;
    }
    // The store, which uses the router, has been shut down by now; the socket, which the router
    // was given, goes after it.
    if (m_socketRouter)
    {
        m_socketRouter->quit();
        delete m_socketRouter;
        m_socketRouter = nullptr;
    }
    if (m_params.m_socket)
    {
        if (!m_params.m_socket->close())
            ZQ_LOG_WARN(kChannel, "Game socket failed to close with an error");
        delete m_params.m_socket;
        m_params.m_socket = nullptr;
    }
    deleteDiscoveryClients();
    deleteLookup();
    m_status = ZQ_NET_UNINITIALIZED;
    // m_portCollisions is left out of this reset on purpose of the count: pumpUPnP() restarts
    // through here and would never reach its limit if it began again at zero.
    m_serverIndex = 0;
    m_lookupIndex = 0;
    m_params.m_localAddresses.clear();
    m_params.m_ipDiscoveryServers.clear();
    m_ipDiscoveryServerAddrs.clear();
}

// A failure is logged and returned but changes no status; the stack stays RUNNING.
bool zqNetImpl::receiveAll()
{
    const bool ok = m_connectionStore.receiveAll();
    if (!ok)
        ZQ_LOG_WARN(kChannel, "Failed to receive data for all connections in the connection store");
    return ok;
}

void zqNetImpl::dispatchAll()
{
    m_connectionStore.dispatchAll();
}

// Flushes what the connections have queued. In stop() it comes last in a pass, so that answers
// produced by dispatching leave in the same pass.
bool zqNetImpl::sendAll()
{
    const bool ok = m_connectionStore.flushAll();
    if (!ok)
        ZQ_LOG_WARN(kChannel, "Failed to flush all connections in the connection store");
    return ok;
}

// Gives a null reference while there is no router, which is before start() and after stop(), so
// callers must check it.
zqReference<zqCommonAddr> zqNetImpl::getLocalCommonAddr() const
{
    return m_socketRouter ? m_socketRouter->getLocalCommonAddr() : zqReference<zqCommonAddr>();
}

// Binding to any address does not look at m_localAddresses, but the list must still be filled,
// because localAddrsWithPort() asserts on it. Binding to a specific one uses entry 0.
bool zqNetImpl::getBindAddr(zqAddr& address) const
{
    if (m_params.m_bindToAnyAddr)
    {
        address = zqAddr(zqInetAddr::getAny(), m_params.m_port);
        return true;
    }
    if (m_params.m_localAddresses.getSize() == 0)
    {
        ZQ_LOG_ERR(kChannel, "When binding to a specific IP, m_localAddresses should not be empty");
        return false;
    }
    if (m_params.m_localAddresses.getSize() > 1)
        ZQ_LOG_WARN(kChannel, "When binding to a specific IP, entries in m_localAddresses other than the zeroth are ignored");
    address = zqAddr(m_params.m_localAddresses[0], m_params.m_port);
    return true;
}

// Tries ports upward from the requested one with a scratch socket each, at most kFreePortTries
// times, and moves on after any bind error, not only a port in use. If 5000 and 5001 are taken,
// address comes back with 5002. On failure it is left unchanged.
bool zqNetImpl::findFreePort(zqAddr& address)
{
    uint16_t port = address.getPort();
    for (uint32_t attempt = 0; attempt < kFreePortTries; ++attempt, port = uint16_t(port + 1))
    {
        zqSocket scratch;
        if (!scratch.create(false, true))
        {
            ZQ_LOG_WARN(kChannel, "Create socket failed ");
            return false;
        }
        const int bound = scratch.bind(zqAddr(address.getAddress(), port));
        if (bound == 1)
        {
            // The scratch socket has to let go of the port before the game socket can bind it.
            if (!scratch.close())
                ZQ_LOG_WARN(kChannel, "Socket failed to close with an error");
            // For a requested port 0 this stays 0: the port the system gave the scratch socket is
            // not kept, and the game socket gets its own.
            address.setPort(port);
            return true;
        }
        const bool closed = scratch.close();
        if (bound == ZQ_SOCKET_ADDRESS_IN_USE && closed)
            ZQ_LOG_WARN(kChannel, "Socket bind failed, but subsequent close succeeded!");
        else if (!closed)
            ZQ_LOG_WARN(kChannel, "Socket failed to close with an error");
    }
    return false;
}
