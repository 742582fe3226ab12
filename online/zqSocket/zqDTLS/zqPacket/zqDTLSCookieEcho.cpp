/*
 * Writes and reads the body of the cookie echo, with the init ack nested inside as a complete
 * packet of its own.
 */
#include "online/zqSocket/zqDTLS/zqPacket/zqDTLSCookieEcho.h"

#include "online/zqSocket/zqWire.h"

void zqDTLSCookieEcho::writeBody(zqWireWriter& w) const
{
    uint8_t ack[ZQ_DTLS_INIT_ACK_SIZE];
    uint32_t end = 0;
    // The ack goes through its own serialize into a fixed array, header included, so this also
    // works when w only counts.
    if (!m_initAck.serialize(ack, sizeof ack, 0, &end))
    {
        w.fail();
        return;
    }
    w.bytes(ack, ZQ_DTLS_INIT_ACK_SIZE);
    w.bytes(m_commonAddr, ZQ_COMMON_ADDR_SERIALIZED_SIZE);
    w.bytes(m_secID.getBytes(), ZQ_SECURITY_ID_SIZE);
    w.bytes(m_publicKey, ZQ_DTLS_PUBLIC_KEY_SIZE);
}

void zqDTLSCookieEcho::readBody(zqWireReader& r)
{
    uint8_t ack[ZQ_DTLS_INIT_ACK_SIZE];
    r.bytes(ack, sizeof ack);
    if (r.ok() && !m_initAck.deserialize(ack, sizeof ack, 0, nullptr))
        r.fail();
    // After a failure the reads below still run; the caller learns of it from r.ok().
    r.bytes(m_commonAddr, ZQ_COMMON_ADDR_SERIALIZED_SIZE);
    r.bytes(m_secID.getBytes(), ZQ_SECURITY_ID_SIZE);
    r.bytes(m_publicKey, ZQ_DTLS_PUBLIC_KEY_SIZE);
}
