/*
 * Writes, measures and reads the chunk that carries one message. Its header, lengths and main
 * payload go into the packet's protected section through serialize, while the plain payload is
 * written separately by serializeUnencrypted. Two flag bits say which payloads are present, and
 * the size and both writers depend on them, so they must agree with the message. Reading takes
 * both sections and moves a position in each, so that successive chunks find their own plain
 * bytes.
 */
#include "online/zqConnection/zqPacket/zqDataChunk.h"

#include <cstring>

#include "online/zqPlatform/zqPlatformLog.h"
#include "online/zqSocket/zqWire.h"

namespace
{
const char* const kChannel = "zqConnection/packet";

// Lengths under 128 take one byte. Longer ones take two, high part first with its top bit set: 300
// is 0x012C and becomes 0x81, 0x2C. From 0x8000 on the writer is marked as failed.
void writeEncoded(zqWireWriter& w, uint32_t value)
{
    if (value >= 0x8000u)
    {
        ZQ_ASSERT_TEXT(false, "value < 0x8000u", "Integer is too big.");
        w.fail();
    }
    else if (value < 128)
        w.u8(uint8_t(value));
    else
    {
        w.u8(uint8_t((value >> 8) | 0x80));
        w.u8(uint8_t(value));
    }
}

uint16_t readEncoded(zqWireReader& r)
{
    const uint8_t first = r.u8();
    if (!(first & 0x80))
        return first;
    // Clears the marker bit: 0x81, 0x2C gives (1 << 8) | 0x2C = 300.
    return uint16_t(((first & 0x7F) << 8) | r.u8());
}
} // namespace

zqDataChunk::zqDataChunk(const zqReference<zqMessage>& message, uint8_t flags)
    : zqPacketChunk(ZQ_CT_DATA), m_message(message)
{
    m_flags = flags;
    if (m_message.isNull())
        return;
    // A bit buffer holding no more than its header bits counts as no payload.
    if (m_message->hasPayload() && m_message->getPayload()->getBitLength() > ZQ_BB_NUM_HEADER_BITS)
        m_flags |= ZQ_DC_ENC_DATA;
    if (m_message->hasUnencryptedPayload() && m_message->getUnencryptedPayload()->getReadableBytes() > 0)
        m_flags |= ZQ_DC_UNENC_DATA;
    // Measured last, because the size depends on the flags set above. The qualified name calls
    // this class's version directly.
    m_size = zqDataChunk::getSerializedSize();
}

uint32_t zqDataChunk::payloadLength() const
{
    if (!(m_flags & ZQ_DC_ENC_DATA))
        return 0;
    if (!ZQ_ASSERT_TEXT(m_message->hasPayload(), "m_message->hasPayload()",
                        "ZQ_DC_ENC_DATA flag set but no payload."))
        return 0;
    const zqReference<zqBitBuffer> payload = m_message->getPayload();
    return payload->getBitLength() > ZQ_BB_NUM_HEADER_BITS ? payload->getDataSize() : 0;
}

uint32_t zqDataChunk::plainLength() const
{
    if (!(m_flags & ZQ_DC_UNENC_DATA))
        return 0;
    if (!ZQ_ASSERT_TEXT(m_message->hasUnencryptedPayload(), "m_message->hasUnencryptedPayload()",
                        "ZQ_DC_UNENC_DATA flag set but no unencrypted payload."))
        return 0;
    return m_message->getUnencryptedPayload()->getReadableBytes();
}

uint32_t zqDataChunk::serialize(uint8_t* buffer, uint32_t length) const
{
    zqWireWriter w(buffer, buffer ? length : UINT32_MAX, 0);
    w.u8(m_type);
    // Without a message the chunk is its type byte alone, which getSerializedSize matches with 1.
    if (m_message.isNull())
        return w.ok() ? w.offset() : 0;
    w.u8(m_flags);
    w.u8(m_message->getType());
    w.u16(m_sequence);
    const uint32_t e = payloadLength();
    // Tests the flag and not e, so a flagged but empty payload still gets its length byte of 0.
    if (m_flags & ZQ_DC_ENC_DATA)
        writeEncoded(w, e);
    if (m_flags & ZQ_DC_UNENC_DATA)
        writeEncoded(w, plainLength());
    if (e)
        w.bytes(m_message->getPayload()->getData(), e);
    return w.ok() ? w.offset() : 0;
}

uint32_t zqDataChunk::serializeUnencrypted(uint8_t* buffer, uint32_t length) const
{
    if (m_message.isNull() || !(m_flags & ZQ_DC_UNENC_DATA))
        return 0;
    const uint32_t u = plainLength();
    if (!u)
        return 0;
    // The bytes not yet read, which are the ones U counts.
    const zqReference<zqByteBuffer> plain = m_message->getUnencryptedPayload();
    zqWireWriter w(buffer, buffer ? length : UINT32_MAX, 0);
    // Starts at the read offset, since getReadableBytes leaves out what was already consumed.
    w.bytes(plain->getData() + plain->getReadOffset(), u);
    return w.ok() ? w.offset() : 0;
}

uint32_t zqDataChunk::getSerializedSize() const
{
    if (m_message.isNull())
        return 1;
    // Counted rather than written: the windows measure every chunk they hold.
    const zqBitBuffer* payload = m_message->peekPayload();
    const zqByteBuffer* plain = m_message->peekUnencryptedPayload();
    const uint32_t e = (m_flags & ZQ_DC_ENC_DATA) && payload && payload->getBitLength() > ZQ_BB_NUM_HEADER_BITS
                           ? payload->getDataSize()
                           : 0;
    const uint32_t u = (m_flags & ZQ_DC_UNENC_DATA) && plain ? plain->getReadableBytes() : 0;
    // Lengths the encoding cannot hold, and flags without their payload, take the writer's path.
    if (e >= 0x8000u || u >= 0x8000u || ((m_flags & ZQ_DC_ENC_DATA) && !payload) ||
        ((m_flags & ZQ_DC_UNENC_DATA) && !plain))
        return serialize(nullptr, UINT32_MAX) + plainLength();
    // The 5 is type, flags, message type and the two-byte sequence number. With e = 200 and u =
    // 150 the total is 5 + 200 + 150 + 2 + 2 = 359.
    uint32_t size = 5 + e + u;
    if (m_flags & ZQ_DC_ENC_DATA)
        size += e < 128 ? 1 : 2;
    if (m_flags & ZQ_DC_UNENC_DATA)
        size += u < 128 ? 1 : 2;
    return size;
}

bool zqDataChunk::deserialize(const uint8_t* data, uint32_t length, uint32_t* position)
{
    uint32_t plainPosition = 0;
    // With no plain section given, a plain length in the chunk is read but not followed, and its
    // flag is cleared.
    return deserialize(data, length, position, nullptr, 0, &plainPosition);
}

// Members and both positions change only after the checks have passed, so a refused chunk leaves
// them as they were.
bool zqDataChunk::deserialize(const uint8_t* control, uint32_t controlLength, uint32_t* position,
                              const uint8_t* plain, uint32_t plainLength, uint32_t* plainPosition)
{
    zqWireReader r(control, controlLength, *position);
    if (r.remaining() < ZQ_CHUNK_HEADER_SIZE)
        return false;
    r.u8();
    const uint8_t flags = r.u8();
    const uint8_t type = r.u8();
    const uint16_t sequence = r.u16();
    const uint32_t e = (flags & ZQ_DC_ENC_DATA) ? readEncoded(r) : 0;
    const uint32_t u = (flags & ZQ_DC_UNENC_DATA) ? readEncoded(r) : 0;
    if (!r.ok())
        return false;
    // Lengths come from the peer: each must lie within its own section.
    if (e > r.remaining())
    {
        ZQ_LOG_WARN(kChannel, "Data chunk payload of %u bytes runs past its section (%u left).", e,
                    r.remaining());
        return false;
    }
    const bool withPlain = plain != nullptr || plainLength != 0;
    // The position is compared first so that the subtraction cannot wrap. With 8 plain bytes and a
    // position of 3, a length of 6 is refused because 5 are left.
    if (withPlain && (*plainPosition > plainLength || u > plainLength - *plainPosition))
    {
        ZQ_LOG_WARN(kChannel, "Data chunk plain payload of %u bytes runs past its section.", u);
        return false;
    }
    const uint8_t* payload = e ? control + r.offset() : nullptr;
    const uint8_t* plainBytes = (withPlain && u) ? plain + *plainPosition : nullptr;
    zqReference<zqMessage> message(new zqMessage(type, payload, e, true, plainBytes, plainBytes ? u : 0));
    // The message took its payload by pointer, so the reader still has to step over it for
    // *position to land on the next chunk.
    r.skip(e);
    // The payload flags say what the message holds, so that a chunk read with a length of 0
    // measures and writes itself like one built here.
    m_flags = uint8_t(flags & ~(ZQ_DC_ENC_DATA | ZQ_DC_UNENC_DATA));
    if (message->hasPayload())
        m_flags |= ZQ_DC_ENC_DATA;
    if (message->hasUnencryptedPayload())
        m_flags |= ZQ_DC_UNENC_DATA;
    m_sequence = sequence;
    m_message = message;
    // Must follow the flags and the message, which it measures.
    m_size = zqDataChunk::getSerializedSize();
    *position = r.offset();
    // Lets the next data chunk go on where this one ended: plain payloads of 3 and 5 bytes move
    // the position from 0 to 3 to 8.
    if (withPlain)
        *plainPosition += u;
    return true;
}
