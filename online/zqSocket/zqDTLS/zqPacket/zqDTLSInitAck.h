#pragma once
// The init ack (38 bytes), which is also the responder's stateless cookie: signed with a
// 16-byte nonce of the responder over its timestamp, its five tags and the address it was
// made for.
#include "online/zqSocket/zqDTLS/zqPacket/zqDTLSHeader.h"

class zqDTLSInitAck : public zqDTLSHeader
{
public:
    zqDTLSInitAck() : zqDTLSHeader(ZQ_DTLS_INIT_ACK) {}
    // Sets the signature: the first 4 bytes of HMAC-SHA1 keyed with the nonce.
    bool sign(const uint8_t* nonce);
    bool verify(const uint8_t* nonce) const;

    uint32_t m_timestamp = 0;
    uint32_t m_signature = 0;
    uint16_t m_initiateTag = 0;
    uint16_t m_cookieLocalTag = 0;
    uint16_t m_cookiePeerTag = 0;
    uint16_t m_localTieTag = 0;
    uint16_t m_peerTieTag = 0;
    zqAddr m_addr;
    zqSecurityID m_secID;

protected:
    void writeBody(zqWireWriter& w) const override;
    void readBody(zqWireReader& r) override;

private:
    bool computeSignature(const uint8_t* nonce, uint32_t* signature) const;
};
