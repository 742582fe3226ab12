#pragma once
// Test support for the connection's wire forms: bytes of a chunk, a message with given
// payloads, and a chunk read back from bytes.
#include <cstdint>
#include <vector>

#include "online/zqConnection/zqPacket/zqDataChunk.h"
#include "online/zqConnection/zqPacket/zqPacket.h"

namespace zqtest
{

inline std::vector<uint8_t> chunkBytes(const zqPacketChunk& c)
{
    std::vector<uint8_t> out(c.getSerializedSize() + 8, 0xEE);
    const uint32_t n = c.serialize(out.data(), uint32_t(out.size()));
    out.resize(n);
    return out;
}

// A message whose bit-buffer payload holds payloadBytes whole bytes after its header bit
// (so its image is payloadBytes + 1 bytes) and whose plain payload holds plainBytes bytes.
inline zqReference<zqMessage> makeMessage(uint8_t type, uint32_t payloadBytes, uint32_t plainBytes,
                                          uint8_t seed = 1)
{
    zqReference<zqMessage> m(new zqMessage(type, false));
    if (payloadBytes)
    {
        zqReference<zqBitBuffer> p = m->getPayload();
        for (uint32_t i = 0; i < payloadBytes; ++i)
        {
            const uint8_t b = uint8_t(seed + i * 3);
            p->writeBits(&b, 8);
        }
    }
    if (plainBytes)
    {
        std::vector<uint8_t> plain(plainBytes);
        for (uint32_t i = 0; i < plainBytes; ++i)
            plain[i] = uint8_t(seed * 7 + i);
        m->allocateUnencryptedPayload(plainBytes);
        m->getUnencryptedPayload()->write(plain.data(), plainBytes);
    }
    return m;
}

// A datagram: L, the tag, the given protected bytes, then the plain bytes.
inline std::vector<uint8_t> datagram(uint32_t tag, const std::vector<uint8_t>& chunks,
                                     const std::vector<uint8_t>& plain = {})
{
    const uint32_t l = 4 + uint32_t(chunks.size());
    std::vector<uint8_t> d = {uint8_t(l),        uint8_t(l >> 8),    uint8_t(tag),
                              uint8_t(tag >> 8), uint8_t(tag >> 16), uint8_t(tag >> 24)};
    d.insert(d.end(), chunks.begin(), chunks.end());
    d.insert(d.end(), plain.begin(), plain.end());
    return d;
}

} // namespace zqtest
