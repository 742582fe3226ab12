/*
 * Turns the QoS request and reply into bytes and back, and owns the block of data a reply carries.
 * Both serialize methods write through a bounded writer and test it once at the end. Both
 * deserialize methods read into locals first, so a packet that fails to parse leaves the object as
 * it was. A reply can be sent repeatedly: a new id or time stamp leaves its data and its cached
 * size valid.
 */
#include "online/zqSocket/zqQoS/zqPacket/zqQoSPackets.h"

#include <cstring>
#include <new>

#include "online/zqPlatform/zqPlatformLog.h"
#include "online/zqPlatform/zqPlatformTime.h"
#include "online/zqSocket/zqWire.h"

namespace {
const char* const kChannel = "zqSocket/qos";

// The low half goes first: 0x0000000100000002 is written as 2, then 1. readU64 must take the
// halves in the same order.
void writeU64(zqWireWriter& w, uint64_t v)
{
    w.u32(uint32_t(v));
    w.u32(uint32_t(v >> 32));
}
uint64_t readU64(zqWireReader& r)
{
    // Read in a statement of its own, because C++ does not fix which operand of | is evaluated
    // first.
    const uint64_t low = r.u32();
    return low | uint64_t(r.u32()) << 32;
}
} // namespace

zqQoSRequestPacket::zqQoSRequestPacket(uint32_t securityValue, uint32_t probeID)
    : m_type(ZQ_QOS_REQUEST_TYPE), m_timeStamp(zqPlatformTime::getTimeStamp()), m_id(probeID),
      m_securityValue(securityValue)
{
}

bool zqQoSRequestPacket::serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset) const
{
    // Without a buffer the given size is ignored, so a measuring call that passes size 0 does not
    // fail.
    zqWireWriter w(buffer, buffer ? size : UINT32_MAX, offset);
    w.u8(m_type);
    writeU64(w, m_timeStamp);
    w.u32(m_id);
    w.u32(m_securityValue);
    if (!w.ok())
        return false;
    if (newOffset)
        *newOffset = w.offset();
    return true;
}

bool zqQoSRequestPacket::deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset)
{
    zqWireReader r(buffer, size, offset);
    const uint8_t type = r.u8();
    const uint64_t stamp = readU64(r);
    const uint32_t id = r.u32();
    const uint32_t value = r.u32();
    if (!r.ok())
        return false;
    m_type = type;
    m_timeStamp = stamp;
    m_id = id;
    m_securityValue = value;
    if (newOffset)
        *newOffset = r.offset();
    return true;
}

zqQoSReplyPacket::~zqQoSReplyPacket() { freeData(); }

void zqQoSReplyPacket::freeData()
{
    delete[] m_data;
    m_data = nullptr;
    m_dataSize = 0;
    m_serializedSize = 0;
}

bool zqQoSReplyPacket::serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset) const
{
    zqWireWriter w(buffer, buffer ? size : UINT32_MAX, offset);
    w.u8(m_type);
    w.u32(m_id);
    writeU64(w, m_timeStamp);
    w.u8(m_enabled ? 1 : 0);
    w.u32(m_dataSize);
    if (m_dataSize)
        w.bytes(m_data, m_dataSize);
    if (!w.ok())
        return false;
    if (newOffset)
        *newOffset = w.offset();
    return true;
}

bool zqQoSReplyPacket::deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset)
{
    zqWireReader r(buffer, size, offset);
    const uint8_t type = r.u8();
    const uint32_t id = r.u32();
    const uint64_t stamp = readU64(r);
    // Only the lowest bit counts: 3 reads as enabled, 2 as disabled.
    const bool enabled = (r.u8() & 1) != 0;
    const uint32_t dataSize = r.u32();
    if (!r.ok())
        return false;
    // The declared size is checked before it costs an allocation: it must be what is left of
    // the datagram, and no more than a reply can carry.
    if (dataSize != r.remaining() || dataSize > ZQ_QOS_MAX_REPLY_DATA)
    {
        ZQ_LOG_WARN(kChannel, "Received a packet with invalid dataSize!");
        return false;
    }
    uint8_t* data = nullptr;
    if (dataSize)
    {
        data = new (std::nothrow) uint8_t[dataSize];
        if (!data)
        {
            ZQ_LOG_WARN(kChannel, "Failed to allocate data buffer.");
            return false;
        }
        // Cannot run short, since dataSize equals what remains: a 30-byte packet has 18 bytes of
        // header and must declare 12.
        r.bytes(data, dataSize);
    }
    // The old block goes only after the last step that can fail. This also drops the cached size,
    // which was measured with the old data.
    freeData();
    m_type = type;
    m_id = id;
    m_timeStamp = stamp;
    m_enabled = enabled;
    m_data = data;
    m_dataSize = dataSize;
    if (newOffset)
        *newOffset = r.offset();
    return true;
}

uint32_t zqQoSReplyPacket::getSerializedSize() const
{
    // 0 means not yet measured. It cannot be a real size, since the fixed fields alone take 1 + 4
    // + 8 + 1 + 4 = 18 bytes.
    if (!m_serializedSize)
    {
        uint32_t end = 0;
        if (serialize(nullptr, 0, 0, &end))
            m_serializedSize = end;
    }
    return m_serializedSize;
}

uint32_t zqQoSReplyPacket::getHeaderSize()
{
    static const uint32_t size = []
    {
        zqQoSReplyPacket empty;
        return empty.getSerializedSize();
    }();
    return size;
}

bool zqQoSReplyPacket::setData(const uint8_t* data, uint32_t size)
{
    if (size > ZQ_MAX_DATAGRAM_SIZE - getHeaderSize() || (size && !data))
    {
        ZQ_LOG_WARN(kChannel, "Attempted to set more data then available.");
        return false;
    }
    // Copied before the old block is freed, so a failed allocation keeps the old data, and the
    // source may even lie inside the current block.
    uint8_t* copy = nullptr;
    if (size)
    {
        copy = new (std::nothrow) uint8_t[size];
        if (!copy)
        {
            ZQ_LOG_WARN(kChannel, "Failed to allocate data buffer.");
            return false;
        }
        memcpy(copy, data, size);
    }
    freeData();
    m_data = copy;
    m_dataSize = size;
    return true;
}

float zqQoSReplyPacket::getElapsedTime() const
{
    return zqPlatformTime::getElapsedSeconds(m_timeStamp, zqPlatformTime::getTimeStamp());
}
