#pragma once
// The two QoS datagrams, sent plainly on the router's socket. A request (17 bytes) carries
// the sender's time stamp, the probe id and the first four bytes of the target's security
// ID; a reply (18 + n bytes) echoes id and time stamp and carries the listener's data. A
// reader takes only a whole packet: a declared data size is checked against the datagram and
// the 1270-byte limit before anything is allocated.
#include <cstdint>

#include "online/zqCore/zqSocket/zqAddr.h"

inline constexpr uint8_t ZQ_QOS_REQUEST_TYPE = 40;
inline constexpr uint8_t ZQ_QOS_REPLY_TYPE = 41;
inline constexpr uint8_t ZQ_QOS_LAST_TYPE = 49;
inline constexpr uint32_t ZQ_QOS_REQUEST_SIZE = 17;
inline constexpr uint32_t ZQ_QOS_REPLY_HEADER_SIZE = 18;
inline constexpr uint32_t ZQ_QOS_MAX_REPLY_DATA = ZQ_MAX_DATAGRAM_SIZE - ZQ_QOS_REPLY_HEADER_SIZE;

class zqQoSRequestPacket
{
public:
    // All fields 0.
    zqQoSRequestPacket() = default;
    // Type 40, stamped now (wall clock, microseconds).
    zqQoSRequestPacket(uint32_t securityValue, uint32_t probeID);

    bool serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset) const;
    bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset);

    uint8_t getType() const { return m_type; }
    uint32_t getID() const { return m_id; }
    uint64_t getTimeStamp() const { return m_timeStamp; }
    uint32_t getSecurityValue() const { return m_securityValue; }
    void setTimeStamp(uint64_t stamp) { m_timeStamp = stamp; }

private:
    uint8_t m_type = 0;
    uint64_t m_timeStamp = 0;
    uint32_t m_id = 0;
    uint32_t m_securityValue = 0;
};

class zqQoSReplyPacket
{
public:
    zqQoSReplyPacket() = default;
    zqQoSReplyPacket(uint32_t probeID, uint64_t timeStamp) : m_id(probeID), m_timeStamp(timeStamp) {}
    ~zqQoSReplyPacket();
    zqQoSReplyPacket(const zqQoSReplyPacket&) = delete;
    zqQoSReplyPacket& operator=(const zqQoSReplyPacket&) = delete;

    // All or nothing; with no buffer it only counts.
    bool serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset) const;
    bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset);
    // 0 when it cannot be measured.
    uint32_t getSerializedSize() const;
    static uint32_t getHeaderSize();
    // At most ZQ_QOS_MAX_REPLY_DATA bytes; size 0 leaves no data.
    bool setData(const uint8_t* data, uint32_t size);

    uint8_t getType() const { return m_type; }
    uint32_t getID() const { return m_id; }
    void setID(uint32_t id) { m_id = id; }
    uint64_t getTimeStamp() const { return m_timeStamp; }
    void setTimeStamp(uint64_t stamp) { m_timeStamp = stamp; }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled)
    {
        m_enabled = enabled;
        m_serializedSize = 0;
    }
    const uint8_t* getData() const { return m_data; }
    uint32_t getDataSize() const { return m_dataSize; }
    // Seconds from the time stamp to now (wall clock).
    float getElapsedTime() const;

private:
    void freeData();

    uint8_t m_type = ZQ_QOS_REPLY_TYPE;
    uint32_t m_id = 0;
    uint64_t m_timeStamp = 0;
    bool m_enabled = true;
    uint8_t* m_data = nullptr;
    uint32_t m_dataSize = 0;
    mutable uint32_t m_serializedSize = 0;
};
