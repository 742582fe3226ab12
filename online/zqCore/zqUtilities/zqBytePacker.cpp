/*
 * Writes and reads raw bytes and 15-bit integers in flat buffers, at an offset that the caller
 * carries from call to call. Append and remove work out the next offset first and touch memory
 * afterwards; with a null buffer they stop in between, so one sequence of calls can measure a
 * message and then write it. A failed call may already have moved the offset, so a sequence has to
 * stop at the first false.
 */
#include "online/zqCore/zqUtilities/zqBytePacker.h"

#include <cstring>

#include "online/zqPlatform/zqPlatformLog.h"

namespace zqBytePacker {
namespace {
// offset + size on 64 bits; false (and the offset pinned at its limit) past 32 bits. Before,
// the sum wrapped and a counting pass reported a tiny size for an enormous one.
bool advance(uint32_t offset, uint32_t size, uint32_t* newOffset)
{
    const uint64_t sum = uint64_t(offset) + size;
    if (sum > UINT32_MAX)
    {
        ZQ_LOG_WARN("byte packer", "Offset %u plus %u bytes does not fit.", offset, size);
        *newOffset = UINT32_MAX;
        return false;
    }
    *newOffset = uint32_t(sum);
    return true;
}
} // namespace

bool appendBuffer(void* destination, uint32_t destinationSize, uint32_t offset, uint32_t* newOffset,
                  const void* source, uint32_t sourceSize)
{
    uint32_t scratch = 0;
    if (!newOffset)
        newOffset = &scratch;
    // Comes before the null check so that a counting pass is held to the 32-bit limit too.
    if (!advance(offset, sourceSize, newOffset))
        return false;
    if (!destination || !source)
        return true;
    if (!ZQ_ASSERT(offset <= destinationSize, "Offset is past the end of the destination buffer."))
        return false;
    // The new offset already includes the size, so this compares the end of the write with the end
    // of the buffer.
    if (*newOffset > destinationSize)
    {
        ZQ_LOG_WARN("byte packer", "Not enough room left to write %u bytes.", sourceSize);
        return false;
    }
    // memmove lets the source overlap the destination.
    memmove(static_cast<unsigned char*>(destination) + offset, source, sourceSize);
    return true;
}

bool appendEncodedUInt16(void* destination, uint32_t destinationSize, uint32_t offset, uint32_t* newOffset,
                         uint16_t value)
{
    if (!ZQ_ASSERT(value < 0x8000, "Integer is too big."))
    {
        // A value that cannot be encoded leaves the offset where it was.
        if (newOffset)
            *newOffset = offset;
        return false;
    }
    uint8_t bytes[2];
    uint32_t n = 0;
    if (value < 128)
        bytes[n++] = uint8_t(value);
    else
    {
        // The top bit of the first byte marks the two-byte form, and the high bits go first: 300
        // is 0x012C and becomes 0x81 0x2C.
        bytes[n++] = uint8_t((value >> 8) | 0x80);
        bytes[n++] = uint8_t(value & 0xFF);
    }
    // Both bytes go in one call, so a two-byte value is never half written.
    return appendBuffer(destination, destinationSize, offset, newOffset, bytes, n);
}

bool removeBuffer(const void* source, uint32_t sourceSize, uint32_t offset, uint32_t* newOffset,
                  void* destination, uint32_t destinationSize)
{
    uint32_t scratch = 0;
    if (!newOffset)
        newOffset = &scratch;
    if (!advance(offset, destinationSize, newOffset))
        return false;
    // A null destination steps over the bytes without copying them, and without comparing against
    // sourceSize.
    if (!destination || !source)
        return true;
    if (!ZQ_ASSERT(offset <= sourceSize, "Offset is past the end of the source buffer."))
        return false;
    if (*newOffset > sourceSize)
    {
        ZQ_LOG_WARN("byte packer", "Not enough data left to read %u bytes.", destinationSize);
        return false;
    }
    memcpy(destination, static_cast<const unsigned char*>(source) + offset, destinationSize);
    return true;
}

bool removeEncodedUInt16(const void* source, uint32_t sourceSize, uint32_t offset, uint32_t* newOffset,
                         uint16_t* value)
{
    uint32_t scratch = 0;
    if (!newOffset)
        newOffset = &scratch;
    uint16_t dummy = 0;
    if (!value)
        value = &dummy;
    // The encoded length depends on the first byte, so with no source there is nothing to advance
    // by: the value is 0 and the offset stays.
    if (!source)
    {
        *value = 0;
        *newOffset = offset;
        return true;
    }
    uint8_t first = 0;
    if (!removeBuffer(source, sourceSize, offset, newOffset, &first, 1))
        return false;
    if (!(first & 0x80))
    {
        *value = first;
        return true;
    }
    uint8_t second = 0;
    // The first read left *newOffset one past the first byte, and it is passed by value before
    // being updated. 0x81 0x2C then gives (1 << 8) | 0x2C = 300.
    if (!removeBuffer(source, sourceSize, *newOffset, newOffset, &second, 1))
        return false;
    *value = uint16_t(((first & 0x7F) << 8) | second);
    return true;
}

bool skipBytes(const void* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset, uint32_t count)
{
    uint32_t scratch = 0;
    if (!newOffset)
        newOffset = &scratch;
    // A null buffer fails here, though the offset has already been moved.
    if (!advance(offset, count, newOffset) || !buffer)
        return false;
    return ZQ_ASSERT(*newOffset <= size, "Skipping beyond the end of the buffer.");
}

bool rewindBytes(const void* buffer, uint32_t /*size*/, uint32_t offset, uint32_t* newOffset, uint32_t count)
{
    uint32_t scratch = 0;
    if (!newOffset)
        newOffset = &scratch;
    if (!buffer)
        return false;
    // Tested before subtracting, because 5 - 6 would wrap to a huge unsigned offset.
    if (!ZQ_ASSERT(offset >= count, "Rewinding past the start of the buffer."))
    {
        *newOffset = offset;
        return false;
    }
    *newOffset = offset - count;
    return true;
}
} // namespace zqBytePacker
