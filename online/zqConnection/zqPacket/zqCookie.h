#pragma once
// The state cookie of the connection handshake: four 32-bit tags under a 20-byte HMAC-SHA1
// keyed with a process-wide key that is never stored or sent. Wire form (40 bytes): digest
// (20) over bytes 20-39, reserved 0 (4), local tag, peer tag, peer tie tag, local tie tag.
// The key is drawn from the system's random source before the first cookie is built or
// checked; the network side runs on one thread.
#include <cstdint>

#include "online/zqCore/zqMemory/zqReferencable.h"

inline constexpr uint32_t ZQ_COOKIE_SIZE = 40;
inline constexpr uint32_t ZQ_COOKIE_KEY_SIZE = 20;

class zqCookie : public zqReferencable
{
public:
    zqCookie() = default;
    // Draws the key when there is none yet.
    zqCookie(uint32_t localTag, uint32_t peerTag, uint32_t localTieTag, uint32_t peerTieTag);

    // 40 with or without a buffer; 0 when the buffer is too small or no key could be drawn.
    uint32_t serialize(uint8_t* buffer, uint32_t length) const;
    // Reads the 40 bytes at *position; false (position unchanged) when fewer are left, or with
    // the warning "cookie failed HMac test." when the digest does not match.
    bool deserialize(const uint8_t* data, uint32_t length, uint32_t* position);
    uint32_t getSerializedSize() const { return ZQ_COOKIE_SIZE; }

    uint32_t m_localTag = 0;
    uint32_t m_peerTag = 0;
    uint32_t m_localTieTag = 0;
    uint32_t m_peerTieTag = 0;
};

// The process's cookie key, drawn on first use; false when the random source failed.
bool zqCookieKey(uint8_t* key);
// Wipes the key so that the next use draws a new one: for tests and fuzzing, which draw it
// from a fixed source to make cookies that pass.
void zqForgetCookieKey();
