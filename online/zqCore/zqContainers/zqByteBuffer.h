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
    bool write(int32_t value) { return writeFixed(ZQ_BUFFER_INT32, value, value == 0x7FFFFFFF); }
    bool write(uint32_t value) { return writeFixed(ZQ_BUFFER_UINT32, value, value == 0xFFFFFFFFu); }
    bool write(int64_t value) { return writeFixed(ZQ_BUFFER_INT64, value, value == INT64_MAX); }
    bool write(uint64_t value) { return writeFixed(ZQ_BUFFER_UINT64, value, value == UINT64_MAX); }
    bool write(float value) { return writeFixed(ZQ_BUFFER_FLOAT32, value, value == 2147483648.0f); }
    bool write(double value) { return writeFixed(ZQ_BUFFER_FLOAT64, value, value == 9223372036854775808.0); }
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
    // Whole values with room (or data) for them are copied inline after one room test;
    // everything else (counting, shortage, a wrong tag, a no-value marker) takes the checked
    // path with its reports, out of line. The value goes there by value, so it never has to
    // live in memory on the inline path.
    // noValue: the value is its type's no-value marker and goes out as NaN instead.
    template <typename T> bool writeFixed(zqBufferDataType tag, T value, bool noValue = false)
    {
        static_assert(sizeof(T) <= 8, "fixed values are at most 8 bytes");
        uint64_t bits = 0;
        memcpy(&bits, &value, sizeof(T));
        // The tag and value go out as whole 64-bit words. Word stores cannot alias this
        // object's fields the way byte stores do, so the compiler keeps the write position in
        // a register from one write to the next. They may run up to 16 bytes past the value,
        // so this is taken only with that much room in a buffer made here for writing, whose
        // bytes past the write position hold nothing yet.
        // The fields are read before the room test, so that after an earlier value's checked
        // path the compiler can still carry them in registers instead of reloading them.
        const uint32_t at = m_writeOffset;
        const uint32_t tagged = m_typeChecked ? 1u : 0u;
        uint8_t* const data = m_data;
        if (__builtin_expect(uint64_t(at) + 16 <= m_wordWriteEnd && !noValue, 1))
        {
            WordStore* p = reinterpret_cast<WordStore*>(data + at);
            // Lobby buffers are tagged: that case is laid out first.
            if (__builtin_expect(tagged != 0, 1))
            {
                p[0] = (bits << 8) | tag;
                if (sizeof(T) == 8)
                    p[1] = bits >> 56;
            }
            else
                p[0] = bits;
            m_writeOffset = at + uint32_t(sizeof(T)) + tagged;
            return true;
        }
        if (noValue)
            return writeNAN();
        return writeValueSlow(tag, bits, uint32_t(sizeof(T)));
    }
    template <typename T> bool readFixed(zqBufferDataType tag, T& value)
    {
        const uint32_t at = m_readOffset;
        const uint32_t tagged = m_typeChecked ? 1u : 0u;
        const uint8_t* const data = m_data;
        // m_readEnd is 0 without data, so one test covers counting mode and shortage; the tag
        // byte is inside the data once the room test has passed.
        if (__builtin_expect(m_readEnd - at >= uint32_t(sizeof(T)) + tagged, 1))
        {
            const uint8_t* p = data + at;
            // Without tags the first byte is the value's own and is not compared. Both tests
            // are made (no short cut), so neither case is laid out as a detour.
            if (__builtin_expect((p[0] == tag) | (tagged == 0), 1))
            {
                T v;
                memcpy(&v, p + tagged, sizeof(T));
                value = v;
                m_readOffset = at + uint32_t(sizeof(T)) + tagged;
                return true;
            }
        }
        // A local, so the caller's variable is only ever written from a register.
        T v;
        if (!readValue(tag, &v, uint32_t(sizeof(T))))
            return false;
        value = v;
        return true;
    }

    bool writeTag(zqBufferDataType type);
    bool writeRaw(const void* bytes, uint32_t n);
    bool writeValue(zqBufferDataType type, const void* bytes, uint32_t n);
    // A fixed value (its n low bytes) that missed the word path.
    __attribute__((noinline, cold)) bool writeValueSlow(zqBufferDataType type, uint64_t bits, uint32_t n);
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
    // Capacity when there is data, 0 in counting mode: where fixed-value reads may reach.
    uint32_t m_readEnd = 0;
    uint32_t m_readOffset = 0;
    uint32_t m_writeOffset = 0;
    bool m_typeChecked = false;
    bool m_savedTypeChecked = false;
};
