#pragma once
// Cookie echo: header (its length field the cookie's length C), then the cookie. The sender
// echoes the init ack's cookie bytes unchanged; the receiver reads and checks a zqCookie,
// which must take exactly the C bytes.
#include "online/zqConnection/zqPacket/zqCookie.h"
#include "online/zqConnection/zqPacket/zqPacketChunk.h"
#include "online/zqCore/zqContainers/zqByteBuffer.h"

class zqCookieEchoChunk : public zqPacketChunk
{
public:
    zqCookieEchoChunk() : zqPacketChunk(ZQ_CT_COOKIE_ECHO) {}
    explicit zqCookieEchoChunk(const zqReference<zqByteBuffer>& cookieData)
        : zqPacketChunk(ZQ_CT_COOKIE_ECHO), m_cookieData(cookieData)
    {
    }
    uint32_t serialize(uint8_t* buffer, uint32_t length) const override;
    // False with "Invalid cookie echo." unless a cookie passes its check and takes C bytes.
    bool deserialize(const uint8_t* data, uint32_t length, uint32_t* position) override;

    const zqReference<zqCookie>& getCookie() const { return m_cookie; }
    void setCookie(const zqReference<zqCookie>& cookie) { m_cookie = cookie; }

private:
    zqReference<zqCookie> m_cookie;
    zqReference<zqByteBuffer> m_cookieData;
};
