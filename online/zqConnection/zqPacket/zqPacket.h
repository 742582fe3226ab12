#pragma once
// One datagram of the connection layer. Wire form: L (16, the length of the protected section
// that starts at offset 2), the verification tag (32), the chunks back to back (a type-1 byte
// is padding); after the protected section the plain section holds the plain payloads of the
// data chunks, in their order. A packet built for a buffer of N bytes holds at most N - 6
// bytes in all, its chunks at most N - 12. A received datagram is read in at most 100 passes
// (chunks and padding bytes); its L must lie within it.
// A chunk is held by reference, or lent: then the packet holds none of its own and the lender
// keeps the chunk alive until the packet is serialized or dropped (the reliable send window,
// which keeps every chunk until it is acknowledged, lends them to the packet it fills).
#include <cstdint>

#include "online/zqConnection/zqPacket/zqPacketChunk.h"
#include "online/zqCore/zqContainers/zqArray.h"
#include "online/zqCore/zqSocket/zqAddr.h"

inline constexpr uint32_t ZQ_PACKET_HEADER_SIZE = 6;
inline constexpr uint32_t ZQ_PACKET_MIN_DATAGRAM = 7;
inline constexpr uint32_t ZQ_PACKET_MAX_PASSES = 100;

class zqPacket
{
public:
    ZQ_MEMORY_OPERATORS
    // For parsing.
    zqPacket() = default;
    // For building into a buffer of bufferSize bytes.
    zqPacket(uint32_t tag, uint32_t bufferSize)
        : m_tag(tag), m_sizeLimit(bufferSize > ZQ_PACKET_HEADER_SIZE ? bufferSize - ZQ_PACKET_HEADER_SIZE : 0),
          m_currentSize(ZQ_PACKET_HEADER_SIZE)
    {
    }
    // A packet is made per datagram: the common cases (made, given a few chunks, dropped) stay
    // in line.
    ~zqPacket()
    {
        if (m_more)
            releaseAll();
        else
            for (uint32_t owned = m_owned; owned; owned &= owned - 1)
                m_inline[__builtin_ctz(owned)]->releaseReference();
    }
    zqPacket(const zqPacket&) = delete;
    zqPacket& operator=(const zqPacket&) = delete;

    // False (packet unchanged, nothing logged) when the chunk does not fit.
    bool addChunk(const zqReference<zqPacketChunk>& chunk);
    // The same for a caller that knows the chunk's serialized size.
    bool addChunk(const zqReference<zqPacketChunk>& chunk, uint32_t size)
    {
        zqPacketChunk* c = chunk.get();
        if (c && m_count < kInline && uint64_t(m_currentSize) + size <= m_sizeLimit)
        {
            c->addReference();
            m_owned |= 1u << m_count;
            m_inline[m_count++] = c;
            m_currentSize += size;
            return true;
        }
        return addChunkSlow(chunk, size);
    }
    // The same for a chunk whose reference the caller hands over: on success the packet holds
    // it (no reference taken or dropped), on failure the caller still does.
    bool addOwnedChunk(zqPacketChunk* chunk, uint32_t size)
    {
        if (chunk && m_count < kInline && uint64_t(m_currentSize) + size <= m_sizeLimit)
        {
            m_owned |= 1u << m_count;
            m_inline[m_count++] = chunk;
            m_currentSize += size;
            return true;
        }
        if (!chunk || !addChunkSlow(zqReference<zqPacketChunk>(chunk), size))
            return false;
        chunk->releaseReference(); // the packet's slot holds a reference of its own
        return true;
    }
    // The same for a lent chunk: the caller keeps it alive until this packet is serialized or
    // dropped. Taken out with getNextChunk it comes with a reference of its own.
    bool addLentChunk(zqPacketChunk* chunk, uint32_t size)
    {
        if (chunk && m_count < kInline && uint64_t(m_currentSize) + size <= m_sizeLimit)
        {
            m_inline[m_count++] = chunk;
            m_currentSize += size;
            return true;
        }
        // Past the inline slots a chunk is held by reference all the same.
        return addChunkSlow(zqReference<zqPacketChunk>(chunk), size);
    }
    // The datagram's length, 0 on failure (the buffer may then hold part of it).
    uint32_t serialize(uint8_t* buffer, uint32_t length);
    // False for a short datagram (silent), an L outside it, an unknown chunk type or a chunk
    // that does not read; the chunks read before a failure stay queued.
    bool deserialize(const uint8_t* datagram, uint32_t length);
    bool getNextChunk(zqReference<zqPacketChunk>& out);

    uint32_t getTag() const { return m_tag; }
    bool hasChunks() const { return m_head < m_count; }
    uint32_t getChunkCount() const { return m_count - m_head; }
    uint32_t getCurrentSize() const { return m_currentSize; }

private:
    // The first chunks sit in the packet itself; a packet rarely holds more. An inline slot
    // holds one reference of its own only while it lies in [m_head, m_count) and its bit in
    // m_owned is set (clear for a lent chunk): a packet is made per datagram, so it neither
    // clears nor releases the slots it never used.
    static constexpr uint32_t kInline = 16;
    zqPacketChunk* at(uint32_t i) const { return i < kInline ? m_inline[i] : (*m_more)[i - kInline].get(); }
    bool append(const zqReference<zqPacketChunk>& chunk);
    bool addChunkSlow(const zqReference<zqPacketChunk>& chunk, uint32_t size);
    void releaseAll();

    zqPacketChunk* m_inline[kInline];
    // Made by the first chunk past the inline slots.
    zqArray<zqReference<zqPacketChunk>>* m_more = nullptr;
    // Bit i: inline slot i holds a reference of the packet's own.
    uint32_t m_owned = 0;
    uint32_t m_count = 0;
    uint32_t m_head = 0;
    uint32_t m_tag = 0;
    uint32_t m_sizeLimit = 0;
    uint32_t m_currentSize = 0;
};
