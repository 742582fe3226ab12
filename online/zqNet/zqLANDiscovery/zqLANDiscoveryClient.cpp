/*
 * Runs a LAN search: discover sends one request with a random nonce, and update, called repeatedly
 * by the owner, receives replies until the run time is over. The wire functions build and read the
 * datagrams; a reply counts only if it echoes the nonce of the current search. Its remaining bits
 * are then read into an object from the game info factory and passed to the listeners. Status
 * gates both calls: discover refuses while a search is running, and update does nothing unless one
 * is.
 */
#include "online/zqNet/zqLANDiscovery/zqLANDiscoveryClient.h"

#include <cstring>

#include "online/zqCore/zqUtilities/zqRandom.h"
#include "online/zqNet/zqNet.h"
#include "online/zqPlatform/zqPlatformLog.h"
#include "online/zqPlatform/zqPlatformTime.h"

namespace {
const char* const kClientChannel = "zqNet/discovery";
constexpr uint32_t kClientReceiveBytes = 1500;

// Holds the text inside the object, so a temporary AddrText lives until the end of the log
// statement that reads its text.
struct AddrText
{
    explicit AddrText(const zqAddr& a) { a.toString(text, sizeof text); }
    char text[32] = {};
};

// The bits as they came, read with or without tags as the header bit says.
struct Received
{
    Received(const uint8_t* data, uint32_t length) : bits(data, length * 8, true) {}
    zqBitBuffer bits;
};
} // namespace

void zqRemoveLANDiscoveryListener(zqArray<zqLANDiscoveryListener*>& listeners, zqLANDiscoveryListener* listener)
{
    // Fills the gap with the last entry, so order isn't kept: taking A out of A, B, C leaves C, B.
    // Only the first match goes; a listener registered twice stays registered once. An unknown
    // listener changes nothing.
    for (uint32_t i = 0; i < listeners.getSize(); ++i)
        if (listeners[i] == listener)
        {
            listeners[i] = listeners[listeners.getSize() - 1];
            listeners.popBack();
            return;
        }
}

uint32_t zqLANDiscoveryWire::buildRequest(const uint8_t* nonce, uint32_t titleID, uint8_t* out, uint32_t size)
{
    // Room for the untagged fields, 8 + 64 + 32 = 104 bits, and the header bit that tells a reader
    // whether tags follow.
    zqBitBuffer bits(105, false);
    if (!zqGameInfoWire::writeU8(bits, ZQ_LAN_DISCOVERY_REQUEST) ||
        !zqGameInfoWire::writeFull(bits, nonce, ZQ_LAN_DISCOVERY_NONCE_SIZE) || !zqGameInfoWire::writeU32(bits, titleID))
        return 0;
    // Rounds up to whole bytes: 105 bits make 14 bytes, the last one partly used.
    const uint32_t bytes = (bits.getBitLength() + 7) / 8;
    // Zero is the failure result, and nothing has been copied to the caller's buffer by then.
    if (bytes > size || bytes > bits.getDataSize())
        return 0;
    memcpy(out, bits.getData(), bytes);
    return bytes;
}

// The outputs are filled as the fields are read, so after a false return the nonce may already be
// overwritten; use neither output unless the result is true.
bool zqLANDiscoveryWire::readRequest(const uint8_t* data, uint32_t length, uint8_t* nonce, uint32_t* titleID)
{
    if (!data || length < ZQ_LAN_DISCOVERY_MIN_DATAGRAM)
        return false;
    Received in(data, length);
    uint8_t type = 0;
    return zqGameInfoWire::readU8(in.bits, &type) && type == ZQ_LAN_DISCOVERY_REQUEST &&
           zqGameInfoWire::readFull(in.bits, nonce, ZQ_LAN_DISCOVERY_NONCE_SIZE, true) &&
           zqGameInfoWire::readU32(in.bits, titleID);
}

// On ZQ_LAN_REPLY_OURS the buffer is left just past the nonce, where the game info begins. The
// other results stop earlier, and the rest of the message shouldn't be read.
zqLANDiscoveryWire::ReplyResult zqLANDiscoveryWire::readReplyHeader(zqBitBuffer& bits, const uint8_t* nonce)
{
    uint8_t type = 0;
    if (!zqGameInfoWire::readU8(bits, &type))
        return ZQ_LAN_REPLY_MALFORMED;
    if (type != ZQ_LAN_DISCOVERY_REPLY)
        return ZQ_LAN_REPLY_OTHER_TYPE;
    uint8_t got[ZQ_LAN_DISCOVERY_NONCE_SIZE] = {};
    // A nonce that can't be read is treated like a foreign one; only an unreadable type byte
    // counts as malformed.
    if (!zqGameInfoWire::readFull(bits, got, sizeof got, true) || memcmp(got, nonce, sizeof got) != 0)
        return ZQ_LAN_REPLY_NOT_OURS;
    return ZQ_LAN_REPLY_OURS;
}

zqLANDiscoveryClient::~zqLANDiscoveryClient()
{
    // Logs the counts of a window still open, which would otherwise be lost with the object.
    endReceivedWindow(zqPlatformTime::getMonotonicTimeStamp());
    if (m_socket)
        m_socket->close();
    delete m_socket;
}

void zqLANDiscoveryClient::endReceivedWindow(uint64_t now)
{
    double seconds = 0;
    // A window with no datagrams logs nothing, yet the reply count below is cleared in either
    // case.
    if (const uint64_t received = m_received.end(now, &seconds))
        ZQ_LOG_INFO(kClientChannel, "Discovery datagrams received: %llu in %.1f s, %llu of them replies to this search.",
                    static_cast<unsigned long long>(received), seconds, static_cast<unsigned long long>(m_repliesReceived));
    m_repliesReceived = 0;
}

// Takes ownership: the client closes and deletes the socket when it is replaced or when the client
// is destroyed.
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
    zqRemoveLANDiscoveryListener(m_listeners, listener);
}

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
    // The socket object is reused between searches, so whatever an earlier one left open is closed
    // before create.
    m_socket->close();
    if (!m_socket->create(false, true))
    {
        ZQ_LOG_ERR(kClientChannel, "zqLANDiscoveryClient::discover, Could not create socket");
        return false;
    }
    // New bytes for each search, so that late replies to an earlier search, or replies meant for
    // another client, come out as ZQ_LAN_REPLY_NOT_OURS.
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
    // A size of zero means the request couldn't be built, and the test order keeps it from being
    // sent.
    if (!size || m_socket->sendTo(zqAddr(addr, port), request, size) < 0)
    {
        m_status = ZQ_LAN_FAILED;
        ZQ_LOG_ERR(kClientChannel, "zqLANDiscoveryClient::discover, Socket sendTo failed");
        return false;
    }
    // Started after the send, so the run time counts from the request going out.
    m_timer.start();
    m_status = ZQ_LAN_RUNNING;
    ZQ_LOG_INFO(kClientChannel, "Starting: will run for %f seconds.", double(runTime));
    return true;
}

void zqLANDiscoveryClient::update()
{
    if (m_status != ZQ_LAN_RUNNING)
    {
        ZQ_LOG_WARN(kClientChannel, "zqLANDiscoveryClient::update, Called while client was not running");
        return;
    }
    const uint64_t now = zqPlatformTime::getMonotonicTimeStamp();
    if (m_received.isOver(now))
        endReceivedWindow(now);
    uint8_t buffer[kClientReceiveBytes];
    zqAddr sender;
    // At most one datagram is taken per call, so the rate of update calls bounds how fast replies
    // are drained.
    const int n = m_socket->receiveFrom(sender, buffer, sizeof buffer);
    // The minimum is cast to int because n can be negative; an unsigned comparison would turn -1
    // into a huge length.
    if (n >= int(ZQ_LAN_DISCOVERY_MIN_DATAGRAM))
    {
        // Only the first of a window is logged; the listeners hear of every reply as before.
        const bool logged = m_received.note(now);
        Received in(buffer, uint32_t(n));
        switch (zqLANDiscoveryWire::readReplyHeader(in.bits, m_nonce))
        {
        case zqLANDiscoveryWire::ZQ_LAN_REPLY_MALFORMED:
            if (logged)
                ZQ_LOG_ERR(kClientChannel, "Malformed message received");
            break;
        case zqLANDiscoveryWire::ZQ_LAN_REPLY_OTHER_TYPE:
            if (logged)
                ZQ_LOG_WARN(kClientChannel, "Received message is not a discovery reply");
            break;
        case zqLANDiscoveryWire::ZQ_LAN_REPLY_NOT_OURS:
            if (logged)
            {
                ZQ_LOG_INFO(kClientChannel, "Reply received from %s ", AddrText(sender).text);
                ZQ_LOG_INFO(kClientChannel, "Reply is not relevant to client , ignoring");
            }
            break;
        case zqLANDiscoveryWire::ZQ_LAN_REPLY_OURS:
        {
            // Counted for the window's summary even when the line below isn't logged.
            ++m_repliesReceived;
            if (logged)
                ZQ_LOG_INFO(kClientChannel, "Reply received from %s ", AddrText(sender).text);
            // A new object for each reply, so a listener may keep its reference without a later
            // reply changing it.
            zqReference<zqGameInfo> info = zqGameInfoFactory::getInstance()->create();
            if (info)
            {
                // Read against the running stack's own address, so that a reply from this host is
                // marked as such; without a stack (or before its router exists) there is none.
                const zqReference<zqCommonAddr> local = zqSingleton<zqNetImpl>::exists()
                                                            ? zqSingleton<zqNetImpl>::getInstance()->getLocalCommonAddr()
                                                            : zqReference<zqCommonAddr>();
                // Goes on in the same buffer from where readReplyHeader stopped.
                info->deserialize(local, in.bits);
                if (logged)
                    ZQ_LOG_INFO(kClientChannel, "Reply is relevant to client , firing listeners");
                zqFireLANDiscoveryListeners(m_listeners,
                                            [&info](zqLANDiscoveryListener* l) { l->onGameDiscovered(info); });
            }
            break;
        }
        }
    }
    // The end of a search is noticed only here: with a run time of 2, the first update after more
    // than 2 seconds finishes it. Status is tested again because listeners may have run since the
    // check at the top.
    if (m_status == ZQ_LAN_RUNNING && m_timer.getElapsedTimeInS() > m_runTime)
    {
        endReceivedWindow(zqPlatformTime::getMonotonicTimeStamp());
        // Listeners are told while the status is still ZQ_LAN_RUNNING, so a discover called from
        // onDiscoveryFinished is refused; a new search has to wait until update has returned.
        zqFireLANDiscoveryListeners(m_listeners, [](zqLANDiscoveryListener* l) { l->onDiscoveryFinished(); });
        m_status = ZQ_LAN_IDLE;
        m_socket->close();
    }
}
