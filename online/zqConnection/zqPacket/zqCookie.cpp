/*
 * Signs and checks the handshake's state cookie. Writing lays out the tags, computes a digest over
 * them and puts it in front; reading recomputes the digest over the received bytes and takes the
 * tags only if both match. Either way the key comes from zqCookieKey, which keeps one per process
 * behind a lock, so forgetting it makes earlier cookies fail.
 */
#include "online/zqConnection/zqPacket/zqCookie.h"

#include <cstring>
#include <mutex>

#include "online/zqCore/zqCrypto/zqCrypto.h"
#include "online/zqCore/zqUtilities/zqRandom.h"
#include "online/zqPlatform/zqPlatformLog.h"
#include "online/zqSocket/zqDTLS/zqPacket/zqDTLSHeader.h"
#include "online/zqSocket/zqWire.h"

namespace
{
const char* const kChannel = "zqConnection/packet";
// Also the digest's length, since the signed bytes follow it directly: 20 + 20 = 40.
constexpr uint32_t kSignedOffset = 20;
constexpr uint32_t kSignedSize = 20;

// Stores on several threads share the key: the first draw is made once, under the lock.
std::mutex g_keyLock;
uint8_t g_key[ZQ_COOKIE_KEY_SIZE];
bool g_keyDrawn = false;

bool digest(const uint8_t* signedBytes, uint8_t* out)
{
    uint8_t key[ZQ_COOKIE_KEY_SIZE];
    if (!zqCookieKey(key))
        return false;
    zqHMacSHA1 hmac(key, ZQ_COOKIE_KEY_SIZE);
    // Wiped before the hash runs, so hmac must have taken the key in its constructor.
    zqMemory::zeroize(key, sizeof key);
    uint32_t got = kSignedOffset;
    return hmac.process(signedBytes, kSignedSize) && hmac.getData(out, &got) && got == kSignedOffset;
}
} // namespace

bool zqCookieKey(uint8_t* key)
{
    const std::lock_guard<std::mutex> hold(g_keyLock);
    if (!g_keyDrawn)
    {
        zqTrulyRandomImpl random;
        if (!random.getRandomBytes(g_key, sizeof g_key))
        {
            ZQ_LOG_ERR(kChannel, "Could not draw the cookie key.");
            // g_keyDrawn stays false, so the next call tries again.
            return false;
        }
        g_keyDrawn = true;
    }
    memcpy(key, g_key, sizeof g_key);
    return true;
}

void zqForgetCookieKey()
{
    const std::lock_guard<std::mutex> hold(g_keyLock);
    zqMemory::zeroize(g_key, sizeof g_key);
    g_keyDrawn = false;
}

zqCookie::zqCookie(uint32_t localTag, uint32_t peerTag, uint32_t localTieTag, uint32_t peerTieTag)
    : m_localTag(localTag), m_peerTag(peerTag), m_localTieTag(localTieTag), m_peerTieTag(peerTieTag)
{
    uint8_t key[ZQ_COOKIE_KEY_SIZE];
    // Only the drawing matters here, so the copy is wiped. A failure shows later, when serialize
    // returns 0.
    if (zqCookieKey(key))
        zqMemory::zeroize(key, sizeof key);
}

uint32_t zqCookie::serialize(uint8_t* buffer, uint32_t length) const
{
    if (!buffer)
        return ZQ_COOKIE_SIZE;
    uint8_t signedBytes[kSignedSize];
    zqWireWriter w(signedBytes, sizeof signedBytes, 0);
    w.u32(0);
    w.u32(m_localTag);
    w.u32(m_peerTag);
    // The peer's tie tag goes first, unlike in the constructor's parameters; deserialize reads in
    // this same order.
    w.u32(m_peerTieTag);
    w.u32(m_localTieTag);
    if (!w.ok() || length < ZQ_COOKIE_SIZE || !digest(signedBytes, buffer))
        return 0;
    memcpy(buffer + kSignedOffset, signedBytes, kSignedSize);
    return ZQ_COOKIE_SIZE;
}

bool zqCookie::deserialize(const uint8_t* data, uint32_t length, uint32_t* position)
{
    zqWireReader r(data, length, *position);
    if (r.remaining() < ZQ_COOKIE_SIZE)
        return false;
    uint8_t received[kSignedOffset];
    r.bytes(received, sizeof received);
    uint8_t expected[kSignedOffset];
    if (!digest(data + r.offset(), expected) || !zqDTLSEqualBytes(expected, received, sizeof expected))
    {
        ZQ_LOG_WARN(kChannel, "cookie failed HMac test.");
        return false;
    }
    // The reserved word is skipped whatever it holds, though the digest covers it.
    r.u32();
    m_localTag = r.u32();
    m_peerTag = r.u32();
    m_peerTieTag = r.u32();
    m_localTieTag = r.u32();
    if (!r.ok())
        return false;
    *position = r.offset();
    return true;
}
