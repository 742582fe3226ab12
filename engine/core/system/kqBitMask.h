#pragma once
// A row of bits stored in 32-bit words: bit n is bit (n mod 32) of word n / 32. Used for
// allocation maps and flag sets. The words are the elements of the unsigned-int list the
// mask is.
#include "engine/core/containers/kqDataList.h"
#include "engine/core/containers/kqObjectList.h"

namespace Vyx::Core
{

class kqBitMask : public kqUnsignedIntList
{
    KQ_DECLARE_CLASS(kqBitMask, kqUnsignedIntList)
public:
    kqBitMask() = default;

    kqResult setBitCount(unsigned count);
    unsigned getBitCount() const { return _bitCount; }
    int getWordCount() const { return _count; }
    const uint32_t* getWords() const { return data(); }

    void setAll();
    void clearAll();
    bool testBit(unsigned index) const;
    void setBit(unsigned index, bool value = true);
    void clearBit(unsigned index) { setBit(index, false); }
    kqResult appendBit(bool value);
    // Bits above the index move down by one; the count shrinks by one.
    kqResult removeBit(unsigned index);
    // Bits from the index move up by one (the last bit drops out; the count stays).
    kqResult insertBit(unsigned index, bool value);
    // Index of the first run of `length` bits equal to value; -1 when none; 0 for length <= 0.
    int findRun(int length, bool value) const;

    unsigned _bitCount = 0;
};

// Sets (value true) or clears count bits from first in a word array; nothing for count <= 0.
void kqSetBitRange(uint32_t* words, int first, int count, bool value);

// A list of bit masks, each held with a reference.
KQ_DECLARE_OBJECT_LIST(kqBitMaskList, kqBitMask)

} // namespace Vyx::Core
