/*
 * Seals payloads into data packets and opens them again. protect lays out the front, pads and
 * encrypts the first L bytes, and computes the MAC last, over the ciphertext. unprotect goes the
 * other way: it widens the 16-bit counter against the caller's reference, checks the MAC, and only
 * then decrypts. Both derive the IV and the MAC from the full 32-bit sequence number, of which
 * only the low half travels, so the two ends must arrive at the same number.
 */
#include "online/zqSocket/zqDTLS/zqPacket/zqDTLSData.h"

#include <cstring>

#include "online/zqCore/zqCrypto/zqCrypto.h"
#include "online/zqPlatform/zqPlatformLog.h"
#include "online/zqSocket/zqWire.h"

namespace {
const char* const kChannel = "zqSocket/dtls";

// Rounds up to a multiple of 8: 0 stays 0, 1 gives 8, 8 stays 8 and 9 gives 16.
uint32_t padded(uint32_t l)
{
    return (l + 7u) & ~7u;
}

// Hashes the number's four little-endian bytes with Tiger and keeps the first block's worth of the
// digest. Both ends compute it, so no IV is sent.
bool initialVector(uint32_t sequence, uint8_t* iv)
{
    const uint8_t bytes[4] = {uint8_t(sequence), uint8_t(sequence >> 8), uint8_t(sequence >> 16),
                              uint8_t(sequence >> 24)};
    uint8_t digest[ZQ_TIGER_DIGEST_SIZE];
    uint32_t length = sizeof digest;
    zqHashTiger192 tiger;
    if (!tiger.hash(bytes, sizeof bytes, digest, &length))
        return false;
    if (!ZQ_ASSERT(length == ZQ_TIGER_DIGEST_SIZE, "BUG: Hash produced unexpected amount of data."))
        return false;
    memcpy(iv, digest, ZQ_3DES_BLOCK_SIZE);
    return true;
}

// The 8-byte MAC over the widened number, bytes 0-5 and bytes 14 to the end.
bool mac(const uint8_t* key, uint32_t sequence, const uint8_t* packet, uint32_t length, uint8_t* out)
{
    const uint8_t number[4] = {uint8_t(sequence), uint8_t(sequence >> 8), uint8_t(sequence >> 16),
                               uint8_t(sequence >> 24)};
    zqHMacSHA1 hmac(key, ZQ_3DES_KEY_SIZE);
    // Goes in as the room in out and comes back as the length written. The callers make sure that
    // length is at least 16, so length - 14 cannot wrap.
    uint32_t got = ZQ_DTLS_HMAC_SIZE;
    if (!hmac.process(number, 4) || !hmac.process(packet, ZQ_DTLS_HEADER_SIZE) ||
        !hmac.process(packet + 14, length - 14) || !hmac.getData(out, &got))
        return false;
    return ZQ_ASSERT(got == ZQ_DTLS_HMAC_SIZE, "Hmac produced unexpected amount of data.");
}
} // namespace

uint32_t zqDTLSWidenSequence(uint32_t reference, bool referenceKnown, uint16_t low)
{
    if (!referenceKnown)
        return low;
    uint32_t candidate = (reference & 0xFFFF0000u) | low;
    // The strict comparisons leave a candidate exactly 0x8000 away as it is. Example: reference
    // 0x20005 with low 0xFFF0 gives 0x2FFF0, 0xFFEB ahead, so 0x10000 comes off and the result is
    // 0x1FFF0.
    const int32_t difference = int32_t(candidate - reference);
    if (difference > 0x8000)
        candidate -= 0x10000u;
    else if (difference < -0x8000)
        candidate += 0x10000u;
    return candidate;
}

namespace zqDTLSData {

uint32_t protect(uint8_t type, uint16_t vtag, uint32_t sequence, const uint8_t* payload, uint32_t length,
                 const uint8_t* sharedKey, zqCypher3Des& cipher, uint8_t* out, uint32_t outSize)
{
    // The length test must come before the two bytes of L are read.
    if (!payload || length < 2 || uint32_t(payload[0] | (payload[1] << 8)) + 2 > length)
    {
        ZQ_LOG_WARN(kChannel, "Packet format is invalid.");
        return 0;
    }
    const uint32_t l = uint32_t(payload[0] | (payload[1] << 8));
    const uint32_t p = padded(l);
    const uint32_t n = length - 2 - l;
    // Summed in 64 bits so that a huge length cannot wrap past the size test.
    const uint64_t total = uint64_t(ZQ_DTLS_DATA_FRONT_SIZE) + p + n;
    if (!out || total > outSize)
    {
        ZQ_LOG_WARN(kChannel, "Insufficient space in the destination buffer.");
        return 0;
    }
    uint8_t* body = out + ZQ_DTLS_DATA_FRONT_SIZE;
    // The payload may already sit at the start of the output buffer: the parts move up (the
    // later one first) before the front is written over where they were.
    memmove(body + p, payload + 2 + l, n);
    memmove(body, payload + 2, l);
    memset(body + l, 0x01, p - l);
    zqWireWriter w(out, outSize, 0);
    w.u8(type);
    w.u8(ZQ_DTLS_DATA_VERSION);
    w.u16(vtag);
    w.u16(uint16_t(sequence));
    // The MAC field is a placeholder until the end; mac() skips bytes 6 to 13, so its content does
    // not enter the result.
    const uint8_t zero[ZQ_DTLS_HMAC_SIZE] = {};
    w.bytes(zero, ZQ_DTLS_HMAC_SIZE);
    w.u16(uint16_t(l));
    if (!ZQ_ASSERT(w.ok() && w.offset() == ZQ_DTLS_DATA_FRONT_SIZE, "BUG: Lost track of payload."))
        return 0;
    uint8_t iv[ZQ_3DES_BLOCK_SIZE];
    if (!initialVector(sequence, iv))
        return 0;
    if (p && !cipher.encrypt(iv, body, body, p))
    {
        ZQ_LOG_WARN(kChannel, "Encryption failed.");
        return 0;
    }
    // Must follow the encryption, because unprotect checks the MAC over the ciphertext before it
    // decrypts.
    if (!mac(sharedKey, sequence, out, uint32_t(total), out + ZQ_DTLS_HEADER_SIZE))
    {
        ZQ_LOG_WARN(kChannel, "Failed to get HMAC!");
        return 0;
    }
    return uint32_t(total);
}

// Takes the key and cipher set up as for protect. A packet refused up to the MAC check leaves both
// packet and out untouched.
bool unprotect(uint8_t* packet, uint32_t length, uint32_t reference, bool referenceKnown, const uint8_t* sharedKey,
               zqCypher3Des& cipher, uint8_t* out, uint32_t outSize, Opened* opened)
{
    zqWireReader r(packet, length, 0);
    r.u8();
    const uint8_t version = r.u8();
    const uint16_t vtag = r.u16();
    const uint16_t counter = r.u16();
    uint8_t received[ZQ_DTLS_HMAC_SIZE];
    r.bytes(received, sizeof received);
    const uint32_t l = r.u16();
    // Success here also means length is at least 16, so the subtraction for rest below cannot
    // wrap.
    if (!r.ok())
    {
        ZQ_LOG_WARN(kChannel, "Failed to deserialize header.");
        return false;
    }
    if (version != ZQ_DTLS_DATA_VERSION)
        return false; // an older form, whose MAC left L and the full number open
    const uint32_t p = padded(l);
    const uint32_t rest = length - ZQ_DTLS_DATA_FRONT_SIZE;
    if (rest < p)
    {
        ZQ_LOG_WARN(kChannel, "Truncated packet.");
        return false;
    }
    // For a 27-byte packet with L 8, rest is 11 and p is 8, so the payload is 2 + 8 + 3 = 13
    // bytes.
    const uint32_t payloadLength = 2 + l + (rest - p);
    if (!out || uint64_t(payloadLength) + 8 > outSize)
    {
        ZQ_LOG_WARN(kChannel, "Insufficient space in the destination buffer.");
        return false;
    }
    const uint32_t sequence = zqDTLSWidenSequence(reference, referenceKnown, counter);
    uint8_t expected[ZQ_DTLS_HMAC_SIZE];
    if (!mac(sharedKey, sequence, packet, length, expected) || !zqDTLSEqualBytes(expected, received, sizeof expected))
        return false;
    uint8_t iv[ZQ_3DES_BLOCK_SIZE];
    if (!initialVector(sequence, iv))
        return false;
    uint8_t* body = packet + ZQ_DTLS_DATA_FRONT_SIZE;
    if (out == packet)
    {
        // One buffer: decrypt where the ciphertext lies, then move the parts down to 2.
        if (p && !cipher.decrypt(iv, body, body, p))
        {
            ZQ_LOG_WARN(kChannel, "Decryption failed.");
            return false;
        }
        // The lower part moves first: it ends at 2 + l, before the clear bytes at 16 + p, so it
        // cannot overwrite them.
        memmove(out + 2, body, l);
        memmove(out + 2 + l, body + p, rest - p);
    }
    else
    {
        // out holds 2 + l + 8 > 2 + p bytes, so the padded blocks fit before the clear part moves over them.
        if (p && !cipher.decrypt(iv, body, out + 2, p))
        {
            ZQ_LOG_WARN(kChannel, "Decryption failed.");
            return false;
        }
        memmove(out + 2 + l, body + p, rest - p);
    }
    // Written after the moves. With one buffer this overwrites the packet's type and version, so
    // the packet cannot be opened a second time.
    out[0] = uint8_t(l);
    out[1] = uint8_t(l >> 8);
    if (opened)
    {
        opened->vtag = vtag;
        opened->sequence = sequence;
        opened->length = payloadLength;
    }
    return true;
}

} // namespace zqDTLSData
