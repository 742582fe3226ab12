#pragma once
// Data chunk, with no length field. Protected part: type 2, flags, message type, the low 16
// bits of the sequence number, then E (payload length) when ZQ_DC_ENC_DATA is set and U
// (plain length) when ZQ_DC_UNENC_DATA is set, each an encoded 16-bit value (one byte below
// 128, else two with bit 7 of the first set), then the E payload bytes. The U plain bytes go
// in the packet's plain section. A chunk without a message is the type byte alone.
// E and U are refused when they run past their sections.
#include <cstdint>

#include "online/zqConnection/zqPacket/zqMessage.h"
#include "online/zqConnection/zqPacket/zqPacketChunk.h"

enum : uint8_t
{
    ZQ_DC_UNRELIABLE = 1,
    ZQ_DC_ENC_DATA = 2,
    ZQ_DC_UNENC_DATA = 4,
};

class zqDataChunk : public zqPacketChunk
{
public:
    zqDataChunk() : zqPacketChunk(ZQ_CT_DATA) {}
    // flags 0 or ZQ_DC_UNRELIABLE; the payload flags follow from the message.
    zqDataChunk(const zqReference<zqMessage>& message, uint8_t flags);

    // The protected part.
    uint32_t serialize(uint8_t* buffer, uint32_t length) const override;
    // The plain part: U bytes, 0 without ZQ_DC_UNENC_DATA.
    uint32_t serializeUnencrypted(uint8_t* buffer, uint32_t length) const;
    // Without a plain section: the plain payload is left out (its length is still read).
    bool deserialize(const uint8_t* data, uint32_t length, uint32_t* position) override;
    bool deserialize(const uint8_t* control, uint32_t controlLength, uint32_t* position, const uint8_t* plain,
                     uint32_t plainLength, uint32_t* plainPosition);
    // Both parts, counted from the message as it is now.
    uint32_t getSerializedSize() const override;
    // Both parts as counted when the chunk was made or read: what the windows and the packet
    // account for it (a message changed after it went into a chunk is not measured again).
    uint32_t getSize() const { return m_size; }

    const zqReference<zqMessage>& getMessage() const { return m_message; }
    uint16_t getSequenceNumber() const { return m_sequence; }
    void setSequenceNumber(uint16_t n) { m_sequence = n; }

private:
    uint32_t payloadLength() const;
    uint32_t plainLength() const;

    zqReference<zqMessage> m_message;
    uint32_t m_size = 1;
    uint16_t m_sequence = 0;
};
