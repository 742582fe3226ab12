#pragma once
// The chunks a connection datagram carries. Every chunk but data begins with a 4-byte header:
// type, flags (stored as read), a length field. Integers are little-endian, written field by
// field. serialize writes at the buffer's start (a null buffer only counts) and returns the
// bytes written, 0 on failure; deserialize reads the chunk at *position within length bytes
// and moves *position past it only on success. Chunks come from any peer: every length and
// count is checked against the bytes that are there before it is used.
#include <cstdint>

#include "online/zqCore/zqMemory/zqReferencable.h"

enum zqChunkType : uint8_t
{
    ZQ_CT_PADDING = 1,
    ZQ_CT_DATA = 2,
    ZQ_CT_INIT = 3,
    ZQ_CT_INIT_ACK = 4,
    ZQ_CT_SACK = 5,
    ZQ_CT_HEARTBEAT = 6,
    ZQ_CT_HEARTBEAT_ACK = 7,
    ZQ_CT_ABORT = 8,
    ZQ_CT_SHUTDOWN = 9,
    ZQ_CT_SHUTDOWN_ACK = 10,
    ZQ_CT_SHUTDOWN_COMPLETE = 11,
    ZQ_CT_ERROR = 12,
    ZQ_CT_COOKIE_ECHO = 13,
    ZQ_CT_COOKIE_ACK = 14,
};

inline constexpr uint32_t ZQ_CHUNK_HEADER_SIZE = 4;

class zqPacketChunk : public zqReferencable
{
public:
    explicit zqPacketChunk(uint8_t type) : m_type(type) {}
    uint8_t getType() const { return m_type; }
    virtual uint8_t getFlags() const { return m_flags; }
    // The base writes only the type byte.
    virtual uint32_t serialize(uint8_t* buffer, uint32_t length) const;
    // The base needs 4 bytes from the chunk's start and reads the type byte.
    virtual bool deserialize(const uint8_t* data, uint32_t length, uint32_t* position);
    virtual uint32_t getSerializedSize() const { return serialize(nullptr, UINT32_MAX); }

protected:
    uint8_t m_type;
    uint8_t m_flags = 0;
};

// Type, flags, length 0: heartbeat, heartbeat ack, the three shutdown steps, cookie ack.
class zqHeaderOnlyChunk : public zqPacketChunk
{
public:
    explicit zqHeaderOnlyChunk(uint8_t type) : zqPacketChunk(type) {}
    uint32_t serialize(uint8_t* buffer, uint32_t length) const override;
    bool deserialize(const uint8_t* data, uint32_t length, uint32_t* position) override;
};

#define ZQ_HEADER_ONLY_CHUNK(name, code)                                                                     \
    class name : public zqHeaderOnlyChunk                                                                    \
    {                                                                                                        \
    public:                                                                                                  \
        name() : zqHeaderOnlyChunk(code) {}                                                                  \
    };
ZQ_HEADER_ONLY_CHUNK(zqHeartbeatChunk, ZQ_CT_HEARTBEAT)
ZQ_HEADER_ONLY_CHUNK(zqHeartbeatAckChunk, ZQ_CT_HEARTBEAT_ACK)
ZQ_HEADER_ONLY_CHUNK(zqShutdownChunk, ZQ_CT_SHUTDOWN)
ZQ_HEADER_ONLY_CHUNK(zqShutdownAckChunk, ZQ_CT_SHUTDOWN_ACK)
ZQ_HEADER_ONLY_CHUNK(zqShutdownCompleteChunk, ZQ_CT_SHUTDOWN_COMPLETE)
ZQ_HEADER_ONLY_CHUNK(zqCookieAckChunk, ZQ_CT_COOKIE_ACK)
#undef ZQ_HEADER_ONLY_CHUNK

// Header and the initiate tag (8 bytes). The advertised window and the security ID stay in
// memory. A truncated init is refused.
class zqInitChunk : public zqPacketChunk
{
public:
    zqInitChunk() : zqPacketChunk(ZQ_CT_INIT) {}
    zqInitChunk(uint32_t initiateTag, uint32_t advertisedWindow)
        : zqPacketChunk(ZQ_CT_INIT), m_initiateTag(initiateTag), m_advertisedWindow(advertisedWindow)
    {
    }
    uint32_t serialize(uint8_t* buffer, uint32_t length) const override;
    bool deserialize(const uint8_t* data, uint32_t length, uint32_t* position) override;
    uint32_t getInitiateTag() const { return m_initiateTag; }
    uint32_t getAdvertisedWindow() const { return m_advertisedWindow; }

private:
    uint32_t m_initiateTag = 0;
    uint32_t m_advertisedWindow = 0;
};
