/*
 * Turns the handshake packets into bytes and back. The base class handles the 6-byte header and
 * then calls the virtual writeBody or readBody, in which each class adds its own fields. The
 * reader and writer remember a failure, so the bodies need no checks of their own and the result
 * is judged once at the end. Each readBody must keep the order of its writeBody.
 */
#include "online/zqSocket/zqDTLS/zqPacket/zqDTLSHeader.h"

#include "online/zqPlatform/zqPlatformLog.h"
#include "online/zqSocket/zqWire.h"

int zqDTLSHeader::serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset) const
{
    zqWireWriter w(buffer, size, offset);
    w.u8(m_type);
    w.u8(m_version);
    w.u16(m_vtag);
    w.u16(m_counter);
    writeBody(w);
    if (newOffset)
        *newOffset = w.ok() ? w.offset() : offset;
    return w.ok() ? 1 : 0;
}

// The type is stored but not compared with the class, so callers must pick the class first. A
// failure within the body can leave some members already changed.
int zqDTLSHeader::deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset)
{
    zqWireReader r(buffer, size, offset);
    const uint8_t type = r.u8();
    const uint8_t version = r.u8();
    const uint16_t vtag = r.u16();
    const uint16_t counter = r.u16();
    // The header fields are taken over only when all six bytes were there.
    if (r.ok())
    {
        m_type = type;
        m_version = version;
        m_vtag = vtag;
        m_counter = counter;
        readBody(r);
    }
    if (newOffset)
        *newOffset = r.ok() ? r.offset() : offset;
    return r.ok() ? 1 : 0;
}

uint32_t zqDTLSHeader::getSerializedSize()
{
    static const uint32_t size = [] {
        const zqDTLSHeader header;
        uint32_t end = 0;
        // The named base version is called on a plain header, whose body is empty, so only the
        // header is counted.
        const int ok = header.zqDTLSHeader::serialize(nullptr, 65535, 0, &end);
        ZQ_ASSERT(ok == 1, "Size measurment failed.");
        return end;
    }();
    return size;
}

void zqDTLSInit::writeBody(zqWireWriter& w) const
{
    w.u16(m_initTag);
    w.bytes(m_secID.getBytes(), ZQ_SECURITY_ID_SIZE);
}

void zqDTLSInit::readBody(zqWireReader& r)
{
    m_initTag = r.u16();
    r.bytes(m_secID.getBytes(), ZQ_SECURITY_ID_SIZE);
}

int zqDTLSError::deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset)
{
    const int ok = zqDTLSHeader::deserialize(buffer, size, offset, newOffset);
    // Replaces whatever was read, even if the type byte itself arrived and only the ID was cut.
    if (!ok)
        m_errorType = 255;
    return ok;
}

void zqDTLSError::writeBody(zqWireWriter& w) const
{
    w.u8(m_errorType);
    w.bytes(m_secID.getBytes(), ZQ_SECURITY_ID_SIZE);
}

void zqDTLSError::readBody(zqWireReader& r)
{
    m_errorType = r.u8();
    r.bytes(m_secID.getBytes(), ZQ_SECURITY_ID_SIZE);
}

void zqDTLSCookieAck::writeBody(zqWireWriter& w) const
{
    // The key comes before the ID here, the reverse of the cookie echo.
    w.bytes(m_publicKey, ZQ_DTLS_PUBLIC_KEY_SIZE);
    w.bytes(m_secID.getBytes(), ZQ_SECURITY_ID_SIZE);
}

void zqDTLSCookieAck::readBody(zqWireReader& r)
{
    r.bytes(m_publicKey, ZQ_DTLS_PUBLIC_KEY_SIZE);
    r.bytes(m_secID.getBytes(), ZQ_SECURITY_ID_SIZE);
}

bool zqDTLSEqualBytes(const uint8_t* a, const uint8_t* b, uint32_t length)
{
    uint8_t difference = 0;
    for (uint32_t i = 0; i < length; ++i)
        difference |= uint8_t(a[i] ^ b[i]);
    return difference == 0;
}
