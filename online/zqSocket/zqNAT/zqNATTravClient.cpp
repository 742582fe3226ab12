/*
 * Finds an address at which a remote host answers, in up to three stages: direct requests to its
 * known addresses, a request through an introducer, then direct requests again. connect stores a
 * request under the target's hash, pump resends it, changes its stage or gives up, and
 * acceptPacket passes datagrams to receiveFrom, which finds the request by that hash and tells its
 * listeners. The same object answers the requests of other hosts. init has to come first, since it
 * draws the key that signs requests, and pump has to be called regularly, since time-outs are
 * noticed nowhere else.
 */
#include "online/zqSocket/zqNAT/zqNATTravClient.h"

#include <cstring>

#include "online/zqCore/zqCrypto/zqCrypto.h"
#include "online/zqCore/zqMemory/zqSingleton.h"
#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqCore/zqUtilities/zqRandom.h"
#include "online/zqPlatform/zqPlatformLog.h"
#include "online/zqPlatform/zqPlatformTime.h"

namespace {
const char* const kChannel = "zqSocket/nat";
constexpr uint32_t kHeaderBytes = 28;

// Holds the text for a log call. Where it is built as a temporary, the text is gone after that
// statement, so no pointer to it may be kept.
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
} // namespace

zqNATTravClient::zqNATTravClient() : m_requests(4, 0.75f) {}

zqNATTravClient::~zqNATTravClient()
{
    // The owner may be half gone by now: the failures are logged, nobody is called.
    zqArray<zqNATTravClientData*> left;
    m_requests.forEach([&](const uint32_t&, zqNATTravClientData* const& r) { left.pushBack(r); });
    m_requests.clear();
    for (uint32_t i = 0; i < left.getSize(); ++i)
    {
        ZQ_LOG_INFO(kChannel, "NAT traversal to %s failed.", Brief(left[i]->m_remoteCommonAddr).text);
        delete left[i];
    }
    memset(m_hmacKey, 0, sizeof m_hmacKey);
}

bool zqNATTravClient::init(zqSocket* socket, zqServiceBandwidthArbitrator* arbitrator,
                           const zqReference<zqCommonAddr>& localCommonAddr)
{
    if (m_status != ZQ_NAT_TRAV_UNINITIALIZED)
    {
        ZQ_LOG_ERR(kChannel, "Cannot call init multiple times.");
        return false;
    }
    if (!socket)
    {
        ZQ_LOG_ERR(kChannel, "A valid socket pointer is required by this class");
        return false;
    }
    if (!arbitrator)
    {
        ZQ_LOG_ERR(kChannel, "A valid service bandwidth arbitrator pointer is required by this class");
        return false;
    }
    if (!localCommonAddr)
    {
        ZQ_LOG_ERR(kChannel, "A valid local common addr ref is required by this class");
        return false;
    }
    m_socket = socket;
    m_arbitrator = arbitrator;
    m_localCommonAddr = localCommonAddr;
    // setupIntroducers refuses to work before init and quit empties the list, so there is nobody
    // to write to yet: this starts the keep-alive timer and returns true.
    const bool sent = sendKeepAlive();
    if (!zqSingleton<zqTrulyRandomImpl>::getInstance()->getRandomBytes(m_hmacKey, sizeof m_hmacKey))
    {
        // A guessable key would let anyone forge replies.
        ZQ_LOG_ERR(kChannel, "No random source for the NAT traversal key.");
        m_socket = nullptr;
        m_arbitrator = nullptr;
        m_localCommonAddr = zqReference<zqCommonAddr>();
        return false;
    }
    // Set last, so that a failed init leaves the object uninitialized and can be tried again.
    m_status = ZQ_NAT_TRAV_IDLE;
    return sent;
}

bool zqNATTravClient::setupIntroducers(const zqArray<zqAddr>& introducers)
{
    if (m_status == ZQ_NAT_TRAV_UNINITIALIZED)
        return false;
    if (m_introducers.getSize())
        ZQ_LOG_WARN(kChannel, "Overwriting existing introducer entries.");
    m_introducers = introducers;
    // An introducer forwards only to hosts it has heard from lately.
    sendKeepAlive();
    return true;
}

// Removes the request from the table and hands it to the caller, who must delete it. Null means
// that no request has this key.
zqNATTravClientData* zqNATTravClient::take(uint32_t key)
{
    zqNATTravClientData* request = nullptr;
    return m_requests.remove(key, &request) ? request : nullptr;
}

// Both listeners are optional. The request must still exist during the calls, so callers delete it
// afterwards.
void zqNATTravClient::tellFailed(const zqNATTravClientData& request)
{
    if (request.m_listener)
        request.m_listener->onNATAddrDiscoveryFailed(request.m_remoteCommonAddr);
    if (request.m_secondListener)
        request.m_secondListener->onNATAddrDiscoveryFailed(request.m_remoteCommonAddr);
}

bool zqNATTravClient::connect(const zqReference<zqCommonAddr>& target, zqNATTravListener* listener, bool throttled)
{
    if (m_status == ZQ_NAT_TRAV_UNINITIALIZED)
    {
        ZQ_LOG_WARN(kChannel, "Cannot call connect until this class has been initialized.");
        return false;
    }
    if (!target)
    {
        ZQ_LOG_WARN(kChannel, "Cannot connect to a null common addr ref.");
        return false;
    }
    // The hash is the table key and also travels as the packet's identifier, which is how a reply
    // finds its request again.
    const uint32_t key = target->getHash();
    zqNATTravClientData* pending = nullptr;
    if (m_requests.get(key, &pending))
    {
        // A second connect to the same target joins the running request instead of sending more.
        // Its throttled argument is ignored, and the one given first stays in force.
        if (!pending->m_secondListener)
        {
            pending->m_secondListener = listener;
            return true;
        }
        ZQ_LOG_WARN(kChannel, "Third connect request to %s. Ignoring.", Brief(target).text);
        return false;
    }
    if (m_requests.getSize() >= kMaxRequests)
    {
        ZQ_LOG_WARN(kChannel, "Too many NAT traversals pending (%u). Refusing %s.", kMaxRequests, Brief(target).text);
        return false;
    }
    zqNATTravClientData* request = new zqNATTravClientData();
    request->m_stage = 1;
    request->m_localCommonAddr = m_localCommonAddr;
    request->m_remoteCommonAddr = target;
    request->m_listener = listener;
    request->m_throttled = throttled;
    request->m_pendingTimer.start();
    char info[512] = {};
    zqCommonAddrInfo::getInfo(target, info, sizeof info);
    ZQ_LOG_INFO(kChannel, "Starting NAT trav to %s", info);
    // Not fatal: sendStage1 has started the send timer even if it failed, so pump tries again
    // after 0.9 s.
    if (!sendStage1(*request))
        ZQ_LOG_WARN(kChannel, "Initial stage 1 send failed. Continuing anyway");
    // From here on the table owns the request, until take removes it or the destructor clears up.
    if (!m_requests.put(key, request))
    {
        ZQ_LOG_ERR(kChannel, "Failed to put address in map.");
        delete request;
        return false;
    }
    m_status = ZQ_NAT_TRAV_PENDING;
    return true;
}

void zqNATTravClient::cancelConnect(const zqReference<zqCommonAddr>& target)
{
    if (!target)
    {
        ZQ_LOG_WARN(kChannel, "Connect canceled to null common addr ref.");
        return;
    }
    // Taken out before the listeners hear of it, so a listener may call connect for the same
    // target from inside the callback.
    zqNATTravClientData* request = take(target->getHash());
    if (!request)
    {
        ZQ_LOG_WARN(kChannel, "Connect canceled to unknown remote host %s. Ignoring.", Brief(target).text);
        return;
    }
    tellFailed(*request);
    delete request;
}

bool zqNATTravClient::isConnecting(const zqReference<zqCommonAddr>& target) const
{
    return target && m_requests.contains(target->getHash());
}

uint32_t zqNATTravClient::getStage(const zqReference<zqCommonAddr>& target) const
{
    zqNATTravClientData* request = nullptr;
    // 0 means that no request is pending for this target; the stages of a pending one are 1 to 3.
    return target && m_requests.get(target->getHash(), &request) ? request->m_stage : 0;
}

void zqNATTravClient::updateLocalCommonAddr(const zqReference<zqCommonAddr>& localCommonAddr)
{
    if (m_status == ZQ_NAT_TRAV_UNINITIALIZED)
    {
        ZQ_LOG_WARN(kChannel, "Updating local common addr has no effect when class is uninitialized");
        return;
    }
    if (!localCommonAddr)
    {
        ZQ_LOG_ERR(kChannel, "Null common addr cannot be used to setup NAT trav client");
        return;
    }
    // Pending requests hold their own reference, so each is switched over and its next send
    // carries the new address. Replies to packets already sent still verify, because the HMAC is
    // computed from the fields in the reply and not from the current address.
    m_requests.forEach([&](const uint32_t&, zqNATTravClientData* const& r) { r->m_localCommonAddr = localCommonAddr; });
    m_localCommonAddr = localCommonAddr;
}

bool zqNATTravClient::quit()
{
    if (m_status == ZQ_NAT_TRAV_UNINITIALIZED)
        return false;
    if (m_status == ZQ_NAT_TRAV_PENDING)
        m_requests.forEach([&](const uint32_t&, zqNATTravClientData* const& r) {
            ZQ_LOG_INFO(kChannel, "NAT traversal to %s failed.", Brief(r->m_remoteCommonAddr).text);
        });
    m_socket = nullptr;
    m_arbitrator = nullptr;
    m_introducers = zqArray<zqAddr>();
    // Stops pump and acceptPacket from doing anything and lets init run again. That init draws a
    // new key, so replies to requests signed before it no longer verify.
    m_status = ZQ_NAT_TRAV_UNINITIALIZED;
    return true;
}

// Signs the identifier and both addresses with a key that never leaves this object. The remote
// host cannot check the value and only sends it back; the client recomputes it to see that the
// reply belongs to a request of its own. The packet type is not covered, because the answering
// host changes it from request to reply.
bool zqNATTravClient::computeHMAC(const zqNATTraversalPacket& packet, uint8_t* out) const
{
    // Identifier at 0, low byte first (0x01020304 becomes 04 03 02 01), first address at 4 and
    // second at 10, 16 bytes together. The order must be the same for signing and checking, which
    // is why both go through this method.
    uint8_t covered[4 + 6 + 6];
    covered[0] = uint8_t(packet.m_identifier);
    covered[1] = uint8_t(packet.m_identifier >> 8);
    covered[2] = uint8_t(packet.m_identifier >> 16);
    covered[3] = uint8_t(packet.m_identifier >> 24);
    uint32_t end = 0;
    if (!packet.m_firstAddr.serialize(covered, sizeof covered, 4, &end) ||
        !packet.m_secondAddr.serialize(covered, sizeof covered, 10, &end))
        return false;
    zqHMacSHA1 mac(m_hmacKey, sizeof m_hmacKey);
    uint32_t length = ZQ_NAT_TRAV_HMAC_SIZE;
    return mac.process(covered, sizeof covered) && mac.getData(out, &length) && length == ZQ_NAT_TRAV_HMAC_SIZE;
}

// throttledBy names the request whose bandwidth is charged; null, as for keep-alives, charges
// nothing.
bool zqNATTravClient::sendPacket(const zqNATTraversalPacket& packet, const zqAddr& to, zqNATTravClientData* throttledBy)
{
    uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
    uint32_t size = 0;
    if (!ZQ_ASSERT(packet.serialize(buffer, sizeof buffer, 0, &size), "Failed to serialize the packet."))
        return false;
    // Charged before the send, so a failed send costs bandwidth too. A packet of 100 bytes counts
    // as 128.
    if (throttledBy && throttledBy->m_throttled && m_arbitrator)
        m_arbitrator->consume(int32_t(size + kHeaderBytes));
    if (!m_socket || m_socket->sendTo(to, buffer, size) != int(size))
    {
        ZQ_LOG_WARN(kChannel, "Failed to send. Invalid socket?");
        return false;
    }
    return true;
}

// Serves stages 1 and 3. Sends one signed request to each candidate address, and returns true only
// if all of them went out.
bool zqNATTravClient::sendStage1(zqNATTravClientData& request)
{
    // Started before the bandwidth check, so that a refused attempt also waits 0.9 s before pump
    // comes back to it.
    request.m_lastSendTimer.start();
    // Asked once for the whole round: the packets to the single addresses are charged one by one
    // but not held back. A refused round returns before m_tries is raised.
    if (request.m_throttled && (!m_arbitrator || !m_arbitrator->canSend()))
        return false;
    ++request.m_tries;
    const zqCommonAddr& target = *request.m_remoteCommonAddr;
    const zqCommonAddr& self = *request.m_localCommonAddr;
    zqArray<zqAddr> targets;
    // Local addresses come first, up to a fixed number, so that a target with a long list cannot
    // cause a packet for every entry. The public address is added on top of that limit.
    for (uint32_t i = 0; i < target.getLocalAddrs().getSize() && i < kMaxTargetLocalAddrs; ++i)
        targets.pushBack(target.getLocalAddrByIndex(i));
    if (target.getPublicAddr().getAddress().isValid())
        targets.pushBack(target.getPublicAddr());
    bool all = true;
    for (uint32_t i = 0; i < targets.getSize(); ++i)
    {
        zqNATTraversalPacket packet;
        packet.m_type = ZQ_NAT_TRAV_INTRO_REQ;
        packet.m_identifier = target.getHash();
        packet.m_firstAddr = self.getLocalAddrs().getSize() ? self.getLocalAddrByIndex(0) : zqAddr();
        // Differs from packet to packet, so the HMAC has to be computed anew for each one.
        packet.m_secondAddr = targets[i];
        uint8_t hmac[ZQ_NAT_TRAV_HMAC_SIZE];
        if (!computeHMAC(packet, hmac) || !packet.setHMAC(hmac, sizeof hmac))
        {
            ZQ_LOG_WARN(kChannel, "Failed to do hmac.");
            all = false;
            // One address that fails does not keep the others from being tried.
            continue;
        }
        if (sendPacket(packet, targets[i], &request))
            ZQ_LOG_INFO(kChannel, "sent INTRO REQ to %s", AddrText(targets[i]).text);
        else
            all = false;
    }
    return all;
}

// Asks the first introducer to pass the request on to the target. The packet names both public
// addresses: the target's, and this host's, to which the target sends its answer.
bool zqNATTravClient::sendStage2(zqNATTravClientData& request)
{
    if (!ZQ_ASSERT(m_introducers.getSize() != 0, "No introducers specified!"))
        return false;
    if (request.m_throttled && (!m_arbitrator || !m_arbitrator->canSend()))
        return false;
    request.m_lastSendTimer.start();
    ++request.m_tries;
    zqNATTraversalPacket packet;
    packet.m_type = ZQ_NAT_TRAV_INTRO_NAT_REQ;
    packet.m_identifier = request.m_remoteCommonAddr->getHash();
    packet.m_firstAddr = request.m_localCommonAddr->getPublicAddr();
    packet.m_secondAddr = request.m_remoteCommonAddr->getPublicAddr();
    uint8_t hmac[ZQ_NAT_TRAV_HMAC_SIZE];
    if (!computeHMAC(packet, hmac) || !packet.setHMAC(hmac, sizeof hmac))
    {
        ZQ_LOG_WARN(kChannel, "Failed to do hmac.");
        return false;
    }
    if (!sendPacket(packet, m_introducers[0], &request))
        return false;
    ZQ_LOG_INFO(kChannel, "sent INTRO NAT req to %s for %s from %s", AddrText(m_introducers[0]).text,
                AddrText(packet.m_secondAddr).text, AddrText(packet.m_firstAddr).text);
    return true;
}

// Writes to every introducer, while sendStage2 uses only the first. The timer restarts even when a
// send fails, so the next attempt comes with the next interval.
bool zqNATTravClient::sendKeepAlive()
{
    m_keepAliveTimer.start();
    if (!m_introducers.getSize())
        return true;
    ZQ_LOG_INFO(kChannel, "Sending keep alive to introducer(s).");
    zqNATTraversalPacket packet;
    packet.m_type = ZQ_NAT_TRAV_KEEP_ALIVE;
    bool all = true;
    // The send stands before the && so that it still runs after an earlier one has failed.
    for (uint32_t i = 0; i < m_introducers.getSize(); ++i)
        all = sendPacket(packet, m_introducers[i], nullptr) && all;
    return all;
}

void zqNATTravClient::pump()
{
    if (m_status == ZQ_NAT_TRAV_UNINITIALIZED)
        return;
    if (m_keepAliveTimer.getElapsedTimeInS() > 15.0f)
        sendKeepAlive();

    // Listeners are told after their request has left the table, so that they may connect or
    // cancel from inside the call.
    zqArray<uint32_t> keys;
    // The keys are copied because a listener called in the loop below may add or remove requests,
    // which must not happen while forEach walks the table.
    m_requests.forEach([&](const uint32_t& key, zqNATTravClientData* const&) { keys.pushBack(key); });
    for (uint32_t i = 0; i < keys.getSize(); ++i)
    {
        zqNATTravClientData* r = nullptr;
        // A listener told earlier in this round may have cancelled this request.
        if (!m_requests.get(keys[i], &r))
            continue;
        const Brief target(r->m_remoteCommonAddr);
        bool failed = false;
        // Measured from connect across all stages. Rounds refused for lack of bandwidth do not
        // count as tries in stages 1 and 3, so without this limit a starved request could stay
        // pending for ever.
        if (r->m_throttled && r->m_pendingTimer.getElapsedTimeInS() > 20.0f)
        {
            ZQ_LOG_WARN(kChannel,
                        "Request to %s has been pending for too long (%f seconds). Allocated bandwidth inconsistent "
                        "with request rate.",
                        AddrText(r->m_remoteCommonAddr->getPublicAddr()).text,
                        double(r->m_pendingTimer.getElapsedTimeInS()));
            failed = true;
        }
        else if (r->m_lastSendTimer.getElapsedTimeInS() > 0.9f)
        {
            ZQ_LOG_INFO(kChannel, "%f seconds since last send, retrying..", double(r->m_lastSendTimer.getElapsedTimeInS()));
            // Without throttling, stage 1 sends at about 0, 0.9, 1.8 and 2.7 s, stage 2 at 3.6,
            // 4.5 and 5.4 s, and stage 3 at 6.3, 7.2, 8.1 and 9.0 s. An unanswered request thus
            // fails after about 9.9 s, or later if pump is called seldom.
            switch (r->m_stage)
            {
            case 1:
                if (r->m_tries < 4)
                {
                    ZQ_LOG_INFO(kChannel, "Request timed out. Retrying. (stage 1) %s", target.text);
                    sendStage1(*r);
                }
                else if (r->m_remoteCommonAddr->getPublicAddr().getAddress().isValid() && m_introducers.getSize())
                {
                    ZQ_LOG_INFO(kChannel, "Stage 1 failed. Starting stage 2. %s", target.text);
                    // Each stage counts its own tries, so the count is cleared before the first
                    // send of the new stage.
                    r->m_tries = 0;
                    r->m_stage = 2;
                    sendStage2(*r);
                }
                else
                {
                    ZQ_LOG_WARN(kChannel, "Address lookup failed. (Stage 1 failed. No public address so finished.) %s",
                                target.text);
                    failed = true;
                }
                break;
            case 2:
                // The count rises here and again in sendStage2. Without throttling it is 1 after
                // the first send, 3 after the second and 5 after the third, which ends the stage.
                // If the introducers were removed meanwhile, stage 3 starts at once.
                if (r->m_tries++ < 5 && m_introducers.getSize())
                {
                    ZQ_LOG_INFO(kChannel, "Request timed out. Retrying. (stage 2) %s", target.text);
                    sendStage2(*r);
                }
                else
                {
                    ZQ_LOG_INFO(kChannel, "Stage 2 failed. Starting stage 3. %s", target.text);
                    r->m_tries = 0;
                    r->m_stage = 3;
                    // Repeats the direct requests. If the introducer's message reached the target,
                    // its answer may have opened its NAT towards this host, so requests that were
                    // dropped in stage 1 can now get through.
                    sendStage1(*r);
                }
                break;
            case 3:
                if (r->m_tries < 4)
                {
                    ZQ_LOG_INFO(kChannel, "Request timed out. Retrying. (stage 3) %s", target.text);
                    sendStage1(*r);
                }
                else
                {
                    ZQ_LOG_INFO(kChannel, "NAT traversal failed. (Stage 3 failed) %s", target.text);
                    failed = true;
                }
                break;
            default: ZQ_ASSERT(false, "Invalid state."); failed = true; break;
            }
        }
        if (failed)
        {
            zqNATTravClientData* done = take(keys[i]);
            if (done)
            {
                tellFailed(*done);
                delete done;
            }
        }
    }
    // A listener may have called quit during the loop; the status must then stay uninitialized.
    if (m_status != ZQ_NAT_TRAV_UNINITIALIZED && m_requests.getSize() == 0)
        m_status = ZQ_NAT_TRAV_IDLE;
}

bool zqNATTravClient::isIntroducer(const zqAddr& addr) const
{
    for (uint32_t i = 0; i < m_introducers.getSize(); ++i)
        if (m_introducers[i] == addr)
            return true;
    return false;
}

// Remembers in a fixed table that traffic with this address has just worked. A known address gets
// a new stamp in its old slot, so it never takes up two.
void zqNATTravClient::noteTraversal(const zqAddr& addr)
{
    const uint64_t now = zqPlatformTime::getMonotonicTimeStamp();
    RecentPeer* slot = &m_recent[0];
    for (RecentPeer& r : m_recent)
    {
        if (r.used && r.addr == addr)
        {
            slot = &r;
            break;
        }
        // Prefers an unused slot, otherwise the oldest: with stamps 50, 20 and 90 the one with 20
        // is overwritten. The search goes on after a free slot is found, since the address itself
        // may stand further along.
        if (!r.used || (slot->used && r.stamp < slot->stamp))
            slot = &r;
    }
    slot->addr = addr;
    slot->stamp = now;
    slot->used = true;
}

bool zqNATTravClient::traversedRecently(const zqAddr& addr) const
{
    const uint64_t now = zqPlatformTime::getMonotonicTimeStamp();
    for (const RecentPeer& r : m_recent)
        if (r.used && r.addr == addr && now - r.stamp <= kRecentMicroseconds)
            return true;
    return false;
}

// Changes only the type and sends the rest back as it came, because the requester checks the HMAC
// over the identifier and addresses it signed.
void zqNATTravClient::answer(zqNATTraversalPacket& packet, const zqAddr& to)
{
    packet.m_type = ZQ_NAT_TRAV_INTRO_REPLY;
    uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
    uint32_t size = 0;
    if (!ZQ_ASSERT(packet.serialize(buffer, sizeof buffer, 0, &size), "Cannot serialze the packet."))
        return;
    // Without a socket, -10 stands in for the send result and appears as the error in the log.
    const int sent = m_socket ? m_socket->sendTo(to, buffer, size) : -10;
    if (sent == int(size))
        ZQ_LOG_INFO(kChannel, "sent INTRO REPLY to %s", AddrText(to).text);
    else
        ZQ_LOG_ERR(kChannel, "Failed to send INTRO REPLY to %s. Socket error %i", AddrText(to).text, sent);
}

void zqNATTravClient::receiveFrom(const zqAddr& sender, zqNATTraversalPacket& packet)
{
    switch (packet.m_type)
    {
    case ZQ_NAT_TRAV_INTRO_NAT_REQ: ZQ_LOG_WARN(kChannel, "Received server packet in client code."); break;
    case ZQ_NAT_TRAV_INTRO_FORWARDED:
        // The answer goes to the address inside the packet: only an introducer may ask that.
        if (!isIntroducer(sender))
        {
            ZQ_LOG_WARN(kChannel, "Forwarded request from %s, which is no introducer. Ignoring.", AddrText(sender).text);
            break;
        }
        // The first address is the requester's public one, filled in by its sendStage2. Sending
        // there directly also opens this host's NAT for that address.
        answer(packet, packet.m_firstAddr);
        noteTraversal(packet.m_firstAddr);
        break;
    case ZQ_NAT_TRAV_INTRO_REPLY:
    {
        ZQ_LOG_INFO(kChannel, "Received NAT Trav reply.");
        uint8_t hmac[ZQ_NAT_TRAV_HMAC_SIZE];
        // Checked before the table is touched, so a reply that does not verify cannot end a
        // pending request.
        if (!computeHMAC(packet, hmac) || memcmp(hmac, packet.m_hmac, sizeof hmac) != 0)
        {
            ZQ_LOG_WARN(kChannel, "Packet was tampered with, discarding.");
            break;
        }
        ZQ_LOG_INFO(kChannel, "discovered addr for %s: %s", AddrText(packet.m_secondAddr).text, AddrText(sender).text);
        // The first valid reply wins. A request goes to several addresses and may bring several
        // replies; the later ones find nothing here and are dropped.
        zqNATTravClientData* request = take(packet.m_identifier);
        if (!request)
        {
            ZQ_LOG_INFO(kChannel, "Failed to find identifier in callback table. This is ok if we have already "
                                  "received a reply for this search.");
            break;
        }
        noteTraversal(sender);
        // The listeners get the address the reply came from, not one of those in the packet, since
        // that is where the remote host has proved reachable.
        if (request->m_listener)
            request->m_listener->onNATAddrDiscovery(request->m_remoteCommonAddr, sender);
        if (request->m_secondListener)
            request->m_secondListener->onNATAddrDiscovery(request->m_remoteCommonAddr, sender);
        delete request;
        break;
    }
    case ZQ_NAT_TRAV_INTRO_REQ:
        // Requests also go to local addresses, which may belong to a different host on this
        // network. Comparing the identifier with the own hash keeps the wrong host from answering.
        // The reference cannot be null here: init and updateLocalCommonAddr refuse null, and
        // acceptPacket lets nothing in before init.
        if (packet.m_identifier != m_localCommonAddr->getHash())
        {
            ZQ_LOG_INFO(kChannel, "ignored request from %s", AddrText(sender).text);
            break;
        }
        answer(packet, sender);
        noteTraversal(sender);
        break;
    default: break;
    }
}

// False leaves the datagram to others: wrong type, unreadable content or no init yet. Once a
// packet has been read it counts as consumed, even if receiveFrom then ignores it.
bool zqNATTravClient::acceptPacket(zqSocket*, zqAddr sender, const uint8_t* data, uint32_t length, uint8_t type)
{
    if (m_status == ZQ_NAT_TRAV_UNINITIALIZED || type < ZQ_NAT_TRAV_INTRO_NAT_REQ || type > ZQ_NAT_TRAV_LAST_TYPE)
        return false;
    zqNATTraversalPacket packet;
    if (!data || !packet.deserialize(data, length, 0, nullptr))
        return false;
    receiveFrom(sender, packet);
    return true;
}
