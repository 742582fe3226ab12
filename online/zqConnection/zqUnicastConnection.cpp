/*
 * Runs one association with a peer as a state machine: receive() takes one datagram in and
 * getDataToSend() builds the next one out. Handlers of incoming chunks write nothing to the wire;
 * they change the state, the tags and the timers and queue their answers, and getDataToSend()
 * drains that queue before the windows add data. Handshake and shutdown chunks are repeated from
 * getDataToSend() too, so it has to be called regularly even with nothing to send. Listeners are
 * called synchronously from inside the handlers, which is why state is mostly settled before they
 * are told.
 */
#include "online/zqConnection/zqUnicastConnection.h"

#include <cmath>

#include "online/zqConnection/zqPacket/zqCookieEchoChunk.h"
#include "online/zqConnection/zqPacket/zqDataChunk.h"
#include "online/zqConnection/zqPacket/zqSAckChunk.h"
#include "online/zqCore/zqUtilities/zqRandom.h"
#include "online/zqPlatform/zqPlatformLog.h"
#include "online/zqPlatform/zqPlatformTime.h"
#include "online/zqSocket/zqAddressMap.h"

namespace
{
const char* const kChannel = "zqConnection/connections";
// 20 bytes of IPv4 header plus 8 of UDP. They go into the byte totals; the size statistics take
// the bare datagram length.
constexpr uint32_t kHeaderBytes = 28;

// A peer refuses the tag 0 (in an init and in an init ack): draw again, a bounded number of
// times (a source that only fails leaves 0, and the handshake then fails as it must).
uint32_t drawTag()
{
    zqTrulyRandomImpl random;
    uint32_t tag = 0;
    for (int tries = 0; tag == 0 && tries < 8; ++tries)
        tag = random.getRandomUInt();
    return tag;
}

// Average in which the newest value weighs one half: 100, then 200 gives 150, then 50 gives 100.
// An average of 0 counts as no sample yet, so the first value is taken whole. The sum is 64 bits
// wide because two 32-bit values can overflow 32.
uint32_t runningHalf(uint32_t average, uint32_t value)
{
    return average == 0 ? value : uint32_t((uint64_t(average) + value) / 2);
}
} // namespace

void zqConnectionStats::recordSent(uint32_t length)
{
    m_bytesSent += length + kHeaderBytes;
    ++m_datagramsSent;
    if (length > m_largestSent)
        m_largestSent = length;
    if (length < m_smallestSent)
        m_smallestSent = length;
    m_averageSentSize = runningHalf(m_averageSentSize, length);
}

// m_bytesReceived is not touched here: receive() adds to it before parsing, so a datagram that
// fails to parse counts in the bytes but not in the number or the sizes.
void zqConnectionStats::recordReceived(uint32_t length)
{
    ++m_datagramsReceived;
    if (length > m_largestReceived)
        m_largestReceived = length;
    if (length < m_smallestReceived)
        m_smallestReceived = length;
    m_averageReceivedSize = runningHalf(m_averageReceivedSize, length);
}

void zqConnectionStats::updateRate(float intervalSeconds)
{
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // intervals.
    if (!(intervalSeconds > 0.0f))
        return;
    // Unsigned subtraction stays right when the total wraps: a snapshot of 4294967290 and a total
    // of 10 give 16.
    const uint32_t delta = m_bytesSent - m_bytesSentSnapshot;
    m_bytesSentSnapshot = m_bytesSent;
    // Smoothing is done on the bytes per call, before the division by time, so calls should come
    // at about equal intervals. From 0, 3000 bytes in each second give a rate of 1500, then 2250,
    // climbing towards 3000.
    m_smoothedSendDelta = uint32_t((uint64_t(delta) + m_smoothedSendDelta) / 2);
    m_sendRate = uint32_t(float(m_smoothedSendDelta) / intervalSeconds);
}

zqUnicastConnection::zqUnicastConnection(const zqReference<zqCommonAddr>& commonAddr, zqAddressMap* addressMap)
    : zqConnection(commonAddr), m_addressMap(addressMap)
{
    // A null map is only logged and the object is still built. connect() does not look at the map,
    // but refreshCommonAddr() fails without it, and with it handleInit() and a cookie echo that
    // opens an association.
    if (!m_addressMap)
        ZQ_LOG_ERR(kChannel, "Addr map pointer not initialised.");
    reset();
}

zqUnicastConnection::~zqUnicastConnection()
{
    m_control.clear();
}

// Clears what belongs to one association but leaves m_state and m_stats alone: callers set the
// state afterwards. A caller that takes its tags from a cookie must assign them after this call,
// which draws a new local tag and zeroes the peer's.
void zqUnicastConnection::reset()
{
    // The two reliable windows are destroyed here and made again at first use, so the other
    // methods test them for null.
    m_reliableSend.reset();
    m_reliableReceive.reset();
    m_control.clear();
    m_unreliableSend.reset();
    m_unreliableReceive.reset();
    m_lastSendTimer.start();
    m_lastReceiveTimer.start();
    m_initSends = 0;
    m_cookieEchoSends = 0;
    m_shutdownSends = 0;
    // A restarted peer ends whatever handshake or shutdown was under way: their timers would
    // otherwise resend into, or end, the new association.
    m_initTimer.reset();
    m_cookieEchoTimer.reset();
    m_shutdownTimer.reset();
    m_shutdownGuardTimer.reset();
    m_initAck = zqReference<zqInitAckChunk>();
    m_localTag = drawTag();
    m_peerTag = 0;
    m_srtt = 0.0f;
    m_rttVariance = 0.0f;
    m_associated = false;
}

void zqUnicastConnection::notify(Event event)
{
    // Holds the connection for the whole loop, in case a listener drops the last other reference
    // to it.
    const zqReference<zqConnection> self(this);
    const zqArray<zqConnectionListener*> listeners = getListeners();
    for (uint32_t i = 0; i < listeners.getSize(); ++i)
        switch (event)
        {
        case kConnect: listeners[i]->onConnect(self); break;
        case kConnectFailed: listeners[i]->onConnectFailed(self); break;
        case kDisconnect: listeners[i]->onDisconnect(self); break;
        case kReconnect: listeners[i]->onReconnect(self); break;
        }
}

// Apart from sendInitAck(), callers ignore the result: a dropped chunk is treated like one lost on
// the way.
bool zqUnicastConnection::queueControl(zqPacketChunk* chunk, bool sendAlone)
{
    // The raw chunk goes into a reference first, so it is released on the early return too.
    const zqReference<zqPacketChunk> held(chunk);
    // A peer repeating handshake chunks faster than they go out would otherwise grow the queue.
    if (m_control.getCount() >= kMaxControlChunks)
    {
        ZQ_LOG_WARN(kChannel, "Control queue full (%u chunks): chunk of type %u dropped.", kMaxControlChunks,
                    unsigned(chunk->getType()));
        return false;
    }
    return m_control.push(ControlEntry{held, uint8_t(sendAlone ? 1 : 0)});
}

// False only without a map. An address the map does not know keeps the present common address and
// still gives true.
bool zqUnicastConnection::refreshCommonAddr()
{
    if (!m_addressMap)
    {
        ZQ_LOG_ERR(kChannel, "Addr map pointer not initialised.");
        return false;
    }
    zqReference<zqCommonAddr> common;
    zqSecurityID secID;
    if (m_addressMap->addrToCommonAddr(getAddrHandle(), common, secID) && common)
        setCommonAddr(common);
    return true;
}

// Worked out from m_state at each call. A connection in shutdown pending already reads as
// disconnecting, although its queued messages are still going out.
uint32_t zqUnicastConnection::getStatus() const
{
    switch (m_state)
    {
    case ZQ_UC_CLOSED: return ZQ_CONNECTION_DISCONNECTED;
    case ZQ_UC_COOKIE_WAIT:
    case ZQ_UC_COOKIE_ECHOED: return ZQ_CONNECTION_CONNECTING;
    case ZQ_UC_ESTABLISHED: return ZQ_CONNECTION_CONNECTED;
    case ZQ_UC_SHUTDOWN_PENDING:
    case ZQ_UC_SHUTDOWN_SENT:
    case ZQ_UC_SHUTDOWN_RECEIVED:
    case ZQ_UC_SHUTDOWN_ACK_SENT: return ZQ_CONNECTION_DISCONNECTING;
    default: ZQ_LOG_WARN(kChannel, "Unknown state"); return ZQ_CONNECTION_DISCONNECTED;
    }
}

// True means that an init is on its way out, not that the peer answered; the outcome reaches the
// listeners later as kConnect or kConnectFailed.
bool zqUnicastConnection::connect()
{
    if (m_state == ZQ_UC_CLOSED)
    {
        // One that had an association (the store hands it back until it is removed) starts a
        // new one: the peer's new windows take numbers from the start, and the send bounds too.
        if (m_associated)
            reset();
        setStatus(ZQ_CONNECTION_CONNECTING);
        if (sendInit())
        {
            // Set when the attempt starts, not when it succeeds. After five unanswered inits
            // m_initSends stands at 5, and only the reset() this flag triggers lets the next
            // connect() send again.
            m_associated = true;
            m_state = ZQ_UC_COOKIE_WAIT;
            return true;
        }
    }
    ZQ_LOG_WARN(kChannel, "failed to connect!");
    return false;
}

bool zqUnicastConnection::send(const zqReference<zqMessage>& message, bool reliable)
{
    if (m_state != ZQ_UC_ESTABLISHED)
    {
        ZQ_LOG_WARN(kChannel, "connection not established.");
        return false;
    }
    if (message.isNull())
        return false;
    uint32_t size = 0;
    if (message->hasPayload())
        size += message->getPayload()->getDataSize();
    if (message->hasUnencryptedPayload())
        size += message->getUnencryptedPayload()->getReadableBytes();
    if (size > ZQ_MAX_MESSAGE_SIZE)
    {
        ZQ_LOG_WARN(kChannel, "Message size > ZQ_MAX_MESSAGE_SIZE (%u > %u).", size, ZQ_MAX_MESSAGE_SIZE);
        return false;
    }
    zqReference<zqDataChunk> chunk(new zqDataChunk(message, reliable ? 0 : ZQ_DC_UNRELIABLE));
    // Two long lengths take two bytes each: near the limit the chunk outgrows a packet, and a
    // reliable one would be offered again and again without ever going out.
    const uint32_t chunkSize = chunk->getSize();
    if (chunkSize > ZQ_MAX_CHUNK_SIZE)
    {
        ZQ_LOG_WARN(kChannel, "Message of %u bytes makes a chunk of %u bytes, more than a packet holds (%u).", size,
                    chunkSize, ZQ_MAX_CHUNK_SIZE);
        return false;
    }
    if (!reliable)
    {
        m_unreliableSend.add(chunk);
        return true;
    }
    // Made at the first reliable message; until then a SACK from the peer is refused, as there is
    // nothing it could acknowledge.
    if (!m_reliableSend)
        m_reliableSend.reset(new zqReliableSendWindow());
    if (!m_reliableSend->add(chunk))
    {
        ZQ_LOG_WARN(kChannel, "Failed to add message to reliable send window.");
        return false;
    }
    return true;
}

// Unreliable messages are handed out only when no reliable one is ready. The state is not checked,
// so messages that arrived before a disconnect can still be read until the next reset().
bool zqUnicastConnection::receiveMessage(zqReference<zqMessage>& message)
{
    zqReference<zqDataChunk> chunk;
    if (m_reliableReceive)
        chunk = m_reliableReceive->getNextToRead();
    if (chunk.isNull())
        chunk = m_unreliableReceive.getNextToRead();
    if (chunk.isNull())
        return false;
    message = chunk->getMessage();
    return !message.isNull();
}

bool zqUnicastConnection::receive(const uint8_t* datagram, uint32_t length)
{
    // close() and handleShutdown() start this guard. Once it has run out the shutdown is abandoned
    // at whatever step it reached, and the datagram that came is dropped unread.
    if (m_shutdownGuardTimer.getElapsedTimeInS() > kShutdownGuard)
    {
        disconnect();
        return false;
    }
    if (length == 0)
    {
        ZQ_LOG_WARN(kChannel, "Received zero size packet passed.");
        return false;
    }
    bool result = false;
    zqPacket packet;
    m_stats.m_bytesReceived += length + kHeaderBytes;
    if (!packet.deserialize(datagram, length))
        ZQ_LOG_WARN(kChannel, "zqUnicastConnection::receive(): Invalid packet received.");
    else
    {
        m_stats.recordReceived(length);
        zqReference<zqPacketChunk> chunk;
        // The first chunk is looked at before the packet's tag is tested, because a peer sending
        // an init cannot know our tag yet. The two ack handlers are given the tag and test it
        // themselves.
        if (packet.getNextChunk(chunk))
        {
            bool consumed = false;
            switch (chunk->getType())
            {
            case ZQ_CT_INIT: consumed = handleInit(chunk); break;
            case ZQ_CT_INIT_ACK: consumed = handleInitAck(chunk, packet.getTag()); break;
            case ZQ_CT_COOKIE_ECHO: consumed = handleCookieEcho(chunk); break;
            case ZQ_CT_COOKIE_ACK: consumed = handleCookieAck(packet.getTag()); break;
            default: break;
            }
            // A consumed chunk is let go, so the loop below begins with the second. One not
            // consumed, such as data, stays in chunk and goes through the loop.
            result = consumed;
            if (consumed)
                chunk = zqReference<zqPacketChunk>();
        }
        // m_localTag is read after the handshake handler has run: a cookie echo may just have set
        // it, and data packed behind the echo under the new tag is then accepted.
        if (packet.getTag() == m_localTag)
        {
            // One clock reading for the packet: the round-trip samples of its SACKs and the
            // receive timer.
            const uint64_t now = zqPlatformTime::getMonotonicTimeStamp();
            // The left operand keeps a chunk left over from above from being overwritten; the next
            // one is fetched only after the body has cleared chunk.
            while (!chunk.isNull() || packet.getNextChunk(chunk))
            {
                switch (chunk->getType())
                {
                case ZQ_CT_DATA: result = handleData(chunk); break;
                case ZQ_CT_SACK: result = handleSAck(chunk, now); break;
                case ZQ_CT_HEARTBEAT:
                    // Restarted here as well as after the loop, so a heartbeat counts as a sign of
                    // life even when a later chunk in the packet sets result to false.
                    m_lastReceiveTimer.start();
                    sendHeartbeatAck();
                    result = true;
                    break;
                case ZQ_CT_HEARTBEAT_ACK:
                    m_lastReceiveTimer.start();
                    result = true;
                    break;
                case ZQ_CT_SHUTDOWN:
                    handleShutdown();
                    result = true;
                    break;
                case ZQ_CT_SHUTDOWN_ACK: result = handleShutdownAck(); break;
                case ZQ_CT_SHUTDOWN_COMPLETE:
                    if (m_state == ZQ_UC_SHUTDOWN_ACK_SENT)
                    {
                        ZQ_LOG_INFO(kChannel, "uc::handling shutdown complete (a)");
                        m_shutdownTimer.reset();
                        disconnect();
                        result = true;
                    }
                    else
                    {
                        ZQ_LOG_WARN(kChannel, "uc::handling shutdown complete (b) - unexpected!");
                        result = false;
                    }
                    break;
                default: break;
                }
                chunk = zqReference<zqPacketChunk>();
            }
            if (result)
                m_lastReceiveTimer.startAt(now);
        }
    }
    // While our shutdown is unanswered, an arriving datagram prompts another one. These repeats
    // share the kMaxSends limit with the timed ones, and passing it disconnects.
    if (m_state == ZQ_UC_SHUTDOWN_SENT && !sendShutdown())
        disconnect();
    return result;
}

bool zqUnicastConnection::handleInit(const zqReference<zqPacketChunk>& chunk)
{
    if (!refreshCommonAddr())
        return false;
    const uint32_t tag = static_cast<const zqInitChunk*>(chunk.get())->getInitiateTag();
    if (tag == 0)
    {
        ZQ_LOG_WARN(kChannel, "handleInit: invalid init tag (%u)", tag);
        return false;
    }
    ZQ_LOG_INFO(kChannel, "uc::handling init: m_localTag: %d", int32_t(m_localTag));
    return sendInitAck(tag);
}

// Starts no timer and leaves m_state as it is: what the association will need travels in the
// cookie. If the answer is lost, the peer's repeated init brings another.
bool zqUnicastConnection::sendInitAck(uint32_t initiateTag)
{
    if (m_state > ZQ_UC_SHUTDOWN_ACK_SENT)
    {
        ZQ_LOG_WARN(kChannel, "zqUnicastConnection::sendInitAck(): Failed to send init ack.");
        return false;
    }
    uint32_t ackTag = m_localTag;
    uint32_t localTie = 0;
    uint32_t peerTie = 0;
    switch (m_state)
    {
    case ZQ_UC_CLOSED:
    case ZQ_UC_SHUTDOWN_ACK_SENT: m_peerTag = initiateTag; break;
    // Both sides opened at once. Our own init already carries m_localTag, so the same tag is
    // offered and the ties stay 0.
    case ZQ_UC_COOKIE_WAIT: break;
    case ZQ_UC_COOKIE_ECHOED:
        localTie = m_localTag;
        peerTie = m_peerTag;
        break;
    default:
    {
        // The peer opens anew while an association stands. With tags 10/20 and an init of 30, a
        // drawn tag of 40 gives the cookie 40, 30 and the ties 10, 20. The present association
        // goes on untouched until that cookie comes back, when handleCookieEcho() finds the ties
        // equal to 10/20 and moves to 40/30.
        ackTag = drawTag();
        localTie = m_localTag;
        peerTie = m_peerTag;
        break;
    }
    }
    zqReference<zqCookie> cookie(new zqCookie(ackTag, initiateTag, localTie, peerTie));
    // Sent alone because its packet must carry the tag of the init it answers, while other queued
    // chunks go out under m_peerTag.
    if (!queueControl(new zqInitAckChunk(ackTag, cookie, kAdvertisedWindow, initiateTag), true))
        return false;
    ZQ_LOG_INFO(kChannel, "uc::sending init ack: m_localTag/localTag/m_peerTag: %d/%d/%d", int32_t(m_localTag),
                int32_t(ackTag), int32_t(m_peerTag));
    return true;
}

bool zqUnicastConnection::handleInitAck(const zqReference<zqPacketChunk>& chunk, uint32_t packetTag)
{
    // A second ack, from a repeated init, arrives after the state has moved on and must not
    // replace the peer tag in use.
    if (m_state != ZQ_UC_COOKIE_WAIT)
        return false;
    if (packetTag != m_localTag)
    {
        ZQ_LOG_WARN(kChannel, "Invalid verification tag on init ack.");
        return false;
    }
    const zqReference<zqInitAckChunk> initAck(static_cast<zqInitAckChunk*>(chunk.get()));
    const uint32_t tag = initAck->getInitiateTag();
    if (tag == 0)
    {
        ZQ_LOG_WARN(kChannel, "handleInitAck: invalid init tag (%u)", tag);
        return false;
    }
    // Without a cookie there is nothing to echo and no timer would run in the next state: the
    // init is sent again instead.
    zqReference<zqByteBuffer> cookie;
    if (!initAck->getCookieData(cookie))
    {
        ZQ_LOG_WARN(kChannel, "handleInitAck: init ack without a cookie.");
        return false;
    }
    // An echo that outgrows a packet would stay at the head of the control queue for ever,
    // and no retransmission runs while the queue holds a chunk.
    const uint32_t cookieLimit = ZQ_MAX_CHUNK_SIZE - ZQ_CHUNK_HEADER_SIZE;
    if (cookie->getCapacity() > cookieLimit)
    {
        ZQ_LOG_WARN(kChannel, "handleInitAck: cookie of %u bytes, more than a cookie echo carries (%u).",
                    cookie->getCapacity(), cookieLimit);
        return false;
    }
    m_peerTag = tag;
    ZQ_LOG_INFO(kChannel, "uc::handling init ack: m_localTag/m_peerTag: %d/%d", int32_t(m_localTag),
                int32_t(m_peerTag));
    if (!sendCookieEcho(initAck))
        return false;
    // Stopped only once the echo has been accepted for sending; from here m_cookieEchoTimer drives
    // the repeats. On the failure return above, the init timer keeps running.
    m_initTimer.reset();
    m_state = ZQ_UC_COOKIE_ECHOED;
    return true;
}

// The tags in the cookie decide the case: a closed connection opens, our current local tag
// completes or repeats a handshake, and ties equal to the current pair mean the peer has
// restarted.
bool zqUnicastConnection::handleCookieEcho(const zqReference<zqPacketChunk>& chunk)
{
    const zqReference<zqCookie> cookie = static_cast<const zqCookieEchoChunk*>(chunk.get())->getCookie();
    if (cookie.isNull())
        return false;
    if (m_state == ZQ_UC_CLOSED)
    {
        if (!refreshCommonAddr())
            return false;
        // Back in state 0 after an association (still in the store): the new one starts afresh.
        if (m_associated)
            reset();
        // Both tags come from the cookie, as a responder may have kept neither. They are assigned
        // after reset(), whose freshly drawn local tag the peer has never seen.
        m_localTag = cookie->m_localTag;
        m_peerTag = cookie->m_peerTag;
        ZQ_LOG_INFO(kChannel, "uc::handling cookie echo: m_localTag/m_peerTag: %d/%d", int32_t(m_localTag),
                    int32_t(m_peerTag));
        sendCookieAck();
        m_associated = true;
        // Established before the listeners are told, so that one can call send() from onConnect().
        m_state = ZQ_UC_ESTABLISHED;
        notify(kConnect);
        return true;
    }
    // Handshakes that crossed, or an echo repeated because the cookie ack was lost. The ack is
    // sent again, but an established connection does not report kConnect twice.
    if (cookie->m_localTag == m_localTag)
    {
        if (m_state != ZQ_UC_ESTABLISHED)
        {
            m_state = ZQ_UC_ESTABLISHED;
            notify(kConnect);
        }
        m_peerTag = cookie->m_peerTag;
        m_initTimer.reset();
        m_cookieEchoTimer.reset();
        sendCookieAck();
        return true;
    }
    if (cookie->m_peerTag == m_peerTag)
        return false;
    if (cookie->m_localTieTag == m_localTag && cookie->m_peerTieTag == m_peerTag)
    {
        // Has to come before the ack is queued and the tags are assigned: it empties the control
        // queue and overwrites both tags.
        reset();
        sendCookieAck();
        ZQ_LOG_INFO(kChannel, "uc::handling cookie echo: m_localTag/m_peerTag: %d/%d", int32_t(m_localTag),
                    int32_t(m_peerTag));
        if (!refreshCommonAddr())
            return false;
        m_associated = true;
        m_state = ZQ_UC_ESTABLISHED;
        m_localTag = cookie->m_localTag;
        m_peerTag = cookie->m_peerTag;
        notify(kReconnect);
        return true;
    }
    return true;
}

bool zqUnicastConnection::handleCookieAck(uint32_t packetTag)
{
    if (packetTag != m_localTag)
    {
        ZQ_LOG_WARN(kChannel, "Invalid verification tag on cookie ack. (%u)", packetTag);
        return false;
    }
    // A repeated echo can bring a second ack; the connection is established by then and the ack is
    // refused, so kConnect is reported once.
    if (m_state != ZQ_UC_COOKIE_ECHOED)
    {
        ZQ_LOG_WARN(kChannel, "Cookie ack received in invalid state: %u", m_state);
        return false;
    }
    ZQ_LOG_INFO(kChannel, "uc::handling cookie ack: m_localTag/m_peerTag: %d/%d", int32_t(m_localTag),
                int32_t(m_peerTag));
    m_state = ZQ_UC_ESTABLISHED;
    notify(kConnect);
    m_cookieEchoTimer.reset();
    return true;
}

bool zqUnicastConnection::sendInit()
{
    if (!ZQ_ASSERT_TEXT(m_state == ZQ_UC_CLOSED || m_state == ZQ_UC_COOKIE_WAIT,
                        "m_state == 0 || m_state == 1", "invalid state to send init from."))
        return false;
    // The count includes the first init: sends at about 0, 0.5, 1, 1.5 and 2 seconds, and at 2.5
    // the false makes getDataToSend() disconnect.
    if (m_initSends >= kMaxSends)
        return false;
    ++m_initSends;
    m_initTimer.start();
    queueControl(new zqInitChunk(m_localTag, kAdvertisedWindow));
    ZQ_LOG_INFO(kChannel, "uc::sending init: m_localTag: %d", int32_t(m_localTag));
    return true;
}

bool zqUnicastConnection::sendCookieEcho(const zqReference<zqInitAckChunk>& initAck)
{
    // Kept so that the timer in getDataToSend() can build the same echo again; on such a repeat
    // the argument is m_initAck itself.
    m_initAck = initAck;
    if (m_cookieEchoSends >= kMaxSends)
        return false;
    ++m_cookieEchoSends;
    zqReference<zqByteBuffer> cookie;
    if (!initAck.isNull() && initAck->getCookieData(cookie))
    {
        m_cookieEchoTimer.start();
        queueControl(new zqCookieEchoChunk(cookie));
        ZQ_LOG_INFO(kChannel, "uc::sending cookie echo: m_localTag/m_peerTag: %d/%d", int32_t(m_localTag),
                    int32_t(m_peerTag));
    }
    return true;
}

bool zqUnicastConnection::sendCookieAck()
{
    queueControl(new zqCookieAckChunk());
    ZQ_LOG_INFO(kChannel, "uc::sending cookie ack: m_localTag/m_peerTag: %d/%d", int32_t(m_localTag),
                int32_t(m_peerTag));
    return true;
}

bool zqUnicastConnection::handleData(const zqReference<zqPacketChunk>& chunk)
{
    const zqReference<zqDataChunk> data(static_cast<zqDataChunk*>(chunk.get()));
    if (data->getFlags() & ZQ_DC_UNRELIABLE)
    {
        m_unreliableReceive.add(data);
        return true;
    }
    if (!m_reliableReceive)
        m_reliableReceive.reset(new zqReliableReceiveWindow());
    if (!m_reliableReceive->add(data))
    {
        ZQ_LOG_WARN(kChannel, "receive window full.");
        return false;
    }
    return true;
}

bool zqUnicastConnection::handleSAck(const zqReference<zqPacketChunk>& chunk, uint64_t now)
{
    if (!m_reliableSend)
    {
        ZQ_LOG_WARN(kChannel, "invalid stream id.");
        return false;
    }
    // The round-trip sample in seconds; it stays 0 when this SACK yields none, and the estimate is
    // then left alone.
    float x = 0.0f;
    if (!m_reliableSend->handleAck(*static_cast<zqSAckChunk*>(chunk.get()), &x, now))
    {
        ZQ_LOG_WARN(kChannel, "Unable to handle ack. disconnecting connection.");
        close();
        return false;
    }
    if (x > 0.0f)
    {
        if (m_srtt == 0.0f && m_rttVariance == 0.0f)
        {
            // A first sample of 0.1 s gives a variance of 0.05 and a time-out of 0.1 + 2 * 0.05 =
            // 0.2 s.
            m_srtt = x;
            m_rttVariance = x / 2.0f;
        }
        else
        {
            // The variance goes first because it needs the old average. A sample of 0.2 after a
            // first one of 0.1 gives 0.0375 + 0.025 = 0.0625, then an average of 0.1125 and a
            // time-out of 0.2375 s.
            m_rttVariance = 0.75f * m_rttVariance + 0.25f * std::fabs(m_srtt - x);
            m_srtt = 0.875f * m_srtt + 0.125f * x;
        }
        // The smallest value starts at 0, which no positive average could go below, so the first
        // one seeds both bounds.
        if (m_stats.m_largestRTT == 0.0f && m_stats.m_smallestRTT == 0.0f)
            m_stats.m_largestRTT = m_stats.m_smallestRTT = m_srtt;
        if (m_srtt > m_stats.m_largestRTT)
            m_stats.m_largestRTT = m_srtt;
        if (m_srtt < m_stats.m_smallestRTT)
            m_stats.m_smallestRTT = m_srtt;
        m_stats.m_lastRTT = m_srtt;
        if (m_rttVariance == 0.0f)
            m_rttVariance = 100.0f;
        float rto = m_srtt + 2.0f * m_rttVariance;
        // Held between 0.02 and 2 seconds, whatever the samples say.
        rto = rto < 0.02f ? 0.02f : (rto > 2.0f ? 2.0f : rto);
        m_reliableSend->setRetransmissionTimeout(rto);
    }
    return true;
}

bool zqUnicastConnection::sendHeartbeat()
{
    queueControl(new zqHeartbeatChunk());
    return true;
}

bool zqUnicastConnection::sendHeartbeatAck()
{
    // No ack is queued when a control chunk is waiting or reliable data is outstanding, since that
    // traffic reaches the peer anyway.
    if (!m_control.isEmpty() || (m_reliableSend && m_reliableSend->hasUnacknowledged()))
        return true;
    queueControl(new zqHeartbeatAckChunk());
    return true;
}

template <class Chunk> bool zqUnicastConnection::sendShutdownStep(const char* what)
{
    // One counter serves both the shutdown and the shutdown ack, so a side that sends both has
    // five tries in all.
    if (m_shutdownSends >= kMaxSends)
        return false;
    ++m_shutdownSends;
    ZQ_LOG_INFO(kChannel, "uc::sending %s (%u/%u)", what, unsigned(m_shutdownSends), unsigned(kMaxSends));
    queueControl(new Chunk());
    m_shutdownTimer.start();
    return true;
}

bool zqUnicastConnection::sendShutdown()
{
    return sendShutdownStep<zqShutdownChunk>("shutdown");
}

bool zqUnicastConnection::sendShutdownAck()
{
    return sendShutdownStep<zqShutdownAckChunk>("shutdown ack");
}

bool zqUnicastConnection::sendShutdownComplete()
{
    ZQ_LOG_INFO(kChannel, "uc::sending shutdown complete");
    // No timer and no count: the connection closes right after, and getDataToSend() still drains
    // the control queue in the closed state.
    queueControl(new zqShutdownCompleteChunk());
    return true;
}

void zqUnicastConnection::handleShutdown()
{
    if (m_state == ZQ_UC_ESTABLISHED)
    {
        ZQ_LOG_INFO(kChannel, "uc::handling shutdown (a)");
        // The ack is not sent here: getDataToSend() sends it once our own reliable messages have
        // been acknowledged.
        m_state = ZQ_UC_SHUTDOWN_RECEIVED;
    }
    else if (m_state == ZQ_UC_SHUTDOWN_SENT)
    {
        ZQ_LOG_INFO(kChannel, "uc::handling shutdown (b)");
        m_state = ZQ_UC_SHUTDOWN_RECEIVED;
        if (!sendShutdownAck())
            return;
    }
    else
    {
        ZQ_LOG_WARN(kChannel, "uc::handling shutdown (c) - unexpected (%u)!", m_state);
        return;
    }
    ZQ_LOG_INFO(kChannel, "uc::handling shutdown.");
    // A repeated shutdown has returned above, because the state has moved on, and so cannot
    // restart the guard.
    m_shutdownGuardTimer.start();
}

bool zqUnicastConnection::handleShutdownAck()
{
    if (m_state == ZQ_UC_SHUTDOWN_SENT)
        ZQ_LOG_INFO(kChannel, "uc::handling shutdown ack (a)");
    else if (m_state == ZQ_UC_SHUTDOWN_ACK_SENT)
        ZQ_LOG_INFO(kChannel, "uc::handling shutdown ack (b)");
    else
    {
        ZQ_LOG_INFO(kChannel, "uc::handling shutdown ack (c) - unexpected (%u).", m_state);
        return false;
    }
    sendShutdownComplete();
    disconnect();
    m_shutdownTimer.reset();
    return true;
}

void zqUnicastConnection::close()
{
    if (m_state == ZQ_UC_ESTABLISHED)
    {
        // Not closed at once: messages already accepted still go out and the shutdown follows when
        // they are acknowledged, within the guard's 5 seconds. send() refuses new ones from here
        // on.
        m_state = ZQ_UC_SHUTDOWN_PENDING;
        m_shutdownGuardTimer.start();
    }
    else if (m_state == ZQ_UC_COOKIE_WAIT || m_state == ZQ_UC_COOKIE_ECHOED)
        disconnect();
}

void zqUnicastConnection::disconnect()
{
    const uint32_t state = m_state;
    if (state == ZQ_UC_CLOSED)
        return;
    // The state goes first: a listener that closes or disconnects again meets a closed one.
    m_state = ZQ_UC_CLOSED;
    setStatus(ZQ_CONNECTION_DISCONNECTED);
    // Up to cookie echoed the association never stood, so the listeners hear that the attempt
    // failed, not that a connection ended.
    notify(state <= ZQ_UC_COOKIE_ECHOED ? kConnectFailed : kDisconnect);
}

// Returns the bytes written, 0 for nothing to send. Control chunks go in first, then what the
// receive window adds, then reliable and unreliable messages; a heartbeat goes only into an
// otherwise empty packet.
uint32_t zqUnicastConnection::getDataToSend(uint8_t* buffer, uint32_t size)
{
    zqPacket packet(m_peerTag, size);
    if (m_shutdownGuardTimer.getElapsedTimeInS() > kShutdownGuard)
    {
        disconnect();
        return 0;
    }
    // Repeats wait for an empty queue, so none is queued behind a copy that has not left yet.
    if (m_control.isEmpty())
    {
        if (m_initTimer.getElapsedTimeInS() > kRetransmitInterval)
        {
            if (!sendInit())
                disconnect();
        }
        else if (m_cookieEchoTimer.getElapsedTimeInS() > kRetransmitInterval)
        {
            if (!sendCookieEcho(m_initAck))
                disconnect();
        }
        else if (m_shutdownTimer.getElapsedTimeInS() > kRetransmitInterval)
        {
            bool sent = true;
            if (m_state == ZQ_UC_SHUTDOWN_RECEIVED || m_state == ZQ_UC_SHUTDOWN_ACK_SENT)
                sent = sendShutdownAck();
            else if (m_state == ZQ_UC_SHUTDOWN_SENT)
                sent = sendShutdown();
            if (!sent)
                disconnect();
        }
    }

    // Chunks placed in this packet, to go back to the queue when an init ack must go alone.
    zqArray<ControlEntry> placed;
    while (const ControlEntry* head = m_control.front())
    {
        if (head->sendAlone)
        {
            // The chunks go to the tail, so the one to send alone is still at the head for the
            // pop: a queue of A, init ack, B becomes init ack, B, A and then B, A. The packet
            // begun with A is abandoned.
            for (uint32_t i = 0; i < placed.getSize(); ++i)
                m_control.push(placed[i]);
            ControlEntry alone;
            m_control.pop(&alone);
            uint32_t tag = m_peerTag;
            // The peer expects the tag from its own init; m_peerTag may still be 0 or belong to an
            // earlier association.
            if (alone.chunk->getType() == ZQ_CT_INIT_ACK)
                tag = static_cast<const zqInitAckChunk*>(alone.chunk.get())->getAnsweredInitiateTag();
            zqPacket single(tag, size);
            if (!single.addChunk(alone.chunk))
                return 0;
            return single.serialize(buffer, size);
        }
        // The head is only peeked at until it fits, so a chunk that finds the packet full stays
        // first in line for the next call.
        if (!packet.addChunk(head->chunk))
            break;
        ControlEntry taken;
        m_control.pop(&taken);
        placed.pushBack(taken);
    }

    // Relies on the order of the enum: states 3 to 6 exchange data, while the handshake and
    // shutdown ack sent carry control chunks alone.
    if (m_state >= ZQ_UC_ESTABLISHED && m_state <= ZQ_UC_SHUTDOWN_RECEIVED)
    {
        // One clock reading for the receive time-out and the send window's chunk timers.
        const uint64_t now = zqPlatformTime::getMonotonicTimeStamp();
        if (m_lastReceiveTimer.getElapsedTimeInS(now) > kReceiveTimeout)
        {
            ZQ_LOG_WARN(kChannel, "zqUnicastConnection: Connection timed out.");
            disconnect();
        }
        else
        {
            if (m_reliableReceive)
                m_reliableReceive->getDataToSend(packet);
            // The window lends its chunks to the packet: nothing from here to the packet's
            // serialization may acknowledge, reset or destroy the window (the calls that can
            // reach a listener below run only when the packet is empty).
            if (m_reliableSend)
                m_reliableSend->getDataToSend(packet, now);
            m_unreliableSend.getDataToSend(packet);
        }
    }

    // A shutdown step is taken only when nothing is left to send and nothing awaits
    // acknowledgement. It goes into the control queue, so this call returns 0 and the next one
    // sends it.
    if (!packet.hasChunks() && !(m_reliableSend && m_reliableSend->hasUnacknowledged()))
    {
        if (m_state == ZQ_UC_SHUTDOWN_RECEIVED)
        {
            if (sendShutdownAck())
                m_state = ZQ_UC_SHUTDOWN_ACK_SENT;
            else
                disconnect();
        }
        else if (m_state == ZQ_UC_SHUTDOWN_PENDING)
        {
            if (sendShutdown())
                m_state = ZQ_UC_SHUTDOWN_SENT;
            else
                disconnect();
        }
    }

    // The peer's receive time-out is 9 seconds, five of these 1.8-second intervals, so a few lost
    // heartbeats do not end the connection.
    if (m_state == ZQ_UC_ESTABLISHED && !packet.hasChunks() &&
        m_lastSendTimer.getElapsedTimeInS() > kHeartbeatInterval)
    {
        ZQ_LOG_INFO(kChannel, "Sending Heartbeat. Last send %.2fs ago.", double(m_lastSendTimer.getElapsedTimeInS()));
        packet.addChunk(zqReference<zqPacketChunk>(new zqHeartbeatChunk()));
    }

    if (!packet.hasChunks())
        return 0;
    const uint32_t length = packet.serialize(buffer, size);
    if (length > size)
        ZQ_LOG_ERR(kChannel, "buffer overflow!");
    m_lastSendTimer.start();
    if (length != 0)
        m_stats.recordSent(length);
    return length;
}
