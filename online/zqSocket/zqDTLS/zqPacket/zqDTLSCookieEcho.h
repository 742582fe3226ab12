#pragma once
// The cookie echo (177 bytes): the init ack as received, the initiator's common address
// (25-byte form, read by the association), its security ID and its public key.
#include "online/zqSocket/zqDTLS/zqPacket/zqDTLSInitAck.h"

class zqDTLSCookieEcho : public zqDTLSHeader
{
public:
    zqDTLSCookieEcho() : zqDTLSHeader(ZQ_DTLS_COOKIE_ECHO) {}
    zqDTLSInitAck m_initAck;
    uint8_t m_commonAddr[ZQ_COMMON_ADDR_SERIALIZED_SIZE] = {};
    zqSecurityID m_secID;
    uint8_t m_publicKey[ZQ_DTLS_PUBLIC_KEY_SIZE] = {};

protected:
    void writeBody(zqWireWriter& w) const override;
    void readBody(zqWireReader& r) override;
};
