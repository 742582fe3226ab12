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

// The buffer's data, positions and flags, with the steps the checked paths share. The inline
// paths give the checked path a copy of this state, never the buffer itself: the address of a
// buffer on the caller's stack then never leaves the caller, and the compiler can keep its
// write and read positions in registers from one value to the next instead of storing them
// after every value.
class zqByteBufferState
{
    friend class zqByteBuffer;

    bool writeTag(zqBufferDataType type);
    bool writeRaw(const void* bytes, uint32_t n);
    bool writeValue(zqBufferDataType type, const void* bytes, uint32_t n);
    // A fixed value (its n low bytes) that missed the word path.
    __attribute__((noinline, cold)) bool writeValueSlow(zqBufferDataType type, uint64_t bits, uint32_t n);
    bool writeNanMarker();
    bool readRaw(void* bytes, uint32_t n);
    bool checkTag(zqBufferDataType expected);
    __attribute__((noinline, cold)) bool readValue(zqBufferDataType type, void* bytes, uint32_t n);
    void reportNoRoom();
    void reportNoData();
    uint32_t readableBytes() const { return m_capacity - m_readOffset; }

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

class zqByteBuffer : public zqReferencable, private zqByteBufferState
{
public:
    // capacity 0 is counting mode.
    // Inline, like the destructor, so that making and dropping a buffer passes no pointer to it.
    zqByteBuffer(uint32_t capacity, bool typeChecked)
    {
        m_capacity = capacity;
        m_typeChecked = typeChecked;
        if (capacity)
        {
            m_data = static_cast<uint8_t*>(zqMemory::allocate(capacity));
            if (!m_data)
                m_capacity = 0;
            m_wordWriteEnd = m_capacity;
            m_readEnd = m_capacity;
        }
    }
    // Over received bytes: a copy, type-checked, positioned at the start.
    zqByteBuffer(const void* bytes, uint32_t length)
    {
        m_capacity = length;
        m_typeChecked = true;
        if (length)
        {
            m_data = static_cast<uint8_t*>(zqMemory::allocate(length));
            if (m_data && bytes)
                memcpy(m_data, bytes, length);
            else if (!m_data)
                m_capacity = 0;
            m_readEnd = m_capacity;
        }
    }
    ~zqByteBuffer() override { zqMemory::deallocate(m_data); }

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
    uint32_t getReadableBytes() const { return readableBytes(); }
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
        // The tag and value go out as whole 64-bit words. They may run up to 16 bytes past the
        // value, so this is taken only with that much room in a buffer made here for writing,
        // whose bytes past the write position hold nothing yet.
        // Each case advances the position by a constant: an advance by the flag would chain
        // a three-operand address add (three cycles) from each value to the next.
        const uint32_t at = m_writeOffset;
        if (__builtin_expect(uint64_t(at) + 16 <= m_wordWriteEnd && !noValue, 1))
        {
            WordStore* p = reinterpret_cast<WordStore*>(m_data + at);
            // Lobby buffers are tagged: that case is laid out first.
            if (__builtin_expect(m_typeChecked, 1))
            {
                p[0] = (bits << 8) | tag;
                if (sizeof(T) == 8)
                    p[1] = bits >> 56;
                m_writeOffset = at + uint32_t(sizeof(T)) + 1;
            }
            else
            {
                p[0] = bits;
                m_writeOffset = at + uint32_t(sizeof(T));
            }
            return true;
        }
        zqByteBufferState state = *this;
        const bool ok = noValue ? state.writeNanMarker() : state.writeValueSlow(tag, bits, uint32_t(sizeof(T)));
        static_cast<zqByteBufferState&>(*this) = state;
        return ok;
    }
    template <typename T> bool readFixed(zqBufferDataType tag, T& value)
    {
        // m_readEnd is 0 without data, so one test covers counting mode and shortage; the tag
        // byte is inside the data once the room test has passed. As in writeFixed, each case
        // advances by a constant.
        const uint32_t at = m_readOffset;
        const uint32_t left = m_readEnd - at;
        if (__builtin_expect(m_typeChecked, 1))
        {
            if (__builtin_expect(left >= uint32_t(sizeof(T)) + 1 && m_data[at] == tag, 1))
            {
                T v;
                memcpy(&v, m_data + at + 1, sizeof(T));
                value = v;
                m_readOffset = at + uint32_t(sizeof(T)) + 1;
                return true;
            }
        }
        else if (__builtin_expect(left >= uint32_t(sizeof(T)), 1))
        {
            T v;
            memcpy(&v, m_data + at, sizeof(T));
            value = v;
            m_readOffset = at + uint32_t(sizeof(T));
            return true;
        }
        // A local, so the caller's variable is only ever written from a register.
        T v;
        zqByteBufferState state = *this;
        const bool ok = state.readValue(tag, &v, uint32_t(sizeof(T)));
        static_cast<zqByteBufferState&>(*this) = state;
        if (!ok)
            return false;
        value = v;
        return true;
    }

    // An unaligned 64-bit word (the values are little-endian, as the host is).
    typedef uint64_t WordStore __attribute__((aligned(1)));

};
