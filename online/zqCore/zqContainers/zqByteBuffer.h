#pragma once
// The typed byte serialiser of every lobby message. On a type-checked buffer each value is
// preceded by its zqBufferDataType tag byte; values are little-endian with no padding. A
// buffer made with capacity 0 only counts the bytes its writes would take, so a message can
// be sized, allocated and then written exactly. Every call returns false at the first fault
// and logs it; callers stop there.
#include <cstdint>
#include <cstring>

#include "online/zqCore/zqContainers/zqBufferDataType.h"
#include "online/zqCore/zqMemory/zqReferencable.h"

class zqByteBuffer : public zqReferencable
{
public:
    // capacity 0 is counting mode.
    zqByteBuffer(uint32_t capacity, bool typeChecked);
    // Over received bytes: a copy, type-checked, positioned at the start.
    zqByteBuffer(const void* bytes, uint32_t length);
    ~zqByteBuffer() override;

    bool allocateBuffer();
    bool isCounting() const { return m_data == nullptr; }

    bool write(const void* bytes, uint32_t length);
    bool write(bool value) { return writeFixed(ZQ_BUFFER_BOOL, uint8_t(value ? 1 : 0)); }
    bool write(char value) { return writeFixed(ZQ_BUFFER_CHAR8, value); }
    bool write(signed char value) { return writeFixed(ZQ_BUFFER_CHAR8, value); }
    bool write(unsigned char value) { return writeFixed(ZQ_BUFFER_UCHAR8, value); }
    bool write(int16_t value) { return writeFixed(ZQ_BUFFER_INT16, value); }
    bool write(uint16_t value) { return writeFixed(ZQ_BUFFER_UINT16, value); }
    // The no-value markers (INT32_MAX, UINT32_MAX, INT64_MAX, UINT64_MAX, 2^31 and 2^63 as
    // floats) are written as NaN.
    bool write(int32_t value) { return value == 0x7FFFFFFF ? writeNAN() : writeFixed(ZQ_BUFFER_INT32, value); }
    bool write(uint32_t value) { return value == 0xFFFFFFFFu ? writeNAN() : writeFixed(ZQ_BUFFER_UINT32, value); }
    bool write(int64_t value) { return value == INT64_MAX ? writeNAN() : writeFixed(ZQ_BUFFER_INT64, value); }
    bool write(uint64_t value) { return value == UINT64_MAX ? writeNAN() : writeFixed(ZQ_BUFFER_UINT64, value); }
    bool write(float value) { return value == 2147483648.0f ? writeNAN() : writeFixed(ZQ_BUFFER_FLOAT32, value); }
    bool write(double value)
    {
        return value == 9223372036854775808.0 ? writeNAN() : writeFixed(ZQ_BUFFER_FLOAT64, value);
    }
    bool writeString(const char* text, uint32_t maxLength);
    bool writeBlob(const void* bytes, uint32_t length);
    bool writeNAN();
    bool writeNoType();
    bool writeDataType(zqBufferDataType type);
    // Header: elementType + 100, tag 8 and the total bytes, then the raw count. The elements
    // follow untagged; writeArrayEnd restores type checking. A total past 32 bits is refused.
    bool writeArrayStart(zqBufferDataType elementType, uint32_t count, uint32_t elementSize);
    void writeArrayEnd();

    bool read(void* bytes, uint32_t length);
    bool read(bool& value)
    {
        uint8_t b = 0;
        if (!readFixed(ZQ_BUFFER_BOOL, b))
            return false;
        value = b != 0;
        return true;
    }
    bool read(char& value) { return readFixed(ZQ_BUFFER_CHAR8, value); }
    bool read(signed char& value) { return readFixed(ZQ_BUFFER_CHAR8, value); }
    bool read(unsigned char& value) { return readFixed(ZQ_BUFFER_UCHAR8, value); }
    bool read(int16_t& value) { return readFixed(ZQ_BUFFER_INT16, value); }
    bool read(uint16_t& value) { return readFixed(ZQ_BUFFER_UINT16, value); }
    bool read(int32_t& value) { return readFixed(ZQ_BUFFER_INT32, value); }
    bool read(uint32_t& value) { return readFixed(ZQ_BUFFER_UINT32, value); }
    bool read(int64_t& value) { return readFixed(ZQ_BUFFER_INT64, value); }
    bool read(uint64_t& value) { return readFixed(ZQ_BUFFER_UINT64, value); }
    bool read(float& value) { return readFixed(ZQ_BUFFER_FLOAT32, value); }
    bool read(double& value) { return readFixed(ZQ_BUFFER_FLOAT64, value); }
    // Consumes the whole string; keeps maxLength - 1 characters and a zero.
    bool readString(char* buffer, uint32_t maxLength);
    bool peekStringLength(uint32_t* length);
    // Copies min(length, announced) bytes; length becomes the announced size and stored (when
    // given) the bytes actually copied into the buffer.
    bool readBlob(void* buffer, uint32_t* length, uint32_t* stored = nullptr);
    bool readNAN();
    bool readDataType(zqBufferDataType expected);
    // Refuses a count larger than the bytes left to read (each element takes at least one).
    bool readArrayStart(zqBufferDataType elementType, uint32_t* count);
    void readArrayEnd();
    // One raw byte; 0 when nothing is left.
    uint8_t readByte();

    uint32_t getDataSize() const { return m_writeOffset; }
    uint32_t getCapacity() const { return m_capacity; }
    uint32_t getReadOffset() const { return m_readOffset; }
    uint32_t getReadableBytes() const { return m_capacity - m_readOffset; }
    const uint8_t* getData() const { return m_data; }
    void setTypeCheck(bool typeChecked) { m_typeChecked = typeChecked; }
    bool isTypeChecked() const { return m_typeChecked; }

private:
    // Whole values with room (or data) for them are copied inline; everything else (counting,
    // shortage, a wrong tag) takes the checked path with its reports.
    template <typename T> bool writeFixed(zqBufferDataType tag, T value)
    {
        static_assert(sizeof(T) <= 8, "fixed values are at most 8 bytes");
        // Fast path: the tag and value go out as whole 64-bit words. Word stores cannot alias
        // this object's fields the way byte stores do, so the compiler keeps the write position
        // in a register from one write to the next. They may run up to 16 bytes past the value,
        // so this is taken only with that much room in a buffer made here for writing, whose
        // bytes past the write position hold nothing yet.
        if (uint64_t(m_writeOffset) + 16 <= m_wordWriteEnd)
        {
            uint64_t bits = 0;
            memcpy(&bits, &value, sizeof(T));
            WordStore* p = reinterpret_cast<WordStore*>(m_data + m_writeOffset);
            if (m_typeChecked)
            {
                p[0] = uint64_t(tag) | (bits << 8);
                if (sizeof(T) == 8)
                    p[1] = bits >> 56;
                m_writeOffset += uint32_t(sizeof(T)) + 1u;
            }
            else
            {
                p[0] = bits;
                m_writeOffset += uint32_t(sizeof(T));
            }
            return true;
        }
        const uint32_t need = uint32_t(sizeof(T)) + (m_typeChecked ? 1u : 0u);
        if (m_data && m_capacity - m_writeOffset >= need)
        {
            uint8_t* p = m_data + m_writeOffset;
            if (m_typeChecked)
                *p++ = tag;
            memcpy(p, &value, sizeof(T));
            m_writeOffset += need;
            return true;
        }
        return writeValue(tag, &value, uint32_t(sizeof(T)));
    }
    template <typename T> bool readFixed(zqBufferDataType tag, T& value)
    {
        const uint32_t need = uint32_t(sizeof(T)) + (m_typeChecked ? 1u : 0u);
        if (m_data && m_capacity - m_readOffset >= need && (!m_typeChecked || m_data[m_readOffset] == tag))
        {
            memcpy(&value, m_data + m_readOffset + (need - uint32_t(sizeof(T))), sizeof(T));
            m_readOffset += need;
            return true;
        }
        return readValue(tag, &value, uint32_t(sizeof(T)));
    }

    bool writeTag(zqBufferDataType type);
    bool writeRaw(const void* bytes, uint32_t n);
    bool writeValue(zqBufferDataType type, const void* bytes, uint32_t n);
    bool readRaw(void* bytes, uint32_t n);
    bool readValue(zqBufferDataType type, void* bytes, uint32_t n);
    void reportNoRoom();
    void reportNoData();

    // An unaligned 64-bit word (the values are little-endian, as the host is).
    typedef uint64_t WordStore __attribute__((aligned(1)));

    uint32_t m_capacity = 0;
    uint8_t* m_data = nullptr;
    // Capacity of a buffer allocated for writing (0 for received bytes): where word stores may reach.
    uint32_t m_wordWriteEnd = 0;
    uint32_t m_readOffset = 0;
    uint32_t m_writeOffset = 0;
    bool m_typeChecked = false;
    bool m_savedTypeChecked = false;
};
