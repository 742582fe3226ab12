#pragma once
// What connections carry: an 8-bit type, a bit-buffer payload (sent inside the protection)
// and a plain byte payload (sent outside it), at most ZQ_MAX_MESSAGE_SIZE bytes together.
#include <cstdint>

#include "online/zqCore/zqContainers/zqBitBuffer.h"
#include "online/zqCore/zqContainers/zqByteBuffer.h"

inline constexpr uint32_t ZQ_MAX_MESSAGE_SIZE = 1244;

class zqMessage : public zqReferencable
{
public:
    zqMessage(uint8_t type, bool typeChecked) : m_type(type), m_typeChecked(typeChecked) {}
    // Copies both payloads. With typeChecked the payload bytes are a whole bit-buffer image
    // whose first bit says whether it is type-checked; without, a 0 header bit goes before them.
    zqMessage(uint8_t type, const void* payload, uint32_t payloadSize, bool typeChecked, const void* plain,
              uint32_t plainSize);

    uint8_t getType() const { return m_type; }
    bool isTypeChecked() const { return m_typeChecked; }
    bool hasPayload() const { return !m_payload.isNull(); }
    bool hasUnencryptedPayload() const { return !m_plain.isNull(); }
    // The payload or null, without making one or taking a reference (for measuring).
    const zqBitBuffer* peekPayload() const { return m_payload.get(); }
    const zqByteBuffer* peekUnencryptedPayload() const { return m_plain.get(); }
    // Makes an empty payload when there is none.
    zqReference<zqBitBuffer> getPayload();
    zqReference<zqByteBuffer> getUnencryptedPayload() const { return m_plain; }
    void allocateUnencryptedPayload(uint32_t size);

private:
    uint8_t m_type;
    zqReference<zqBitBuffer> m_payload;
    bool m_typeChecked;
    zqReference<zqByteBuffer> m_plain;
};
