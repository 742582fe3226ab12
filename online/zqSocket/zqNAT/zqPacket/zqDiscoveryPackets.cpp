/*
 * Writes and reads the discovery packets in both wire layouts. On the way out m_version alone
 * picks the layout: each serialize calls writeHeader, adds its fields and lets finish report the
 * result. On the way in readAny tries the current layout, then starts again in the old one, and
 * each packet hands it a small body function for the fields after the header. A failed read may
 * already have changed the object, so its fields count only when the result is true.
 */
#include "online/zqSocket/zqNAT/zqPacket/zqDiscoveryPackets.h"

#include "online/zqSocket/zqWire.h"

namespace {
// Version 2 sits right after the type; anything else must be version 1 one byte later.
void writeHeader(zqWireWriter& w, uint8_t type, uint16_t version)
{
    w.u8(type);
    if (version == ZQ_DISCOVERY_OLD_VERSION)
        w.u8(0);
    else if (version != ZQ_DISCOVERY_VERSION)
        w.fail();
    w.u16(version);
}

// An old header is type, 0, then version 1, so this read pairs the 0 with one byte of the 1 and
// gets 256 or 0, depending on byte order. Neither is 2, so an old packet is not mistaken for a
// current one.
bool readHeader(zqWireReader& r, uint8_t& type, uint16_t& version)
{
    type = r.u8();
    version = r.u16();
    if (!r.ok())
        return false;
    // Anything else is read again in the old layout.
    return version == ZQ_DISCOVERY_VERSION;
}

template <typename Reader> bool readAny(const uint8_t* buffer, uint32_t size, uint32_t offset, Reader body,
                                        uint8_t& type, uint16_t& version, uint32_t* newOffset)
{
    {
        zqWireReader r(buffer, size, offset);
        if (readHeader(r, type, version))
        {
            // Version 2 settles the layout: if the body fails, the old layout is not tried.
            if (!body(r, false))
                return false;
            if (newOffset)
                *newOffset = r.offset();
            return true;
        }
    }
    // A fresh reader goes back to the given offset, because the first has already moved past the
    // header.
    zqWireReader r(buffer, size, offset);
    type = r.u8();
    r.skip(1);
    version = r.u16();
    if (!r.ok() || version != ZQ_DISCOVERY_OLD_VERSION || !body(r, true))
        return false;
    if (newOffset)
        *newOffset = r.offset();
    return true;
}

bool finish(const zqWireWriter& w, uint32_t* newOffset)
{
    if (w.ok() && newOffset)
        *newOffset = w.offset();
    return w.ok();
}

// The old layout follows every address with two padding bytes.
void writeAddr(zqWireWriter& w, const zqAddr& addr, uint16_t version)
{
    w.addr(addr);
    if (version == ZQ_DISCOVERY_OLD_VERSION)
        w.u16(0);
}

zqAddr readAddr(zqWireReader& r, bool old)
{
    const zqAddr addr = r.addr();
    if (old)
        r.skip(2);
    return addr;
}

// Replies are told apart by their type's decade before either layout is tried.
bool typeInRange(const uint8_t* buffer, uint32_t size, uint32_t offset, uint8_t first, uint8_t last)
{
    // The null and bounds tests must come first: this byte is read directly, without a reader to
    // guard it.
    return buffer && offset < size && buffer[offset] >= first && buffer[offset] <= last;
}
} // namespace

bool zqIPDiscoveryPacket::serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset) const
{
    // A null buffer has no real size, so the one passed in is ignored. With offset 0, newOffset
    // then receives the length: 3 in version 2, 4 in version 1.
    zqWireWriter w(buffer, buffer ? size : UINT32_MAX, offset);
    writeHeader(w, m_type, m_version);
    return finish(w, newOffset);
}

bool zqIPDiscoveryPacket::deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset)
{
    // The old request ends with its version: there is no trailing byte to skip.
    return readAny(
        buffer, size, offset, [](zqWireReader& r, bool) { return r.ok(); }, m_type, m_version, newOffset);
}

bool zqIPDiscoveryReply::serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset) const
{
    // An address takes 6 bytes, so the reply is 3 + 6 = 9 bytes in version 2 and 4 + 6 + 2 = 12 in
    // version 1.
    zqWireWriter w(buffer, buffer ? size : UINT32_MAX, offset);
    writeHeader(w, m_type, m_version);
    writeAddr(w, m_addr, m_version);
    return finish(w, newOffset);
}

bool zqIPDiscoveryReply::deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset)
{
    if (!typeInRange(buffer, size, offset, 30, 39))
        return false;
    return readAny(
        buffer, size, offset,
        [this](zqWireReader& r, bool old)
        {
            m_addr = readAddr(r, old);
            return r.ok();
        },
        m_type, m_version, newOffset);
}

bool zqNATTypeDiscoveryPacket::serialize(uint8_t* buffer, uint32_t size, uint32_t offset,
                                         uint32_t* newOffset) const
{
    zqWireWriter w(buffer, buffer ? size : UINT32_MAX, offset);
    writeHeader(w, m_type, m_version);
    w.u8(m_kind);
    // The padding makes the old request 4 + 1 + 3 = 8 bytes; the current one is 3 + 1 = 4.
    if (m_version == ZQ_DISCOVERY_OLD_VERSION)
    {
        const uint8_t reserved[3] = {};
        w.bytes(reserved, 3);
    }
    return finish(w, newOffset);
}

bool zqNATTypeDiscoveryPacket::deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset,
                                           uint32_t* newOffset)
{
    return readAny(
        buffer, size, offset,
        [this](zqWireReader& r, bool old)
        {
            // Tested before u8(), which would fail the reader at the end of the data. An old
            // request that stops right after its kind is still refused, because the skip of 3 runs
            // out.
            if (r.remaining() == 0)
            {
                m_kind = ZQ_NATTYPE_NO_KIND;
                return true;
            }
            m_kind = r.u8();
            if (old)
                r.skip(3);
            return r.ok();
        },
        m_type, m_version, newOffset);
}

bool zqNATTypeDiscoveryReply::serialize(uint8_t* buffer, uint32_t size, uint32_t offset,
                                        uint32_t* newOffset) const
{
    zqWireWriter w(buffer, buffer ? size : UINT32_MAX, offset);
    writeHeader(w, m_type, m_version);
    writeAddr(w, m_mappedAddr, m_version);
    writeAddr(w, m_secondaryAddr, m_version);
    return finish(w, newOffset);
}

bool zqNATTypeDiscoveryReply::deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset,
                                          uint32_t* newOffset)
{
    if (!typeInRange(buffer, size, offset, 20, 29))
        return false;
    return readAny(
        buffer, size, offset,
        [this](zqWireReader& r, bool old)
        {
            m_mappedAddr = readAddr(r, old);
            m_secondaryAddr = readAddr(r, old);
            return r.ok();
        },
        m_type, m_version, newOffset);
}
