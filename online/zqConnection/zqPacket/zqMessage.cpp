#include "online/zqConnection/zqPacket/zqMessage.h"

zqMessage::zqMessage(uint8_t type, const void* payload, uint32_t payloadSize, bool typeChecked,
                     const void* plain, uint32_t plainSize)
    : m_type(type), m_typeChecked(typeChecked)
{
    if (payload && payloadSize)
    {
        m_payload = new zqBitBuffer(payload, payloadSize * 8u, typeChecked);
        m_typeChecked = m_payload->isTypeChecked();
    }
    if (plain && plainSize)
        m_plain = new zqByteBuffer(plain, plainSize);
}

zqReference<zqBitBuffer> zqMessage::getPayload()
{
    if (m_payload.isNull())
        m_payload = new zqBitBuffer(0, m_typeChecked);
    return m_payload;
}

void zqMessage::allocateUnencryptedPayload(uint32_t size)
{
    m_plain = new zqByteBuffer(size, false);
}
