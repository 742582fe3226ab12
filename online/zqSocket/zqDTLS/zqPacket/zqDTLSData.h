#pragma once
// Protected data packets. Front (16 bytes): the header (its counter the low 16 bits of the
// 32-bit sequence number), an 8-byte MAC and L, the length of the encrypted part; then L
// bytes rounded up to whole 3DES blocks with 0x01 padding, encrypted in CBC mode under an IV
// taken from the sequence number, then the rest of the payload in clear.
//
// The MAC (HMAC-SHA1 keyed with the 24-byte shared key, first 8 bytes) covers the widened
// 32-bit sequence number (4 bytes, little-endian), the header and everything from L on: L
// cannot be moved, the packet cannot be cut, and an old packet does not pass 2^16 numbers
// later. Packets of this form carry version 3; a data packet of any other version is dropped.
//
// The payload handed in and given back: a little-endian 16-bit L, the L bytes to encrypt,
// then the bytes that travel in clear.
#include <cstdint>

#include "online/zqSocket/zqDTLS/zqPacket/zqDTLSHeader.h"

class zqCypher3Des;

inline constexpr uint32_t ZQ_DTLS_HMAC_SIZE = 8;
inline constexpr uint32_t ZQ_DTLS_DATA_FRONT_SIZE = 16;
// Payloads below this size are wrapped (16 + 1263 + 7 padding = 1286 < 1288).
inline constexpr uint32_t ZQ_DTLS_MAX_PAYLOAD = 1264;

// The 32-bit number nearest to reference whose low 16 bits are low; with no reference yet
// the 16 bits are taken as they are. Compared by difference, never by sign.
uint32_t zqDTLSWidenSequence(uint32_t reference, bool referenceKnown, uint16_t low);

namespace zqDTLSData {
// Builds the packet into out; its length, or 0 (warned) for a bad payload or too little room.
uint32_t protect(uint8_t type, uint16_t vtag, uint32_t sequence, const uint8_t* payload, uint32_t length,
                 const uint8_t* sharedKey, zqCypher3Des& cipher, uint8_t* out, uint32_t outSize);

struct Opened
{
    uint16_t vtag = 0;
    uint32_t sequence = 0; // widened
    uint32_t length = 0;   // of the payload written to out
};
// Checks and opens a packet into out, which may be the packet's own buffer. False for a short
// or cut packet, another version, a MAC that does not match (no log line) or too small an out.
bool unprotect(uint8_t* packet, uint32_t length, uint32_t reference, bool referenceKnown, const uint8_t* sharedKey,
               zqCypher3Des& cipher, uint8_t* out, uint32_t outSize, Opened* opened);
} // namespace zqDTLSData
