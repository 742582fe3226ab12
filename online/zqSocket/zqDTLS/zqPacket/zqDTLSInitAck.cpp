/*
 * Writes, reads, signs and checks the init ack. sign and verify both go through computeSignature,
 * which lays the covered fields out in a separate 20-byte block instead of signing the packet's
 * bytes. The responder can thus check an ack that comes back inside a cookie echo without having
 * kept it, as long as it still has the nonce.
 */
#include "online/zqSocket/zqDTLS/zqPacket/zqDTLSInitAck.h"

#include "online/zqCore/zqCrypto/zqCrypto.h"
#include "online/zqPlatform/zqPlatformLog.h"
#include "online/zqSocket/zqWire.h"

void zqDTLSInitAck::writeBody(zqWireWriter& w) const
{
    w.u32(m_timestamp);
    w.u32(m_signature);
    w.u16(m_initiateTag);
    w.u16(m_cookieLocalTag);
    w.u16(m_cookiePeerTag);
    w.u16(m_localTieTag);
    w.u16(m_peerTieTag);
    w.addr(m_addr);
    w.bytes(m_secID.getBytes(), ZQ_SECURITY_ID_SIZE);
}

void zqDTLSInitAck::readBody(zqWireReader& r)
{
    m_timestamp = r.u32();
    m_signature = r.u32();
    m_initiateTag = r.u16();
    m_cookieLocalTag = r.u16();
    m_cookiePeerTag = r.u16();
    m_localTieTag = r.u16();
    m_peerTieTag = r.u16();
    m_addr = r.addr();
    r.bytes(m_secID.getBytes(), ZQ_SECURITY_ID_SIZE);
}

bool zqDTLSInitAck::computeSignature(const uint8_t* nonce, uint32_t* signature) const
{
    // 4 bytes of timestamp, five tags of 2 and 6 bytes of address and port. A field added to the
    // signature must enlarge this array.
    uint8_t covered[20];
    zqWireWriter w(covered, sizeof covered, 0);
    w.u32(m_timestamp);
    w.u16(m_initiateTag);
    w.u16(m_cookieLocalTag);
    w.u16(m_cookiePeerTag);
    w.u16(m_localTieTag);
    w.u16(m_peerTieTag);
    w.addr(m_addr);
    zqHMacSHA1 mac(nonce, ZQ_DTLS_NONCE_SIZE);
    uint8_t digest[4];
    uint32_t length = sizeof digest;
    if (!w.ok() || !mac.process(covered, sizeof covered) || !mac.getData(digest, &length))
        return false;
    if (!ZQ_ASSERT(length == 4, "HMAC signature returned is smaller than the field."))
        return false;
    *signature = uint32_t(digest[0]) | uint32_t(digest[1]) << 8 | uint32_t(digest[2]) << 16 |
                 uint32_t(digest[3]) << 24;
    return true;
}

bool zqDTLSInitAck::sign(const uint8_t* nonce)
{
    // Cleared first, so a failed signing leaves 0 and not an earlier signature.
    m_signature = 0;
    uint32_t signature = 0;
    if (!computeSignature(nonce, &signature))
        return false;
    m_signature = signature;
    return true;
}

// Needs the same 16-byte nonce as sign. It compares the signature only; the age of m_timestamp is
// not judged here.
bool zqDTLSInitAck::verify(const uint8_t* nonce) const
{
    uint32_t signature = 0;
    if (!computeSignature(nonce, &signature))
        return false;
    return ((signature ^ m_signature)) == 0;
}
