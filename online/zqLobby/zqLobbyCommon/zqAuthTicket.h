#pragma once
// The 128-byte ticket of a login reply. Fields are packed in the host's byte order (little-
// endian on every target); the last four bytes are the first four of Tiger-192 over bytes
// 0-120. Serializing computes that checksum; deserializing reads it and does not check it
// (only the server can tell a forged ticket; the client tests the magic).
#include <cstdint>

#include "online/zqCore/zqMemory/zqMemory.h"

inline constexpr uint32_t ZQ_AUTH_TICKET_SIZE = 128;
inline constexpr uint32_t ZQ_AUTH_TICKET_NAME_SIZE = 64;
inline constexpr uint32_t ZQ_AUTH_TICKET_KEY_SIZE = 24;
inline constexpr uint32_t ZQ_AUTH_TICKET_CHECKED_SIZE = 121;

struct zqAuthTicket
{
    ZQ_MEMORY_OPERATORS
    zqAuthTicket();
    ~zqAuthTicket();
    zqAuthTicket(const zqAuthTicket&) = default;
    zqAuthTicket& operator=(const zqAuthTicket&) = default;

    bool serialize(uint8_t* buffer, uint32_t size) const;
    bool deserialize(const uint8_t* buffer, uint32_t size);
    // Zeroes every field, the key included.
    void wipe();

    uint32_t magic = 0;
    uint8_t type = 0;
    uint32_t value1 = 0;
    uint32_t value2 = 0;
    uint32_t value3 = 0;
    uint64_t value64a = 0;
    uint64_t value64b = 0;
    char userName[ZQ_AUTH_TICKET_NAME_SIZE] = {};
    uint8_t lobbyKey[ZQ_AUTH_TICKET_KEY_SIZE] = {};
    uint8_t reserved[3] = {0x55, 0x33, 0x22};
    uint32_t checksum = 0;
};
