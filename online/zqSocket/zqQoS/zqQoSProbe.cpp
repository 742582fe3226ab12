/*
 * Runs both sides of a QoS exchange. On the probing side an entry waits in m_pending until NAT
 * traversal gives an address, then moves to m_active under a random id, where pump sends its
 * requests until a reply or the retry limit removes it. On the answering side a request that
 * passes the checks gets the one stored m_reply back, with the request's id and time stamp filled
 * in. Requests and replies draw on the same arbitrator budget, which pump refills. init must come
 * before probing, pumping or accepting packets, and before listen, because it resets the listen
 * state.
 */
#include "online/zqSocket/zqQoS/zqQoSProbe.h"

#include <cstring>

#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqCore/zqUtilities/zqRandom.h"
#include "online/zqPlatform/zqPlatformLog.h"
#include "online/zqPlatform/zqPlatformTime.h"

namespace {
const char* const kChannel = "zqSocket/qos";
constexpr int32_t kHeaderBytes = 28;
// The index findPending returns when no group matches.
constexpr uint32_t kNone = UINT32_MAX;

// Holds the text of an address for one log call: the temporary, and so its buffer, lives until the
// full expression ends.
struct Brief
{
    explicit Brief(const zqReference<zqCommonAddr>& a) { zqCommonAddrInfo::getBriefInfo(a, text, sizeof text); }
    char text[256] = {};
};
struct AddrText
{
    explicit AddrText(const zqAddr& a) { a.toString(text, sizeof text); }
    char text[32] = {};
};

// The first byte lands in the low bits whatever the host's byte order: 01 02 03 04 gives
// 0x04030201. pump puts this value into requests and listen stores it for comparison, so both must
// use the same packing.
uint32_t firstFour(const zqSecurityID& id)
{
    const uint8_t* b = id.getBytes();
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Bits per second become the bytes for one 0.2 s refill interval: 16384 / 8 = 2048, times 0.2 is
// 409.6, cut to 409. The factor must match kRefillSeconds, or the real rate drifts from the
// configured one.
int32_t refillAmount(uint32_t maxBandwidth)
{
    return int32_t(float(maxBandwidth / 8) * 0.2f);
}
} // namespace

zqQoSProbe::zqQoSProbe() : m_active(4, 0.75f) {}

zqQoSProbe::zqQoSProbe(zqSocket* socket, zqAddrLookupService* natTrav, zqServiceBandwidthArbitrator* arbitrator)
    : m_active(4, 0.75f)
{
    init(socket, natTrav, arbitrator);
}

zqQoSProbe::~zqQoSProbe()
{
    m_pending.clear();
    m_active.clear();
}

bool zqQoSProbe::init(zqSocket* socket, zqAddrLookupService* natTrav, zqServiceBandwidthArbitrator* arbitrator)
{
    if (m_initialized)
    {
        ZQ_LOG_ERR(kChannel, "Cannot call init multiple times.");
        return false;
    }
    if (!socket)
    {
        ZQ_LOG_ERR(kChannel, "A valid socket pointer is required by this class");
        return false;
    }
    if (!natTrav)
    {
        ZQ_LOG_ERR(kChannel, "A valid NAT trav pointer is required by this class");
        return false;
    }
    if (!arbitrator)
    {
        ZQ_LOG_ERR(kChannel, "A valid service bandwidth arbitrator pointer is required by this class");
        return false;
    }
    // Replaces a limit set before init, so setMaxBandwidth takes lasting effect only after it.
    m_maxBandwidth = kDefaultMaxBandwidth;
    m_socket = socket;
    m_natTrav = natTrav;
    m_arbitrator = arbitrator;
    m_listenSecurityValue = 0;
    m_listenState = 0;
    m_replies.configure(kRepliesPerSecond, kRepliesPerSecond);
    m_bandwidthTimer.start();
    m_arbitrator->reset();
    // A first share is granted at once, so sending need not wait for the first refill in pump.
    m_arbitrator->refill(refillAmount(m_maxBandwidth));
    m_initialized = true;
    return true;
}

bool zqQoSProbe::quit()
{
    if (!m_initialized)
        return false;
    // Must run while m_initialized and m_natTrav are still set, since cancelProbes withdraws the
    // open connects only then.
    cancelProbes();
    m_initialized = false;
    m_socket = nullptr;
    m_natTrav = nullptr;
    m_arbitrator = nullptr;
    return true;
}

void zqQoSProbe::setMaxBandwidth(uint32_t bitsPerSecond)
{
    m_maxBandwidth = bitsPerSecond;
    if (!m_initialized)
        ZQ_LOG_WARN(kChannel, "Max bandwidth will be reset when this class is initialized.");
}

// Compares object identity, not address contents: two zqCommonAddr objects that describe the same
// host form two groups.
uint32_t zqQoSProbe::findPending(const zqReference<zqCommonAddr>& target) const
{
    for (uint32_t i = 0; i < m_pending.getSize(); ++i)
        if (m_pending[i].m_target.get() == target.get())
            return i;
    return kNone;
}

// Counts entries, not targets: one pending target probed three times plus two active probes makes
// 5.
uint32_t zqQoSProbe::probeCount() const
{
    uint32_t count = m_active.getSize();
    for (uint32_t i = 0; i < m_pending.getSize(); ++i)
        count += m_pending[i].m_entries.getSize();
    return count;
}

uint32_t zqQoSProbe::newProbeID() const
{
    // Random, so that a stranger cannot name a pending probe; never one in use.
    zqTrulyRandomImpl random;
    // 0 is the failure result, so a drawn 0 is thrown away like an id in use. After 16 failed
    // draws the caller has to fail the probe.
    for (int tries = 0; tries < 16; ++tries)
    {
        const uint32_t id = random.getRandomUInt();
        if (id != 0 && !m_active.contains(id))
            return id;
    }
    return 0;
}

bool zqQoSProbe::probe(const zqReference<zqCommonAddr>& target, const zqSecurityID& secID,
                       const zqSecurityKey& secKey, zqQoSProbeListener* listener)
{
    if (!m_initialized || !target)
        return false;
    // Tested before anything is queued, so a refused probe leaves no entry behind and its listener
    // gets no callback.
    if (probeCount() >= kMaxProbes)
    {
        ZQ_LOG_WARN(kChannel, "Cannot probe %s: %u probes are running.", Brief(target).text, kMaxProbes);
        return false;
    }
    zqQoSProbeEntryWrapper entry;
    entry.m_target = target;
    entry.m_secID = secID;
    entry.m_secKey = secKey;
    entry.m_listener = listener;
    const uint32_t at = findPending(target);
    if (at != kNone)
    {
        ZQ_LOG_INFO(kChannel, "Got multiple probes for the same address.");
        m_pending[at].m_entries.pushBack(entry);
    }
    else
    {
        PendingTarget group;
        group.m_target = target;
        group.m_entries.pushBack(entry);
        m_pending.pushBack(group);
    }
    // The entry is queued first, so a result reported from inside connect already finds it.
    return m_natTrav->connect(target, this, true);
}

bool zqQoSProbe::probe(const zqQoSProbeTarget& target, zqQoSProbeListener* listener)
{
    return probe(target.m_target, target.m_secID, target.m_secKey, listener);
}

// Stops at the first refusal. Targets accepted before it stay queued and still report to the
// listener.
bool zqQoSProbe::probe(const zqArray<zqQoSProbeTarget>& targets, zqQoSProbeListener* listener)
{
    for (uint32_t i = 0; i < targets.getSize(); ++i)
        if (!probe(targets[i], listener))
            return false;
    return true;
}

void zqQoSProbe::pump()
{
    if (!m_initialized)
    {
        ZQ_LOG_WARN(kChannel, "Cannot pump class before it has been initialized.");
        return;
    }
    // One fixed share is added however late the call comes, so pumping less often than every 0.2 s
    // lowers the rate.
    if (m_bandwidthTimer.getElapsedTimeInS() > kRefillSeconds)
    {
        m_arbitrator->refill(refillAmount(m_maxBandwidth));
        m_bandwidthTimer.start();
    }
    if (m_active.getSize() == 0 || !m_arbitrator->canSend())
        return;

    // The walk only collects ids. Sending rewrites map entries and failure callbacks may change
    // the map, so both wait until forEach is done.
    zqArray<uint32_t> failed;
    zqArray<uint32_t> due;
    m_active.forEach(
        [&](const uint32_t& id, const zqQoSProbeEntryWrapper& e)
        {
            // A new entry has sent nothing and is due at once. With prompt pumping, requests go
            // out near 0, 0.9, 1.8 and 2.7 s, and the probe fails near 3.6 s, so the last request
            // gets its full wait too.
            if (e.m_sendCount > 0 && e.m_sendTimer.getElapsedTimeInS() <= kRetrySeconds)
                return;
            if (e.m_sendCount >= kRequestsPerProbe)
            {
                ZQ_LOG_WARN(kChannel, " QOS retries exceeded: QoS failed to %s ", Brief(e.m_target).text);
                failed.pushBack(id);
                return;
            }
            due.pushBack(id);
        });
    for (uint32_t i = 0; i < due.getSize(); ++i)
    {
        zqQoSProbeEntryWrapper e;
        if (!m_active.get(due[i], &e))
            continue;
        zqQoSRequestPacket request(firstFour(e.m_secID), due[i]);
        uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
        uint32_t size = 0;
        if (!ZQ_ASSERT(request.serialize(buffer, sizeof buffer, 0, &size), "Failed to put the probe packet into a buffer."))
            break;
        // Asked again for each probe, since every send uses up budget. Those not reached keep
        // their count and timer and are due again at the next pump.
        if (!m_arbitrator->canSend())
        {
            ZQ_LOG_INFO(kChannel, " bandwidth arbitration prevents the sending of anymore data right now");
            break;
        }
        ZQ_LOG_INFO(kChannel, " Sending QOS packet to %s ", AddrText(e.m_probedAddr).text);
        if (m_socket->sendTo(e.m_probedAddr, buffer, size) < 0)
            ZQ_LOG_WARN(kChannel, " Failed to send QOS packet");
        // The index stays below kRequestsPerProbe because only entries under that count were
        // collected as due. A failed send uses up a try as well.
        e.m_sentStamps[e.m_sendCount] = request.getTimeStamp();
        e.m_sendCount += 1;
        e.m_sendTimer.start();
        m_active.remove(due[i]); // put keeps an existing entry
        m_active.put(due[i], e);
        m_arbitrator->consume(int32_t(size) + kHeaderBytes);
    }
    for (uint32_t i = 0; i < failed.getSize(); ++i)
    {
        zqQoSProbeEntryWrapper e;
        // Removed before the callback, so the listener may start or cancel probes from it. An id
        // that an earlier callback cancelled is no longer found and is skipped.
        if (!m_active.remove(failed[i], &e))
            continue;
        if (e.m_listener)
            e.m_listener->onQoSProbeFailed(e.m_target);
    }
}

void zqQoSProbe::cancelProbes()
{
    if (m_initialized)
    {
        // The targets are copied so that a callback from cancelConnect which changes m_pending
        // cannot disturb the loop.
        zqArray<zqReference<zqCommonAddr>> targets;
        for (uint32_t i = 0; i < m_pending.getSize(); ++i)
            targets.pushBack(m_pending[i].m_target);
        for (uint32_t i = 0; i < targets.getSize(); ++i)
            m_natTrav->cancelConnect(targets[i]);
    }
    else
        ZQ_LOG_WARN(kChannel, "Cannot cancel probes when class is uninitialized.");
    // Entries are dropped without a call to their listeners.
    m_pending.clear();
    m_active.clear();
}

// The data is set first: if it is refused, the earlier security value, state and data all stay in
// force.
bool zqQoSProbe::listen(const zqSecurityID& secID, const uint8_t* data, uint32_t size)
{
    if (!m_reply.setData(data, size))
        return false;
    m_listenSecurityValue = firstFour(secID);
    m_listenState = 2;
    m_reply.setEnabled(true);
    ZQ_LOG_INFO(kChannel, "Enabled QoS listener.");
    return true;
}

void zqQoSProbe::enableListener()
{
    m_listenState = 2;
    m_reply.setEnabled(true);
}

// State 1 still answers requests, data included, but with the enabled flag off, which the prober
// sees as m_disabled. Only state 0 keeps silent.
void zqQoSProbe::disableListener()
{
    m_listenState = 1;
    m_reply.setEnabled(false);
}

// Claims types 40 to 49, of which only 40 and 41 are handled. A packet must be used up exactly: a
// request with one byte too many, 18 instead of 17, is refused.
bool zqQoSProbe::acceptPacket(zqSocket*, zqAddr sender, const uint8_t* data, uint32_t length, uint8_t type)
{
    if (!m_initialized || type < ZQ_QOS_REQUEST_TYPE || type > ZQ_QOS_LAST_TYPE || !data)
        return false;
    ZQ_LOG_INFO(kChannel, "Received QoS packet from %s with type %u", AddrText(sender).text, unsigned(type));
    uint32_t end = 0;
    if (type == ZQ_QOS_REQUEST_TYPE)
    {
        zqQoSRequestPacket request;
        if (!request.deserialize(data, length, 0, &end) || end != length)
            return false;
        return handleRequest(request, sender);
    }
    if (type == ZQ_QOS_REPLY_TYPE)
    {
        zqQoSReplyPacket reply;
        if (!reply.deserialize(data, length, 0, &end) || end != length)
            return false;
        return handleReply(reply, sender);
    }
    ZQ_LOG_WARN(kChannel, "Got packet with invalid type.");
    return false;
}

// Without a known-peers source nobody is answered. A true result has spent one of the sender's
// tokens, so call it once per request and after the checks that cost nothing.
bool zqQoSProbe::admitReply(const zqAddr& sender)
{
    if (!m_knownPeers || !m_knownPeers->isKnownPeer(sender))
        return false;
    // The port fills the low 16 bits, so two ports on one address have separate allowances.
    const uint64_t peer = uint64_t(sender.getAddress().getValue()) << 16 | sender.getPort();
    return m_replies.take(peer, zqPlatformTime::getMonotonicTimeStamp());
}

bool zqQoSProbe::handleRequest(const zqQoSRequestPacket& request, const zqAddr& sender)
{
    // Reported as handled although nothing is sent, because nobody is listening.
    if (m_listenState == 0)
        return true;
    if (!m_initialized)
    {
        ZQ_LOG_WARN(kChannel, "Cannot handle request when in uninitialized state");
        return false;
    }
    if (request.getSecurityValue() != m_listenSecurityValue)
    {
        ZQ_LOG_WARN(kChannel, "Received a packet with invalid security ID. Dropping.");
        return false;
    }
    // Tested before admitReply, so that a peer loses no token while the budget is used up.
    if (!m_arbitrator->canSend())
        return false;
    // A reply is up to 75 times the request: strangers get none, peers two a second.
    if (!admitReply(sender))
    {
        ZQ_LOG_INFO(kChannel, "QoS request from %s not answered: not a known peer or over its rate.",
                    AddrText(sender).text);
        return true;
    }
    if (!ZQ_ASSERT(m_reply.getSerializedSize() != 0, "Size measurement failed."))
        return false;
    // Both fields have a fixed width, so the cached size stays right.
    m_reply.setID(request.getID());
    m_reply.setTimeStamp(request.getTimeStamp());
    uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
    uint32_t size = 0;
    if (!ZQ_ASSERT(m_reply.serialize(buffer, sizeof buffer, 0, &size), "Failed to put the reply packet into a buffer."))
        return false;
    if (m_arbitrator->canSend())
    {
        const int sent = m_socket->sendTo(sender, buffer, size);
        if (sent > 0)
        {
            m_arbitrator->consume(sent + kHeaderBytes);
            return true;
        }
    }
    ZQ_LOG_WARN(kChannel, "Failed to send reply.");
    return false;
}

bool zqQoSProbe::handleReply(const zqQoSReplyPacket& reply, const zqAddr& sender)
{
    if (!m_initialized)
    {
        ZQ_LOG_WARN(kChannel, "Cannot handle request when in uninitialized state");
        return false;
    }
    zqQoSProbeEntryWrapper e;
    if (!m_active.get(reply.getID(), &e))
    {
        ZQ_LOG_WARN(kChannel, "Received probe reply with invalid id.");
        return false;
    }
    // A reply refused here or below leaves the entry active, so the genuine one can still complete
    // the probe.
    if (!(sender == e.m_probedAddr))
    {
        ZQ_LOG_WARN(kChannel, "Received probe reply with spoofed id?");
        return false;
    }
    // The latency is measured from the echoed stamp: it must be one this host sent.
    bool echoed = false;
    // Any earlier request may be the one answered. With requests at 0 and 0.9 s, a reply to the
    // first arriving at 1.1 s gives 1.1 s, not 0.2 s.
    for (uint32_t i = 0; i < e.m_sendCount && i < kRequestsPerProbe; ++i)
        echoed = echoed || e.m_sentStamps[i] == reply.getTimeStamp();
    if (!echoed)
    {
        ZQ_LOG_WARN(kChannel, "Received probe reply with a time stamp that was never sent. Dropping.");
        return false;
    }
    // Late replies to the probe's other requests now find no id, so success is reported once.
    m_active.remove(reply.getID());
    zqQoSProbeInfo info;
    info.m_target = e.m_target;
    info.m_probedAddr = e.m_probedAddr;
    info.m_latency = zqPlatformTime::getElapsedSeconds(reply.getTimeStamp(), zqPlatformTime::getTimeStamp());
    // Points into the reply that acceptPacket holds on its stack, so a listener that wants to keep
    // the data must copy it.
    info.m_data = reply.getData();
    info.m_dataSize = reply.getDataSize();
    info.m_disabled = !reply.isEnabled();
    if (e.m_listener)
        e.m_listener->onQoSProbeSuccess(info);
    return true;
}

void zqQoSProbe::onNATAddrDiscovery(const zqReference<zqCommonAddr>& target, const zqAddr& addr)
{
    const uint32_t at = findPending(target);
    if (at == kNone)
    {
        ZQ_LOG_INFO(kChannel, "Received NAT Traversal success for unrecognized address.");
        return;
    }
    // Worked on as a copy, already taken out of m_pending, because a listener may call probe again
    // and change that array.
    PendingTarget group = m_pending[at];
    m_pending.removeAt(at);
    for (uint32_t i = 0; i < group.m_entries.getSize(); ++i)
    {
        zqQoSProbeEntryWrapper e = group.m_entries[i];
        e.m_probedAddr = addr;
        const uint32_t id = newProbeID();
        if (id == 0)
        {
            if (e.m_listener)
                e.m_listener->onQoSProbeFailed(e.m_target);
            continue;
        }
        // Each entry gets its own id and its own requests, even when several share the target. The
        // first request goes out from pump.
        m_active.put(id, e);
    }
}

void zqQoSProbe::onNATAddrDiscoveryFailed(const zqReference<zqCommonAddr>& target)
{
    const uint32_t at = findPending(target);
    if (at == kNone)
    {
        ZQ_LOG_INFO(kChannel, "Received NAT Traversal failure for unrecognized address.");
        return;
    }
    ZQ_LOG_INFO(kChannel, " NAT addr discovery failed to %s . QoS has therefore failed", Brief(target).text);
    PendingTarget group = m_pending[at];
    m_pending.removeAt(at);
    // The group is already gone from m_pending, so a listener that probes the same target again
    // starts a fresh one.
    for (uint32_t i = 0; i < group.m_entries.getSize(); ++i)
        if (group.m_entries[i].m_listener)
            group.m_entries[i].m_listener->onQoSProbeFailed(group.m_entries[i].m_target);
}
