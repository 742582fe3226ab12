#pragma once
// The typed byte serialiser of every lobby message. On a type-checked buffer each value is
// preceded by its zqBufferDataType tag byte; values are little-endian with no padding. A
// buffer made with capacity 0 only counts the bytes its writes would take, so a message can
// be sized, allocated and then written exactly. Every call returns false at the first fault
// and logs it; callers stop there.
#include <cstdint>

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
    bool write(bool value);
    bool write(char value);
    bool write(signed char value);
    bool write(unsigned char value);
    bool write(int16_t value);
    bool write(uint16_t value);
    bool write(int32_t value);
    bool write(uint32_t value);
    bool write(int64_t value);
    bool write(uint64_t value);
    bool write(float value);
    bool write(double value);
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
    bool read(bool& value);
    bool read(char& value);
    bool read(signed char& value);
    bool read(unsigned char& value);
    bool read(int16_t& value);
    bool read(uint16_t& value);
    bool read(int32_t& value);
    bool read(uint32_t& value);
    bool read(int64_t& value);
    bool read(uint64_t& value);
    bool read(float& value);
    bool read(double& value);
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
    bool writeTag(zqBufferDataType type);
    bool writeRaw(const void* bytes, uint32_t n);
    bool writeValue(zqBufferDataType type, const void* bytes, uint32_t n);
    bool readRaw(void* bytes, uint32_t n);
    bool readValue(zqBufferDataType type, void* bytes, uint32_t n);
    void reportNoRoom();
    void reportNoData();

    uint32_t m_capacity = 0;
    uint8_t* m_data = nullptr;
    uint32_t m_readOffset = 0;
    uint32_t m_writeOffset = 0;
    bool m_typeChecked = false;
    bool m_savedTypeChecked = false;
};
