/*
 * Finds games on the local network by a datagram request and reply. The client sends one request
 * with a random nonce and a title ID, then collects replies in update() until its run time is
 * over. The server answers requests for its own title by echoing the nonce and appending its
 * serialized game info, within limits on the reply rate. Both are driven by polling: each update()
 * makes one receive call, and nothing happens between calls. The wire functions hold the message
 * format both sides share.
 */
#include "online/zqSocket/zqLANDiscovery/zqLANDiscovery.h"

#include <cstring>

#include "online/zqCore/zqUtilities/zqRandom.h"
#include "online/zqPlatform/zqPlatformLog.h"
#include "online/zqPlatform/zqPlatformTime.h"

namespace {
const char* const kClientChannel = "zqNet/discovery";
const char* const kServerChannel = "zqNet/discovery server";
constexpr uint32_t kClientReceiveBytes = 1500;

// Holds the text for the length of a log call: as a temporary it lives until the end of the full
// statement, so the text pointer stays valid while it is printed.
struct AddrText
{
    explicit AddrText(const zqAddr& a) { a.toString(text, sizeof text); }
    char text[32] = {};
};

void removeListener(zqArray<zqLANDiscoveryListener*>& listeners, zqLANDiscoveryListener* listener)
{
    for (uint32_t i = 0; i < listeners.getSize(); ++i)
        if (listeners[i] == listener)
        {
            // The last listener fills the gap, so the order in which listeners are called can
            // change. Only the first match goes; a listener registered twice stays registered
            // once.
            listeners[i] = listeners[listeners.getSize() - 1];
            listeners.popBack();
            return;
        }
}

// The bits as they came, read with or without tags as the header bit says.
struct Received
{
    Received(const uint8_t* data, uint32_t length) : bits(data, length * 8, true) {}
    zqBitBuffer bits;
};
} // namespace

// Writes type, nonce and title ID in the order readRequest expects them. Gives the number of
// bytes, or 0 if a write failed or out is too small.
uint32_t zqLANDiscoveryWire::buildRequest(const uint8_t* nonce, uint32_t titleID, uint8_t* out, uint32_t size)
{
    zqBitBuffer bits(105, false);
    if (!zqGameInfoWire::writeU8(bits, ZQ_LAN_DISCOVERY_REQUEST) ||
        !zqGameInfoWire::writeFull(bits, nonce, ZQ_LAN_DISCOVERY_NONCE_SIZE) || !zqGameInfoWire::writeU32(bits, titleID))
        return 0;
    // A partly filled last byte counts as whole: 105 bits would take (105 + 7) / 8 = 14 bytes.
    const uint32_t bytes = (bits.getBitLength() + 7) / 8;
    if (bytes > size || bytes > bits.getDataSize())
        return 0;
    memcpy(out, bits.getData(), bytes);
    return bytes;
}

bool zqLANDiscoveryWire::readRequest(const uint8_t* data, uint32_t length, uint8_t* nonce, uint32_t* titleID)
{
    if (!data || length < ZQ_LAN_DISCOVERY_MIN_DATAGRAM)
        return false;
    Received in(data, length);
    uint8_t type = 0;
    // The chain stops at the first failure, so nonce and titleID mean something only when the
    // result is true.
    return zqGameInfoWire::readU8(in.bits, &type) && type == ZQ_LAN_DISCOVERY_REQUEST &&
           zqGameInfoWire::readFull(in.bits, nonce, ZQ_LAN_DISCOVERY_NONCE_SIZE, true) &&
           zqGameInfoWire::readU32(in.bits, titleID);
}

// Leaves the read position just behind the nonce when the reply is ours, so the caller can read
// the game info from the same bits.
zqLANDiscoveryWire::ReplyResult zqLANDiscoveryWire::readReplyHeader(zqBitBuffer& bits, const uint8_t* nonce)
{
    uint8_t type = 0;
    if (!zqGameInfoWire::readU8(bits, &type))
        return ZQ_LAN_REPLY_MALFORMED;
    if (type != ZQ_LAN_DISCOVERY_REPLY)
        return ZQ_LAN_REPLY_OTHER_TYPE;
    uint8_t got[ZQ_LAN_DISCOVERY_NONCE_SIZE] = {};
    // A nonce that is cut short counts as not ours, and not as malformed.
    if (!zqGameInfoWire::readFull(bits, got, sizeof got, true) || memcmp(got, nonce, sizeof got) != 0)
        return ZQ_LAN_REPLY_NOT_OURS;
    return ZQ_LAN_REPLY_OURS;
}

zqLANDiscoveryClient::~zqLANDiscoveryClient()
{
    if (m_socket)
        m_socket->close();
    delete m_socket;
}

// The client takes ownership: it closes and deletes the socket it had, and later this one too.
// Without a socket set, discover makes its own.
void zqLANDiscoveryClient::setSocket(zqSocket* socket)
{
    if (m_socket)
        m_socket->close();
    delete m_socket;
    m_socket = socket;
}

void zqLANDiscoveryClient::registerListener(zqLANDiscoveryListener* listener)
{
    m_listeners.pushBack(listener);
}

void zqLANDiscoveryClient::unregisterListener(zqLANDiscoveryListener* listener)
{
    removeListener(m_listeners, listener);
}

// Starts a run and returns at once; the replies come through update(). Only a failed send sets
// ZQ_LAN_FAILED, while the earlier refusals leave the status as it was.
bool zqLANDiscoveryClient::discover(uint32_t titleID, float runTime, const zqInetAddr& addr, uint16_t port)
{
    if (m_status == ZQ_LAN_RUNNING)
    {
        ZQ_LOG_WARN(kClientChannel, "zqLANDiscoveryClient::discover, LAN discovery already running");
        return false;
    }
    // Without a class there is nothing to read a reply into.
    if (!zqGameInfoFactory::getInstance()->hasClass())
    {
        ZQ_LOG_ERR(kClientChannel, "zqLANDiscoveryClient::discover, Cannot discover before a game info class is "
                                   "registered with ZQ_REGISTER_GAME_INFO_CLASS");
        return false;
    }
    if (!m_socket)
        m_socket = new zqSocket();
    // Drops what an earlier run may have left open, such as the socket after a failed send.
    m_socket->close();
    if (!m_socket->create(false, true))
    {
        ZQ_LOG_ERR(kClientChannel, "zqLANDiscoveryClient::discover, Could not create socket");
        return false;
    }
    // A new nonce for each run makes late replies to an earlier run fail the nonce check.
    zqTrulyRandomImpl random;
    if (!random.getRandomBytes(m_nonce, sizeof m_nonce))
    {
        ZQ_LOG_ERR(kClientChannel, "zqLANDiscoveryClient::discover, Could not pick a nonce");
        m_socket->close();
        return false;
    }
    m_runTime = runTime;
    uint8_t request[32];
    const uint32_t size = zqLANDiscoveryWire::buildRequest(m_nonce, titleID, request, sizeof request);
    // A size of 0 means the request could not be built, and is handled like a failed send.
    if (!size || m_socket->sendTo(zqAddr(addr, port), request, size) < 0)
    {
        m_status = ZQ_LAN_FAILED;
        ZQ_LOG_ERR(kClientChannel, "zqLANDiscoveryClient::discover, Socket sendTo failed");
        return false;
    }
    // Started after the send, so the run time counts from the moment the request went out.
    m_timer.start();
    m_status = ZQ_LAN_RUNNING;
    ZQ_LOG_INFO(kClientChannel, "Starting: will run for %f seconds.", double(runTime));
    return true;
}

// Handles at most one datagram, then checks the time. Call it often during a run, as the run also
// ends only in here.
void zqLANDiscoveryClient::update()
{
    if (m_status != ZQ_LAN_RUNNING)
    {
        ZQ_LOG_WARN(kClientChannel, "zqLANDiscoveryClient::update, Called while client was not running");
        return;
    }
    uint8_t buffer[kClientReceiveBytes];
    zqAddr sender;
    const int n = m_socket->receiveFrom(sender, buffer, sizeof buffer);
    // The limit is cast to int so that a negative n stays negative and is skipped.
    if (n >= int(ZQ_LAN_DISCOVERY_MIN_DATAGRAM))
    {
        Received in(buffer, uint32_t(n));
        switch (zqLANDiscoveryWire::readReplyHeader(in.bits, m_nonce))
        {
        case zqLANDiscoveryWire::ZQ_LAN_REPLY_MALFORMED: ZQ_LOG_ERR(kClientChannel, "Malformed message received"); break;
        case zqLANDiscoveryWire::ZQ_LAN_REPLY_OTHER_TYPE:
            ZQ_LOG_WARN(kClientChannel, "Received message is not a discovery reply");
            break;
        case zqLANDiscoveryWire::ZQ_LAN_REPLY_NOT_OURS:
            ZQ_LOG_INFO(kClientChannel, "Reply received from %s ", AddrText(sender).text);
            ZQ_LOG_INFO(kClientChannel, "Reply is not relevant to client , ignoring");
            break;
        case zqLANDiscoveryWire::ZQ_LAN_REPLY_OURS:
        {
            ZQ_LOG_INFO(kClientChannel, "Reply received from %s ", AddrText(sender).text);
            // Each reply gets its own object, so a listener that keeps the reference does not see
            // it refilled by the next reply.
            zqReference<zqGameInfo> info = zqGameInfoFactory::getInstance()->create();
            if (info)
            {
                info->deserialize(m_localCommonAddr, in.bits);
                ZQ_LOG_INFO(kClientChannel, "Reply is relevant to client , firing listeners");
                for (uint32_t i = 0; i < m_listeners.getSize(); ++i)
                    m_listeners[i]->onGameDiscovered(info);
            }
            break;
        }
        }
    }
    // Checked after the receive, so a reply picked up in the last call still reaches the listeners
    // before they hear that the run is over.
    if (m_status == ZQ_LAN_RUNNING && m_timer.getElapsedTimeInS() > m_runTime)
    {
        // The status is still running while these calls are made, so a discover() from inside the
        // callback is refused; a new run can start once update() has returned.
        for (uint32_t i = 0; i < m_listeners.getSize(); ++i)
            m_listeners[i]->onDiscoveryFinished();
        m_status = ZQ_LAN_IDLE;
        m_socket->close();
    }
}

zqLANDiscoveryServer::~zqLANDiscoveryServer()
{
    m_socket.close();
}

void zqLANDiscoveryServer::registerListener(zqLANDiscoveryListener* listener)
{
    m_listeners.pushBack(listener);
}

void zqLANDiscoveryServer::unregisterListener(zqLANDiscoveryListener* listener)
{
    removeListener(m_listeners, listener);
}

// May be called again while running: the old socket is closed first. The game info and the rate
// limits are replaced only once the new socket is bound.
bool zqLANDiscoveryServer::start(const zqReference<zqGameInfo>& info, const zqInetAddr& addr, uint16_t port,
                                 const zqLANDiscoveryServerConfig& config)
{
    m_socket.close();
    if (!m_socket.create(false, true) || m_socket.bind(zqAddr(addr, port)) < 0)
    {
        m_socket.close();
        m_status = ZQ_LAN_FAILED;
        return false;
    }
    m_gameInfo = info;
    m_replies.configure(config.m_repliesPerSecond, config.m_replyBurst);
    m_sourceReplies.configure(config.m_repliesPerSourcePerSecond, config.m_replySourceBurst);
    m_status = ZQ_LAN_RUNNING;
    return true;
}

// Keeps the game info and the listeners; start() is needed before update() answers again.
void zqLANDiscoveryServer::stop()
{
    m_socket.close();
    m_status = ZQ_LAN_IDLE;
}

void zqLANDiscoveryServer::update()
{
    if (m_status != ZQ_LAN_RUNNING)
    {
        ZQ_LOG_WARN(kServerChannel, "Not initialized.");
        return;
    }
    uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
    zqAddr sender;
    const int n = m_socket.receiveFrom(sender, buffer, sizeof buffer);
    // Also covers a negative n from a failed receive.
    if (n < int(ZQ_LAN_DISCOVERY_MIN_DATAGRAM) || !m_gameInfo)
        return;
    uint8_t nonce[ZQ_LAN_DISCOVERY_NONCE_SIZE] = {};
    uint32_t titleID = 0;
    // Requests for another title are dropped without a log line or a reply, and before they count
    // against the reply rate.
    if (!zqLANDiscoveryWire::readRequest(buffer, uint32_t(n), nonce, &titleID) || titleID != m_gameInfo->getTitleID())
        return;
    // The per-source bucket first, so that one noisy source does not spend the overall one.
    const uint64_t now = zqPlatformTime::getMonotonicTimeStamp();
    if (!m_sourceReplies.take(sender.getAddress(), now) || !m_replies.take(now))
    {
        ZQ_LOG_INFO(kServerChannel, "Discovery request from %s not answered: over the reply rate.",
                    AddrText(sender).text);
        return;
    }
    zqBitBuffer reply(512, false);
    zqGameInfoWire::writeU8(reply, ZQ_LAN_DISCOVERY_REPLY);
    // The nonce goes back unchanged right after the type, where readReplyHeader looks for it to
    // match the reply to the run.
    zqGameInfoWire::writeFull(reply, nonce, sizeof nonce);
    m_gameInfo->serialize(reply);
    const uint32_t bytes = (reply.getBitLength() + 7) / 8;
    // The writes above are not checked one by one; this single test catches a failed one, and a
    // game info too large for one datagram, before anything is sent.
    if (reply.hasFailed() || bytes > reply.getDataSize() || bytes > ZQ_MAX_DATAGRAM_SIZE)
        return;
    if (m_socket.sendTo(sender, reply.getData(), bytes) > 0)
    {
        ZQ_LOG_INFO(kServerChannel, "Sent discovery reply to: %s", AddrText(sender).text);
        // Listeners hear only of replies that were really handed to the socket.
        for (uint32_t i = 0; i < m_listeners.getSize(); ++i)
            m_listeners[i]->onRequestAnswered();
    }
}
