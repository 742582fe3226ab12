/*
 * Implements a growable row of bits on top of a list of 32-bit words, plus a helper that works on
 * a plain word array. Growth, appending and removal go through setBitCount, which keeps the word
 * count in step with the bit count; single bits go through testBit and setBit, which ignore an
 * index outside the mask.
 */
#include "engine/core/system/kqBitMask.h"

#include <climits>

#include "engine/core/memory/kqAllocation.h"
#include "engine/core/object/kqFieldRegistrar.h"

namespace Vyx::Core
{

kqResult kqBitMask::setBitCount(unsigned count)
{
    // Widened to 64 bits so that adding 31 cannot wrap; 33 bits need 2 words.
    uint64_t words64 = (uint64_t(count) + 31) / 32;
    if (words64 > uint64_t(INT32_MAX / 4))
        return kFailure;
    int words = int(words64);
    if (words > _capacity && reserveFor(words, int32_t(sizeof(uint32_t))) != kSuccess)
        return kFailure;
    uint32_t* bits = data();
    // Shrinking leaves old bits in the storage and setAll fills whole words, so growth must clear
    // what it exposes. With 5 old bits the mask is 0x1F, which keeps bits 0 to 4.
    if (count > _bitCount)
    {
        // Bits from the old count to the end of its last word, then the new words, are zero.
        if (_bitCount % 32)
            bits[_bitCount / 32] &= (1u << (_bitCount % 32)) - 1u;
        for (int w = int((uint64_t(_bitCount) + 31) / 32); w < words; ++w)
            bits[w] = 0;
    }
    _count = words;
    _bitCount = count;
    return kSuccess;
}

void kqBitMask::setAll()
{
    uint32_t* bits = data();
    for (int i = 0; i < _count; ++i)
        bits[i] = 0xFFFFFFFFu;
}

void kqBitMask::clearAll()
{
    uint32_t* bits = data();
    for (int i = 0; i < _count; ++i)
        bits[i] = 0;
}

bool kqBitMask::testBit(unsigned index) const
{
    const uint32_t* bits = data();
    return index < _bitCount && ((bits[index / 32] >> (index % 32)) & 1u);
}

void kqBitMask::setBit(unsigned index, bool value)
{
    uint32_t* bits = data();
    if (index >= _bitCount)
        return;
    if (value)
        bits[index / 32] |= 1u << (index % 32);
    else
        bits[index / 32] &= ~(1u << (index % 32));
}

kqResult kqBitMask::appendBit(bool value)
{
    // At the largest count, adding 1 would wrap to 0 and empty the mask.
    if (_bitCount == 0xFFFFFFFFu || setBitCount(_bitCount + 1) != kSuccess)
        return kFailure;
    setBit(_bitCount - 1, value);
    return kSuccess;
}

kqResult kqBitMask::removeBit(unsigned index)
{
    if (index >= _bitCount)
        return kFailure;
    // Runs upwards so that each bit is read before it is overwritten.
    for (unsigned i = index; i + 1 < _bitCount; ++i)
        setBit(i, testBit(i + 1));
    return setBitCount(_bitCount - 1);
}

kqResult kqBitMask::insertBit(unsigned index, bool value)
{
    if (index >= _bitCount)
        return kFailure;
    // Runs downwards for the same reason; the old last bit is the first one lost.
    for (unsigned i = _bitCount - 1; i > index; --i)
        setBit(i, testBit(i - 1));
    setBit(index, value);
    return kSuccess;
}

int kqBitMask::findRun(int length, bool value) const
{
    if (length <= 0)
        return 0;
    if (unsigned(length) > _bitCount)
        return -1;
    unsigned run = 0;
    for (unsigned i = 0; i < _bitCount; ++i)
    {
        // A mismatch restarts the run. For bits 0, 1, 1 and length 2 the run is full at i = 2, so
        // the answer is 2 + 1 - 2 = 1.
        run = testBit(i) == value ? run + 1 : 0;
        if (run == unsigned(length))
            return int(i + 1 - run);
    }
    return -1;
}

void kqSetBitRange(uint32_t* words, int first, int count, bool value)
{
    // The last test keeps first + count from overflowing. The array's length is unknown here, so
    // the caller must supply enough words.
    if (!words || count <= 0 || first < 0 || first > INT_MAX - count)
        return;
    for (int i = first; i < first + count; ++i)
    {
        if (value)
            words[i / 32] |= 1u << (i % 32);
        else
            words[i / 32] &= ~(1u << (i % 32));
    }
}

KQ_OBJECT_LIST_ROWS(kqBitMaskList, kqBitMask)

} // namespace Vyx::Core
