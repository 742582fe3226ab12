#pragma once
// The one NAT traversal packet, 29 bytes: type, version, a 10-byte HMAC that only the
// requesting host can check, the target's common-address hash and two addresses. Replies
// and forwards keep every field but the type. A reader takes only a whole packet of version
// 2 or later with a type from 10 to 19.
#include <cstdint>

#include "online/zqCore/zqSocket/zqAddr.h"

enum zqNATTraversalPacketType : uint8_t
{
    ZQ_NAT_TRAV_INTRO_NAT_REQ = 10,  // to the introducer
    ZQ_NAT_TRAV_INTRO_FORWARDED = 11, // from the introducer to the target
    ZQ_NAT_TRAV_INTRO_REPLY = 12,
    ZQ_NAT_TRAV_INTRO_REQ = 13, // direct
    ZQ_NAT_TRAV_KEEP_ALIVE = 14,
    ZQ_NAT_TRAV_LAST_TYPE = 19,
};

inline constexpr uint32_t ZQ_NAT_TRAV_HMAC_SIZE = 10;
inline constexpr uint16_t ZQ_NAT_TRAV_VERSION = 2;

class zqNATTraversalPacket
{
public:
    uint8_t m_type = ZQ_NAT_TRAV_KEEP_ALIVE;
    uint16_t m_version = ZQ_NAT_TRAV_VERSION;
    uint8_t m_hmac[ZQ_NAT_TRAV_HMAC_SIZE] = {};
    uint32_t m_identifier = 0;
    zqAddr m_firstAddr;
    zqAddr m_secondAddr;

    // Exactly ZQ_NAT_TRAV_HMAC_SIZE bytes; anything else is refused (asserted).
    bool setHMAC(const uint8_t* hmac, uint32_t length);
    bool serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset) const;
    bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset);
    // 29, measured once.
    static uint32_t getSize();
};
