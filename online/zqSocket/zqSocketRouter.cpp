/*
 * Carries traffic between one socket and many peer associations. connect() parks a handle in
 * m_waiting and starts an address lookup; the lookup's callback turns it into an association,
 * which then does the handshake. Incoming peers arrive through receiveFrom(), where the first byte
 * of a datagram picks the path and a cookie echo that passes its checks adds an association. The
 * associations are owned by m_associations, keyed by endpoint (common address plus security ID).
 * setServices() comes before init(), and init() before any traffic; pump() must run regularly to
 * drive the services and drop lost associations.
 */
#include "online/zqSocket/zqSocketRouter.h"

#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqPlatform/zqPlatformLog.h"
#include "online/zqPlatform/zqPlatformTime.h"
#include "online/zqSocket/zqDTLS/zqPacket/zqDTLSCookieEcho.h"

namespace {
const char* const kChannel = "zqSocket/socket";
const char* const kConfigChannel = "socketRouterConfig";

// These text holders are temporaries with a fixed buffer, so .text is valid only within the log
// statement that creates it; do not keep the pointer. An address that cannot be formatted gives an
// empty string.
struct AddrText
{
    explicit AddrText(const zqAddr& a)
    {
        if (!a.toString(text, sizeof text))
            text[0] = 0;
    }
    char text[24];
};

struct HandleText
{
    explicit HandleText(const zqReference<zqAddrHandle>& h) { zqAddrHandle::toString(h, text, sizeof text); }
    char text[24];
};

struct SecIDText
{
    explicit SecIDText(const zqSecurityID& id)
    {
        if (!id.toString(text, sizeof text))
            text[0] = 0;
    }
    char text[24];
};

struct CommonText
{
    CommonText(const zqReference<zqCommonAddr>& a, bool brief)
    {
        // Emptied first so that the buffer is a valid string even when the getter below writes
        // nothing.
        text[0] = 0;
        if (brief)
            zqCommonAddrInfo::getBriefInfo(a, text, sizeof text);
        else
            zqCommonAddrInfo::getInfo(a, text, sizeof text);
    }
    char text[256];
};
} // namespace

// Refills by elapsed time, then spends one token. Time is in microseconds: at 10 tokens a second,
// a gap of 250000 adds 2.5 tokens, capped at m_burst. With less than one whole token it returns
// false and spends nothing; the fraction stays and counts toward the next call.
bool zqTokenBucket::take(uint64_t now)
{
    // The first call only starts the clock, so that no refill is counted from before the bucket
    // was in use.
    if (!m_started)
    {
        m_started = true;
        m_stamp = now;
    }
    else if (now > m_stamp)
    {
        // Reached only when time has moved forward. A clock that stands still or steps back adds
        // nothing and leaves m_stamp alone.
        const double gained = double(now - m_stamp) * double(m_rate) / 1000000.0;
        m_tokens = float(gained + m_tokens > m_burst ? m_burst : gained + m_tokens);
        m_stamp = now;
    }
    if (m_tokens < 1.0f)
        return false;
    m_tokens -= 1.0f;
    return true;
}

// Works out the refill without storing it, so asking does not change the bucket. With a burst of
// 5, 3 tokens left and a rate of 2 a second, it turns true after one second. A bucket not used yet
// counts as full.
bool zqTokenBucket::isFull(uint64_t now) const
{
    if (!m_started)
        return true;
    const double gained = now > m_stamp ? double(now - m_stamp) * double(m_rate) / 1000000.0 : 0.0;
    return gained + double(m_tokens) >= double(m_burst);
}

// Forgets all sources as well as setting the limits, because each slot is reset.
void zqSourceBuckets::configure(float perSecond, float burst)
{
    m_rate = perSecond;
    m_burst = burst;
    for (Slot& s : m_slots)
        s = Slot();
    m_unlisted.configure(perSecond, burst);
}

// Gives each source its own bucket from a fixed table. One pass looks for the source's slot and,
// along the way, for the best slot to reuse: the first free one, else the least recently seen
// whose bucket has refilled. A refilled bucket holds nothing worth remembering, since its source
// would get a full burst on return anyway. When no slot fits, the source shares m_unlisted with
// the others that found no room.
bool zqSourceBuckets::take(uint64_t source, uint64_t now)
{
    Slot* slot = nullptr;
    Slot* room = nullptr;
    for (Slot& s : m_slots)
    {
        if (s.used && s.source == source)
        {
            slot = &s;
            break;
        }
        if (!s.used)
        {
            // A free slot beats a used one found earlier, and the first free one is kept.
            if (!room || room->used)
                room = &s;
        }
        else if ((!room || (room->used && s.lastSeen < room->lastSeen)) && s.bucket.isFull(now))
            room = &s;
    }
    if (!slot)
    {
        // A slot still spending is never handed over: its source would come back to a full burst.
        if (!room)
            return m_unlisted.take(now);
        slot = room;
        slot->used = true;
        slot->source = source;
        slot->bucket.configure(m_rate, m_burst);
    }
    // Refreshed even when the take below is refused, so a source that keeps sending stays recent
    // and is a later choice for reuse than a quiet one.
    slot->lastSeen = now;
    return slot->bucket.take(now);
}

void zqSocketRouterConfig::sanityCheckConfig() const
{
    if (!m_ignoreConnectionReset)
        ZQ_LOG_WARN(kConfigChannel, "Ignore connection reset differs from recommended setting of %s", "True");
    if (m_DTLSReceiveTimeout > 50.0f || m_DTLSReceiveTimeout < 10.0f)
        ZQ_LOG_WARN(kConfigChannel, "Receive timeout configured to %f. This is outside the normal recommended range",
                    double(m_DTLSReceiveTimeout));
    if (m_maxConnectionResets == 0 || m_maxConnectionResets > 100)
        ZQ_LOG_WARN(kConfigChannel,
                    "Max connection resets to ignore configured to %u. This is outside the normal recommended range",
                    m_maxConnectionResets);
}

zqSocketRouter::zqSocketRouter() : m_associations(4, 0.75f), m_waiting(4, 0.75f)
{
}

// The router owns both services and its associations, and frees them here. The listener goes
// first, so that the key map no longer points at a router being torn down.
zqSocketRouter::~zqSocketRouter()
{
    m_keyMap.registerListener(nullptr);
    deleteAllAssociations();
    m_waiting.clear();
    delete m_probe;
    delete m_lookup;
}

// Takes ownership of both pointers even when it refuses them: they are deleted on that path too,
// so the caller must not use them after a call that came too late. Before init(), passing the
// service already held keeps it, and passing null removes it.
void zqSocketRouter::setServices(zqAddrLookupService* lookup, zqProbeService* probe)
{
    if (m_status != ZQ_SOCKET_ROUTER_UNINITIALIZED)
    {
        ZQ_LOG_WARN(kChannel, "Cannot change the router's services while it is initialized");
        delete lookup;
        delete probe;
        return;
    }
    if (lookup != m_lookup)
        delete m_lookup;
    if (probe != m_probe)
        delete m_probe;
    m_lookup = lookup;
    m_probe = probe;
}

// The loop frees what the entries point to but leaves the table alone, so clear() must follow
// before anything reads the table again.
void zqSocketRouter::deleteAllAssociations()
{
    m_associations.forEach([](const zqEndpoint&, zqDTLSAssociation* a) { delete a; });
    m_associations.clear();
}

// The caller owns the result until m_associations.put() accepts it, and must delete it if that
// fails.
zqDTLSAssociation* zqSocketRouter::makeAssociation(const zqAddr& peer, const zqReference<zqAddrHandle>& handle)
{
    return new zqDTLSAssociation(m_socket, &m_keyMap, peer, handle, m_localCommonAddr, &m_addressMap,
                                 m_config.m_DTLSReceiveTimeout);
}

// The socket is borrowed: the router does not delete it, so it must stay alive until quit(). When
// a service fails to start, the status stays at ZQ_SOCKET_ROUTER_ERROR, and init() is refused
// until quit() has reset it.
bool zqSocketRouter::init(zqSocket* socket, const zqReference<zqCommonAddr>& localCommonAddr,
                          const zqSocketRouterConfig& config)
{
    if (m_status != ZQ_SOCKET_ROUTER_UNINITIALIZED)
    {
        ZQ_LOG_WARN(kChannel, "init() called multiple times.");
        return false;
    }
    if (!socket)
    {
        ZQ_LOG_ERR(kChannel, "A valid socket pointer is required by this class");
        return false;
    }
    if (!localCommonAddr)
    {
        ZQ_LOG_ERR(kChannel, "A valid local common addr ref is required by this class");
        return false;
    }
    m_socket = socket;
    m_localCommonAddr = localCommonAddr;
    // Each association makes its own key pair: there is none to make here.
    if ((m_lookup && !m_lookup->init(socket, &m_arbitrator, localCommonAddr)) ||
        (m_probe && !m_probe->init(socket, m_lookup, &m_arbitrator)))
    {
        ZQ_LOG_ERR(kChannel, "Socket Router initialization failed.");
        m_status = ZQ_SOCKET_ROUTER_ERROR;
        return false;
    }
    // Must be set before the registrations below, because registerInterceptor() refuses any other
    // status. The lookup goes in first and is therefore offered packets before the probe.
    m_status = ZQ_SOCKET_ROUTER_INITIALIZED;
    if (m_lookup)
        registerInterceptor(m_lookup);
    if (m_probe)
    {
        registerInterceptor(m_probe);
        m_probe->setKnownPeers(this);
    }
    m_keyMap.registerListener(this);
    m_config = config;
    m_config.sanityCheckConfig();
    m_initAcks.configure(m_config.m_initAcksPerSecond, m_config.m_initAckBurst);
    m_initAckSources.configure(m_config.m_initAcksPerSourcePerSecond, m_config.m_initAckSourceBurst);
    m_cookieEchoes.configure(m_config.m_cookieEchoesPerSecond, m_config.m_cookieEchoBurst);
    m_cookieEchoSources.configure(m_config.m_cookieEchoesPerSourcePerSecond, m_config.m_cookieEchoSourceBurst);
    return true;
}

// Answers the probe service, which is handed this router in init(). An association counts whatever
// its status, and so does an address the lookup traversed recently. The walk does not stop early,
// so found carries a hit through the remaining entries.
bool zqSocketRouter::isKnownPeer(const zqAddr& addr) const
{
    bool found = false;
    m_associations.forEach([&](const zqEndpoint&, zqDTLSAssociation* a) { found = found || a->getPeerAddr() == addr; });
    return found || (m_lookup && m_lookup->traversedRecently(addr));
}

// The list does not own its interceptors: unregister one before deleting it. Adding one twice
// lists it twice; unregisterInterceptor() removes all its entries.
bool zqSocketRouter::registerInterceptor(zqPacketInterceptor* interceptor)
{
    if (m_status != ZQ_SOCKET_ROUTER_INITIALIZED)
    {
        ZQ_LOG_ERR(kChannel, "Cannot register interceptors until this class is initialized");
        return false;
    }
    if (!interceptor)
        return false;
    m_interceptors.pushBack(interceptor);
    return true;
}

void zqSocketRouter::unregisterInterceptor(zqPacketInterceptor* interceptor)
{
    for (uint32_t i = 0; i < m_interceptors.getSize();)
    {
        // The index stays put after a removal, because another element may now sit in this place
        // and stepping on would skip it.
        if (m_interceptors[i] == interceptor)
            m_interceptors.removeAt(i);
        else
            ++i;
    }
}

// Frees the association but leaves the status of its handle and the address map to the caller. It
// changes the table, so it must not be called from inside m_associations.forEach().
void zqSocketRouter::removeAssociation(const zqEndpoint& key)
{
    zqDTLSAssociation* a = nullptr;
    if (!ZQ_ASSERT(m_associations.remove(key, &a), "Couldn't find dlts connection in map."))
        return;
    delete a;
}

void zqSocketRouter::pumpServices()
{
    if (m_lookup)
        m_lookup->pump();
    if (m_probe)
        m_probe->pump();
}

// Returns how many pointers were written, not how many associations exist. The table still owns
// them: a later pump(), disconnect() or key removal may free them.
uint32_t zqSocketRouter::getAssociations(zqDTLSAssociation** out, uint32_t max) const
{
    uint32_t count = 0;
    m_associations.forEach(
        [&](const zqEndpoint&, zqDTLSAssociation* a)
        {
            if (count < max)
                out[count++] = a;
        });
    return count;
}

// Lost associations are noted during the walk and removed after it, because removal changes the
// table being walked. One that does not fit in the array is left for a later pump.
void zqSocketRouter::pump()
{
    pumpServices();
    zqEndpoint closed[kMaxAssociations];
    uint32_t count = 0;
    m_associations.forEach(
        [&](const zqEndpoint& key, zqDTLSAssociation* a)
        {
            a->pump();
            if (a->getStatus() != ZQ_SOCKET_LOST || count >= kMaxAssociations)
                return;
            zqReference<zqAddrHandle> handle = a->getAddrHandle();
            ZQ_LOG_INFO(kChannel, "DTLS closed. Removing address %s on security ID %s.", HandleText(handle).text,
                        SecIDText(key.getSecID()).text);
            closed[count++] = key;
            if (handle)
            {
                // Anyone still holding the handle now gets ZQ_SOCKET_LOST from getStatus(), and
                // connect() accepts the handle again.
                handle->setStatus(ZQ_ADDR_UNREGISTERED);
                m_addressMap.unregisterAddr(handle);
            }
        });
    for (uint32_t i = 0; i < count; ++i)
        removeAssociation(closed[i]);
}

// Undoes init() but keeps the two services, so that init() can be called again. It is also the way
// out of the error status.
bool zqSocketRouter::quit()
{
    if (m_status == ZQ_SOCKET_ROUTER_UNINITIALIZED)
    {
        ZQ_LOG_WARN(kChannel, "quit() called multiple times.");
        return false;
    }
    // Must come before m_keyMap.clear() below, which would otherwise call onSecurityIDRemoved()
    // for each ID in the middle of the shutdown.
    m_keyMap.registerListener(nullptr);
    deleteAllAssociations();
    m_socket = nullptr;
    // Both results are stored before they are combined, so a lookup that fails to quit does not
    // keep the probe from quitting. A missing service, or a lookup that is not initialized, counts
    // as success.
    const bool lookupQuit = !m_lookup || !m_lookup->isInitialized() || m_lookup->quit();
    if (m_probe)
        m_probe->setKnownPeers(nullptr);
    const bool probeQuit = !m_probe || m_probe->quit();
    unregisterInterceptor(m_lookup);
    unregisterInterceptor(m_probe);
    m_interceptors = zqArray<zqPacketInterceptor*>();
    m_waiting.clear();
    // The keys do not survive a restart: they must be registered again before peers can open
    // associations.
    m_keyMap.clear();
    m_config = zqSocketRouterConfig();
    m_status = ZQ_SOCKET_ROUTER_UNINITIALIZED;
    return lookupQuit && probeQuit;
}

// True means that the lookup accepted the request, not that the peer answered. The outcome arrives
// in onNATAddrDiscovery() or onNATAddrDiscoveryFailed(), and getStatus() shows the progress
// meanwhile.
bool zqSocketRouter::connect(const zqReference<zqAddrHandle>& handle)
{
    if (m_status != ZQ_SOCKET_ROUTER_INITIALIZED)
    {
        ZQ_LOG_WARN(kChannel, "Cannot connect before class has been initialized");
        return false;
    }
    if (!handle)
    {
        ZQ_LOG_WARN(kChannel, "Cannot connect using null addr handle ref");
        return false;
    }
    const zqReference<zqCommonAddr> common = handle->getEndpoint().getCommonAddr();
    if (common && common->isLoopback())
    {
        ZQ_LOG_WARN(kChannel, "Cannot make loopback associations with the socket router");
        return false;
    }
    ZQ_LOG_INFO(kChannel, "\tConnecting to address.");
    ZQ_LOG_INFO(kChannel, "%s", CommonText(common, false).text);
    ZQ_LOG_INFO(kChannel, "Using security ID: %s", SecIDText(handle->getSecID()).text);
    // A missing key is no reason to stop here; the address lookup is started without it.
    if (!m_keyMap.contains(handle->getSecID()))
        ZQ_LOG_WARN(kChannel, "Security ID is not registered. ");
    switch (handle->getStatus())
    {
    // False here means that nothing new was started, not that the handle is unusable.
    case ZQ_ADDR_RESOLVED: ZQ_LOG_INFO(kChannel, "Address already resolved. Nothing to do."); return false;
    case ZQ_ADDR_ERROR: ZQ_LOG_INFO(kChannel, "Address resolution failed. Trying again."); break;
    case ZQ_ADDR_UNREGISTERED: ZQ_LOG_INFO(kChannel, "Address has been unregistered. Starting again."); break;
    case ZQ_ADDR_NOT_CONSTRUCTED:
    case ZQ_ADDR_NOT_RESOLVED: ZQ_LOG_INFO(kChannel, "Address not resolved. Sending to NAT Trav."); break;
    default: return false;
    }
    if (!common)
    {
        ZQ_LOG_WARN(kChannel, "Cannot connect to a handle without a common addr");
        return false;
    }
    if (!m_lookup || !m_lookup->isInitialized())
    {
        ZQ_LOG_WARN(kChannel, "Cannot connect without an address lookup service");
        return false;
    }
    const zqEndpoint& endpoint = handle->getEndpoint();
    // put() refuses an endpoint that is already waiting. The old lookup is then cancelled and the
    // entry replaced, so that the newest handle object is the one that receives the address.
    if (!m_waiting.put(endpoint, handle))
    {
        ZQ_LOG_WARN(kChannel, "Remote addr already exists in map");
        ZQ_LOG_INFO(kChannel, "Cancelling existing NAT Trav if any....");
        m_lookup->cancelConnect(common);
        ZQ_LOG_INFO(kChannel, "Removing addr from map .... and re-adding");
        m_waiting.remove(endpoint);
        if (!m_waiting.put(endpoint, handle))
        {
            ZQ_LOG_ERR(kChannel, "Repeated failure to add addr to map");
            return false;
        }
    }
    return m_lookup->connect(common, this, false);
}

// Compares the endpoint in each association's handle and gathers the keys first, since removal
// changes the table. The result comes from the address map alone: it tells whether the handle was
// unregistered, not whether an association was closed.
bool zqSocketRouter::disconnect(const zqReference<zqAddrHandle>& handle)
{
    if (m_status != ZQ_SOCKET_ROUTER_INITIALIZED)
    {
        ZQ_LOG_WARN(kChannel, "Cannot disconnect unless class is initialized");
        return false;
    }
    if (!handle)
    {
        ZQ_LOG_WARN(kChannel, "Cannot disconnect using null addr handle ref");
        return false;
    }
    zqEndpoint found[kMaxAssociations];
    uint32_t count = 0;
    m_associations.forEach(
        [&](const zqEndpoint& key, zqDTLSAssociation* a)
        {
            const zqReference<zqAddrHandle> h = a->getAddrHandle();
            if (h && count < kMaxAssociations && h->getEndpoint() == handle->getEndpoint())
                found[count++] = key;
        });
    if (count > 1)
        ZQ_LOG_ERR(kChannel, "More than one DTLS connection found for an addrHandle");
    for (uint32_t i = 0; i < count; ++i)
        removeAssociation(found[i]);
    return m_addressMap.unregisterAddr(handle);
}

zqDTLSAssociation* zqSocketRouter::findAssociation(const zqReference<zqAddrHandle>& handle) const
{
    zqDTLSAssociation* a = nullptr;
    return handle && m_associations.get(handle->getEndpoint(), &a) ? a : nullptr;
}

// The handle's state decides first, and the association is asked only once the address is
// resolved. An unresolved handle is pending while its lookup runs and lost otherwise. A state not
// listed, such as ZQ_ADDR_NOT_CONSTRUCTED, reads as idle.
uint32_t zqSocketRouter::getStatus(const zqReference<zqAddrHandle>& handle)
{
    if (!handle)
    {
        ZQ_LOG_WARN(kChannel, "Cannot get status of null addr handle ref");
        return ZQ_SOCKET_LOST;
    }
    switch (handle->getStatus())
    {
    case ZQ_ADDR_NOT_RESOLVED:
        return m_lookup && m_lookup->isConnecting(handle->getEndpoint().getCommonAddr()) ? ZQ_SOCKET_PENDING
                                                                                         : ZQ_SOCKET_LOST;
    case ZQ_ADDR_ERROR:
        ZQ_LOG_INFO(kChannel, "Address handle error. Socket lost. %s", HandleText(handle).text);
        return ZQ_SOCKET_LOST;
    case ZQ_ADDR_RESOLVED:
    {
        zqDTLSAssociation* a = findAssociation(handle);
        if (!a)
        {
            ZQ_LOG_ERR(kChannel, "DTLS not found for %s", HandleText(handle).text);
            return ZQ_SOCKET_LOST;
        }
        return a->getStatus();
    }
    case ZQ_ADDR_UNREGISTERED:
        ZQ_LOG_INFO(kChannel, "Address handle unresolved. Socket lost. %s", HandleText(handle).text);
        return ZQ_SOCKET_LOST;
    default: return ZQ_SOCKET_IDLE;
    }
}

// Nothing is queued here: without an association the data is dropped and -1 returned. The
// association is found by endpoint, but the address passed on is the real one stored in the
// caller's handle.
int zqSocketRouter::sendTo(const zqReference<zqAddrHandle>& handle, const uint8_t* data, uint32_t length)
{
    if (m_status != ZQ_SOCKET_ROUTER_INITIALIZED)
    {
        ZQ_LOG_WARN(kChannel, "Cannot send data before class has been initialized");
        return -1;
    }
    if (!handle)
    {
        ZQ_LOG_WARN(kChannel, "Cannot send data to null addr handle ref");
        return -1;
    }
    if (zqDTLSAssociation* a = findAssociation(handle))
        return a->sendTo(handle->getRealAddr(), data, length);
    ZQ_LOG_ERR(kChannel, "Not established! Call connect() first.");
    ZQ_LOG_INFO(kChannel, "%s", CommonText(handle->getEndpoint().getCommonAddr(), true).text);
    return -1;
}

// Turns waiting handles into associations once the peer's real address is known. Several can
// match, because the lookup works on the common address while m_waiting is keyed by address and
// security ID: two IDs waiting for one peer give two associations.
void zqSocketRouter::onNATAddrDiscovery(const zqReference<zqCommonAddr>& remote, const zqAddr& realAddr)
{
    if (m_status != ZQ_SOCKET_ROUTER_INITIALIZED)
    {
        ZQ_LOG_WARN(kChannel, "Cannot react to NAT addr discovery event before class has been initialized");
        return;
    }
    if (!remote)
        return;
    // Collected as references before anything is removed: the second loop changes m_waiting, and
    // the handles must outlive their entries there.
    zqReference<zqAddrHandle> matched[kMaxAssociations];
    uint32_t count = 0;
    m_waiting.forEach(
        [&](const zqEndpoint& key, const zqReference<zqAddrHandle>& h)
        {
            const zqReference<zqCommonAddr> c = key.getCommonAddr();
            if (c && *c == *remote && count < kMaxAssociations)
                matched[count++] = h;
        });
    if (count == 0)
    {
        ZQ_LOG_ERR(kChannel, "address lookup failed.");
        ZQ_LOG_INFO(kChannel, "%s", CommonText(remote, true).text);
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        const zqReference<zqAddrHandle>& handle = matched[i];
        const zqEndpoint endpoint = handle->getEndpoint();
        m_waiting.remove(endpoint);
        // Done before the check for an existing association, so that a handle already connected
        // gets the new address too.
        handle->setRealAddr(realAddr);
        if (m_associations.contains(endpoint))
        {
            ZQ_LOG_WARN(kChannel, "already connected.");
            continue;
        }
        if (m_associations.getSize() >= kMaxAssociations)
        {
            ZQ_LOG_WARN(kChannel, "Cannot open more than %u associations.", kMaxAssociations);
            // Makes getStatus() report the handle as lost instead of leaving it without an
            // association, and lets a later connect() try again.
            handle->setStatus(ZQ_ADDR_ERROR);
            continue;
        }
        ZQ_LOG_INFO(kChannel, "Address lookup succeeded. Creating DTLS conn to %s.", AddrText(realAddr).text);
        zqDTLSAssociation* a = makeAssociation(realAddr, handle);
        a->connect();
        // On success the table owns the association. If it refuses, ownership is still here, hence
        // the delete.
        if (!m_associations.put(endpoint, a))
        {
            ZQ_LOG_ERR(kChannel, "New DTLS with secID %s NOT added to the list.", SecIDText(handle->getSecID()).text);
            ZQ_LOG_ERR(kChannel, "Address: %s", CommonText(endpoint.getCommonAddr(), false).text);
            delete a;
        }
    }
}

// Ends the wait for the handles with this common address. Those still unresolved turn to
// ZQ_ADDR_ERROR, which connect() accepts for another try; a handle in another state keeps it. A
// null remote matches nothing and only logs.
void zqSocketRouter::onNATAddrDiscoveryFailed(const zqReference<zqCommonAddr>& remote)
{
    ZQ_LOG_INFO(kChannel, "Address lookup failed from");
    ZQ_LOG_INFO(kChannel, "NAT Discovery Failed - Local addr: %s", CommonText(m_localCommonAddr, true).text);
    ZQ_LOG_INFO(kChannel, "NAT Discovery Failed - Remote addr: %s", CommonText(remote, true).text);
    zqReference<zqAddrHandle> matched[kMaxAssociations];
    uint32_t count = 0;
    m_waiting.forEach(
        [&](const zqEndpoint& key, const zqReference<zqAddrHandle>& h)
        {
            const zqReference<zqCommonAddr> c = key.getCommonAddr();
            if (remote && c && *c == *remote && count < kMaxAssociations)
                matched[count++] = h;
        });
    if (count == 0)
        ZQ_LOG_ERR(kChannel, "address lookup failed.");
    for (uint32_t i = 0; i < count; ++i)
    {
        m_waiting.remove(matched[i]->getEndpoint());
        if (matched[i]->getStatus() == ZQ_ADDR_NOT_RESOLVED)
            matched[i]->setStatus(ZQ_ADDR_ERROR);
    }
}

// The key map calls this while the ID is still registered. Closing the associations that use it
// keeps them from carrying on under a withdrawn key.
void zqSocketRouter::onSecurityIDRemoved(const zqSecurityID& secID)
{
    zqEndpoint found[kMaxAssociations];
    uint32_t count = 0;
    m_associations.forEach(
        [&](const zqEndpoint& key, zqDTLSAssociation* a)
        {
            if (a->getSecID() == secID && count < kMaxAssociations)
                found[count++] = key;
        });
    for (uint32_t i = 0; i < count; ++i)
    {
        zqDTLSAssociation* a = nullptr;
        if (!m_associations.remove(found[i], &a))
            continue;
        // Fetched before the delete, because the association cannot be asked afterwards. The
        // reference also keeps the handle alive for the two calls below.
        const zqReference<zqAddrHandle> handle = a->getAddrHandle();
        delete a;
        if (handle)
        {
            handle->setStatus(ZQ_ADDR_UNREGISTERED);
            m_addressMap.unregisterAddr(handle);
        }
    }
}

// Associations made from now on get the new address through makeAssociation(), and the addresses
// in cookie echoes are read against it.
void zqSocketRouter::updateLocalCommonAddr(const zqReference<zqCommonAddr>& localCommonAddr)
{
    if (m_status != ZQ_SOCKET_ROUTER_INITIALIZED)
    {
        ZQ_LOG_WARN(kChannel, "Updating local common addr has no effect unless class is initialized");
        return;
    }
    if (!localCommonAddr)
    {
        ZQ_LOG_ERR(kChannel, "Null common addr cannot be used to setup socket router");
        return;
    }
    m_localCommonAddr = localCommonAddr;
    if (m_lookup)
        m_lookup->updateLocalCommonAddr(localCommonAddr);
}

// Needs the lookup running as well as the router. Introducers already present only cause a
// warning; the call still goes ahead.
bool zqSocketRouter::setupIntroducers(const zqArray<zqAddr>& introducers)
{
    if (m_status != ZQ_SOCKET_ROUTER_INITIALIZED || !m_lookup || !m_lookup->isInitialized())
        return false;
    if (m_lookup->hasIntroducers())
        ZQ_LOG_WARN(kChannel, "Overwriting existing introducer entries.");
    return m_lookup->setupIntroducers(introducers);
}

// ---- receive path ----

int zqSocketRouter::receiveFrom(zqReference<zqAddrHandle>& handle, uint8_t* buffer, uint32_t size)
{
    if (m_status != ZQ_SOCKET_ROUTER_INITIALIZED || !m_socket)
    {
        ZQ_LOG_WARN(kChannel, "Cannot receive data before class has been initialized");
        return -2;
    }
    if (!buffer || size == 0)
    {
        ZQ_LOG_WARN(kChannel, "Cannot receive into a buffer of %u bytes", buffer ? size : 0u);
        return -9;
    }
    // Datagrams are read until one has something for the caller or the socket reports an error.
    // Handshake answers, junk and intercepted packets are used up inside the loop, each
    // overwriting the buffer, so its contents mean nothing after a negative result. When the
    // socket runs dry, its own negative code is returned.
    bool keepReading = true;
    uint32_t resets = 0;
    int result = -2;
    for (uint32_t read = 0; keepReading; ++read)
    {
        // Bounds the work of one call, so that a steady stream of junk cannot hold the caller's
        // thread.
        if (read == kMaxDatagramsPerReceive)
            return -2; // the rest waits for the next call
        zqAddr sender;
        result = m_socket->receiveFrom(sender, buffer, size);
        if (result > 0)
        {
            // A reported length above the buffer's size is cut to it: 1500 reported for a buffer
            // of 1200 is handled as 1200.
            result = processPacket(handle, sender, buffer, uint32_t(result) > size ? size : uint32_t(result), size,
                                   keepReading);
            // An interceptor or association may have quit the router while it was called.
            if (keepReading && m_status != ZQ_SOCKET_ROUTER_INITIALIZED)
                return -2;
        }
        else if (result < 0)
            processError(sender, result, resets, keepReading);
        // else an empty datagram, which anyone can send: junk, dropped unlogged (decision 690).
    }
    return result;
}

// Offers a packet to the associations whose handle has the sender's real address and, when secID
// is given, whose key has that ID. The first to return 0 or more takes it; with minusTwoTakes, -2
// counts as taken too. If none takes it, result keeps the value the caller put there, so set it
// beforehand. Input and output share one buffer.
bool zqSocketRouter::offerToAssociations(const zqAddr& sender, const zqSecurityID* secID, bool minusTwoTakes,
                                         uint8_t* buffer, uint32_t length, uint32_t size,
                                         zqReference<zqAddrHandle>& handle, int& result)
{
    // Candidates are gathered first: an association handling a packet may change the address
    // map but never this table.
    zqDTLSAssociation* candidates[kMaxAssociations];
    uint32_t count = 0;
    m_associations.forEach(
        [&](const zqEndpoint& key, zqDTLSAssociation* a)
        {
            if (count >= kMaxAssociations || (secID && !(key.getSecID() == *secID)))
                return;
            const zqReference<zqAddrHandle> h = a->getAddrHandle();
            if (h && h->getRealAddr() == sender)
                candidates[count++] = a;
        });
    for (uint32_t i = 0; i < count; ++i)
    {
        zqAddr from = sender;
        const int r = candidates[i]->receiveFrom(from, buffer, length, handle, buffer, size);
        if (r >= 0 || (minusTwoTakes && r == -2))
        {
            result = r;
            return true;
        }
    }
    return false;
}

// Picks the path by the first byte, which exists because receiveFrom() passes on only datagrams
// with a positive length. While keepReading stays true, the value returned here does not reach the
// caller of receiveFrom().
int zqSocketRouter::processPacket(zqReference<zqAddrHandle>& handle, const zqAddr& sender, uint8_t* buffer,
                                  uint32_t length, uint32_t size, bool& keepReading)
{
    const uint8_t type = buffer[0];
    switch (type)
    {
    case ZQ_DTLS_INIT:
    case ZQ_DTLS_COOKIE_ECHO:
    case ZQ_DTLS_ERROR: return handleOpening(handle, sender, buffer, length, size, keepReading);
    case ZQ_DTLS_INIT_ACK:
    case ZQ_DTLS_COOKIE_ACK:
    {
        zqSecurityID secID;
        // Parsed here just for the security ID, which narrows the choice when several associations
        // share the sender's address. The chosen one is handed the whole raw packet.
        if (type == ZQ_DTLS_INIT_ACK)
        {
            zqDTLSInitAck ack;
            if (!ack.deserialize(buffer, length, 0, nullptr))
                return int(length);
            secID = ack.m_secID;
        }
        else
        {
            zqDTLSCookieAck ack;
            if (!ack.deserialize(buffer, length, 0, nullptr))
                return int(length);
            secID = ack.m_secID;
        }
        int result = int(length);
        offerToAssociations(sender, &secID, false, buffer, length, size, handle, result);
        // Nothing of a handshake answer reaches the caller.
        return result >= 0 ? int(length) : result;
    }
    case ZQ_DTLS_DATA:
    {
        int result = int(length);
        // No security ID is read from a data packet, so the sender's address alone selects the
        // candidates, and they are tried in turn. Data that an association accepted ends the read;
        // other data is dropped and the loop goes on.
        if (offerToAssociations(sender, nullptr, false, buffer, length, size, handle, result))
            keepReading = false;
        return result;
    }
    default:
        // The first interceptor to accept ends the search, so registration order matters where two
        // could accept the same packet.
        for (uint32_t i = 0; i < m_interceptors.getSize(); ++i)
            if (m_interceptors[i]->acceptPacket(m_socket, sender, buffer, length, type))
                break;
        return int(length);
    }
}

// Handles the packets that may come from a host with no association yet. Existing associations are
// tried first; after that an echo may open a new one, while an init or error goes to a temporary
// association.
int zqSocketRouter::handleOpening(zqReference<zqAddrHandle>& handle, const zqAddr& sender, uint8_t* buffer,
                                  uint32_t length, uint32_t size, bool& keepReading)
{
    const uint8_t type = buffer[0];
    zqSecurityID secID;
    bool read = false;
    if (type == ZQ_DTLS_INIT)
    {
        zqDTLSInit init;
        read = init.deserialize(buffer, length, 0, nullptr) == 1;
        secID = init.m_secID;
    }
    else if (type == ZQ_DTLS_COOKIE_ECHO)
    {
        zqDTLSCookieEcho echo;
        read = echo.deserialize(buffer, length, 0, nullptr) == 1;
        secID = echo.m_secID;
    }
    else
    {
        zqDTLSError error;
        read = error.deserialize(buffer, length, 0, nullptr) == 1;
        secID = error.m_secID;
    }
    if (!read)
        return int(length);
    // The source's bucket is asked before the shared one, and && stops at a refusal: an address
    // over its own limit takes nothing from the allowance of the others.
    const uint64_t now = zqPlatformTime::getMonotonicTimeStamp();
    // Every answer to an init is bigger than the init: the buckets keep this host from being
    // turned against the address a forged init names.
    if (type == ZQ_DTLS_INIT &&
        !(m_initAckSources.take(sender.getAddress(), now) && m_initAcks.take(now)))
        return int(length);
    int result = -2;
    // Here -2 from an association means that it dealt with the packet, so the packet must not go
    // on to the steps below.
    if (offerToAssociations(sender, &secID, true, buffer, length, size, handle, result))
        return result;
    if (type == ZQ_DTLS_COOKIE_ECHO)
    {
        result = acceptCookieEcho(sender, buffer, length, size);
        if (result >= 0)
            keepReading = false;
        return result;
    }
    // An init is answered by an association that is gone once it has signed its ack; an error
    // meets one that has no handshake to close.
    zqDTLSAssociation passing(m_socket, &m_keyMap, sender, zqReference<zqAddrHandle>(), m_localCommonAddr,
                              &m_addressMap, m_config.m_DTLSReceiveTimeout);
    zqAddr from = sender;
    // A separate handle, so that the caller's is left alone by a packet that delivers no data.
    zqReference<zqAddrHandle> none;
    return passing.receiveFrom(from, buffer, length, none, buffer, size);
}

// Opens an association for a peer that has shown it can receive at its address, by returning a
// cookie this host signed for that address. No association had to be kept between the init and
// this echo, because the cookie carries the proof.
int zqSocketRouter::acceptCookieEcho(const zqAddr& sender, uint8_t* buffer, uint32_t length, uint32_t size)
{
    // The cheap checks come before anything is spent: a cookie this host did not sign for this
    // address, or an old one, costs no token, no key and no table entry.
    zqDTLSCookieEcho echo;
    if (!echo.deserialize(buffer, length, 0, nullptr))
        return int(length);
    const zqDTLSInitAck& cookie = echo.m_initAck;
    // Age and address are plain comparisons and come first, so a stale or misdirected cookie is
    // refused before the signature is worked out.
    if (zqPlatformTime::getSecondsBetween(cookie.m_timestamp, zqPlatformTime::getMilliseconds()) >
            zqDTLSAssociation::kCookieLifetimeSeconds ||
        !(cookie.m_addr == sender) || !zqDTLSAssociation::verifyWithNonce(cookie))
    {
        ZQ_LOG_WARN(kChannel, "Received bad cookie. Ignoring.");
        return -2;
    }
    // Checked ahead of the buckets, so echoes that cannot be served do not use up tokens.
    if (m_associations.getSize() >= kMaxAssociations)
    {
        ZQ_LOG_WARN(kChannel, "Cannot open more than %u associations: cookie echo from %s dropped.",
                    kMaxAssociations, AddrText(sender).text);
        return -2;
    }
    // A peer that has an association here already, at another address, cannot get a second
    // one (the table holds one per endpoint). Refused before the echo is handled: handling it
    // would unregister the existing association's handle and ack an association not kept.
    zqReference<zqCommonAddr> named(new zqCommonAddr());
    if (!named->deserialize(echo.m_commonAddr, sizeof echo.m_commonAddr, m_localCommonAddr))
        return int(length);
    // The output is null because only presence matters. The lookup uses the address and ID named
    // in the echo, the same pair that keys the table.
    if (m_associations.get(zqEndpoint(named, echo.m_secID), nullptr))
    {
        ZQ_LOG_ERR(kChannel, "New DTLS with secID %s NOT added to the list.", SecIDText(echo.m_secID).text);
        ZQ_LOG_ERR(kChannel, "addrString %s", CommonText(named, false).text);
        return -2;
    }
    const uint64_t now = zqPlatformTime::getMonotonicTimeStamp();
    // Tokens are spent only after the checks above, so bad echoes cannot use up the allowance of
    // good ones. As with an init, the source's own limit is tested before the shared one.
    if (!(m_cookieEchoSources.take(sender.getAddress(), now) && m_cookieEchoes.take(now)))
        return -2;
    // The association that handles the echo is the one kept: it alone makes a key pair,
    // registers the peer's handle and sends the cookie ack.
    zqDTLSAssociation* a = makeAssociation(sender, zqReference<zqAddrHandle>());
    zqAddr from = sender;
    zqReference<zqAddrHandle> none;
    const int result = a->receiveFrom(from, buffer, length, none, buffer, size);
    // An association is kept only if handling the echo left it connected. Otherwise it is freed
    // and the table stays as it was.
    if (a->getStatus() != ZQ_SOCKET_CONNECTED)
    {
        delete a;
        return result;
    }
    ZQ_LOG_INFO(kChannel, "New incoming DTLS connection from %s.", AddrText(sender).text);
    // The endpoint of the handle registered during the echo becomes the table key, which is how
    // findAssociation() reaches this association later.
    const zqReference<zqAddrHandle> handle = a->getAddrHandle();
    if (!handle || !m_associations.put(handle->getEndpoint(), a))
    {
        ZQ_LOG_ERR(kChannel, "New DTLS with secID %s NOT added to the list.", SecIDText(a->getSecID()).text);
        ZQ_LOG_ERR(kChannel, "addrString %s",
                   CommonText(handle ? handle->getEndpoint().getCommonAddr() : zqReference<zqCommonAddr>(), false)
                       .text);
        delete a;
    }
    return result;
}

// Stops the read loop for each code except a tolerated connection reset. A UDP socket can report a
// reset because of an earlier send, so other datagrams may still be waiting behind it. The
// caller's resets counter covers one receiveFrom() call.
void zqSocketRouter::processError(const zqAddr& sender, int code, uint32_t& resets, bool& keepReading)
{
    keepReading = false;
    switch (code)
    {
    case ZQ_SOCKET_CONNECTION_RESET:
        if (m_config.m_ignoreConnectionReset)
            ZQ_LOG_INFO(kChannel, "Connection reset packet received for %s. Ignoring.", AddrText(sender).text);
        else
            m_addressMap.unregisterRealAddr(sender);
        // Compared before it is raised: with a limit of 2, the first two resets read on and leave
        // the count at 1 and 2, while the third stops the loop and is logged as 3.
        if (resets++ < m_config.m_maxConnectionResets)
            keepReading = true;
        else
        {
            ZQ_LOG_WARN(kChannel, "Exiting receiveAll loop after receiving %u connection resets.", resets);
            ZQ_LOG_WARN(kChannel, "Last reset was received for addr %s ", AddrText(sender).text);
        }
        break;
    case ZQ_SOCKET_MESSAGE_TOO_BIG: ZQ_LOG_WARN(kChannel, "Couldn't receive message. Buffer too small?"); break;
    // The normal end of a read: no datagram is waiting, so nothing is logged.
    case ZQ_SOCKET_WOULD_BLOCK: break;
    default: ZQ_LOG_WARN(kChannel, "Encountered error: %i while receiving from the socket router ", code); break;
    }
}
