/*
 * Turns relay packets into bytes and back. Each packet starts with a four-byte header: a
 * little-endian length that leaves out its own two bytes, the type and the format. A serializer
 * writes the header with a zero length, adds its fields through a wire writer and has finish fill
 * in the length last; it returns the packet's size, or 0 on failure. Forwards and finals carry
 * endpoints and then a payload, while route lists and relayer info carry a count and fixed-size
 * entries, which start and next spread over several packets.
 */
#include "online/zqSocket/zqRelay/zqPacket/zqRelayPackets.h"

#include "online/zqPlatform/zqPlatformLog.h"
#include "online/zqSocket/zqWire.h"

namespace {
const char* const kChannel = "zqSocket/relay";

// Goes through a local array and insists on the exact fixed size, because the header sizes and
// entry counts are computed from it. A failure is recorded in the writer, so a caller may write
// several endpoints and check ok once.
bool writeEndpoint(zqWireWriter& w, const zqEndpoint& e)
{
    uint8_t bytes[ZQ_ENDPOINT_SERIALIZED_SIZE];
    uint32_t end = 0;
    if (!e.serialize(bytes, sizeof bytes, 0, &end) || end != sizeof bytes)
    {
        w.fail();
        return false;
    }
    w.bytes(bytes, sizeof bytes);
    return w.ok();
}

bool readEndpoint(zqWireReader& r, zqEndpoint& e, const zqReference<zqCommonAddr>& local)
{
    uint8_t bytes[ZQ_ENDPOINT_SERIALIZED_SIZE];
    r.bytes(bytes, sizeof bytes);
    // The reader is checked first: after a short read the array may hold nothing usable, and it
    // must not be parsed.
    if (!r.ok() || !e.deserialize(bytes, sizeof bytes, 0, nullptr, local))
    {
        r.fail();
        return false;
    }
    return true;
}
} // namespace

// The offset moves only on success, from 0 to 4 in the serializers here, and tells them where
// their own fields begin.
bool zqRelayPacket::writeHeader(uint8_t* buffer, uint32_t size, uint32_t& offset) const
{
    zqWireWriter w(buffer, size, offset);
    w.u16(0); // the length, written last
    w.u8(m_type);
    w.u8(m_format);
    if (!w.ok())
        return false;
    offset = w.offset();
    return true;
}

// Replaces m_type and m_format with what the packet says, once all four bytes have been read. A
// caller that needs the type it was built with must save it first.
bool zqRelayPacket::readHeader(const uint8_t* buffer, uint32_t size, uint32_t& offset, uint16_t& length)
{
    zqWireReader r(buffer, size, offset);
    length = r.u16();
    const uint8_t type = r.u8();
    const uint8_t format = r.u8();
    if (!r.ok())
        return false;
    m_type = type;
    m_format = format;
    offset = r.offset();
    return true;
}

// Takes the size of the whole packet and stores it less the length field itself: 1263 is stored as
// 1261, bytes 0xED 0x04. A size whose remainder does not fit 16 bits is refused.
bool zqRelayPacket::finish(uint8_t* buffer, uint32_t total)
{
    if (total < 2 || total - 2 > 0xFFFF)
        return false;
    buffer[0] = uint8_t(total - 2);
    buffer[1] = uint8_t((total - 2) >> 8);
    return true;
}

uint32_t zqRelayForward::serialize(uint8_t* buffer, uint32_t size, const uint8_t* payload, uint32_t payloadLength) const
{
    uint32_t offset = 0;
    if (!buffer || !writeHeader(buffer, size, offset))
        return 0;
    zqWireWriter w(buffer, size, offset);
    writeEndpoint(w, m_source);
    writeEndpoint(w, m_destination);
    if (!w.ok())
        return 0;
    // Summed in 64 bits, since in 32 bits a payload length of 0xFFFFFFFF plus 70 would wrap to 69
    // and pass. A null payload is accepted only with length zero.
    if (uint64_t(ZQ_RELAY_FORWARD_HEADER) + payloadLength > size || (payloadLength && !payload))
    {
        ZQ_LOG_INFO(kChannel, " Payload is too big for this packet!");
        return 0;
    }
    w.bytes(payload, payloadLength);
    return w.ok() && finish(buffer, w.offset()) ? w.offset() : 0;
}

bool zqRelayForward::deserialize(const uint8_t* data, uint32_t size, const zqReference<zqCommonAddr>& local,
                                 const uint8_t** payload, uint32_t* payloadLength)
{
    uint32_t offset = 0;
    uint16_t length = 0;
    if (!readHeader(data, size, offset, length))
        return false;
    ZQ_ASSERT_TEXT(uint32_t(length) + 2 == size, "encSize == size - 2", "Error");
    ZQ_ASSERT_TEXT(m_type == ZQ_RELAY_FORWARD, "m_type == ZQ_RELAY_FORWARD", "Packet is wrong type");
    zqWireReader r(data, size, offset);
    // Read into locals so that a bad second endpoint does not leave a new source beside an old
    // destination.
    zqEndpoint source, destination;
    if (!readEndpoint(r, source, local) || !readEndpoint(r, destination, local))
        return false;
    m_source = source;
    m_destination = destination;
    // The payload points into data and lives only as long as it does. Its length is whatever
    // follows the endpoints, 1263 - 70 = 1193 for example, and may be zero.
    if (payload)
        *payload = data + r.offset();
    if (payloadLength)
        *payloadLength = size - r.offset();
    return true;
}

uint32_t zqRelayFinal::serialize(uint8_t* buffer, uint32_t size, const uint8_t* payload, uint32_t payloadLength) const
{
    uint32_t offset = 0;
    if (!buffer || !writeHeader(buffer, size, offset))
        return 0;
    zqWireWriter w(buffer, size, offset);
    writeEndpoint(w, m_source);
    // The writer's state decides the result here, for a payload that is missing as well as for one
    // that does not fit.
    if (payloadLength && !payload)
        w.fail();
    w.bytes(payload, payloadLength);
    return w.ok() && finish(buffer, w.offset()) ? w.offset() : 0;
}

bool zqRelayFinal::deserialize(const uint8_t* data, uint32_t size, const zqReference<zqCommonAddr>& local,
                               const uint8_t** payload, uint32_t* payloadLength)
{
    uint32_t offset = 0;
    uint16_t length = 0;
    if (!readHeader(data, size, offset, length))
        return false;
    ZQ_ASSERT_TEXT(uint32_t(length) + 2 == size, "encSize == size - 2", "Error");
    ZQ_ASSERT_TEXT(m_type == ZQ_RELAY_FINAL, "m_type == ZQ_RELAY_FINAL", "Packet is wrong type");
    zqWireReader r(data, size, offset);
    zqEndpoint source;
    if (!readEndpoint(r, source, local))
        return false;
    // Only the source travels in a final, so the payload begins at 4 + 33 = 37.
    m_source = source;
    if (payload)
        *payload = data + r.offset();
    if (payloadLength)
        *payloadLength = size - r.offset();
    return true;
}

// Writes as many endpoints from start as fit and sets next to the first one not written. When
// nothing is left, or the buffer has no room for one entry, the result is a six-byte packet with a
// count of zero and next equal to start.
uint32_t zqRelayRouteList::serialize(uint8_t* buffer, uint32_t size, uint32_t start, uint32_t* next) const
{
    uint32_t offset = 0;
    // Below 6 bytes the subtraction for room would wrap around to a huge value.
    if (!buffer || size < 6 || !writeHeader(buffer, size, offset))
        return 0;
    const uint32_t left = start < m_endpoints.getSize() ? m_endpoints.getSize() - start : 0;
    const uint32_t room = (size - 6) / ZQ_RELAY_ROUTE_ENTRY;
    const uint32_t n = left < room ? left : room;
    zqWireWriter w(buffer, size, offset);
    w.u16(uint16_t(n));
    for (uint32_t i = 0; i < n; ++i)
        if (!writeEndpoint(w, m_endpoints[start + i]))
        {
            // On failure next names the endpoint that could not be written.
            if (next)
                *next = start + i;
            return 0;
        }
    if (next)
        *next = start + n;
    return w.ok() && finish(buffer, w.offset()) ? w.offset() : 0;
}

bool zqRelayRouteList::deserialize(const uint8_t* data, uint32_t size, const zqReference<zqCommonAddr>& local)
{
    uint32_t offset = 0;
    uint16_t length = 0;
    // Saved before readHeader overwrites m_type with the type from the packet.
    const uint8_t expected = m_type;
    if (!readHeader(data, size, offset, length))
    {
        ZQ_LOG_WARN(kChannel, "Packet is wrong type");
        return false;
    }
    if (m_type != expected)
        ZQ_ASSERT_TEXT(false, expected == ZQ_RELAY_ROUTE_ADD ? "m_type == ZQ_RELAY_ROUTE_ADD" : "m_type == ZQ_RELAY_ROUTE_REMOVE",
                       "Packet is wrong type");
    zqWireReader r(data, size, offset);
    const uint16_t n = r.u16();
    // The count must match the bytes that came, and a packet holds no more than 38.
    if (!r.ok() || n > ZQ_RELAY_MAX_ROUTE_ENTRIES || uint64_t(n) * ZQ_RELAY_ROUTE_ENTRY > r.remaining())
    {
        ZQ_LOG_WARN(kChannel, "Route list of %u endpoints refused: %u bytes follow.", unsigned(n), r.remaining());
        return false;
    }
    for (uint32_t i = 0; i < n; ++i)
    {
        zqEndpoint e;
        if (!readEndpoint(r, e, local))
            return false;
        // Endpoints are added to what the list already holds, and those read before a bad one
        // stay. Read into a fresh object and use the list only when the result is true.
        m_endpoints.pushBack(e);
    }
    return true;
}

zqRelayerInfo::zqRelayerInfo(uint8_t type) : zqRelayPacket(type)
{
    ZQ_ASSERT_TEXT(type == ZQ_RELAYER_INFO_REQUEST || type == ZQ_RELAYER_INFO_REPLY,
                   "(m_type == ZQ_RELAYER_INFO_REQUEST || type == ZQ_RELAYER_INFO_REPLY )", "Type not valid");
}

// Appends without looking for the target, so adding one twice gives two entries.
void zqRelayerInfo::addTargetLatency(const zqEndpoint& e, uint16_t latency)
{
    zqTargetLatency t;
    t.m_target = e;
    t.m_latency = latency;
    t.m_valid = true;
    m_entries.pushBack(t);
}

// Splits like the route list, but each packet repeats the load, which makes the fixed part 4 + 4 +
// 2 = 10 bytes. A 1264-byte buffer takes (1264 - 10) / 35 = 35 entries.
uint32_t zqRelayerInfo::serialize(uint8_t* buffer, uint32_t size, uint32_t start, uint32_t* next) const
{
    uint32_t offset = 0;
    if (!buffer || size < 10 || !writeHeader(buffer, size, offset))
        return 0;
    const uint32_t left = start < m_entries.getSize() ? m_entries.getSize() - start : 0;
    const uint32_t room = (size - 10) / ZQ_RELAY_INFO_ENTRY;
    const uint32_t n = left < room ? left : room;
    zqWireWriter w(buffer, size, offset);
    w.u32(m_load);
    w.u16(uint16_t(n));
    for (uint32_t i = 0; i < n; ++i)
    {
        if (!writeEndpoint(w, m_entries[start + i].m_target))
        {
            if (next)
                *next = start + i;
            return 0;
        }
        w.u16(m_entries[start + i].m_latency);
    }
    if (next)
        *next = start + n;
    return w.ok() && finish(buffer, w.offset()) ? w.offset() : 0;
}

bool zqRelayerInfo::deserialize(const uint8_t* data, uint32_t size, const zqReference<zqCommonAddr>& local)
{
    uint32_t offset = 0;
    uint16_t length = 0;
    if (!readHeader(data, size, offset, length))
        return false;
    zqWireReader r(data, size, offset);
    const uint32_t load = r.u32();
    const uint16_t n = r.u16();
    // Checked before an entry is read: a count of 3 needs 105 bytes, so it is refused when two
    // entries, 70 bytes, follow. Bytes beyond the counted entries are allowed.
    if (!r.ok() || n > ZQ_RELAY_MAX_INFO_ENTRIES || uint64_t(n) * ZQ_RELAY_INFO_ENTRY > r.remaining())
    {
        ZQ_LOG_WARN(kChannel, "Relayer info of %u entries refused: %u bytes follow.", unsigned(n), r.remaining());
        return false;
    }
    // A refused count leaves the old load in place; a bad entry further on does not restore it.
    m_load = load;
    for (uint32_t i = 0; i < n; ++i)
    {
        zqEndpoint e;
        if (!readEndpoint(r, e, local))
            return false;
        const uint16_t latency = r.u16();
        if (!r.ok())
            return false;
        addTargetLatency(e, latency);
    }
    return true;
}
