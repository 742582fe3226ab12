/*
 * Holds the out-of-line half of the byte serialiser: strings, blobs, arrays, markers and the fixed
 * values that the inline paths in the header hand over. Writes end in writeRaw, which either adds
 * to a count or copies at the write position; most reads go through checkTag and readRaw. A
 * message is sized by writing it once in counting mode, then allocateBuffer is called and the same
 * writes are repeated. Reads must mirror the order and types of the writes, because the stream has
 * no index to find a value by.
 */
#include "online/zqCore/zqContainers/zqByteBuffer.h"

#include <bit>
#include <cstring>

#include "online/zqCore/zqUtilities/zqBytePacker.h"
#include "online/zqPlatform/zqPlatformLog.h"

static_assert(std::endian::native == std::endian::little, "values are stored as they lie in memory");

namespace {
const char* const kChannel = "core/bytebuffer";

// Type names in the mismatch text are cut to 39 characters, as the log line allows.
void reportMismatch(uint32_t expected, uint32_t read)
{
    ZQ_LOG_ERR(kChannel, "Expected: %.39s , read: %.39s ", zqBufferDataTypeName(expected), zqBufferDataTypeName(read));
}
} // namespace

// Turns the counted total, kept in m_capacity, into a real buffer of that size. With nothing
// counted it succeeds and the buffer stays in counting mode.
bool zqByteBuffer::allocateBuffer()
{
    if (m_data)
    {
        ZQ_LOG_WARN(kChannel, "Buffer already allocated.");
        return false;
    }
    if (m_capacity == 0)
        return true;
    m_data = static_cast<uint8_t*>(zqMemory::allocate(m_capacity));
    m_readOffset = m_writeOffset = 0;
    // These two limits are what enable the inline word paths in writeFixed and readFixed. At 0, as
    // after a failed allocation, each fixed value takes the checked path.
    m_wordWriteEnd = m_readEnd = m_data ? m_capacity : 0;
    return m_data != nullptr;
}

void zqByteBufferState::reportNoRoom()
{
    ZQ_ASSERT_TEXT(false, "false", "Could not write data to buffer. Insufficient space.\n");
}

void zqByteBufferState::reportNoData()
{
    ZQ_LOG_WARN(kChannel, "Could not read data from buffer. Insufficient data available.\n");
}

bool zqByteBufferState::writeRaw(const void* bytes, uint32_t n)
{
    if (!m_data)
    {
        // Counting mode: the total is kept on 32 bits and refused past them.
        if (uint64_t(m_capacity) + n > UINT32_MAX)
        {
            ZQ_LOG_ERR(kChannel, "Counted size %u plus %u bytes does not fit.", m_capacity, n);
            return false;
        }
        m_capacity += n;
        return true;
    }
    // Subtracting cannot wrap, since the write position never passes the capacity, whereas
    // position plus n could. A refused write leaves the position where it was.
    if (m_capacity - m_writeOffset < n)
    {
        reportNoRoom();
        return false;
    }
    // An empty blob may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (n)
        memcpy(m_data + m_writeOffset, bytes, n);
    m_writeOffset += n;
    return true;
}

bool zqByteBufferState::writeTag(zqBufferDataType type)
{
    const uint8_t tag = type;
    return writeRaw(&tag, 1);
}

// Tag and value are two separate writes: if only the tag fits, it stays in the buffer although the
// call returns false.
bool zqByteBufferState::writeValue(zqBufferDataType type, const void* bytes, uint32_t n)
{
    if (m_typeChecked && !writeTag(type))
        return false;
    return writeRaw(bytes, n);
}

// Reached when fewer than 16 bytes remain, or when counting. For example, a tagged UInt32 at
// offset 20 of a 32-byte buffer fails the inline test (36 > 32), yet needs only 5 bytes and is
// written here, ending at 25.
bool zqByteBufferState::writeValueSlow(zqBufferDataType type, uint64_t bits, uint32_t n)
{
    // The value's bytes are the low bytes of bits on this little-endian host.
    return writeValue(type, &bits, n);
}

bool zqByteBuffer::write(const void* bytes, uint32_t length)
{
    if (!bytes && length)
        return false;
    return writeRaw(bytes, length);
}

bool zqByteBuffer::writeNAN()
{
    return writeNanMarker();
}

// The marker is a lone tag byte standing in for a value, so an untagged stream could not show it.
// Writing a no-value number such as 0xFFFFFFFF to an untagged buffer therefore returns false.
bool zqByteBufferState::writeNanMarker()
{
    if (!m_typeChecked)
    {
        ZQ_LOG_ERR(kChannel, "NaN types cannot be used on not type checked byte buffers");
        return false;
    }
    return writeTag(ZQ_BUFFER_NAN);
}

bool zqByteBuffer::writeNoType()
{
    if (!m_typeChecked)
    {
        ZQ_LOG_ERR(kChannel, "No type cannot be written to not type checked byte buffers");
        return false;
    }
    return writeTag(ZQ_BUFFER_NO_TYPE);
}

// On an untagged buffer this succeeds and writes nothing.
bool zqByteBuffer::writeDataType(zqBufferDataType type)
{
    return !m_typeChecked || writeTag(type);
}

// A null text goes out as the NaN marker, so it fails on an untagged buffer. maxLength bounds the
// search for the terminator, and the terminator is written as part of the string.
bool zqByteBuffer::writeString(const char* text, uint32_t maxLength)
{
    if (!text)
        return writeNAN();
    if (m_typeChecked && !writeTag(ZQ_BUFFER_STRING))
        return false;
    const void* zero = maxLength ? memchr(text, 0, maxLength) : nullptr;
    if (zero)
        return writeRaw(text, uint32_t(static_cast<const char*>(zero) - text) + 1);
    ZQ_LOG_WARN(kChannel, "String was not null terminated. Data will be truncated.");
    // With maxLength 0 the cut used to be maxLength - 1 = 4 GB: only the terminator goes now.
    const uint32_t kept = maxLength ? maxLength - 1 : 0;
    // Room for the cut text and its terminator is tested together, so the text is never stored
    // without its zero. With maxLength 4, "abcdef" goes out as "abc" and a zero.
    if (m_data && m_capacity - m_writeOffset < uint64_t(kept) + 1)
    {
        reportNoRoom();
        return false;
    }
    const uint8_t terminator = 0;
    return writeRaw(text, kept) && writeRaw(&terminator, 1);
}

// On a tagged buffer a 3-byte blob takes 9 bytes: blob tag, UInt32 tag, four length bytes and the
// data.
bool zqByteBuffer::writeBlob(const void* bytes, uint32_t length)
{
    if (!bytes && length)
        return false;
    if (m_typeChecked && !writeTag(ZQ_BUFFER_BLOB))
        return false;
    // The length is a tagged UInt32 even when it equals the NaN marker.
    if (m_typeChecked && !writeTag(ZQ_BUFFER_UINT32))
        return false;
    return writeRaw(&length, 4) && writeRaw(bytes, length);
}

// Type checking goes off before anything can fail, so writeArrayEnd is needed to restore it even
// after a false return. Only one flag is saved, and reading shares it: a nested start would save
// the already cleared flag and lose the outer setting.
bool zqByteBuffer::writeArrayStart(zqBufferDataType elementType, uint32_t count, uint32_t elementSize)
{
    m_savedTypeChecked = m_typeChecked;
    m_typeChecked = false;
    // The product is taken on 64 bits: 70000 elements of 70000 bytes give 4900000000, which is
    // refused rather than wrapped.
    const uint64_t total = uint64_t(count) * elementSize;
    if (total > UINT32_MAX)
    {
        // The product used to wrap and announce a small total for a huge array.
        ZQ_LOG_ERR(kChannel, "writeArrayStart: %u elements of %u bytes do not fit.", count, elementSize);
        return false;
    }
    // Three UInt32 elements give the bytes 108 and 8, then the total 12 and the count 3, ten
    // header bytes in all.
    const uint8_t header[2] = {uint8_t(elementType + 100), ZQ_BUFFER_UINT32};
    const uint32_t total32 = uint32_t(total);
    return writeRaw(&header[0], 1) && writeRaw(&header[1], 1) && writeRaw(&total32, 4) && writeRaw(&count, 4);
}

void zqByteBuffer::writeArrayEnd()
{
    m_typeChecked = m_savedTypeChecked;
}

// Reads all n bytes or none: on a shortage the position does not move. A null destination skips
// the bytes.
bool zqByteBufferState::readRaw(void* bytes, uint32_t n)
{
    if (!m_data || readableBytes() < n)
    {
        reportNoData();
        return false;
    }
    if (n && bytes)
        memcpy(bytes, m_data + m_readOffset, n);
    m_readOffset += n;
    return true;
}

bool zqByteBuffer::readDataType(zqBufferDataType expected)
{
    return checkTag(expected);
}

// A wrong tag stays consumed, so the position is then one byte further on and a retry with another
// type would start at the value.
bool zqByteBufferState::checkTag(zqBufferDataType expected)
{
    if (!m_typeChecked)
        return true;
    uint8_t tag = 0;
    if (!readRaw(&tag, 1))
        return false;
    if (tag != expected)
    {
        reportMismatch(expected, tag);
        return false;
    }
    return true;
}

bool zqByteBufferState::readValue(zqBufferDataType type, void* bytes, uint32_t n)
{
    return checkTag(type) && readRaw(bytes, n);
}

bool zqByteBuffer::read(void* bytes, uint32_t length)
{
    return readRaw(bytes, length);
}

// With maxLength 4 and "abcdef" stored, taken is 7: four bytes are copied, the last is overwritten
// to leave "abc", and the position moves past all seven.
bool zqByteBuffer::readString(char* buffer, uint32_t maxLength)
{
    if (!readDataType(ZQ_BUFFER_STRING))
        return false;
    if (!buffer)
        return true;
    // One search for the terminator and one copy (it was a checked read per byte); what the
    // caller's buffer and the read position end as is unchanged.
    const uint32_t left = m_data ? readableBytes() : 0;
    const uint8_t* from = m_data ? m_data + m_readOffset : nullptr;
    const void* zero = from ? memchr(from, 0, left) : nullptr;
    const uint32_t taken = zero ? uint32_t(static_cast<const uint8_t*>(zero) - from) + 1 : left;
    if (taken && maxLength)
        memcpy(buffer, from, taken < maxLength ? taken : maxLength);
    m_readOffset += taken;
    // Without a terminator everything left has been consumed. The caller's buffer still ends in a
    // zero: two remaining bytes "ab" with maxLength 4 put it at index 2.
    if (!zero)
    {
        reportNoData();
        if (maxLength)
            buffer[taken < maxLength ? taken : maxLength - 1] = 0;
        return false;
    }
    if (maxLength)
        buffer[maxLength - 1] = 0;
    return true;
}

// The length leaves out the terminator, so a buffer for readString needs one byte more.
bool zqByteBuffer::peekStringLength(uint32_t* length)
{
    const uint32_t start = m_readOffset;
    if (m_typeChecked)
    {
        uint8_t tag = 0;
        if (!readRaw(&tag, 1))
        {
            m_readOffset = start;
            return false;
        }
        if (tag != ZQ_BUFFER_STRING)
            reportMismatch(ZQ_BUFFER_STRING, tag);
    }
    const uint8_t* from = m_data ? m_data + m_readOffset : nullptr;
    const void* zero = from ? memchr(from, 0, getReadableBytes()) : nullptr;
    // The position goes back before the result is tested, so the tag is still there for the
    // readString that follows.
    m_readOffset = start;
    if (!zero)
    {
        reportNoData();
        return false;
    }
    if (length)
        *length = uint32_t(static_cast<const uint8_t*>(zero) - from);
    return true;
}

// On entry length is the room in buffer; on success it becomes the announced size, which can be
// larger than what was copied.
bool zqByteBuffer::readBlob(void* buffer, uint32_t* length, uint32_t* stored)
{
    // Cleared first so that each failing return reports zero bytes copied.
    if (stored)
        *stored = 0;
    uint32_t size = 0;
    if (!readDataType(ZQ_BUFFER_BLOB))
        return false;
    if (!readDataType(ZQ_BUFFER_UINT32) || !readRaw(&size, 4))
    {
        if (length)
            *length = 0;
        return false;
    }
    // Without a buffer this is a size query: it leaves the position just after the length field,
    // with the data still unread.
    if (!buffer || !length)
    {
        if (length)
            *length = size;
        return true;
    }
    // With room for 4 bytes and 10 announced, 4 are copied, length becomes 10 and stored 4. Code
    // that uses the buffer must go by stored.
    const uint32_t copied = *length < size ? *length : size;
    if (!readRaw(buffer, copied))
        return false;
    if (*length < size)
        ZQ_LOG_WARN(kChannel, "Reading BLOB (%u bytes) buffer too small (%u bytes).", size, *length);
    *length = size;
    if (stored)
        *stored = copied;
    return true;
}

bool zqByteBuffer::readNAN()
{
    if (!m_typeChecked)
    {
        ZQ_LOG_ERR(kChannel, "NaN types cannot be used on not type checked byte buffers");
        return false;
    }
    return readDataType(ZQ_BUFFER_NAN);
}

// Mirrors writeArrayStart: checking is off from here on, also after a failure, until readArrayEnd.
bool zqByteBuffer::readArrayStart(zqBufferDataType elementType, uint32_t* count)
{
    m_savedTypeChecked = m_typeChecked;
    m_typeChecked = false;
    uint32_t dummy = 0;
    // A null count is allowed. The count is zeroed before the first read, so a failed start leaves
    // the caller with no elements to loop over.
    if (!count)
        count = &dummy;
    *count = 0;
    uint8_t type = 0;
    if (!readRaw(&type, 1))
    {
        ZQ_LOG_WARN(kChannel, "readArrayStart: No array %d\n", int(elementType));
        return false;
    }
    if (type != uint8_t(elementType + 100))
    {
        ZQ_LOG_ERR(kChannel, "readArrayStart: Expected type %d but read type %d\n", int(elementType), int(type));
        return false;
    }
    uint8_t tag = 0;
    uint32_t total = 0;
    uint32_t announced = 0;
    if (!readRaw(&tag, 1) || !readRaw(&total, 4) || !readRaw(&announced, 4))
        return false;
    // The count used to be handed on unchecked: callers sized loops and arrays by it.
    if (announced > getReadableBytes())
    {
        ZQ_LOG_ERR(kChannel, "readArrayStart: %u elements announced but %u bytes left\n", announced,
                   getReadableBytes());
        return false;
    }
    *count = announced;
    return true;
}

void zqByteBuffer::readArrayEnd()
{
    m_typeChecked = m_savedTypeChecked;
}

// Takes no tag, even on a type-checked buffer. A returned 0 may be a stored byte or the end of the
// data; getReadableBytes beforehand tells which.
uint8_t zqByteBuffer::readByte()
{
    if (!m_data || getReadableBytes() == 0)
        return 0;
    return m_data[m_readOffset++];
}
