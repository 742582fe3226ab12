/*
 * Runs one end of a protected datagram link: a four-packet handshake (init, init ack, cookie echo,
 * cookie ack), then data under a key derived from both ends' key pairs and a pre-shared key.
 * m_state decides which packets are taken, going from CLOSED over COOKIE_WAIT and COOKIE_ECHOED to
 * ESTABLISHED on the connecting side. An answering side goes from CLOSED straight to ESTABLISHED,
 * because the signed cookie carries what it needs to remember. receiveFrom dispatches incoming
 * packets, while pump handles resends, timeouts and handle status and has to be called regularly.
 */
#include "online/zqSocket/zqDTLS/zqDTLSAssociation.h"

#include <cstring>

#include "online/zqCore/zqMemory/zqSingleton.h"
#include "online/zqCore/zqSocket/zqSocket.h"
#include "online/zqCore/zqUtilities/zqRandom.h"
#include "online/zqPlatform/zqPlatformLog.h"
#include "online/zqPlatform/zqPlatformTime.h"
#include "online/zqSocket/zqDTLS/zqPacket/zqDTLSCookieEcho.h"
#include "online/zqSocket/zqDTLS/zqPacket/zqDTLSData.h"

namespace {
const char* const kChannel = "zqSocket/dtls";

uint16_t randomTag()
{
    return uint16_t(zqSingleton<zqTrulyRandomImpl>::getInstance()->getRandomUInt());
}

struct AddrText
{
    // An address that can't be printed becomes an empty text, so the log calls always get a
    // terminated string.
    explicit AddrText(const zqAddr& a)
    {
        if (!a.toString(text, sizeof text))
            text[0] = 0;
    }
    char text[24];
};

// The process nonce pair (one network thread uses it).
struct Nonces
{
    // The current nonce signs new cookies; the previous one is kept for verifying alone and counts
    // only while hasPrevious is set.
    uint8_t current[ZQ_DTLS_NONCE_SIZE];
    uint8_t previous[ZQ_DTLS_NONCE_SIZE];
    bool initialised = false;
    bool hasPrevious = false;
    uint64_t renewedAt = 0; // monotonic microseconds

    // Called before each use of a nonce, so renewal needs no timer. The elapsed time is unsigned:
    // a clock value below renewedAt wraps to a huge number and counts as overdue.
    void renewIfDue()
    {
        const uint64_t now = zqPlatformTime::getMonotonicTimeStamp();
        const uint64_t period = uint64_t(zqDTLSAssociation::kNonceRenewSeconds) * 1000000u;
        const uint64_t elapsed = now - renewedAt;
        if (initialised && elapsed < period)
            return;
        // The nonce just ended stays good for one more period; after a longer pause it has
        // ended too.
        if (initialised)
            memcpy(previous, current, sizeof current);
        // With a period of 60 s, a renewal after 70 s keeps the old nonce as previous, while one
        // after 130 s drops it. Without this limit, a cookie signed before a long idle time would
        // still verify.
        hasPrevious = initialised && elapsed < 2 * period;
        // On failure initialised and renewedAt keep their values, so the next call tries again.
        if (!zqSingleton<zqTrulyRandomImpl>::getInstance()->getRandomBytes(current, sizeof current))
        {
            ZQ_LOG_ERR(kChannel, "The random source failed; the cookie nonce is not renewed.");
            return;
        }
        initialised = true;
        renewedAt = now;
    }
};
Nonces gNonces;
} // namespace

const uint8_t* zqDTLSAssociation::currentNonce()
{
    gNonces.renewIfDue();
    ZQ_ASSERT(gNonces.initialised, "Attempted to retrieve a nonce without initialising it first");
    return gNonces.current;
}

// currentNonce comes first because it may renew: the nonce a cookie was signed with can become the
// previous one in this very call. If no nonce was ever made, no cookie is accepted.
bool zqDTLSAssociation::verifyWithNonce(const zqDTLSInitAck& ack)
{
    const uint8_t* current = currentNonce();
    if (!gNonces.initialised)
        return false;
    return ack.verify(current) || (gNonces.hasPrevious && ack.verify(gNonces.previous));
}

// Judges a sequence number against the newest one and a mask of 32 numbers, where bit n stands for
// last - n. It returns 1 for a new number, 2 for a jump of 32 or more, -1 for a late but unseen
// one, 0 for a repeat and -2 for one too old to judge. Accepted numbers are recorded at once, so
// call it only for packets that have passed their other checks.
int zqDTLSAssociation::Window::check(uint32_t value)
{
    // The first number of an association is taken whatever it is, so lost early packets don't
    // block the link.
    if (!known)
    {
        known = true;
        last = value;
        mask = 1;
        return 1;
    }
    // The signed difference keeps the order right across the 32-bit wrap: last 0xFFFFFFFF and
    // value 1 give 2, so the value is newer.
    const int32_t difference = int32_t(value - last);
    if (difference > 0)
    {
        // After such a jump no older bit would stay in the mask, and shifting a 32-bit value by 32
        // or more is undefined.
        if (difference >= 32)
        {
            mask = 1;
            last = value;
            return 2;
        }
        // With last 10, mask 1 and value 13, the mask becomes 9: bit 0 is 13 and bit 3 is 10,
        // while 11 and 12 can still arrive late.
        mask = (mask << difference) | 1u;
        last = value;
        return 1;
    }
    // Widened before negation, because the smallest 32-bit value has no positive counterpart.
    const uint32_t behind = uint32_t(-int64_t(difference));
    if (behind >= 32)
        return -2;
    const uint32_t bit = 1u << behind;
    if (mask & bit)
        return 0;
    mask |= bit;
    return -1;
}

// The socket, key map and address map are kept as plain pointers and not deleted here, so they
// have to outlive the association. An answering side may be built with a null handle. The receive
// timer starts now, so the timeout also covers an association that never hears anything.
zqDTLSAssociation::zqDTLSAssociation(zqSocket* socket, zqSecurityKeyMap* keyMap, const zqAddr& peerAddr,
                                     const zqReference<zqAddrHandle>& addrHandle,
                                     const zqReference<zqCommonAddr>& localCommonAddr, zqAddressMap* addressMap,
                                     float receiveTimeout)
    : m_socket(socket), m_keyMap(keyMap), m_peerAddr(peerAddr), m_addrHandle(addrHandle),
      m_localCommonAddr(localCommonAddr), m_addressMap(addressMap), m_receiveTimeout(receiveTimeout)
{
    m_localTag = randomTag();
    m_lastReceiveTimer.start();
    gNonces.renewIfDue();
}

zqDTLSAssociation::~zqDTLSAssociation()
{
    forgetKey();
    delete m_ECCKey;
}

// Clearing m_keyed makes prepareData and handleData refuse to work until a new key has been
// computed.
void zqDTLSAssociation::forgetKey()
{
    zeromem(m_sharedKey, sizeof m_sharedKey);
    m_keyed = false;
}

// Drops tags, counters, window, key and pair together. The sequence number may go back to 0 only
// because the old key goes too; one without the other would use a number twice under one key.
// m_state is left to the caller, and the peer address and handle stay, so that a new init can
// still be sent.
void zqDTLSAssociation::resetAsNew()
{
    m_initResends = 0;
    m_cookieEchoResends = 0;
    m_seqNumber = 0;
    m_localTag = randomTag();
    m_lastReceiveTimer.start();
    m_peerTag = 0;
    m_window.reset();
    forgetKey();
    delete m_ECCKey; // a restarted association never reuses its pair
    m_ECCKey = nullptr;
}

// Replaces the pair. After a failure m_ECCKey is null, which is what callers test before they use
// or retry it.
bool zqDTLSAssociation::makeKeyPair()
{
    delete m_ECCKey;
    m_ECCKey = new zqECCKey();
    if (m_ECCKey->init())
        return true;
    ZQ_LOG_WARN(kChannel, "Cannot make a key pair.");
    delete m_ECCKey;
    m_ECCKey = nullptr;
    return false;
}

int zqDTLSAssociation::send(const zqAddr& to, const uint8_t* packet, uint32_t length)
{
    // Without a socket the result is -10; otherwise it is whatever the socket returns.
    return m_socket ? m_socket->sendTo(to, packet, length) : -10;
}

int zqDTLSAssociation::connect()
{
    // This is the first init; pump repeats it while the state stays COOKIE_WAIT.
    sendInit();
    m_state = ZQ_DTLS_COOKIE_WAIT;
    return 1;
}

// Returns the socket's result, -1 if not connected or if the packet could not be built, -6 if the
// data is too long and -2 if the key is used up. In the last case a new handshake has started and
// the data was dropped, so the caller has to send it again.
int zqDTLSAssociation::sendTo(const zqAddr& peerAddr, const uint8_t* data, uint32_t length)
{
    if (m_state != ZQ_DTLS_ESTABLISHED)
    {
        ZQ_LOG_WARN(kChannel, "not connected. Cannot send.");
        return -1;
    }
    return sendData(data, length, peerAddr);
}

// A result of 0 or more is the length of a payload written to out. Everything else is -2,
// including handshake packets that were handled properly, so -2 alone does not mean an error.
int zqDTLSAssociation::receiveFrom(zqAddr& sender, uint8_t* data, uint32_t length, zqReference<zqAddrHandle>& handle,
                                   uint8_t* out, uint32_t outSize)
{
    zqDTLSHeader header;
    if (!data || !header.deserialize(data, length, 0, nullptr))
        return -2;
    switch (header.m_type)
    {
    case ZQ_DTLS_INIT: handleInit(sender, data, length); return -2;
    case ZQ_DTLS_INIT_ACK: handleInitAck(sender, data, length); return -2;
    case ZQ_DTLS_COOKIE_ECHO: handleCookieEcho(sender, data, length); return -2;
    case ZQ_DTLS_COOKIE_ACK: handleCookieAck(sender, data, length); return -2;
    case ZQ_DTLS_ERROR: handleError(sender, data, length); return -2;
    case ZQ_DTLS_DATA:
    case ZQ_DTLS_RELAY_DATA: // a relay router's; the mark is under the MAC like the rest
        return handleData(sender, data, length, handle, out, outSize);
    default: return -2;
    }
}

uint32_t zqDTLSAssociation::getStatus() const
{
    switch (m_state)
    {
    case ZQ_DTLS_CLOSED: return ZQ_SOCKET_LOST;
    case ZQ_DTLS_ESTABLISHED: return ZQ_SOCKET_CONNECTED;
    case ZQ_DTLS_COOKIE_WAIT:
    case ZQ_DTLS_COOKIE_ECHOED: return ZQ_SOCKET_PENDING;
    default: ZQ_LOG_ERR(kChannel, "Bad state!"); return ZQ_SOCKET_LOST;
    }
}

void zqDTLSAssociation::sendInit()
{
    // The counter is tested before it grows, so the first init and kMaxResends repeats go out, and
    // the call after those closes.
    if (m_initResends++ > kMaxResends)
    {
        ZQ_LOG_INFO(kChannel, "sending init: too many retries, closing");
        m_state = ZQ_DTLS_CLOSED;
        return;
    }
    zqDTLSInit init;
    init.m_initTag = m_localTag;
    // The security ID travels from here through the init ack into the cookie echo, where the other
    // side looks up its key by it.
    if (m_addrHandle)
        init.m_secID = m_addrHandle->getSecID();
    uint8_t packet[ZQ_DTLS_INIT_SIZE];
    uint32_t end = 0;
    if (!ZQ_ASSERT(init.serialize(packet, sizeof packet, 0, &end) == 1, "Failed to serialize a packet."))
        return;
    send(m_peerAddr, packet, end);
    // pump measures the wait for the next resend from this moment.
    m_initTimer.start();
    ZQ_LOG_INFO(kChannel, "sending init: m_localTag: %d", m_localTag);
}

void zqDTLSAssociation::handleInit(const zqAddr& sender, const uint8_t* data, uint32_t length)
{
    zqDTLSInit init;
    if (!init.deserialize(data, length, 0, nullptr))
    {
        ZQ_LOG_WARN(kChannel, "bad init packet.");
        return;
    }
    // An init is answered in all four states and never changes m_state itself; the association
    // moves on only when the cookie comes back.
    ZQ_LOG_INFO(kChannel, "handling init: m_localTag: %d, init->m_initTag: %d", m_localTag, init.m_initTag);
    sendInitAck(sender, init.m_initTag, init.m_secID);
    m_lastReceiveTimer.start();
}

void zqDTLSAssociation::sendInitAck(const zqAddr& to, uint16_t initTag, const zqSecurityID& secID)
{
    zqDTLSInitAck ack;
    switch (m_state)
    {
    // No earlier association exists, so the tie-tags stay unset. The peer tag noted here is
    // replaced by the one in the cookie when the echo arrives.
    case ZQ_DTLS_CLOSED:
        ack.m_initiateTag = m_localTag;
        m_peerTag = initTag;
        break;
    case ZQ_DTLS_COOKIE_WAIT: ack.m_initiateTag = m_localTag; break;
    // This side has already sent its own echo, so it offers the tag it used there and adds its
    // present tags as tie-tags.
    case ZQ_DTLS_COOKIE_ECHOED:
        ack.m_initiateTag = m_localTag;
        ack.m_localTieTag = m_localTag;
        ack.m_peerTieTag = m_peerTag;
        break;
    // The sender may be a restarted peer, so a new tag is offered and the running tags go along as
    // tie-tags. With local 10 and peer 20, a restart with tag 33 might be offered 47; the echo
    // returns 47 and 33 with ties 10 and 20, which handleCookieEcho takes as a restart.
    case ZQ_DTLS_ESTABLISHED:
        ack.m_initiateTag = randomTag();
        ack.m_localTieTag = m_localTag;
        ack.m_peerTieTag = m_peerTag;
        break;
    default: return;
    }
    // Both tags go into the cookie, since handleCookieEcho reads them back from there.
    ack.m_cookieLocalTag = ack.m_initiateTag;
    ack.m_vtag = initTag;
    ack.m_timestamp = zqPlatformTime::getMilliseconds();
    ack.m_cookiePeerTag = initTag;
    // Ties the cookie to the address it is sent to; an echo from any other address is refused.
    ack.m_addr = to;
    ack.m_secID = secID;
    if (!ack.sign(currentNonce()))
        return;
    uint8_t packet[ZQ_DTLS_INIT_ACK_SIZE];
    uint32_t end = 0;
    if (!ZQ_ASSERT(ack.serialize(packet, sizeof packet, 0, &end) == 1, "Failed to serialize a packet."))
        return;
    if (send(to, packet, end) != int(end))
        ZQ_LOG_WARN(kChannel, "problem with socket?");
    ZQ_LOG_INFO(kChannel, "sending init ack: m_localTag/localTag/m_peerTag: %d/%d/%d", m_localTag,
                ack.m_initiateTag, m_peerTag);
}

void zqDTLSAssociation::handleInitAck(const zqAddr& sender, const uint8_t* data, uint32_t length)
{
    // A repeated init ack arrives after the state has moved on and is dropped here, so it can't
    // replace the stored one.
    if (m_state != ZQ_DTLS_COOKIE_WAIT)
        return;
    zqDTLSInitAck ack;
    if (!ack.deserialize(data, length, 0, nullptr))
    {
        ZQ_LOG_WARN(kChannel, "Failed to deserialize init ack .Ignoring");
        return;
    }
    // The init ack must name the tag sent in the init, which weeds out answers to an earlier
    // attempt.
    if (ack.m_vtag != m_localTag)
    {
        ZQ_LOG_WARN(kChannel, "Received init ack with invalid vtag. Ignoring");
        return;
    }
    // Stored whole, because pump may have to send the echo again and the cookie must go back
    // unchanged.
    m_initAck = ack;
    m_peerTag = ack.m_initiateTag;
    ZQ_LOG_INFO(kChannel, "handling init ack: m_localTag/m_peerTag: %d/%d", m_localTag, m_peerTag);
    sendCookieEcho(sender);
    m_lastReceiveTimer.start();
    // sendCookieEcho may return without a pair or a sent packet. Moving on anyway makes pump
    // repeat the echo rather than the init, while an association closed for too many retries stays
    // closed.
    if (m_state == ZQ_DTLS_COOKIE_WAIT)
        m_state = ZQ_DTLS_COOKIE_ECHOED;
}

void zqDTLSAssociation::sendCookieEcho(const zqAddr& to)
{
    if (m_cookieEchoResends++ > kMaxResends)
    {
        ZQ_LOG_INFO(kChannel, "sending cookie echo: too many retries, closing");
        m_state = ZQ_DTLS_CLOSED;
        return;
    }
    // The pair is made for the first echo of a handshake; resends carry the same key. A pair
    // that could not be made is tried again at the next resend.
    if (!m_ECCKey && !makeKeyPair())
    {
        m_cookieEchoTimer.start();
        return;
    }
    zqDTLSCookieEcho echo;
    echo.m_vtag = m_peerTag;
    echo.m_initAck = m_initAck;
    if (m_localCommonAddr)
        m_localCommonAddr->serialize(echo.m_commonAddr, sizeof echo.m_commonAddr);
    // The ID comes from the init ack, so the echo names the same key as the init did.
    echo.m_secID = m_initAck.m_secID;
    uint32_t keyLength = sizeof echo.m_publicKey;
    if (!m_ECCKey->exportKey(echo.m_publicKey, &keyLength) || keyLength != ZQ_DTLS_PUBLIC_KEY_SIZE)
        ZQ_LOG_WARN(kChannel, "problem with key");
    uint8_t packet[ZQ_DTLS_COOKIE_ECHO_SIZE];
    uint32_t end = 0;
    if (!ZQ_ASSERT(echo.serialize(packet, sizeof packet, 0, &end) == 1, "Failed to serialize a packet."))
        return;
    if (send(to, packet, end) < 0)
        ZQ_LOG_ERR(kChannel, "Failed to send cookie echo");
    else
    {
        ZQ_LOG_INFO(kChannel, "sending cookie echo: m_localTag/m_peerTag: %d/%d", m_localTag, m_peerTag);
        m_state = ZQ_DTLS_COOKIE_ECHOED;
    }
    // Started after a failed send as well, so that pump tries again after kResendSeconds.
    m_cookieEchoTimer.start();
}

// Does the key work shared by three branches of handleCookieEcho. An unknown security ID is
// reported to the peer and closes the association; the other failures return false and leave
// m_state alone. With freshPair false an existing pair is kept, and one is made only if there is
// none.
bool zqDTLSAssociation::keyStep(const zqAddr& sender, const zqSecurityID& secID, const uint8_t* peerKey,
                                bool freshPair, const char* failure)
{
    if (!m_keyMap || !m_keyMap->contains(secID))
    {
        ZQ_LOG_WARN(kChannel, "secID not in keymap.");
        sendError(sender, secID, zqDTLSError::kBadSecurityID);
        m_state = ZQ_DTLS_CLOSED;
        return false;
    }
    if ((freshPair || !m_ECCKey) && !makeKeyPair())
        return false;
    if (!calculateSharedKey(peerKey, secID))
    {
        ZQ_LOG_WARN(kChannel, "%s", failure);
        return false;
    }
    return true;
}

// Binds the association to the peer's handle and address. It runs after keyStep, so a full address
// map has to undo the key as well.
bool zqDTLSAssociation::establishWith(const zqAddr& sender, const zqReference<zqCommonAddr>& commonAddr,
                                      const zqSecurityID& secID)
{
    zqReference<zqAddrHandle> handle;
    if (!m_addressMap || !m_addressMap->getAddrHandle(commonAddr, secID, handle) || !handle)
    {
        // Established without a handle, the association could never deliver data.
        ZQ_LOG_WARN(kChannel, "Cannot register the peer's address handle. Closing.");
        forgetKey();
        m_state = ZQ_DTLS_CLOSED;
        return false;
    }
    // sendCookieAck reads the security ID from this handle, so it has to be in place before the
    // ack goes out.
    m_addrHandle = handle;
    m_addrHandle->setRealAddr(sender);
    m_peerAddr = sender;
    return true;
}

// Checks the cookie, then compares its tags with the association's own to tell a first contact, a
// restart, crossed handshakes and a repeat apart. In branches that set up a key the order is
// fixed: tags, key, handle, ack, state.
void zqDTLSAssociation::handleCookieEcho(const zqAddr& sender, const uint8_t* data, uint32_t length)
{
    zqDTLSCookieEcho echo;
    if (!echo.deserialize(data, length, 0, nullptr))
        return;
    const zqDTLSInitAck& cookie = echo.m_initAck;
    const uint32_t age = zqPlatformTime::getSecondsBetween(cookie.m_timestamp, zqPlatformTime::getMilliseconds());
    bool good = true;
    // Age and address are compared before the signature is computed, so most stale cookies cost
    // little. All three have to pass.
    if (age > kCookieLifetimeSeconds)
    {
        ZQ_LOG_WARN(kChannel, "Cookie expired. Age: %us", age);
        good = false;
    }
    else if (!(cookie.m_addr == sender))
    {
        ZQ_LOG_WARN(kChannel, "Wrong peer address");
        good = false;
    }
    else if (!verifyWithNonce(cookie))
    {
        ZQ_LOG_WARN(kChannel, "HMac Verification failed.");
        good = false;
    }
    if (!good)
    {
        ZQ_LOG_WARN(kChannel, "Received bad cookie. Ignoring.");
        return;
    }
    zqReference<zqCommonAddr> commonAddr(new zqCommonAddr());
    if (!commonAddr->deserialize(echo.m_commonAddr, sizeof echo.m_commonAddr, m_localCommonAddr))
        return;
    // l and p are the tags the cookie was issued with; lt and pt are the tie-tags, the tags this
    // side was running with at that time, or zero if it had none to give.
    const uint16_t l = cookie.m_cookieLocalTag, p = cookie.m_cookiePeerTag;
    const uint16_t lt = cookie.m_localTieTag, pt = cookie.m_peerTieTag;
    const zqSecurityID& secID = echo.m_secID;

    if (m_state == ZQ_DTLS_CLOSED)
    {
        // A closed side relies on the cookie alone. The tags are set before keyStep because an
        // error sent from there carries m_peerTag.
        m_localTag = l;
        m_peerTag = p;
        if (!keyStep(sender, secID, echo.m_publicKey, true, "Failed to generate shared secret"))
            return;
        // An earlier listing of this endpoint is removed first, so establishWith gets a new
        // handle. The old one is marked unregistered, and another association still holding it
        // closes at its next pump.
        zqReference<zqAddrHandle> existing;
        if (m_addressMap && m_addressMap->findAddrHandle(commonAddr, secID, existing) &&
            !m_addressMap->unregisterAddr(existing))
            ZQ_LOG_INFO(kChannel, "Failed to remove existing common addr mapping.");
        if (!establishWith(sender, commonAddr, secID))
            return;
        ZQ_LOG_INFO(kChannel, "handling cookie echo (expected): m_localTag/m_peerTag: %d/%d", m_localTag, m_peerTag);
        sendCookieAck(sender);
        m_state = ZQ_DTLS_ESTABLISHED;
        ZQ_LOG_INFO(kChannel, "DTLS established.");
        m_secID = secID;
    }
    else if (m_localTag != l && m_peerTag != p && m_localTag == lt && m_peerTag == pt)
    {
        // The peer restarted: everything of the old association goes, its pair included.
        resetAsNew();
        // These lines have to follow resetAsNew, which has just drawn a random local tag and
        // cleared the peer tag; the peer already uses the tags in the cookie.
        m_localTag = l;
        m_peerTag = p;
        if (!keyStep(sender, secID, echo.m_publicKey, true, "Failed to generate shared secret"))
            return;
        if (!establishWith(sender, commonAddr, secID))
            return;
        sendCookieAck(sender);
        ZQ_LOG_INFO(kChannel, "handling cookie echo (A): m_localTag/m_peerTag: %d/%d", m_localTag, m_peerTag);
        m_state = ZQ_DTLS_ESTABLISHED;
        ZQ_LOG_INFO(kChannel, "DTLS established.");
        m_secID = secID;
    }
    else if (m_localTag == l && (m_peerTag != p || pt == 0))
    {
        // A repeated echo after a lost cookie ack comes here too: a side that was closed at the
        // init issued the cookie without tie-tags, so pt is 0. The kept pair and the peer's
        // unchanged key then give the same shared key, and another ack goes out.
        m_peerTag = p;
        ZQ_LOG_INFO(kChannel, "handling cookie echo (B): m_localTag/m_peerTag: %d/%d", m_localTag, m_peerTag);
        // Crossed handshakes: the pair this side put into its own echo stays, so both ends
        // agree on one secret.
        if (!keyStep(sender, secID, echo.m_publicKey, false, "Failed to generate shared secret."))
            return;
        if (!establishWith(sender, commonAddr, secID))
            return;
        sendCookieAck(sender);
        m_state = ZQ_DTLS_ESTABLISHED;
        ZQ_LOG_INFO(kChannel, "DTLS established.");
        m_secID = secID;
    }
    else if (m_localTag != l && m_peerTag == p)
    {
        // The peer tag fits but the local one does not, so the cookie belongs to another attempt;
        // nothing changes except the receive timer.
        ZQ_LOG_INFO(kChannel, "handling cookie echo (C): m_localTag/m_peerTag: %d/%d", m_localTag, m_peerTag);
    }
    else if (m_localTag == l && m_peerTag == p && pt != 0)
    {
        // Both tags fit and the cookie has tie-tags, so this is a repeat.
        if (m_state != ZQ_DTLS_ESTABLISHED || !m_keyed)
        {
            // A repeat of a cookie this side never finished with has no key to go on.
            ZQ_LOG_INFO(kChannel, "handling cookie echo (D) without a key: ignored");
            return;
        }
        if (!(m_secID == secID))
            ZQ_LOG_WARN(kChannel, "Received cookie echo in state D, but local secID doesn't match the cookie one. "
                                  "This connection is unlikely to work.");
        ZQ_LOG_INFO(kChannel, "handling cookie echo (D): m_localTag/m_peerTag: %d/%d", m_localTag, m_peerTag);
        // Answers with the present pair and leaves key, window and counters alone, so data in
        // flight stays valid.
        sendCookieAck(sender);
    }
    else
    {
        ZQ_LOG_INFO(kChannel, "handling cookie echo (E): m_localTag/m_peerTag: %d/%d", m_localTag, m_peerTag);
    }
    // The early returns above skip this, so an echo that was refused does not postpone the receive
    // timeout.
    m_lastReceiveTimer.start();
}

// Needs the pair and the handle in place, so it follows keyStep and establishWith. No timer
// repeats the ack; if it is lost, the peer's next echo brings another one.
void zqDTLSAssociation::sendCookieAck(const zqAddr& to)
{
    zqDTLSCookieAck ack;
    ack.m_vtag = m_peerTag;
    uint32_t keyLength = sizeof ack.m_publicKey;
    if (!m_ECCKey || !m_ECCKey->exportKey(ack.m_publicKey, &keyLength) || keyLength != ZQ_DTLS_PUBLIC_KEY_SIZE)
        ZQ_LOG_WARN(kChannel, "problem with dh key");
    if (m_addrHandle)
        ack.m_secID = m_addrHandle->getSecID();
    uint8_t packet[ZQ_DTLS_COOKIE_ACK_SIZE];
    uint32_t end = 0;
    if (!ZQ_ASSERT(ack.serialize(packet, sizeof packet, 0, &end) == 1, "Failed to serialize a packet."))
        return;
    send(to, packet, end);
    ZQ_LOG_INFO(kChannel, "sending cookie ack: m_localTag/m_peerTag: %d/%d", m_localTag, m_peerTag);
}

void zqDTLSAssociation::handleCookieAck(const zqAddr&, const uint8_t* data, uint32_t length)
{
    zqDTLSCookieAck ack;
    if (!ack.deserialize(data, length, 0, nullptr))
    {
        ZQ_LOG_WARN(kChannel, "Failed to deserialize cookie ack. Ignoring");
        return;
    }
    if (ack.m_vtag != m_localTag)
    {
        ZQ_LOG_WARN(kChannel, "Received cookie ack with invalid vtag. Ignoring");
        return;
    }
    switch (m_state)
    {
    // Normal after crossed handshakes, where each side is established by the other's echo before
    // the ack arrives.
    case ZQ_DTLS_ESTABLISHED:
        ZQ_LOG_INFO(kChannel, "Received cookie ack for already established DTLS, ignoring.");
        break;
    case ZQ_DTLS_COOKIE_ECHOED:
        // The pair is the one whose public key went out in the echo. If the key can't be computed,
        // the state stays COOKIE_ECHOED and pump sends the echo again.
        if (m_ECCKey && calculateSharedKey(ack.m_publicKey, ack.m_secID))
        {
            m_lastReceiveTimer.start();
            m_state = ZQ_DTLS_ESTABLISHED;
            ZQ_LOG_INFO(kChannel, "handled cookie ack. DTLS established.");
            m_secID = ack.m_secID;
        }
        else
            ZQ_LOG_WARN(kChannel, "Failed to calculate shared key for %s ", AddrText(m_peerAddr).text);
        break;
    case ZQ_DTLS_CLOSED:
    case ZQ_DTLS_COOKIE_WAIT:
        ZQ_LOG_INFO(kChannel, "Received cookie ack when in unexpected state %u. ", m_state);
        break;
    default: break;
    }
}

// Hashes the secret from both key pairs together with the pre-shared key, so a peer lacking the
// pre-shared key arrives at a different result. Both ends have to fill the buffer alike.
bool zqDTLSAssociation::calculateSharedKey(const uint8_t* peerKey, const zqSecurityID& secID)
{
    zqSecurityKey key;
    if (!m_keyMap || !m_keyMap->get(secID, key))
    {
        ZQ_LOG_WARN(kChannel, "secid not in keymap.");
        return false;
    }
    uint8_t secret[44];
    if (!m_ECCKey || !m_ECCKey->generateSharedSecret(peerKey, ZQ_DTLS_PUBLIC_KEY_SIZE, secret, sizeof secret))
    {
        ZQ_LOG_WARN(kChannel, "couldn't generate shared key.");
        zeromem(secret, sizeof secret);
        return false;
    }
    // The pre-shared key takes the place after the first 28 bytes, and the hash then covers all
    // 44.
    memcpy(secret + 28, key.getBytes(), ZQ_SECURITY_KEY_SIZE);
    zqHashTiger192 tiger;
    uint8_t digest[ZQ_TIGER_DIGEST_SIZE];
    uint32_t digestLength = sizeof digest;
    const bool hashed = tiger.hash(secret, sizeof secret, digest, &digestLength) && digestLength == sizeof digest;
    // Cleared before the result is tested, so the secret does not stay on the stack on either
    // path.
    zeromem(secret, sizeof secret);
    if (!hashed)
    {
        ZQ_LOG_WARN(kChannel, "unable to create hash.");
        zeromem(digest, sizeof digest);
        return false;
    }
    memcpy(m_sharedKey, digest, sizeof m_sharedKey);
    zeromem(digest, sizeof digest);
    // The data functions go by m_keyed, so a cypher that fails to start leaves the association
    // unable to carry data.
    m_keyed = m_cypher.init(m_sharedKey, sizeof m_sharedKey);
    return m_keyed;
}

// Returns the packet length, or 0 if nothing was built. The output buffer must be exactly one
// datagram in size, not merely large enough.
uint32_t zqDTLSAssociation::prepareData(const uint8_t* data, uint32_t length, uint8_t* out, uint32_t outSize,
                                        uint8_t type)
{
    if (length >= ZQ_DTLS_MAX_PAYLOAD || outSize != ZQ_MAX_DATAGRAM_SIZE || m_state != ZQ_DTLS_ESTABLISHED || !m_keyed)
        return 0;
    // The packet is built with the next number, and the counter moves only on success. A new
    // association at 0 sends number 1, and a failed build uses no number up.
    const uint32_t n =
        zqDTLSData::protect(type, m_peerTag, m_seqNumber + 1, data, length, m_sharedKey, m_cypher, out, outSize);
    if (!n)
    {
        ZQ_LOG_WARN(kChannel, "Packet creation failed.");
        return 0;
    }
    ++m_seqNumber;
    return n;
}

int zqDTLSAssociation::sendData(const uint8_t* data, uint32_t length, const zqAddr& to)
{
    if (length >= ZQ_DTLS_MAX_PAYLOAD)
        return -6;
    if (m_seqNumber >= kRekeyPackets)
    {
        // This key has carried its share: start over as a restarted peer would.
        ZQ_LOG_INFO(kChannel, "Key used for %u packets: associating again.", m_seqNumber);
        // The reset also clears the counter, which is why the log line comes first. The peer is
        // still established and recognises the new handshake as a restart by the tie-tags.
        resetAsNew();
        m_state = ZQ_DTLS_CLOSED;
        connect();
        return -2;
    }
    uint8_t packet[ZQ_MAX_DATAGRAM_SIZE];
    const uint32_t n = prepareData(data, length, packet, sizeof packet);
    if (!n)
        return -1;
    ZQ_ASSERT(n < ZQ_MAX_DATAGRAM_SIZE, "overflow.");
    return send(to, packet, n);
}

int zqDTLSAssociation::handleData(zqAddr& sender, uint8_t* data, uint32_t length, zqReference<zqAddrHandle>& handle,
                                  uint8_t* out, uint32_t outSize)
{
    if (m_state != ZQ_DTLS_ESTABLISHED || !m_keyed)
        return -2;
    if (!m_addrHandle || !m_addrHandle->getEndpoint().getCommonAddr())
    {
        ZQ_LOG_WARN(kChannel, "Receiving data before m_addrHandle is set!!");
        return -2;
    }
    zqDTLSData::Opened opened;
    // The window's newest number serves to widen the short number in the packet: after 60001, a
    // packet sent as 65540 carries 4 and is widened back to 65540. The window itself is not
    // touched until the packet has been opened and its tag compared, so a packet that fails there
    // can't move it.
    if (!zqDTLSData::unprotect(data, length, m_window.last, m_window.known, m_sharedKey, m_cypher, out, outSize,
                               &opened))
        return -2;
    if (opened.vtag != m_localTag)
    {
        ZQ_LOG_WARN(kChannel, "vtag not the same as local tag.");
        return -2;
    }
    // Saved for the log, because check may move last.
    const uint32_t before = m_window.last;
    const int verdict = m_window.check(opened.sequence);
    if (verdict == 2)
        ZQ_LOG_INFO(kChannel, "New sequence number (%u) much larger than last (%u).", opened.sequence, before);
    // New numbers, jumps and late but unseen ones go on; repeats and numbers 32 or more behind
    // stop here, although out has already been written.
    if (verdict == 0 || verdict == -2)
    {
        ZQ_LOG_WARN(kChannel, "invalid seq num.");
        return -2;
    }
    // The caller is given the address learned in the handshake, whatever address the datagram came
    // from.
    sender = m_peerAddr;
    handle = m_addrHandle;
    m_lastReceiveTimer.start();
    return int(opened.length);
}

void zqDTLSAssociation::handleError(const zqAddr& sender, const uint8_t* data, uint32_t length)
{
    zqDTLSError error;
    // The tag must match before anything else is considered; a mismatch is dropped without a log
    // line.
    if (!error.deserialize(data, length, 0, nullptr) || error.m_vtag != m_localTag)
        return;
    // Errors carry no MAC and the tag is only 16 bits: an established association would be
    // closed by a blind guess, so only a handshake under way takes them.
    if (m_state != ZQ_DTLS_COOKIE_WAIT && m_state != ZQ_DTLS_COOKIE_ECHOED)
        return;
    const AddrText text(sender);
    if (error.m_errorType == zqDTLSError::kBadSecurityID)
    {
        ZQ_LOG_INFO(kChannel, "Received bad_security_id error reset from %s. Closing the association.", text.text);
        m_state = ZQ_DTLS_CLOSED;
    }
    else
        ZQ_LOG_WARN(kChannel, "Received unrecognized error message from %s. Ignoring.", text.text);
}

void zqDTLSAssociation::sendError(const zqAddr& to, const zqSecurityID& secID, uint8_t type)
{
    zqDTLSError error;
    // The peer drops an error with another tag, so m_peerTag has to be set before this is called.
    error.m_vtag = m_peerTag;
    error.m_errorType = type;
    error.m_secID = secID;
    uint8_t packet[ZQ_DTLS_ERROR_SIZE];
    uint32_t end = 0;
    if (!ZQ_ASSERT(error.serialize(packet, sizeof packet, 0, &end) == 1, "Failed to serialize a packet."))
        return;
    send(to, packet, end);
    ZQ_LOG_INFO(kChannel, "sending error: etype: %d", type);
}

void zqDTLSAssociation::pump()
{
    if (m_addrHandle)
    {
        char text[24];
        // The handle is shared with the address map, which only marks it; the mark takes effect
        // here, at the next pump. A closed association matches neither resend below.
        switch (m_addrHandle->getStatus())
        {
        case ZQ_ADDR_NOT_CONSTRUCTED:
            zqAddrHandle::toString(m_addrHandle, text, sizeof text);
            ZQ_LOG_WARN(kChannel, "Address not constructed (%s). Shouldn't be here. Closing.", text);
            m_state = ZQ_DTLS_CLOSED;
            break;
        case ZQ_ADDR_NOT_RESOLVED:
            zqAddrHandle::toString(m_addrHandle, text, sizeof text);
            ZQ_LOG_WARN(kChannel, "Address not resolved (%s). Shouldn't be here. Closing.", text);
            m_state = ZQ_DTLS_CLOSED;
            break;
        case ZQ_ADDR_ERROR:
            ZQ_LOG_WARN(kChannel, "Address error.");
            m_state = ZQ_DTLS_CLOSED;
            break;
        case ZQ_ADDR_UNREGISTERED:
            ZQ_LOG_INFO(kChannel, "Address unregistered. Closing DTLS.");
            m_state = ZQ_DTLS_CLOSED;
            break;
        default: break;
        }
    }
    // Applies in every state, so a handshake that gets no answer ends here too if its retries last
    // that long.
    if (m_lastReceiveTimer.getElapsedTimeInS() > m_receiveTimeout)
    {
        ZQ_LOG_INFO(kChannel, "DTLS receive timeout. Closing.");
        m_state = ZQ_DTLS_CLOSED;
        return;
    }
    // One packet at most is repeated per call, and the counters in the send functions decide when
    // to give up.
    if (m_state == ZQ_DTLS_COOKIE_ECHOED && m_cookieEchoTimer.getElapsedTimeInS() > kResendSeconds)
        sendCookieEcho(m_peerAddr);
    else if (m_state == ZQ_DTLS_COOKIE_WAIT && m_initTimer.getElapsedTimeInS() > kResendSeconds)
        sendInit();
}
