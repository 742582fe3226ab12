// The class table's field sizes against the records' value sizes (kqKQBFieldSizes.h).
#include "engine/core/objectfiles/kqKQBFieldSizes.h"

#include <cstring>

#include "engine/core/object/kqMetaFieldKinds.h"

namespace Vyx::Core
{

namespace
{

// One element's size in the table and in records, for the kinds whose two sizes differ
// (table 0 otherwise); array kinds may hold any number of elements.
struct Widths
{
    uint32_t table = 0, image = 0;
    bool array = false;
};

Widths widthsOf(kqMetaField* kind)
{
    // Widths are per element, so a memory reference array holding 16 image bytes is four elements
    // and 32 bytes in the table.
    if (dynamic_cast<kqMemoryRefMetaField*>(kind))
        return {8, 4, dynamic_cast<kqMemoryRefArrayMetaField*>(kind) != nullptr};
    if (dynamic_cast<kqVectorMetaField*>(kind))
        return {12, 8, false};
    if (dynamic_cast<kqHandleMetaField*>(kind))
        return {4, 8, dynamic_cast<kqHandleArrayMetaField*>(kind) != nullptr};
    if (auto* compound = dynamic_cast<kqCompoundMetaField*>(kind))
    {
        // Member table sizes come from kqKQBTableSize, which calls back here, so nested compounds
        // are converted too. Equal sums need no conversion: a handle and a vector give 4 + 12 in
        // the table and 8 + 8 in records, and the compound counts as unchanged.
        Widths w;
        for (int32_t i = 0; i < compound->_fieldList.count; ++i)
        {
            w.table += kqKQBTableSize(compound->_fieldList[i]);
            w.image += compound->_fieldList[i]->getImageSize();
        }
        // A zero image size must not get through, because the callers divide by it.
        if (w.table != w.image && w.image)
            return {w.table, w.image, true};
    }
    return {};
}

uint32_t word(const uint8_t* in, bool swap)
{
    uint32_t v;
    // Copied rather than dereferenced: text stored in place can leave the next length at an
    // unaligned address.
    memcpy(&v, in, 4);
    return swap ? __builtin_bswap32(v) : v;
}

// One element's bytes of a compound in records (every member, as its image counts them).
uint32_t elementImage(kqCompoundMetaField* compound)
{
    uint32_t n = 0;
    for (int32_t i = 0; i < compound->_fieldList.count; ++i)
        n += compound->_fieldList[i]->getImageSize();
    return n;
}

// The values of a string or compound kind that imageBytes hold.
uint32_t valuesIn(kqMetaField* kind, uint32_t imageBytes)
{
    if (auto* compound = dynamic_cast<kqCompoundMetaField*>(kind))
    {
        uint32_t element = elementImage(compound);
        return element ? imageBytes / element : 0;
    }
    // Strings count as 4-byte positions here, so 12 image bytes mean three strings.
    return imageBytes / 4;
}

// Walks count values of the kind with their strings in place, from at; false past avail.
bool walkInline(kqMetaField* kind, uint32_t count, const uint8_t* in, uint32_t avail, uint32_t& at, bool swap)
{
    if (dynamic_cast<kqStringMetaField*>(kind))
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            // Compared by subtraction because at stays within avail after each checked step, so
            // avail - at cannot wrap, whereas at plus a large length could.
            if (avail - at < 4)
                return false;
            int32_t length = int32_t(word(in + at, swap));
            at += 4;
            // A zero or negative length has no characters after it and takes just its 4 bytes.
            if (length > 0)
            {
                if (uint32_t(length) > avail - at)
                    return false;
                at += uint32_t(length);
            }
        }
        return true;
    }
    if (auto* compound = dynamic_cast<kqCompoundMetaField*>(kind))
    {
        for (uint32_t e = 0; e < count; ++e)
            for (int32_t i = 0; i < compound->_fieldList.count; ++i)
            {
                kqMetaField* m = compound->_fieldList[i];
                // Members that are not persistent have no bytes in the in-place form, although
                // elementImage counts them in the element's size.
                if (!m->isPersistent())
                    continue;
                if (kqKQBHoldsText(m))
                {
                    if (!walkInline(m, valuesIn(m, m->getImageSize()), in, avail, at, swap))
                        return false;
                }
                else
                {
                    if (m->getImageSize() > avail - at)
                        return false;
                    at += m->getImageSize();
                }
            }
        return true;
    }
    uint32_t bytes = kind->getImageSize() * count;
    if (bytes > avail - at)
        return false;
    at += bytes;
    return true;
}

} // namespace

uint32_t kqKQBInlineElements(kqMetaField* kind, const uint8_t* in, uint32_t bytes, bool swap)
{
    uint32_t count = 0, at = 0;
    // Every element takes at least its 4-byte length: fewer bytes left are the padding.
    while (bytes - at >= 4)
    {
        // A failed walk gives UINT32_MAX, which keeps it apart from 0, the result for an empty
        // block. A 12-byte block with one string of length 5 uses 9 bytes and gives 1, the last 3
        // being padding.
        if (!walkInline(kind, 1, in, bytes, at, swap))
            return UINT32_MAX;
        ++count;
    }
    return count;
}

uint32_t kqKQBTableSize(kqMetaField* field)
{
    Widths w = widthsOf(field);
    return w.table ? field->getImageSize() / w.image * w.table : field->getImageSize();
}

uint32_t kqKQBTableSizeOfImage(kqMetaField* kind, uint32_t imageBytes)
{
    Widths w = kind ? widthsOf(kind) : Widths{};
    return w.table ? imageBytes / w.image * w.table : imageBytes;
}

uint32_t kqKQBImageBytes(kqMetaField* kind, uint32_t tableSize, bool tableSizes)
{
    Widths w = kind ? widthsOf(kind) : Widths{};
    if (!w.table)
        return tableSize;
    // For a memory reference array, a table size of 24 is three elements and gives 12 record
    // bytes, while 20 is no multiple of 8 and is refused. Read as an image size, 20 is returned
    // unchanged.
    if (tableSizes)
        return tableSize % w.table ? UINT32_MAX : tableSize / w.table * w.image;
    return tableSize % w.image ? UINT32_MAX : tableSize;
}

int kqKQBSizeVote(kqMetaField* kind, uint32_t tableSize)
{
    Widths w = kind ? widthsOf(kind) : Widths{};
    if (!w.table || !tableSize)
        return 0;
    // A single memory reference votes 1 for size 8 and -1 for size 4. An array of them votes -1
    // for 12 but 0 for 16, which both readings fit.
    bool table = w.array ? tableSize % w.table == 0 : tableSize == w.table;
    bool image = w.array ? tableSize % w.image == 0 : tableSize == w.image;
    return table == image ? 0 : table ? 1 : -1;
}

// Looks through nested compounds and skips members that are not persistent, as walkInline does, so
// both agree on which members have text to walk.
bool kqKQBHoldsText(kqMetaField* kind)
{
    if (dynamic_cast<kqStringMetaField*>(kind))
        return true;
    if (auto* compound = dynamic_cast<kqCompoundMetaField*>(kind))
        for (int32_t i = 0; i < compound->_fieldList.count; ++i)
            if (compound->_fieldList[i]->isPersistent() && kqKQBHoldsText(compound->_fieldList[i]))
                return true;
    return false;
}

uint32_t kqKQBInlineExtent(kqMetaField* kind, uint32_t imageBytes, const uint8_t* in, uint32_t avail, bool swap)
{
    // Without text the extent is the image size rounded up to 4, so 6 bytes take 8.
    if (!kqKQBHoldsText(kind))
        return (imageBytes + 3) / 4 * 4 <= avail ? (imageBytes + 3) / 4 * 4 : 0;
    uint32_t count = valuesIn(kind, imageBytes);
    uint32_t at = 0;
    if (!walkInline(kind, count, in, avail, at, swap))
        return 0;
    // Rounding can step past avail even when the text itself fitted, hence the second comparison.
    at = (at + 3) & ~3u;
    return at <= avail ? at : 0;
}

} // namespace Vyx::Core
