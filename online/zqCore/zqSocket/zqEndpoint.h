#pragma once
// The identifier and key of a secured peer association, and an endpoint: a common address
// with a security identifier (33 bytes serialised).
#include <cstdint>

#include "online/zqCore/zqSocket/zqCommonAddr.h"

inline constexpr uint32_t ZQ_SECURITY_ID_SIZE = 8;
inline constexpr uint32_t ZQ_SECURITY_KEY_SIZE = 16;
inline constexpr uint32_t ZQ_ENDPOINT_SERIALIZED_SIZE = 33;

// Lower-case hex of the bytes with a space before every fourth byte after the first group;
// returns the characters written, 0 when it did not fit.
uint32_t zqHexGroups(const uint8_t* bytes, uint32_t count, char* buffer, uint32_t size);

class zqSecurityID
{
public:
    zqSecurityID();
    explicit zqSecurityID(const uint8_t* bytes);
    bool operator==(const zqSecurityID& o) const;
    bool operator!=(const zqSecurityID& o) const { return !(*this == o); }
    const uint8_t* getBytes() const { return m_bytes; }
    uint8_t* getBytes() { return m_bytes; }
    uint32_t toString(char* buffer, uint32_t size) const { return zqHexGroups(m_bytes, ZQ_SECURITY_ID_SIZE, buffer, size); }

private:
    uint8_t m_bytes[ZQ_SECURITY_ID_SIZE];
};

class zqSecurityKey
{
public:
    zqSecurityKey();
    ~zqSecurityKey();
    zqSecurityKey(const zqSecurityKey&) = default;
    zqSecurityKey& operator=(const zqSecurityKey&) = default;
    bool operator==(const zqSecurityKey& o) const;
    const uint8_t* getBytes() const { return m_bytes; }
    uint8_t* getBytes() { return m_bytes; }
    uint32_t toString(char* buffer, uint32_t size) const
    {
        return zqHexGroups(m_bytes, ZQ_SECURITY_KEY_SIZE, buffer, size);
    }

private:
    uint8_t m_bytes[ZQ_SECURITY_KEY_SIZE];
};

class zqEndpoint
{
public:
    zqEndpoint() = default;
    zqEndpoint(const zqReference<zqCommonAddr>& addr, const zqSecurityID& id) : m_addr(addr), m_id(id) {}
    zqReference<zqCommonAddr> getCommonAddr() const { return m_addr; }
    const zqSecurityID& getSecID() const { return m_id; }
    // Common addresses compare by hash only.
    bool operator==(const zqEndpoint& o) const;
    bool serialize(uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset) const;
    bool deserialize(const uint8_t* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset,
                     const zqReference<zqCommonAddr>& own);
    static uint32_t getSerializedSize() { return ZQ_ENDPOINT_SERIALIZED_SIZE; }

private:
    zqReference<zqCommonAddr> m_addr;
    zqSecurityID m_id;
};

struct zqEndpointHashingClass
{
    uint32_t getHash(const zqEndpoint& e) const;
    bool equals(const zqEndpoint& a, const zqEndpoint& b) const { return a == b; }
};
