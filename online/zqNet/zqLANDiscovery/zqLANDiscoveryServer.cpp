/*
 * Works as a polled service: start() binds the socket and sets the reply limits, then each
 * update() takes one datagram through parsing, the title check, the two token buckets and the
 * send. The request's nonce goes back unchanged in the reply, which lets the searcher match it to
 * its own search. Refusals gather in one log window, which update() closes once its time is over
 * and start(), stop() and the destructor close at once.
 */
#include "online/zqNet/zqLANDiscovery/zqLANDiscoveryServer.h"

#include "online/zqPlatform/zqPlatformLog.h"
#include "online/zqPlatform/zqPlatformTime.h"

namespace {
const char* const kServerChannel = "zqNet/discovery server";
struct AddrText
{
    // The text lives as long as the temporary, which is to the end of the expression that made it:
    // enough for a log call, but the pointer must not be kept.
    explicit AddrText(const zqAddr& a) { a.toString(text, sizeof text); }
    char text[32] = {};
};
} // namespace

zqLANDiscoveryServer::~zqLANDiscoveryServer()
{
    endRefusalWindow(zqPlatformTime::getMonotonicTimeStamp());
    m_socket.close();
}

void zqLANDiscoveryServer::noteRefusal(const zqAddr& sender, uint64_t now)
{
    if (m_refusals.note(now))
        ZQ_LOG_INFO(kServerChannel, "Discovery request from %s not answered: over the reply rate.", AddrText(sender).text);
}

// The count includes the refusal already logged in full: five in a ten-second window read as "5 in
// 10.0 s". With no refusal or just one, nothing is logged, so it may be called at any time.
void zqLANDiscoveryServer::endRefusalWindow(uint64_t now)
{
    double seconds = 0;
    if (const uint64_t refused = m_refusals.end(now, &seconds))
        ZQ_LOG_INFO(kServerChannel, "Discovery requests not answered over the reply rate: %llu in %.1f s.",
                    static_cast<unsigned long long>(refused), seconds);
}

void zqLANDiscoveryServer::registerListener(zqLANDiscoveryListener* listener)
{
    m_listeners.pushBack(listener);
}

void zqLANDiscoveryServer::unregisterListener(zqLANDiscoveryListener* listener)
{
    zqRemoveLANDiscoveryListener(m_listeners, listener);
}

bool zqLANDiscoveryServer::start(const zqReference<zqGameInfo>& info, const zqInetAddr& addr, uint16_t port,
                                 const zqLANDiscoveryServerConfig& config)
{
    endRefusalWindow(zqPlatformTime::getMonotonicTimeStamp());
    // A running server may be started again: the old socket goes first, so that the same port can
    // be bound once more.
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

void zqLANDiscoveryServer::stop()
{
    endRefusalWindow(zqPlatformTime::getMonotonicTimeStamp());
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
    const uint64_t now = zqPlatformTime::getMonotonicTimeStamp();
    if (m_refusals.isOver(now))
        endRefusalWindow(now);
    uint8_t buffer[ZQ_MAX_DATAGRAM_SIZE];
    zqAddr sender;
    const int n = m_socket.receiveFrom(sender, buffer, sizeof buffer);
    // The constant is cast to int because n can be negative: compared as unsigned, -1 would be a
    // huge length and pass.
    if (n < int(ZQ_LAN_DISCOVERY_MIN_DATAGRAM) || !m_gameInfo)
        return;
    uint8_t nonce[ZQ_LAN_DISCOVERY_NONCE_SIZE] = {};
    uint32_t titleID = 0;
    if (!zqLANDiscoveryWire::readRequest(buffer, uint32_t(n), nonce, &titleID) || titleID != m_gameInfo->getTitleID())
        return;
    // The per-source bucket first, so that one noisy source does not spend the overall one.
    if (!m_sourceReplies.take(sender.getAddress(), now) || !m_replies.take(now))
    {
        noteRefusal(sender, now);
        return;
    }
    zqBitBuffer reply(512, false);
    zqGameInfoWire::writeU8(reply, ZQ_LAN_DISCOVERY_REPLY);
    zqGameInfoWire::writeFull(reply, nonce, sizeof nonce);
    m_gameInfo->serialize(reply);
    // Rounds up to whole bytes: 9 bits give (9 + 7) / 8 = 2.
    const uint32_t bytes = (reply.getBitLength() + 7) / 8;
    if (reply.hasFailed() || bytes > reply.getDataSize() || bytes > ZQ_MAX_DATAGRAM_SIZE)
    {
        // A title's game info too big for one datagram: no search would ever find this host.
        ZQ_LOG_ERR(kServerChannel, "Discovery reply of %u bytes not sent: a reply holds at most %u bytes.", bytes,
                   unsigned(ZQ_MAX_DATAGRAM_SIZE));
        return;
    }
    if (m_socket.sendTo(sender, reply.getData(), bytes) > 0)
    {
        ZQ_LOG_INFO(kServerChannel, "Sent discovery reply to: %s", AddrText(sender).text);
        zqFireLANDiscoveryListeners(m_listeners, [](zqLANDiscoveryListener* l) { l->onRequestAnswered(); });
    }
}
