/*
 * Gives security identifiers, keys and endpoints their comparison, hex text and byte form. An
 * endpoint serialises as its 25-byte common address followed by the 8-byte identifier, and the
 * returned offset moves forward once both halves have succeeded. Equality and
 * zqEndpointHashingClass both use the common address's hash and the identifier, and have to change
 * together so that equal endpoints keep equal hashes.
 */
#include "online/zqCore/zqSocket/zqEndpoint.h"

#include <cstring>

#include "online/zqCore/zqMemory/zqMemory.h"
#include "online/zqPlatform/zqPlatformLog.h"

uint32_t zqHexGroups(const uint8_t* bytes, uint32_t count, char* buffer, uint32_t size)
{
    static const char kHex[] = "0123456789abcdef";
    // On 64 bits: for a long range count × 2 used to wrap and pass the room check.
    const uint64_t needed = uint64_t(count) * 2 + (count > 4 ? (count - 1) / 4 : 0);
    // An 8-byte identifier makes 16 digits and 1 space, so it needs 18 bytes with the zero; a
    // 16-byte key needs 36.
    if (!buffer || !bytes || size < needed + 1)
    {
        if (buffer && size)
            buffer[0] = 0;
        return 0;
    }
    uint32_t at = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (i && i % 4 == 0)
            buffer[at++] = ' ';
        buffer[at++] = kHex[bytes[i] >> 4];
        buffer[at++] = kHex[bytes[i] & 15];
    }
    buffer[at] = 0;
    return at;
}

zqSecurityID::zqSecurityID()
{
    memset(m_bytes, 0x01, sizeof m_bytes);
}

// Reads 8 bytes from a non-null pointer; null gives the same value as the default constructor.
zqSecurityID::zqSecurityID(const uint8_t* bytes)
{
    if (bytes)
        memcpy(m_bytes, bytes, sizeof m_bytes);
    else
        memset(m_bytes, 0x01, sizeof m_bytes);
}

bool zqSecurityID::operator==(const zqSecurityID& o) const
{
    return memcmp(m_bytes, o.m_bytes, sizeof m_bytes) == 0;
}

zqSecurityKey::zqSecurityKey()
{
    memset(m_bytes, 0x01, sizeof m_bytes);
}

zqSecurityKey::~zqSecurityKey()
{
    // Each copy of a key holds its own bytes and wipes them when it is destroyed.
    zqMemory::zeroize(m_bytes, sizeof m_bytes);
}

bool zqSecurityKey::operator==(const zqSecurityKey& o) const
{
    return memcmp(m_bytes, o.m_bytes, sizeof m_bytes) == 0;
}

bool zqEndpoint::operator==(const zqEndpoint& o) const
{
    // Two endpoints without an address are equal whatever their identifiers, in line with getHash,
    // which gives 0 for both.
    if (!m_addr && !o.m_addr)
        return true;
    if (!m_addr || !o.m_addr)
        return false;
    return m_addr->getHash() == o.m_addr->getHash() && m_id == o.m_id;
}

bool zqEndpoint::serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset) const
{
    if (newOffset)
        *newOffset = offset;
    if (!ZQ_ASSERT_TEXT(offset <= size, "validStart", "Offset is past the end of the destination buffer."))
        return false;
    // The offset is checked first because size - offset is unsigned: 10 - 12 would wrap to a huge
    // number and pass as room.
    if (!buffer || size - offset < ZQ_ENDPOINT_SERIALIZED_SIZE || !m_addr)
        return false;
    if (!m_addr->serialize(buffer + offset, ZQ_COMMON_ADDR_SERIALIZED_SIZE))
        return false;
    memcpy(buffer + offset + ZQ_COMMON_ADDR_SERIALIZED_SIZE, m_id.getBytes(), ZQ_SECURITY_ID_SIZE);
    if (newOffset)
        *newOffset = offset + ZQ_ENDPOINT_SERIALIZED_SIZE;
    return true;
}

bool zqEndpoint::deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset,
                             const zqReference<zqCommonAddr>& own)
{
    if (newOffset)
        *newOffset = offset;
    if (!buffer || offset > size || size - offset < ZQ_COMMON_ADDR_SERIALIZED_SIZE)
        return false;
    // A default-built endpoint holds no address object yet; one already held is refilled in place.
    if (!m_addr)
        m_addr = new zqCommonAddr();
    if (!m_addr->deserialize(buffer + offset, ZQ_COMMON_ADDR_SERIALIZED_SIZE, own))
        return false;
    if (size - offset - ZQ_COMMON_ADDR_SERIALIZED_SIZE < ZQ_SECURITY_ID_SIZE)
        return false;
    m_id = zqSecurityID(buffer + offset + ZQ_COMMON_ADDR_SERIALIZED_SIZE);
    if (newOffset)
        *newOffset = offset + ZQ_ENDPOINT_SERIALIZED_SIZE;
    return true;
}

uint32_t zqEndpointHashingClass::getHash(const zqEndpoint& e) const
{
    const zqReference<zqCommonAddr> addr = e.getCommonAddr();
    if (!addr)
        return 0;
    uint32_t h = 0;
    for (uint32_t i = 0; i < ZQ_SECURITY_ID_SIZE; ++i)
        h = h * 31u + e.getSecID().getBytes()[i];
    return addr->getHash() + h;
}
