/*
 * Writes and reads the NAT traversal packet in one fixed layout, so serialize and deserialize must
 * keep the same field order. A read either replaces every field or leaves the object untouched.
 * getSize takes its number from serialize and so follows any change to the layout.
 */
#include "online/zqSocket/zqNAT/zqPacket/zqNATTraversalPacket.h"

#include <cstring>

#include "online/zqPlatform/zqPlatformLog.h"
#include "online/zqSocket/zqWire.h"

bool zqNATTraversalPacket::setHMAC(const uint8_t* hmac, uint32_t length)
{
    if (!ZQ_ASSERT(hmac && length == ZQ_NAT_TRAV_HMAC_SIZE, "Trying to set HMAC of invalid length."))
        return false;
    memcpy(m_hmac, hmac, ZQ_NAT_TRAV_HMAC_SIZE);
    return true;
}

bool zqNATTraversalPacket::serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset) const
{
    zqWireWriter w(buffer, buffer ? size : UINT32_MAX, offset);
    w.u8(m_type);
    w.u16(m_version);
    w.bytes(m_hmac, ZQ_NAT_TRAV_HMAC_SIZE);
    w.u32(m_identifier);
    w.addr(m_firstAddr);
    w.addr(m_secondAddr);
    if (w.ok() && newOffset)
        *newOffset = w.offset();
    return w.ok();
}

bool zqNATTraversalPacket::deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset)
{
    zqWireReader r(buffer, size, offset);
    const uint8_t type = r.u8();
    const uint16_t version = r.u16();
    // Has no initial value, so it may be copied only after r.ok() has confirmed that all 10 bytes
    // were read.
    uint8_t hmac[ZQ_NAT_TRAV_HMAC_SIZE];
    r.bytes(hmac, sizeof hmac);
    const uint32_t identifier = r.u32();
    const zqAddr first = r.addr();
    const zqAddr second = r.addr();
    // Nothing is taken from a packet that is short, old or of another family.
    if (!r.ok() || version < ZQ_NAT_TRAV_VERSION || type < ZQ_NAT_TRAV_INTRO_NAT_REQ || type > ZQ_NAT_TRAV_LAST_TYPE)
        return false;
    // Nothing can fail from here on. A version above 2 or an unnamed type such as 15 also gets
    // this far and is kept as received.
    m_type = type;
    m_version = version;
    memcpy(m_hmac, hmac, sizeof hmac);
    m_identifier = identifier;
    m_firstAddr = first;
    m_secondAddr = second;
    if (newOffset)
        *newOffset = r.offset();
    return true;
}

uint32_t zqNATTraversalPacket::getSize()
{
    // Runs on the first call only: 1 + 2 + 10 + 4 + 2 * 6 = 29.
    static const uint32_t size = [] {
        uint32_t n = 0;
        const bool ok = zqNATTraversalPacket().serialize(nullptr, 0, 0, &n);
        ZQ_ASSERT(ok, "Size estimate failed.");
        return n;
    }();
    return size;
}
