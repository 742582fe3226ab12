#pragma once
// The secure association's packets. Every packet starts with the 6-byte header (type,
// version, verification tag, counter); the fields follow without gaps, integers little-endian.
// serialize and deserialize take (buffer, size, offset, new offset out) and give 1 or 0; on 0
// the new offset is the start offset. A null buffer only counts.
#include <cstdint>

#include "online/zqCore/zqMemory/zqMemory.h"
#include "online/zqCore/zqSocket/zqEndpoint.h"

enum zqDTLSPacketType : uint8_t
{
    ZQ_DTLS_INIT = 1,
    ZQ_DTLS_INIT_ACK = 2,
    ZQ_DTLS_COOKIE_ECHO = 3,
    ZQ_DTLS_COOKIE_ACK = 4,
    ZQ_DTLS_ERROR = 5,
    ZQ_DTLS_DATA = 6,
    ZQ_DTLS_RELAY_DATA = 51,
};

// Handshake packets are built as version 2; data packets, whose MAC covers more than the
// first form's did, as version 3 (only our own peers read them).
inline constexpr uint8_t ZQ_DTLS_VERSION = 2;
inline constexpr uint8_t ZQ_DTLS_DATA_VERSION = 3;
inline constexpr uint32_t ZQ_DTLS_HEADER_SIZE = 6;
inline constexpr uint32_t ZQ_DTLS_INIT_SIZE = 16;
inline constexpr uint32_t ZQ_DTLS_INIT_ACK_SIZE = 38;
inline constexpr uint32_t ZQ_DTLS_COOKIE_ECHO_SIZE = 177;
inline constexpr uint32_t ZQ_DTLS_COOKIE_ACK_SIZE = 114;
inline constexpr uint32_t ZQ_DTLS_ERROR_SIZE = 15;
inline constexpr uint32_t ZQ_DTLS_PUBLIC_KEY_SIZE = 100;
inline constexpr uint32_t ZQ_DTLS_NONCE_SIZE = 16;

class zqWireWriter;
class zqWireReader;

class zqDTLSHeader
{
public:
    ZQ_MEMORY_OPERATORS
    explicit zqDTLSHeader(uint8_t type = 0, uint8_t version = ZQ_DTLS_VERSION) : m_type(type), m_version(version) {}
    virtual ~zqDTLSHeader() = default;
    virtual int serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset) const;
    virtual int deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset);
    // 6, measured once by writing into no buffer.
    static uint32_t getSerializedSize();

    uint8_t m_type;
    uint8_t m_version;
    uint16_t m_vtag = 0;
    uint16_t m_counter = 0;

protected:
    // The class's own fields after the header.
    virtual void writeBody(zqWireWriter&) const {}
    virtual void readBody(zqWireReader&) {}
};

class zqDTLSInit : public zqDTLSHeader
{
public:
    zqDTLSInit() : zqDTLSHeader(ZQ_DTLS_INIT) {}
    uint16_t m_initTag = 0;
    zqSecurityID m_secID;

protected:
    void writeBody(zqWireWriter& w) const override;
    void readBody(zqWireReader& r) override;
};

class zqDTLSError : public zqDTLSHeader
{
public:
    static constexpr uint8_t kBadSecurityID = 0;
    zqDTLSError() : zqDTLSHeader(ZQ_DTLS_ERROR) {}
    int deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset) override;
    uint8_t m_errorType = 1;
    zqSecurityID m_secID;

protected:
    void writeBody(zqWireWriter& w) const override;
    void readBody(zqWireReader& r) override;
};

class zqDTLSCookieAck : public zqDTLSHeader
{
public:
    zqDTLSCookieAck() : zqDTLSHeader(ZQ_DTLS_COOKIE_ACK) {}
    uint8_t m_publicKey[ZQ_DTLS_PUBLIC_KEY_SIZE] = {};
    zqSecurityID m_secID;

protected:
    void writeBody(zqWireWriter& w) const override;
    void readBody(zqWireReader& r) override;
};

// Compares two byte runs in a time that does not depend on where they differ.
bool zqDTLSEqualBytes(const uint8_t* a, const uint8_t* b, uint32_t length);
