#pragma once
// Init ack: header (its length field the cookie's length C), initiate tag, then the cookie.
// The sender holds a zqCookie to send; the receiver keeps the C bytes as they came (cookie
// data), unparsed, to echo them. Without a cookie to send it writes nothing (0 bytes).
#include <cstdint>

#include "online/zqConnection/zqPacket/zqCookie.h"
#include "online/zqConnection/zqPacket/zqPacketChunk.h"
#include "online/zqCore/zqContainers/zqByteBuffer.h"

class zqInitAckChunk : public zqPacketChunk
{
public:
    zqInitAckChunk() : zqPacketChunk(ZQ_CT_INIT_ACK) {}
    zqInitAckChunk(uint32_t initiateTag, const zqReference<zqCookie>& cookie, uint32_t advertisedWindow,
                   uint32_t answeredInitiateTag)
        : zqPacketChunk(ZQ_CT_INIT_ACK), m_initiateTag(initiateTag), m_cookie(cookie),
          m_advertisedWindow(advertisedWindow), m_answeredInitiateTag(answeredInitiateTag)
    {
    }
    uint8_t getFlags() const override { return m_flags; }
    uint32_t serialize(uint8_t* buffer, uint32_t length) const override;
    // A truncated chunk, or a cookie running past the chunk's section, is refused.
    bool deserialize(const uint8_t* data, uint32_t length, uint32_t* position) override;

    uint32_t getInitiateTag() const { return m_initiateTag; }
    uint32_t getAdvertisedWindow() const { return m_advertisedWindow; }
    uint32_t getAnsweredInitiateTag() const { return m_answeredInitiateTag; }
    // False when no cookie bytes came with the chunk (C of 0).
    bool getCookieData(zqReference<zqByteBuffer>& out) const;

private:
    uint32_t m_initiateTag = 0;
    zqReference<zqByteBuffer> m_cookieData;
    zqReference<zqCookie> m_cookie;
    uint32_t m_advertisedWindow = 0;
    uint32_t m_answeredInitiateTag = 0;
};
