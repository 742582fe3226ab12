/*
 * Maps address handles to connections and carries datagrams between those connections and the
 * socket router. After init succeeds, receiveAll feeds datagrams in, dispatchAll hands the
 * resulting messages to the store's listeners, and flushAll sends what the connections produce and
 * removes those that have ended. A graceful startShutdown only closes the connections; later
 * flushAll passes finish it once the map is empty or the timeout has passed. Listeners can call
 * back into the store, so the loops walk copies and check m_status again before they touch the
 * router.
 */
#include "online/zqConnection/zqConnectionStore.h"

#include "online/zqConnection/zqUnicastConnection.h"
#include "online/zqPlatform/zqPlatformLog.h"
#include "online/zqSocket/zqSocketRouter.h"

namespace {
const char* const kChannel = "zqConnection/connectionstore";

// Holds the text inside a temporary, which lives until the end of the full log statement, so its
// text pointer can be passed straight to the log call.
struct HandleText
{
    explicit HandleText(const zqReference<zqAddrHandle>& h) { zqAddrHandle::toString(h, text, sizeof text); }
    char text[22];
};
} // namespace

zqConnectionStore::zqConnectionStore() : m_connections(4, 0.75f)
{
}

zqConnectionStore::~zqConnectionStore()
{
    // Drops the map's references only. A connection that is referenced elsewhere lives on, and
    // neither close nor disconnect is called on it here.
    m_connections.clear();
}

void zqConnectionStore::setUnicastFactory(zqUnicastConnectionFactory* factory)
{
    // Refused from init until the store is uninitialized again, so one factory serves a whole run.
    // The pointer is not owned, a forced shutdown leaves it set, and null brings back the built-in
    // unicast connection.
    if (m_status != ZQ_CONNECTION_STORE_UNINITIALIZED)
    {
        ZQ_LOG_WARN(kChannel, "Cannot change the connection factory while the store is initialized.");
        return;
    }
    m_factory = factory;
}

// The address may be a null reference, as it is for incoming peers. A factory may also return
// null, so callers check the result.
zqReference<zqConnection> zqConnectionStore::makeUnicast(const zqReference<zqCommonAddr>& commonAddr)
{
    if (m_factory)
        return m_factory->makeConnection(commonAddr, m_addressMap);
    return zqReference<zqConnection>(new zqUnicastConnection(commonAddr, m_addressMap));
}

bool zqConnectionStore::init(zqSocketRouter* router, const zqConnectionStoreConfig& config)
{
    if (m_status != ZQ_CONNECTION_STORE_UNINITIALIZED)
    {
        ZQ_LOG_WARN(kChannel, "init() called multiple times.");
        return false;
    }
    if (!router)
    {
        ZQ_LOG_ERR(kChannel, "A valid socket router pointer is required by this class");
        return false;
    }
    // The router is borrowed, and the address map pointer points into it, so the router must
    // outlive the store's use of both, which ends with a forced shutdown. After that, init may be
    // called again, but listeners have to be registered anew.
    m_router = router;
    m_addressMap = &router->getAddressMap();
    m_config = config;
    m_status = ZQ_CONNECTION_STORE_INITIALIZED;
    return true;
}

zqReference<zqConnection> zqConnectionStore::find(const zqReference<zqAddrHandle>& handle) const
{
    // Starts out null, so a null handle gives a null reference without a lookup.
    zqReference<zqConnection> c;
    if (handle)
        m_connections.get(zqAddrHandleRefWrapper(handle), &c);
    return c;
}

zqReference<zqConnection> zqConnectionStore::create(const zqReference<zqCommonAddr>& commonAddr,
                                                    const zqSecurityID& secID)
{
    // Stricter than receiveAll and flushAll: a store that is shutting down still serves its old
    // connections but makes no new ones.
    if (m_status != ZQ_CONNECTION_STORE_INITIALIZED)
    {
        ZQ_LOG_WARN(kChannel, "Cannot create a connection when store is not initialized.");
        return zqReference<zqConnection>();
    }
    if (!commonAddr)
    {
        ZQ_LOG_ERR(kChannel, "An invalid common addr ref used to create connection.");
        return zqReference<zqConnection>();
    }
    if (!m_addressMap)
    {
        ZQ_LOG_ERR(kChannel, "Addr map pointer not initialized.");
        return zqReference<zqConnection>();
    }
    // The handle is the map key, so it has to be obtained before an existing connection can be
    // looked up.
    zqReference<zqAddrHandle> handle;
    if (!m_addressMap->getAddrHandle(commonAddr, secID, handle) || !handle)
    {
        ZQ_LOG_WARN(kChannel, "Failed to create connection as addr handle retrieval failed.");
        return zqReference<zqConnection>();
    }
    // Checked before the size limit, so a full store still returns a connection it already has.
    if (zqReference<zqConnection> existing = find(handle))
    {
        ZQ_LOG_INFO(kChannel, "a connection already exists to host.");
        // Asks the router to connect again when the handle is unresolved. The outcome is not
        // checked: the caller gets the existing connection either way.
        if (handle->getStatus() == ZQ_ADDR_NOT_RESOLVED && m_router->reconnectsOnDemand())
            m_router->connect(handle);
        return existing;
    }
    if (m_connections.getSize() >= kMaxConnections)
    {
        ZQ_LOG_WARN(kChannel, "Cannot hold more than %u connections.", kMaxConnections);
        return zqReference<zqConnection>();
    }
    // A loopback connection needs no association, so the router is not asked to connect. Its
    // status stays at none until connect is called on it; the next flushAll then reports it to its
    // listeners as connected.
    if (commonAddr->isLoopback())
    {
        ZQ_LOG_INFO(kChannel, "Creating new loopback connection.");
        zqReference<zqConnection> c(new zqLoopbackConnection(commonAddr));
        c->setAddrHandle(handle);
        if (!m_connections.put(zqAddrHandleRefWrapper(handle), c))
            return zqReference<zqConnection>();
        return c;
    }
    ZQ_LOG_INFO(kChannel, "Creating new unicast connection.");
    zqReference<zqConnection> c = makeUnicast(commonAddr);
    if (!c)
        return c;
    c->setAddrHandle(handle);
    // A handle already resolved carries an association the peer opened to us first: the
    // connection joins it (the router has nothing to connect and would refuse).
    const bool associated = handle->getStatus() == ZQ_ADDR_RESOLVED;
    // The order matters: the map is touched only after the association exists or the router has
    // agreed to connect, so a refused connect leaves no entry behind.
    if ((associated || m_router->connect(handle)) && m_connections.put(zqAddrHandleRefWrapper(handle), c))
        return c;
    c->close();
    c->disconnect();
    return zqReference<zqConnection>();
}

bool zqConnectionStore::receiveAll()
{
    if (m_status != ZQ_CONNECTION_STORE_INITIALIZED && m_status != ZQ_CONNECTION_STORE_SHUTTING_DOWN)
    {
        ZQ_LOG_WARN(kChannel, "Cannot call receiveAll unless class is initialized.");
        return false;
    }
    bool result = true;
    // Counted from -1: at most the maximum plus one datagrams (or reset reports) a call.
    for (int64_t taken = -1; taken < int64_t(m_config.m_maxReceiveIterations);)
    {
        uint8_t buffer[kReceiveBufferSize];
        zqReference<zqAddrHandle> from;
        const int n = m_router->receiveFrom(from, buffer, sizeof buffer);
        // A reset report carries no payload, so the pass goes straight on to the next datagram.
        if (n == -5)
        {
            // Counted like a datagram: resets that never stop must not hold the pass.
            result = true;
            ++taken;
            continue;
        }
        // Ends the pass and sets the result to true, even if an earlier datagram had made it
        // false.
        if (n == -2)
        {
            result = true;
            break;
        }
        if (n < 0)
        {
            // Codes from -11 up are logged and make the call return false, while lower ones end
            // the pass quietly: -7 gives a warning and false, -12 just stops with the result as it
            // was.
            if (n >= -11)
            {
                ZQ_LOG_WARN(kChannel, "Encountered error: %i while receiving from the socket router ", n);
                result = false;
            }
            break;
        }
        // The router reports the payload it left in the buffer; more than the buffer is not
        // there to read.
        if (uint32_t(n) > sizeof buffer)
        {
            ZQ_LOG_ERR(kChannel, "Socket router reported %i bytes in a buffer of %u, ignoring.", n,
                       uint32_t(sizeof buffer));
            result = false;
            break;
        }
        // An empty payload carries nothing for a connection: dropped, and counted like a
        // datagram so that a stream of them cannot hold the pass (decision 690).
        if (n > 0)
            handleDatagram(from, buffer, uint32_t(n), result);
        // A forced shutdown during the handling has set m_router to null, and the next receiveFrom
        // would go through it.
        if (m_status == ZQ_CONNECTION_STORE_UNINITIALIZED)
            break;
        // With a maximum of 2, taken is -1, 0 and 1 on entry to the loop body and the loop ends at
        // 2, so three datagrams are handled.
        ++taken;
    }
    return result;
}

// Looks the sender up by its handle: a known connection gets the datagram, anyone else goes to
// acceptStranger. Only the latter can change the result, so a datagram refused by a known
// connection does not make receiveAll return false.
void zqConnectionStore::handleDatagram(const zqReference<zqAddrHandle>& from, const uint8_t* data, uint32_t length,
                                       bool& result)
{
    if (!from)
    {
        ZQ_LOG_ERR(kChannel, "Data & null addr handle ref received from socket route receiveFrom, ignoring.");
        return;
    }
    if (zqReference<zqConnection> c = find(from))
    {
        const zqReference<zqAddrHandle> own = c->getAddrHandle();
        // The sender's handle is adopted only after the connection accepted the datagram, and only
        // if it had no handle or one without a valid real address. The map entry needs no change,
        // since this same handle just found it.
        if (c->receive(data, length) && (!own || !own->getRealAddr().getAddress().isValid()))
            c->setAddrHandle(from);
        return;
    }
    // During shutdown the existing connections still receive, so they can finish closing, but
    // unknown senders are dropped.
    if (m_status == ZQ_CONNECTION_STORE_SHUTTING_DOWN)
        return;
    acceptStranger(from, data, length, result);
}

// Tries the datagram on a temporary connection first. Only if that one ends up connected is a
// second connection made, given the same datagram and put in the map; a peer that is still partway
// through the handshake takes up no entry.
void zqConnectionStore::acceptStranger(const zqReference<zqAddrHandle>& from, const uint8_t* data, uint32_t length,
                                       bool& result)
{
    // A full store answers no handshake: an init ack would only lead to a cookie echo it must
    // refuse. The peer's retries find room once a connection has gone.
    if (m_connections.getSize() >= kMaxConnections)
    {
        ZQ_LOG_WARN(kChannel, "Cannot hold more than %u connections: datagram from %s dropped.", kMaxConnections,
                    HandleText(from).text);
        result = false;
        return;
    }
    zqReference<zqConnection> passing = makeUnicast(zqReference<zqCommonAddr>());
    if (!passing)
        return;
    // Set before anything else, because flush sends to the connection's own handle.
    passing->setAddrHandle(from);
    if (!passing->receive(data, length))
    {
        result = false;
        return;
    }
    if (passing->getStatus() != zqConnection::ZQ_CONNECTION_CONNECTED)
    {
        // Whatever it answered goes out now; the handshake's state travels in the cookie.
        flush(passing);
        return;
    }
    zqReference<zqConnection> fresh = makeUnicast(zqReference<zqCommonAddr>());
    if (!fresh)
        return;
    fresh->setAddrHandle(from);
    // All three conditions must hold for the connection to stay. Otherwise the last reference held
    // here goes at the end of the function, and the result is left unchanged.
    if (fresh->receive(data, length) && fresh->getStatus() == zqConnection::ZQ_CONNECTION_CONNECTED &&
        m_connections.put(zqAddrHandleRefWrapper(from), fresh))
        ZQ_LOG_INFO(kChannel, "New incoming connection created.");
}

// Copies references, not connections, so each one stays alive for the caller even if it leaves the
// map during the walk.
void zqConnectionStore::snapshot(zqArray<zqReference<zqConnection>>& out) const
{
    m_connections.forEach([&](const zqAddrHandleRefWrapper&, const zqReference<zqConnection>& c) { out.pushBack(c); });
}

// Empties each connection's messages in turn and offers every message to the listeners in order of
// registration until one returns true. Connections created by a listener wait for the next call.
// If a listener forces a shutdown, m_listeners is empty from then on, and messages still queued
// are taken out with nobody to receive them.
void zqConnectionStore::dispatchAll()
{
    zqArray<zqReference<zqConnection>> connections;
    snapshot(connections);
    for (uint32_t i = 0; i < connections.getSize(); ++i)
    {
        zqReference<zqMessage> message;
        while (connections[i]->receiveMessage(message))
        {
            const zqConnectionMessage pair{message, connections[i]};
            // A copy: a listener may unregister itself, or stop the store, while it is called.
            const zqArray<zqConnectionStoreListener*> listeners = m_listeners;
            for (uint32_t l = 0; l < listeners.getSize(); ++l)
                if (listeners[l]->onMessage(pair))
                    break;
            message = zqReference<zqMessage>();
        }
    }
}

// Works in three steps: serve each connection and collect the ended ones, remove those, then see
// whether a shutdown can finish. Removal trouble makes the result false but does not stop the
// pass.
bool zqConnectionStore::flushAll()
{
    if (m_status != ZQ_CONNECTION_STORE_INITIALIZED && m_status != ZQ_CONNECTION_STORE_SHUTTING_DOWN)
    {
        ZQ_LOG_WARN(kChannel, "Cannot call flushAll unless class is initialized.");
        return false;
    }
    bool result = true;
    m_router->pump();
    // The pass walks a copy: listeners called from it may create connections or stop the store.
    zqArray<zqReference<zqConnection>> connections;
    snapshot(connections);
    zqArray<zqReference<zqConnection>> removed;
    // The status is tested on each round because a forced shutdown from a listener sets m_router
    // to null, and the body uses it.
    for (uint32_t i = 0; i < connections.getSize() && m_status != ZQ_CONNECTION_STORE_UNINITIALIZED; ++i)
    {
        const zqReference<zqConnection>& c = connections[i];
        // Handled apart from the router's status, as no association was ever opened for it. After
        // close, a single pass tells the listeners, sets the status to disconnected and marks the
        // connection for removal.
        if (zqLoopbackConnection* loop = dynamic_cast<zqLoopbackConnection*>(c.get()))
        {
            loop->deliverEvents();
            if (c->getStatus() == zqConnection::ZQ_CONNECTION_DISCONNECTED)
                removed.pushBack(c);
            continue;
        }
        const zqReference<zqAddrHandle> handle = c->getAddrHandle();
        switch (m_router->getStatus(handle))
        {
        case ZQ_SOCKET_IDLE:
            ZQ_LOG_WARN(kChannel, "Socket router reports socket idle. Disconnecting %s.", HandleText(handle).text);
            removed.pushBack(c);
            break;
        case ZQ_SOCKET_LOST:
            ZQ_LOG_INFO(kChannel, "Socket router reports socket lost. Disconnecting %s.", HandleText(handle).text);
            removed.pushBack(c);
            break;
        case ZQ_SOCKET_CONNECTED:
            // Limits what one connection can send in a pass: with a limit of 3 and five datagrams
            // ready, three go out and two wait for the next pass. A flush that returns 0 ends the
            // loop early.
            for (uint32_t f = 0; f < m_config.m_maxFlushesPerConnection; ++f)
                if (flush(c) == 0)
                    break;
            // Looked at after the flushes, so that last datagrams go out first and a disconnect
            // made by flush itself is noticed in the same pass.
            if (c->getStatus() == zqConnection::ZQ_CONNECTION_DISCONNECTED)
            {
                ZQ_LOG_INFO(kChannel, "Connection state disconnected. Disconnecting %s.", HandleText(handle).text);
                removed.pushBack(c);
            }
            break;
        // In any other socket state the connection is left alone, and its data waits for a later
        // pass.
        default: break;
        }
    }
    if (m_status == ZQ_CONNECTION_STORE_UNINITIALIZED)
        return result;
    for (uint32_t i = 0; i < removed.getSize() && m_status != ZQ_CONNECTION_STORE_UNINITIALIZED; ++i)
        removeConnection(removed[i], result);
    // The forced call clears whatever is left in the map. It returns true here, and that replaces
    // the result of the removals above.
    if (m_status == ZQ_CONNECTION_STORE_SHUTTING_DOWN &&
        (m_connections.getSize() == 0 || m_shutdownTimer.getElapsedTimeInS() > m_config.m_shutdownTimeout))
        result = startShutdown(true);
    return result;
}

void zqConnectionStore::removeConnection(const zqReference<zqConnection>& c, bool& result)
{
    // Taken before disconnect, since both the map and the router are addressed by this handle
    // afterwards.
    const zqReference<zqAddrHandle> handle = c->getAddrHandle();
    c->disconnect();
    // Told of its end, the connection's listener may have stopped the store: nothing is left to
    // remove, and the router is no longer the store's.
    if (m_status == ZQ_CONNECTION_STORE_UNINITIALIZED)
        return;
    if (!m_connections.remove(zqAddrHandleRefWrapper(handle)))
    {
        ZQ_LOG_WARN(kChannel, "Failed to remove addr %s from connection map.", HandleText(handle).text);
        result = false;
    }
    // Runs even when the map had no such entry, so the association does not outlast the
    // connection.
    if (!m_router->disconnect(handle))
    {
        ZQ_LOG_WARN(kChannel, "Failed to disconnect secure association for addr %s .", HandleText(handle).text);
        result = false;
    }
}

// Sends at most one datagram. The return value is the length the connection produced, even if the
// router failed to send it; 0 means that nothing was handed to the router. The buffer is local, so
// the store has no copy to send again.
uint32_t zqConnectionStore::flush(const zqReference<zqConnection>& connection)
{
    if (!connection || !m_router)
        return 0;
    uint8_t buffer[kSendBufferSize];
    const uint32_t n = connection->getDataToSend(buffer, sizeof buffer);
    if (n == 0)
        return 0;
    // A length beyond the buffer would send bytes the connection never wrote.
    if (n > sizeof buffer)
    {
        ZQ_LOG_ERR(kChannel, "Connection produced %u bytes for a buffer of %u, not sent.", n,
                   uint32_t(sizeof buffer));
        return 0;
    }
    switch (m_router->sendTo(connection->getAddrHandle(), buffer, n))
    {
    case -7:
        ZQ_LOG_INFO(kChannel, "Invalid address. Closing connection.");
        // Only the status changes here; flushAll sees it after its flush loop and removes the
        // connection.
        connection->disconnect();
        break;
    case -3: ZQ_LOG_WARN(kChannel, "net subsystem error!"); break;
    case -2: ZQ_LOG_WARN(kChannel, "would block."); break;
    case -1: ZQ_LOG_WARN(kChannel, "unknown error."); break;
    default: break;
    }
    return n;
}

// Without force, connections are closed but stay in the map, so receiveAll and flushAll must still
// be called to finish. With force, everything ends at once, also when a graceful shutdown is
// already running.
bool zqConnectionStore::startShutdown(bool force)
{
    if (m_status == ZQ_CONNECTION_STORE_UNINITIALIZED)
    {
        ZQ_LOG_WARN(kChannel, "Class is uninitialized, nothing for shutdown to do.");
        return false;
    }
    zqArray<zqReference<zqConnection>> connections;
    // Taken before the map is cleared; the forced path would otherwise have no connections left to
    // close.
    snapshot(connections);
    if (force)
    {
        // The state goes first: a connection's listener called from here meets a stopped store.
        m_status = ZQ_CONNECTION_STORE_UNINITIALIZED;
        m_connections.clear();
        m_listeners = zqArray<zqConnectionStoreListener*>();
        m_router = nullptr;
        m_addressMap = nullptr;
        m_shutdownTimer.reset();
        m_config = zqConnectionStoreConfig();
        for (uint32_t i = 0; i < connections.getSize(); ++i)
        {
            connections[i]->close();
            connections[i]->disconnect();
        }
        return true;
    }
    if (m_status == ZQ_CONNECTION_STORE_SHUTTING_DOWN)
    {
        ZQ_LOG_WARN(kChannel, "Already shutting down; Shutdown call ignored.");
        return false;
    }
    // Set before the connections are closed, so a listener called from close cannot create a new
    // one.
    m_status = ZQ_CONNECTION_STORE_SHUTTING_DOWN;
    m_shutdownTimer.start();
    for (uint32_t i = 0; i < connections.getSize(); ++i)
        connections[i]->close();
    return true;
}

void zqConnectionStore::registerListener(zqConnectionStoreListener* listener)
{
    // The pointer is not owned, so the listener must stay alive while registered. Duplicates are
    // kept: a listener registered twice is offered a message twice, unless a call returns true
    // first.
    if (listener)
        m_listeners.pushBack(listener);
}

// Removes all occurrences. A dispatch in progress walks its own copy, so a listener removed by an
// earlier one can still get the current message, but not the next.
void zqConnectionStore::unregisterListener(zqConnectionStoreListener* listener)
{
    for (uint32_t i = 0; i < m_listeners.getSize();)
    {
        if (m_listeners[i] == listener)
            m_listeners.removeAt(i);
        else
            ++i;
    }
    m_listeners.decreaseCapacity(1);
}
