#pragma once
// The typed bit serialiser of the authentication exchange, the lobby login and the address
// forms. Stream bit i is bit (i mod 8) of byte (i div 8); values go least significant bit
// first. The first bit is the header: 1 when the buffer is type-checked, and then every typed
// value carries its zqBufferDataType as five bits. Ranged values take only the bits their
// range needs. Reads past the end set a failed flag that stays set.
#include <cstdint>

#include "online/zqCore/zqContainers/zqBufferDataType.h"
#include "online/zqCore/zqMemory/zqReferencable.h"

inline constexpr uint32_t ZQ_BB_NUM_HEADER_BITS = 1;

class zqBitBuffer : public zqReferencable
{
public:
    // For writing: reserves the bytes and writes the header bit.
    zqBitBuffer(uint32_t capacityInBits, bool typeChecked);
    // Over received bits: with a header the first bit tells whether they are type-checked;
    // without one a 0 header is put in front of them.
    zqBitBuffer(const void* bytes, uint32_t numBits, bool dataHasHeader);
    ~zqBitBuffer() override;

    bool writeBits(const void* bytes, uint32_t numBits);
    bool readBits(void* bytes, uint32_t numBits);
    bool writeDataType(zqBufferDataType type);
    bool readDataType(zqBufferDataType expected);
    // Reads five bits without checking them; 0 on failure.
    uint32_t readTypeTag();

    bool writeRangedUInt32(uint32_t value, uint32_t begin, uint32_t end, bool withTypeInfo);
    bool readRangedUInt32(uint32_t* out, uint32_t begin, uint32_t end, bool withTypeInfo);
    bool writeRangedInt32(int32_t value, int32_t begin, int32_t end);
    bool readRangedInt32(int32_t* out, int32_t begin, int32_t end);
    // Quantised to the precision over [begin, end]. A range the precision cannot cover in 32
    // bits, and bounds or a precision that are not finite, positive and ordered, send the
    // value whole instead; both sides decide that from the same arguments.
    bool writeRangedFloat32(float value, float begin, float end, float precision);
    bool readRangedFloat32(float* out, float begin, float end, float precision);

    bool append(zqBitBuffer& other);

    void setTypeCheck(bool typeChecked) { m_typeChecked = typeChecked; }
    bool isTypeChecked() const { return m_typeChecked; }
    const uint8_t* getData() const { return m_data; }
    uint32_t getDataSize() const { return m_size; }
    uint32_t getBitLength() const { return m_maxWritePosition; }
    uint32_t getWritePosition() const { return m_writePosition; }
    uint32_t getReadPosition() const { return m_readPosition; }
    void setReadPosition(uint32_t bit) { m_readPosition = bit; }
    bool hasFailed() const { return m_failed; }

    // Copies the name (index clamped to 0..22) and returns 0; without a text returns its length.
    static uint32_t getDataTypeName(uint32_t type, char* text, uint32_t size);

    // Bits ranged values of [begin, end] take (0 for an empty range).
    static uint32_t bitsForRange(uint32_t span);
    // Whether a float range is sent quantised, and with how many bits.
    static bool floatRangeBits(float begin, float end, float precision, uint32_t* bits, uint64_t* steps);

private:
    bool reserveBytes(uint64_t bytes);
    bool writeFloatHeader(float begin, float end, float precision);
    bool readFloatHeader(float begin, float end, float precision);

    uint8_t* m_data = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_size = 0;
    uint32_t m_writePosition = 0;
    uint32_t m_maxWritePosition = 0;
    uint32_t m_readPosition = 0;
    bool m_failed = false;
    bool m_typeChecked = false;
};
