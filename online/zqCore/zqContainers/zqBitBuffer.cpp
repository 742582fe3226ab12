/*
 * Packs values of arbitrary bit width into a growable byte array, least significant bit first, and
 * reads them back through a separate cursor. A small header at the start records whether values
 * carry type tags. The ranged writers and readers all go through writeBits and readBits and store
 * only an offset from the start of the range. A reader must therefore repeat the writer's calls in
 * the same order and with the same ranges. Reads stop at the highest position ever written, and a
 * read past it marks the buffer as failed.
 */
#include "online/zqCore/zqContainers/zqBitBuffer.h"

#include <cmath>
#include <cstring>

#include "online/zqCore/zqUtilities/zqBitOperations.h"
#include "online/zqPlatform/zqPlatformLog.h"

namespace {
const char* const kChannel = "zqCore/bitBuffer";
// Bit positions stay on 32 bits with room to round up to whole bytes.
constexpr uint64_t kMaxBits = 0xFFFFFFF0ull;

// memcpy copies the representation without breaking aliasing rules: 1.0f gives 0x3F800000.
uint32_t floatBits(float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}
float bitsFloat(uint32_t u)
{
    float f;
    memcpy(&f, &u, 4);
    return f;
}
} // namespace

zqBitBuffer::zqBitBuffer(uint32_t capacityInBits, bool typeChecked) : m_typeChecked(typeChecked)
{
    // The sum is on 64 bits so that a capacity near 2^32 does not wrap; 9 bits take 2 bytes. The
    // result can go unchecked because writeBits reserves again when it needs room.
    reserveBytes((uint64_t(capacityInBits) + 7) / 8);
    const uint8_t header = typeChecked ? 1 : 0;
    writeBits(&header, ZQ_BB_NUM_HEADER_BITS);
    ZQ_ASSERT_TEXT(m_writePosition == ZQ_BB_NUM_HEADER_BITS, "ZQ_BB_NUM_HEADER_BITS == m_writePosition",
                   "ZQ_BB_NUM_HEADER_BITS and written header don't match.");
    // The header is for the buffer itself, so the caller's first read starts behind it.
    m_readPosition = ZQ_BB_NUM_HEADER_BITS;
}

// With dataHasHeader the bytes are a complete stream and are copied as they stand. Otherwise they
// are payload, placed behind a fresh header and so shifted by its width. A null pointer, zero bits
// or an oversized count ends in a buffer holding just the header, whichever way the flag is set.
zqBitBuffer::zqBitBuffer(const void* bytes, uint32_t numBits, bool dataHasHeader)
{
    if (dataHasHeader && numBits > 0 && bytes && numBits <= kMaxBits)
    {
        const uint32_t n = uint32_t((uint64_t(numBits) + 7) / 8);
        if (reserveBytes(n))
        {
            memcpy(m_data, bytes, n);
            m_size = n;
            // Later writes append after the given data, and reads are bounded by the exact bit
            // count, not by the rounded-up bytes.
            m_writePosition = m_maxWritePosition = numBits;
        }
        // Stays 0 when the read fails, so the buffer then counts as not type checked. A successful
        // read also leaves the cursor just behind the header.
        uint8_t header = 0;
        ZQ_ASSERT_TEXT(readBits(&header, 1), "readBits(&m_typeChecked, 1)",
                       "zqBitBuffer constructor failed: could not read bits");
        m_typeChecked = header != 0;
        return;
    }
    const uint8_t header = 0;
    writeBits(&header, ZQ_BB_NUM_HEADER_BITS);
    if (bytes)
        writeBits(bytes, numBits);
    m_readPosition = ZQ_BB_NUM_HEADER_BITS;
}

zqBitBuffer::~zqBitBuffer()
{
    // Bit streams carry the login's tickets and keys: nothing written goes back uncleared.
    if (m_data)
        zqMemory::zeroize(m_data, m_size);
    // The wipe has to come first, since the memory is out of reach once released. Clearing m_size
    // bytes is enough, as data is stored only below that mark.
    zqMemory::deallocate(m_data);
}

// Adds the larger of the current capacity and the shortfall. From 16 bytes, a need of 17 gives 32
// and a need of 100 gives exactly 100. On failure the old array and its contents stay in place.
bool zqBitBuffer::reserveBytes(uint64_t bytes)
{
    if (bytes <= m_capacity)
        return true;
    const uint64_t shortfall = bytes - m_capacity;
    uint64_t capacity = uint64_t(m_capacity) + (m_capacity > shortfall ? m_capacity : shortfall);
    // Doubling may overshoot the limit while the real need still fits, so the exact size is tried
    // before refusing.
    if (capacity > kMaxBits / 8 + 1)
        capacity = bytes;
    if (capacity > kMaxBits / 8 + 1)
        return false;
    auto* fresh = static_cast<uint8_t*>(zqMemory::allocate(size_t(capacity)));
    if (!fresh)
        return false;
    if (m_size)
    {
        memcpy(fresh, m_data, m_size);
        // The outgrown copy is wiped for the same reason as in the destructor.
        zqMemory::zeroize(m_data, m_size);
    }
    zqMemory::deallocate(m_data);
    m_data = fresh;
    m_capacity = uint32_t(capacity);
    return true;
}

// Overwrites numBits bits at the write position, taking the source from the lowest bit of its
// first byte. A refused write leaves the position where it was.
bool zqBitBuffer::writeBits(const void* bytes, uint32_t numBits)
{
    if (numBits == 0)
        return true;
    if (!bytes || uint64_t(m_writePosition) + numBits > kMaxBits)
        return false;
    // Index of the last byte touched: 32 bits from position 1 end in byte (1 + 32 - 1) / 8 = 4, so
    // five bytes are needed.
    const uint32_t lastByte = uint32_t((uint64_t(m_writePosition) + numBits - 1) / 8);
    if (lastByte >= m_size)
    {
        if (!reserveBytes(uint64_t(lastByte) + 1))
            return false;
        // Fresh memory has undefined contents, and the stores below merge into existing bytes.
        // Zeroing also keeps the unused bits of the last byte at 0.
        memset(m_data + m_size, 0, lastByte + 1 - m_size);
        m_size = lastByte + 1;
    }
    const auto* source = static_cast<const uint8_t*>(bytes);
    const uint32_t first = m_writePosition >> 3;
    // The load and store below always move 8 bytes, so that much capacity must remain from the
    // first byte on. A shift of up to 7 plus 32 bits makes 39, which fits the word.
    if (numBits <= 32 && m_capacity - first >= 8)
    {
        // Up to 32 bits land in one 64-bit word of the array: one masked store.
        uint32_t value32 = 0;
        // Copies just the bytes the source has to supply: 5 bits read 1 byte. Low byte first, as
        // on little-endian machines, matches the bit order of the loop below.
        memcpy(&value32, source, (numBits + 7) / 8);
        // The 1 is 64 bits wide so that numBits = 32 still gives a full mask.
        const uint64_t value = uint64_t(value32) & ((uint64_t(1) << numBits) - 1);
        const uint32_t shift = m_writePosition & 7;
        uint64_t word;
        memcpy(&word, m_data + first, 8);
        // Clears the target bits, then sets them. Writing 3 in 5 bits at shift 1 clears bits 1 to
        // 5 and stores 6; the neighbouring bits keep their values.
        word = (word & ~(((uint64_t(1) << numBits) - 1) << shift)) | (value << shift);
        memcpy(m_data + first, &word, 8);
        m_writePosition += numBits;
        if (m_writePosition > m_maxWritePosition)
            m_maxWritePosition = m_writePosition;
        return true;
    }
    uint32_t sourceBit = 0;
    uint32_t remaining = numBits;
    while (remaining)
    {
        // Each pass fills at most the rest of one destination byte. From position 1, 40 bits go in
        // steps of 7, 8, 8, 8, 8 and 1.
        const uint32_t shift = m_writePosition & 7;
        uint32_t step = 8 - shift;
        if (step > remaining)
            step = remaining;
        // The next step bits of the source, least significant first.
        uint32_t value = uint32_t(source[sourceBit >> 3]) >> (sourceBit & 7);
        // The piece may straddle two source bytes: from source bit 7, a step of 8 takes 1 bit here
        // and 7 from the next byte. Without the test, the last piece could read past the end of
        // the source.
        if ((sourceBit & 7) + step > 8)
            value |= uint32_t(source[(sourceBit >> 3) + 1]) << (8 - (sourceBit & 7));
        const uint32_t mask = (1u << step) - 1;
        uint8_t& destination = m_data[m_writePosition >> 3];
        destination = uint8_t((destination & ~(mask << shift)) | ((value & mask) << shift));
        m_writePosition += step;
        sourceBit += step;
        remaining -= step;
    }
    // Moves only upward, so rewriting earlier bits does not shorten what can be read.
    if (m_writePosition > m_maxWritePosition)
        m_maxWritePosition = m_writePosition;
    return true;
}

// Fills whole output bytes, with the unused high bits of the last one set to 0. Output bytes
// beyond numBits are not touched, which is why the callers here zero their 32-bit variables first.
bool zqBitBuffer::readBits(void* bytes, uint32_t numBits)
{
    if (numBits == 0)
        return true;
    // The cursor does not move on failure. Zero bits have already succeeded above, even with a
    // null pointer.
    if (uint64_t(m_readPosition) + numBits > m_maxWritePosition || !bytes)
    {
        m_failed = true;
        return false;
    }
    auto* out = static_cast<uint8_t*>(bytes);
    uint32_t remaining = numBits;
    while (remaining)
    {
        const uint32_t step = remaining < 8 ? remaining : 8;
        const uint32_t shift = m_readPosition & 7;
        uint32_t value = uint32_t(m_data[m_readPosition >> 3]) >> shift;
        // At shift 1 a full step takes 7 bits from this byte and 1 from the next. The next byte is
        // read only when needed, as the data may end here.
        if (shift + step > 8)
            value |= uint32_t(m_data[(m_readPosition >> 3) + 1]) << (8 - shift);
        *out++ = uint8_t(value & ((1u << step) - 1));
        m_readPosition += step;
        remaining -= step;
    }
    return true;
}

// Width that holds every offset from 0 to span: 31 needs 5 bits and 10 needs 4. A range with a
// single value costs no bits, since the reader knows it already.
uint32_t zqBitBuffer::bitsForRange(uint32_t span)
{
    return span == 0 ? 0 : zqBitOperations::highBitNumber(span) + 1;
}

bool zqBitBuffer::writeDataType(zqBufferDataType type)
{
    // The last argument must be false: a tag that asked for its own type info would call back here
    // without end.
    return !m_typeChecked || writeRangedUInt32(type, 0, 31, false);
}

// Reads the same 5 bits that writeDataType stores, but without looking at m_typeChecked; on an
// untagged buffer it would consume data. A result of 0 can be tag 0 or a failed read, and m_failed
// tells which.
uint32_t zqBitBuffer::readTypeTag()
{
    uint32_t tag = 0;
    if (!readBits(&tag, 5))
        return 0;
    return tag;
}

bool zqBitBuffer::readDataType(zqBufferDataType expected)
{
    if (!m_typeChecked)
        return true;
    uint32_t tag = 0;
    if (!readRangedUInt32(&tag, 0, 31, false))
        return false;
    // The tag is already consumed here, so after a mismatch the cursor stands behind it. m_failed
    // is not set by this case.
    if (tag != expected)
    {
        ZQ_LOG_ERR(kChannel, "Expected: %.39s , read: %.39s ", zqBufferDataTypeName(expected), zqBufferDataTypeName(tag));
        return false;
    }
    return true;
}

bool zqBitBuffer::writeRangedUInt32(uint32_t value, uint32_t begin, uint32_t end, bool withTypeInfo)
{
    ZQ_ASSERT_TEXT(end >= begin, "end >= begin", "zqBitBuffer::writeRangedUInt, end of range is less than the begining");
    if (withTypeInfo && m_typeChecked)
    {
        // Tags and bounds come to 5 + 5 + 32 + 5 + 32 = 79 bits ahead of the value.
        if (!writeDataType(ZQ_BUFFER_RANGED_UINT32) || !writeDataType(ZQ_BUFFER_UINT32) || !writeBits(&begin, 32) ||
            !writeDataType(ZQ_BUFFER_UINT32) || !writeBits(&end, 32))
            return false;
    }
    // Out-of-range values are clamped without an error: 12 in 0..10 is sent as 10.
    const uint32_t clamped = value < begin ? begin : (value > end ? end : value);
    const uint32_t offset = clamped - begin;
    // For 10..20 the span is 10, so 13 goes out as offset 3 in 4 bits.
    return writeBits(&offset, bitsForRange(end - begin));
}

bool zqBitBuffer::readRangedUInt32(uint32_t* out, uint32_t begin, uint32_t end, bool withTypeInfo)
{
    ZQ_ASSERT_TEXT(end >= begin, "end >= begin", "zqBitBuffer::writeRangedUInt, end of range is less than the begining");
    if (withTypeInfo && m_typeChecked)
    {
        uint32_t readBegin = 0, readEnd = 0;
        if (!readDataType(ZQ_BUFFER_RANGED_UINT32) || !readDataType(ZQ_BUFFER_UINT32) || !readBits(&readBegin, 32) ||
            !readDataType(ZQ_BUFFER_UINT32) || !readBits(&readEnd, 32))
            return false;
        // Different bounds are logged but do not fail the read; the value is still decoded with
        // the caller's range.
        if (readBegin != begin || readEnd != end)
            ZQ_LOG_ERR(kChannel, "Range error. Expected: (%u,%u), read: (%u,%u)", begin, end, readBegin, readEnd);
    }
    uint32_t offset = 0;
    if (!readBits(&offset, bitsForRange(end - begin)))
        return false;
    // On 64 bits: a hostile offset near the top of the range used to wrap below begin and be
    // clamped there instead of to end.
    const uint64_t u = uint64_t(begin) + offset;
    // The bit width can hold more than the range: 0..10 takes 4 bits, so 11 to 15 can arrive. They
    // become end, and the call still returns true.
    const bool inRange = ZQ_ASSERT_TEXT(u <= end, "u >= begin && u <= end",
                                        "zqBitBuffer::readRangedUInt32, read error u is out of range.");
    // A null out skips the value while the cursor moves past it.
    if (out)
        *out = inRange ? uint32_t(u) : end;
    return true;
}

bool zqBitBuffer::writeRangedInt32(int32_t value, int32_t begin, int32_t end)
{
    ZQ_ASSERT_TEXT(end >= begin, "end >= begin", "zqBitBuffer::writeRangedInt32, end of range is less than the begining");
    if (m_typeChecked)
    {
        if (!writeDataType(ZQ_BUFFER_RANGED_INT32) || !writeDataType(ZQ_BUFFER_INT32) || !writeBits(&begin, 32) ||
            !writeDataType(ZQ_BUFFER_INT32) || !writeBits(&end, 32))
            return false;
    }
    const int32_t clamped = value < begin ? begin : (value > end ? end : value);
    // Unsigned subtraction stays defined across the whole int32 range: -2 in -5..5 gives 3, and
    // INT32_MIN..INT32_MAX gives a span of 0xFFFFFFFF, or 32 bits.
    const uint32_t offset = uint32_t(clamped) - uint32_t(begin);
    return writeBits(&offset, bitsForRange(uint32_t(end) - uint32_t(begin)));
}

bool zqBitBuffer::readRangedInt32(int32_t* out, int32_t begin, int32_t end)
{
    ZQ_ASSERT_TEXT(end >= begin, "end >= begin", "zqBitBuffer::writeRangedInt32, end of range is less than the begining");
    if (m_typeChecked)
    {
        int32_t readBegin = 0, readEnd = 0;
        if (!readDataType(ZQ_BUFFER_RANGED_INT32) || !readDataType(ZQ_BUFFER_INT32) || !readBits(&readBegin, 32) ||
            !readDataType(ZQ_BUFFER_INT32) || !readBits(&readEnd, 32))
            return false;
        if (readBegin != begin || readEnd != end)
            ZQ_LOG_ERR(kChannel, "Range error. Expected: (%i,%i), read: (%i,%i)", begin, end, readBegin, readEnd);
    }
    uint32_t offset = 0;
    if (!readBits(&offset, bitsForRange(uint32_t(end) - uint32_t(begin))))
        return false;
    // begin plus a 32-bit offset may exceed int32, so the sum is formed and compared on 64 bits.
    const int64_t i = int64_t(begin) + offset;
    const bool inRange = ZQ_ASSERT_TEXT(i <= end, "i >= begin && i <= end",
                                        "zqBitBuffer::readRangedInt32, read error i is out of range.");
    if (out)
        *out = inRange ? int32_t(i) : end;
    return true;
}

// Warns when the range cannot be packed: both ends then send the value whole.
bool zqBitBuffer::floatRangeBits(float begin, float end, float precision, uint32_t* bits, uint64_t* steps)
{
    const auto unpacked = [] {
        ZQ_LOG_WARN(kChannel, "The numerical space defined by range/precision combination is too large. No "
                              "compression performed.");
        return false;
    };
    if (!std::isfinite(begin) || !std::isfinite(end) || !std::isfinite(precision) || precision <= 0.0f ||
        end < begin)
        return unpacked();
    // For 0..1 at precision 0.25 this is 4 steps, so offsets 0 to 4 need 3 bits. The result
    // depends on the arguments alone, so writer and reader take the same branch.
    const float s = (end - begin) / precision;
    // 2^32 steps and more need 33 bits or more; they used to go through an undefined
    // conversion to 32 bits. They are sent whole, as a too-large range always was.
    if (!std::isfinite(s) || s >= 4294967296.0f)
        return unpacked();
    // Truncation drops a partial last step: 0..1 at 0.3 has 3 steps, and the highest value that
    // can be sent is about 0.9.
    const uint64_t whole = uint64_t(s);
    *steps = whole;
    *bits = whole == 0 ? 0 : bitsForRange(uint32_t(whole));
    return true;
}

bool zqBitBuffer::writeFloatHeader(float begin, float end, float precision)
{
    if (!m_typeChecked)
        return true;
    const uint32_t b = floatBits(begin), e = floatBits(end), p = floatBits(precision);
    // One tag, then three tagged 32-bit values: 5 + 3 * 37 = 116 bits. The reader expects begin,
    // end and precision in this order.
    return writeDataType(ZQ_BUFFER_RANGED_FLOAT32) && writeDataType(ZQ_BUFFER_FLOAT32) && writeBits(&b, 32) &&
           writeDataType(ZQ_BUFFER_FLOAT32) && writeBits(&e, 32) && writeDataType(ZQ_BUFFER_FLOAT32) &&
           writeBits(&p, 32);
}

bool zqBitBuffer::readFloatHeader(float begin, float end, float precision)
{
    if (!m_typeChecked)
        return true;
    uint32_t b = 0, e = 0, p = 0;
    if (!readDataType(ZQ_BUFFER_RANGED_FLOAT32) || !readDataType(ZQ_BUFFER_FLOAT32) || !readBits(&b, 32) ||
        !readDataType(ZQ_BUFFER_FLOAT32) || !readBits(&e, 32) || !readDataType(ZQ_BUFFER_FLOAT32) ||
        !readBits(&p, 32))
        return false;
    // Compares bit patterns, so 0.0 and -0.0 count as different. As with the integer ranges, a
    // mismatch is only logged.
    if (b != floatBits(begin) || e != floatBits(end) || p != floatBits(precision))
        ZQ_LOG_ERR(kChannel, "Range error. Expected: (%f,%f,%f), read: (%f,%f,%f)", double(begin), double(end),
                   double(precision), double(bitsFloat(b)), double(bitsFloat(e)), double(bitsFloat(p)));
    return true;
}

bool zqBitBuffer::writeRangedFloat32(float value, float begin, float end, float precision)
{
    ZQ_ASSERT_TEXT(end >= begin, "end >= begin", "zqBitBuffer::writeRangedFloat32, end of range is less then the begining.");
    ZQ_ASSERT(precision > 0, "zqBitBuffer::writeRangedFloat32, precision must be positive.");
    if (!writeFloatHeader(begin, end, precision))
        return false;
    uint32_t bits = 0;
    uint64_t steps = 0;
    if (!floatRangeBits(begin, end, precision, &bits, &steps))
    {
        // Sent without clamping, so a value outside begin..end arrives unchanged.
        const uint32_t raw = floatBits(value);
        return writeDataType(ZQ_BUFFER_FLOAT32) && writeBits(&raw, 32);
    }
    // NaN clamps to begin (it compares false both ways); infinities clamp to the bounds.
    const float clamped = !(value >= begin) ? begin : (value > end ? end : value);
    // Adding 0.5 before truncation picks the nearest step. For 0..1 at 0.25, 0.6 gives 2.4 + 0.5 =
    // 2.9, so 2 is stored and 0.5 is read back.
    float q = (clamped - begin) / precision + 0.5f;
    // Caps the rounding at the last step: 1.0 in 0..1 at 0.3 gives about 3.83 but is held to 3.
    // Written as a negation so that a NaN is caught too.
    if (!(q <= float(steps)))
        q = float(steps);
    uint64_t quantum = uint64_t(q);
    if (quantum > steps)
        quantum = steps;
    const uint32_t stored = uint32_t(quantum);
    return writeBits(&stored, bits);
}

bool zqBitBuffer::readRangedFloat32(float* out, float begin, float end, float precision)
{
    ZQ_ASSERT_TEXT(end >= begin, "end >= begin", "zqBitBuffer::writeRangedFloat32, end of range is less then the begining.");
    ZQ_ASSERT(precision > 0, "zqBitBuffer::writeRangedFloat32, precision must be positive.");
    if (!readFloatHeader(begin, end, precision))
        return false;
    uint32_t bits = 0;
    uint64_t steps = 0;
    if (!floatRangeBits(begin, end, precision, &bits, &steps))
    {
        uint32_t raw = 0;
        if (!readDataType(ZQ_BUFFER_FLOAT32) || !readBits(&raw, 32))
            return false;
        if (out)
            *out = bitsFloat(raw);
        return true;
    }
    uint32_t stored = 0;
    if (!readBits(&stored, bits))
        return false;
    float f = begin + precision * float(stored);
    // Spare bit patterns can decode past end: for 0..1 at 0.25, a stored 7 gives 1.75 and is cut
    // to 1. Rounding in the multiplication can overshoot as well.
    if (!ZQ_ASSERT_TEXT(f >= begin && f <= end, "f >= begin && f <= end",
                        "zqBitBuffer::readRangedFloat32, read error f is out of range."))
        f = f < begin ? begin : end;
    if (out)
        *out = f;
    return true;
}

// Copies the other buffer's payload without its header, as this buffer has its own. Both must
// agree on type checking, or the reader would take tags for data.
bool zqBitBuffer::append(zqBitBuffer& other)
{
    if (other.m_typeChecked != m_typeChecked)
    {
        ZQ_LOG_ERR(kChannel, "Attempt made to append a zqBitBuffer that %s to a zqBitBuffer that %s.",
                   other.m_typeChecked ? "is type checked" : "is not type checked",
                   m_typeChecked ? "is type checked" : "is not type checked");
        return false;
    }
    if (other.m_maxWritePosition <= ZQ_BB_NUM_HEADER_BITS)
        return true;
    // Reading the payload moves the other buffer's cursor, so its place is kept and put back
    // below.
    const uint32_t saved = other.m_readPosition;
    other.m_readPosition = ZQ_BB_NUM_HEADER_BITS;
    const uint32_t bits = other.m_maxWritePosition - ZQ_BB_NUM_HEADER_BITS;
    auto* scratch = static_cast<uint8_t*>(zqMemory::allocate(other.m_size ? other.m_size : 1));
    // The scratch copy is byte-aligned, which leaves the shifting to readBits and writeBits. A
    // failed allocation or read stops the chain before anything is written here.
    bool ok = scratch && other.readBits(scratch, bits) && writeBits(scratch, bits);
    zqMemory::deallocate(scratch);
    // A cursor that was still inside the header is moved behind it.
    other.m_readPosition = saved < ZQ_BB_NUM_HEADER_BITS ? ZQ_BB_NUM_HEADER_BITS : saved;
    return ok;
}

// Without a text buffer it returns the name's length, not counting the terminator; after copying
// it returns 0. Types above 22 share the name of 22.
uint32_t zqBitBuffer::getDataTypeName(uint32_t type, char* text, uint32_t size)
{
    const char* name = zqBufferDataTypeName(type > 22 ? 22 : type);
    const uint32_t length = uint32_t(strlen(name));
    if (!text || size == 0)
        return length;
    // Leaves room for the terminator: with size 4, at most 3 characters are kept.
    const uint32_t kept = length < size - 1 ? length : size - 1;
    memcpy(text, name, kept);
    text[kept] = 0;
    return 0;
}
