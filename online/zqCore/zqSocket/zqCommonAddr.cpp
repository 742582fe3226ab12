/*
 * Builds, compares, serialises and prints the record of a host's addresses. Where the loopback
 * flag is found by comparison, the addresses are filled in first, then the hash, then the flag,
 * because equality starts from the hash. Hash and equality both rest on the representative
 * address, so records with different NAT types or further local addresses are still equal when
 * that address and port agree. The bit buffer forms go through the byte forms, and the info texts
 * are cut, still zero-terminated, when the buffer is too small.
 */
#include "online/zqCore/zqSocket/zqCommonAddr.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "online/zqCore/zqContainers/zqBitBuffer.h"
#include "online/zqCore/zqCrypto/zqCrypto.h"
#include "online/zqCore/zqUtilities/zqBytePacker.h"
#include "online/zqPlatform/zqPlatformLog.h"

// No hash is calculated here: m_hash stays 0 until deserialize fills the record.
zqCommonAddr::zqCommonAddr() : m_publicAddr(zqInetAddr(), 0) {}

zqCommonAddr::zqCommonAddr(const zqArray<zqAddr>& localAddrs, const zqAddr& publicAddr, int32_t natType)
    : m_localAddrs(localAddrs), m_publicAddr(publicAddr), m_natType(natType), m_loopback(true)
{
    ZQ_ASSERT_TEXT(localAddrs.getSize() > 0, "localAddrs.getSize() > 0", "Too few local addresses!");
    ZQ_ASSERT_TEXT(localAddrs.getSize() <= ZQ_MAX_LOCAL_ADDRS, "localAddrs.getSize() <= ZQ_MAX_LOCAL_ADDRS",
                   "Too many local addresses!");
    calculateHash();
}

zqCommonAddr::zqCommonAddr(const zqReference<zqCommonAddr>& own, const zqArray<zqAddr>& localAddrs,
                           const zqAddr& publicAddr, int32_t natType)
    : m_localAddrs(localAddrs), m_publicAddr(publicAddr), m_natType(natType)
{
    ZQ_ASSERT_TEXT(localAddrs.getSize() > 0, "localAddrs.getSize() > 0", "Too few local addresses!");
    ZQ_ASSERT_TEXT(localAddrs.getSize() <= ZQ_MAX_LOCAL_ADDRS, "localAddrs.getSize() <= ZQ_MAX_LOCAL_ADDRS",
                   "Too many local addresses!");
    calculateHash();
    // Needs the hash from the line before, as operator== compares hashes first. A null own gives
    // false.
    m_loopback = own && *this == *own;
}

zqCommonAddr::zqCommonAddr(const zqAddr& serverAddr) : m_publicAddr(serverAddr)
{
    ZQ_ASSERT_TEXT(serverAddr.getAddress().isValid(), "publicAddr.getAddress().isValid()", "Address not valid!");
    m_localAddrs.pushBack(serverAddr);
    calculateHash();
}

zqAddr zqCommonAddr::getRepresentativeAddr() const
{
    if (m_publicAddr.getAddress().isValid())
        return m_publicAddr;
    if (m_localAddrs.getSize() > 0)
        return m_localAddrs[0];
    return zqAddr(zqInetAddr(), 0);
}

// Hashes the 6 serialised bytes of the representative address, port included, and keeps the first
// 4 bytes of the digest as they lie in memory. On failure m_hash keeps its earlier value.
void zqCommonAddr::calculateHash()
{
    uint8_t bytes[ZQ_ADDR_SERIALIZED_SIZE];
    uint32_t length = 0;
    bool status = getRepresentativeAddr().serialize(bytes, sizeof bytes, 0, &length);
    uint8_t digest[ZQ_TIGER_DIGEST_SIZE];
    uint32_t digestLength = sizeof digest;
    if (status)
    {
        zqHashTiger192 tiger;
        status = tiger.hash(bytes, length, digest, &digestLength);
    }
    if (!ZQ_ASSERT(status, "Failed to calculate hash."))
        return;
    memcpy(&m_hash, digest, 4);
}

bool zqCommonAddr::operator==(const zqCommonAddr& o) const
{
    if (m_hash != o.m_hash)
        return false;
    // Equal hashes are no proof, since 32 bits can collide, so the address and port themselves are
    // compared too.
    const zqAddr a = getRepresentativeAddr();
    const zqAddr b = o.getRepresentativeAddr();
    return a.getPort() == b.getPort() && a.getAddress() == b.getAddress();
}

bool zqCommonAddr::serialize(uint8_t* buffer, uint32_t size) const
{
    uint32_t offset = 0;
    // zqAddr::serialize takes a null buffer as a request to count, so null is refused here.
    bool status = buffer && size >= ZQ_COMMON_ADDR_SERIALIZED_SIZE;
    const zqAddr blank(zqInetAddr(), 0);
    // Unused slots are written as blank addresses, which keeps each field at a fixed place: local
    // slots at 0, 6 and 12, the public address at 18, the NAT byte at 24.
    for (uint32_t i = 0; status && i < ZQ_MAX_LOCAL_ADDRS; ++i)
        status = (i < m_localAddrs.getSize() ? m_localAddrs[i] : blank).serialize(buffer, size, offset, &offset);
    status = status && m_publicAddr.serialize(buffer, size, offset, &offset);
    const uint8_t nat = uint8_t(m_natType & 0xFF);
    status = status && zqBytePacker::appendBuffer(buffer, size, offset, &offset, &nat, 1);
    return ZQ_ASSERT_TEXT(status && offset == ZQ_COMMON_ADDR_SERIALIZED_SIZE,
                          "status && offset == ZQ_COMMON_ADDR_SERIALIZED_SIZE", "zqCommonAddr::serialize, wrong size.");
}

bool zqCommonAddr::deserialize(const uint8_t* buffer, uint32_t size, const zqReference<zqCommonAddr>& own)
{
    m_localAddrs.clear(); // released slots carry the dead marker
    uint32_t offset = 0;
    if (!buffer)
        return false;
    for (uint32_t i = 0; i < ZQ_MAX_LOCAL_ADDRS; ++i)
    {
        zqAddr slot;
        if (!slot.deserialize(buffer, size, offset, &offset))
            return false;
        // Drops the blank filler slots, so a record sent with two local addresses comes back with
        // two.
        if (slot.getAddress().isValid())
            m_localAddrs.pushBack(slot);
    }
    if (!m_publicAddr.deserialize(buffer, size, offset, &offset))
        return false;
    uint8_t nat = 0;
    if (!zqBytePacker::removeBuffer(buffer, size, offset, &offset, &nat, 1))
        return false;
    m_natType = nat;
    // Reached after all 25 bytes were read; an earlier false return leaves the old hash and
    // loopback flag in place.
    calculateHash();
    m_loopback = own && *this == *own;
    return true;
}

bool zqCommonAddr::serialize(zqBitBuffer& bits) const
{
    uint8_t bytes[ZQ_COMMON_ADDR_SERIALIZED_SIZE];
    return serialize(bytes, sizeof bytes) && bits.writeBits(bytes, ZQ_COMMON_ADDR_SERIALIZED_SIZE * 8);
}

bool zqCommonAddr::deserialize(zqBitBuffer& bits, const zqReference<zqCommonAddr>& own)
{
    uint8_t bytes[ZQ_COMMON_ADDR_SERIALIZED_SIZE];
    // If the 200 bits cannot be read, the record stays as it was.
    return bits.readBits(bytes, ZQ_COMMON_ADDR_SERIALIZED_SIZE * 8) && deserialize(bytes, sizeof bytes, own);
}

namespace zqCommonAddrInfo {
const char* natTypeName(int32_t natType)
{
    switch (natType)
    {
    case ZQ_NAT_OPEN:
        return "ZQ_NAT_OPEN";
    case ZQ_NAT_MODERATE:
        return "ZQ_NAT_MODERATE";
    case ZQ_NAT_STRICT:
        return "ZQ_NAT_STRICT";
    // deserialize takes any NAT byte from 0 to 255, so a value without a name can get here.
    default:
        return "**UNKNOWN**";
    }
}

namespace {
// Appends one line; false once a line did not fit (the buffer then ends in a zero at its end).
bool line(char* buffer, uint32_t size, uint32_t* used, const char* format, ...) __attribute__((format(printf, 4, 5)));
bool line(char* buffer, uint32_t size, uint32_t* used, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // *used stays below size, so there is room for at least the closing zero. vsnprintf returns
    // the length the whole line needs, zero not counted.
    const int n = vsnprintf(buffer + *used, size - *used, format, args);
    va_end(args);
    // With 5 bytes left, a line of 4 characters fits and one of 5 does not, because of the zero.
    if (n < 0 || uint32_t(n) >= size - *used)
    {
        buffer[size - 1] = 0;
        *used = size - 1;
        return false;
    }
    *used += uint32_t(n);
    return true;
}
} // namespace

uint32_t getInfo(const zqCommonAddr& addr, char* buffer, uint32_t size)
{
    if (!buffer || size == 0)
        return 0;
    buffer[0] = 0;
    uint32_t used = 0;
    char text[32];
    if (!line(buffer, size, &used, "NAT Type: %s\n", natTypeName(addr.getNATType())) ||
        !line(buffer, size, &used, "%u Local Addrs Found: \n", addr.getLocalAddrs().getSize()))
        return used;
    for (uint32_t i = 0; i < addr.getLocalAddrs().getSize(); ++i)
    {
        addr.getLocalAddrByIndex(i).toString(text, 22);
        if (!line(buffer, size, &used, "Local Addr %u :  %s \n", i, text))
            return used;
    }
    addr.getPublicAddr().toString(text, 22);
    if (!line(buffer, size, &used, "Public Addr :  %s \n", text))
        return used;
    line(buffer, size, &used, "Addr is loopback : %s  -- Addr Hash : %u \n", addr.isLoopback() ? "TRUE" : "FALSE",
         addr.getHash());
    return used;
}

uint32_t getInfo(const zqReference<zqCommonAddr>& addr, char* buffer, uint32_t size)
{
    // A null reference returns 0 and leaves the buffer untouched, without even a closing zero.
    return addr ? getInfo(*addr, buffer, size) : 0;
}

uint32_t getBriefInfo(const zqCommonAddr& addr, char* buffer, uint32_t size)
{
    if (!buffer || size == 0)
        return 0;
    buffer[0] = 0;
    uint32_t used = 0;
    char text[32];
    if (!addr.getPublicAddr().getAddress().isValid())
    {
        const uint32_t count = addr.getLocalAddrs().getSize();
        if (count == 0)
        {
            line(buffer, size, &used, "Empty Common Addr\n");
            return used;
        }
        ZQ_ASSERT_TEXT(count <= ZQ_MAX_LOCAL_ADDRS, "addr.getLocalAddrs().getSize() <= ZQ_MAX_LOCAL_ADDRS",
                       "zqCommonAddr invalid.");
        // Three texts of up to 21 characters and two separators of 2 make 67, which with the zero
        // fits in these 80 bytes.
        char joined[3 * 24 + 8] = {};
        uint32_t at = 0;
        // The second bound keeps joined within its size even if the record holds more than three
        // addresses.
        for (uint32_t i = 0; i < count && i < ZQ_MAX_LOCAL_ADDRS; ++i)
        {
            addr.getLocalAddrByIndex(i).toString(text, 22);
            at += uint32_t(zqSnprintf(joined + at, sizeof joined - at, "%s%s", i ? ", " : "", text));
        }
        line(buffer, size, &used, "Local Addr: %s\n", joined);
        return used;
    }
    addr.getPublicAddr().toString(text, 22);
    line(buffer, size, &used, "Public Addr: %s\n", text);
    return used;
}

uint32_t getBriefInfo(const zqReference<zqCommonAddr>& addr, char* buffer, uint32_t size)
{
    return addr ? getBriefInfo(*addr, buffer, size) : 0;
}
} // namespace zqCommonAddrInfo
