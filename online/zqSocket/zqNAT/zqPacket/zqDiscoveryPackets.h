#pragma once
// The four discovery packets: the public-address request (30) and reply (31), the NAT-type
// request (20) and reply (21). Version 2 is what this host builds; version 1 has a reserved
// byte after the type and reserved bytes after some fields, which readers skip. Every
// serialize with a null buffer only counts; every deserialize refuses a datagram that ends
// before its last field and reports how far it read.
#include <cstdint>

#include "online/zqCore/zqSocket/zqAddr.h"

enum zqDiscoveryPacketType : uint8_t
{
    ZQ_NATTYPE_REQUEST = 20,
    ZQ_NATTYPE_REPLY = 21,
    ZQ_IPDISCOVERY_REQUEST = 30,
    ZQ_IPDISCOVERY_REPLY = 31,
};

inline constexpr uint16_t ZQ_DISCOVERY_VERSION = 2;
inline constexpr uint16_t ZQ_DISCOVERY_OLD_VERSION = 1;
// A NAT-type request without its kind byte reads as this kind, which nobody answers.
inline constexpr uint8_t ZQ_NATTYPE_NO_KIND = 255;

struct zqIPDiscoveryPacket
{
    uint8_t m_type = ZQ_IPDISCOVERY_REQUEST;
    uint16_t m_version = ZQ_DISCOVERY_VERSION;
    bool serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset) const;
    bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset);
};

struct zqIPDiscoveryReply
{
    uint8_t m_type = ZQ_IPDISCOVERY_REPLY;
    uint16_t m_version = ZQ_DISCOVERY_VERSION;
    zqAddr m_addr;
    bool serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset) const;
    // The type byte may be anything from 30 to 39.
    bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset);
};

struct zqNATTypeDiscoveryPacket
{
    uint8_t m_type = ZQ_NATTYPE_REQUEST;
    uint16_t m_version = ZQ_DISCOVERY_VERSION;
    uint8_t m_kind = 0;
    bool serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset) const;
    // Any type byte; a missing kind reads as ZQ_NATTYPE_NO_KIND.
    bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset);
};

struct zqNATTypeDiscoveryReply
{
    uint8_t m_type = ZQ_NATTYPE_REPLY;
    uint16_t m_version = ZQ_DISCOVERY_VERSION;
    zqAddr m_mappedAddr;
    zqAddr m_secondaryAddr;
    bool serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset) const;
    // The type byte may be anything from 20 to 29.
    bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset);
};
