#pragma once
// A host's reachability record: up to three local addresses, the public address seen from the
// internet and the NAT type, with a hash (Tiger-192 of the representative address) that the
// peer tables key on. 25 bytes serialised: three 6-byte local slots, the public address and
// the NAT byte.
#include <cstdint>

#include "online/zqCore/zqContainers/zqArray.h"
#include "online/zqCore/zqMemory/zqReferencable.h"
#include "online/zqCore/zqSocket/zqAddr.h"

class zqBitBuffer;

inline constexpr uint32_t ZQ_MAX_LOCAL_ADDRS = 3;
inline constexpr uint32_t ZQ_COMMON_ADDR_SERIALIZED_SIZE = 25;

enum zqNATType : int32_t
{
    ZQ_NAT_OPEN = 1,
    ZQ_NAT_MODERATE = 2,
    ZQ_NAT_STRICT = 3,
};

class zqCommonAddr : public zqReferencable
{
public:
    zqCommonAddr();
    // The host's own address (loopback).
    zqCommonAddr(const zqArray<zqAddr>& localAddrs, const zqAddr& publicAddr, int32_t natType);
    // A remote host; loopback when it equals the host's own address.
    zqCommonAddr(const zqReference<zqCommonAddr>& own, const zqArray<zqAddr>& localAddrs, const zqAddr& publicAddr,
                 int32_t natType);
    // A server: its address is both the public and the one local address.
    explicit zqCommonAddr(const zqAddr& serverAddr);

    uint32_t getHash() const { return m_hash; }
    bool isLoopback() const { return m_loopback; }
    int32_t getNATType() const { return m_natType; }
    const zqAddr& getPublicAddr() const { return m_publicAddr; }
    const zqArray<zqAddr>& getLocalAddrs() const { return m_localAddrs; }
    const zqAddr& getLocalAddrByIndex(uint32_t index) const { return m_localAddrs[index]; }
    // The public address when set, else the first local address, else a blank one.
    zqAddr getRepresentativeAddr() const;

    bool operator==(const zqCommonAddr& o) const;
    bool operator!=(const zqCommonAddr& o) const { return m_hash != o.m_hash; }
    bool operator<(const zqCommonAddr& o) const { return m_hash < o.m_hash; }

    bool serialize(uint8_t* buffer, uint32_t size) const;
    bool deserialize(const uint8_t* buffer, uint32_t size, const zqReference<zqCommonAddr>& own);
    bool serialize(zqBitBuffer& bits) const;
    bool deserialize(zqBitBuffer& bits, const zqReference<zqCommonAddr>& own);

private:
    void calculateHash();

    zqArray<zqAddr> m_localAddrs;
    zqAddr m_publicAddr;
    int32_t m_natType = ZQ_NAT_OPEN;
    uint32_t m_hash = 0;
    bool m_loopback = false;
};

namespace zqCommonAddrInfo {
uint32_t getInfo(const zqCommonAddr& addr, char* buffer, uint32_t size);
uint32_t getInfo(const zqReference<zqCommonAddr>& addr, char* buffer, uint32_t size);
uint32_t getBriefInfo(const zqCommonAddr& addr, char* buffer, uint32_t size);
uint32_t getBriefInfo(const zqReference<zqCommonAddr>& addr, char* buffer, uint32_t size);
const char* natTypeName(int32_t natType);
} // namespace zqCommonAddrInfo
