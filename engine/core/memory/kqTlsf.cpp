/*
 * Manages a caller-supplied memory range as a heap whose free blocks hang in lists sorted by size
 * class, with two levels of bitmaps to find a fitting list without scanning. The control data sits
 * at the start of the range and the blocks follow it back to back, each reaching the next through
 * its size. Allocation takes a block off a list, splits off the excess and marks it used; freeing
 * marks it free, merges it with free neighbours and lists the result. Two free blocks therefore
 * never stay adjacent, and the flags in each size word must agree with the neighbouring block.
 */
#include "engine/core/memory/kqTlsf.h"

#include <cstddef>
#include <cstring>

namespace Vyx::Core
{

namespace
{

// Payload sizes are multiples of 8, which leaves the low bits of the size word for these flags.
constexpr size_t kFreeBit = 1;
constexpr size_t kPrevFreeBit = 2;
constexpr size_t kPayloadOffset = 2 * sizeof(size_t); // predecessor word + size word

struct Block
{
    // This word is also the last word of the previous block's payload, so a used block pays only
    // for its size word.
    Block* prevPhys; // valid only while the previous block is free
    size_t size;
    // Both list links lie in the payload and hold meaning only while the block is free.
    Block* nextFree;
    Block* prevFree;
};
static_assert(sizeof(Block) == kPayloadOffset + 2 * sizeof(void*));
static_assert(offsetof(Block, size) + sizeof(size_t) == kPayloadOffset, "the size word ends where the payload starts");

struct Control
{
    // Ends every list in place of a null pointer, so unlinking can write to the next block without
    // a test.
    Block null;
    // A bit here is set exactly when that level's second bitmap is nonzero, and a bit there
    // exactly when its list has a block.
    uint32_t flBitmap;
    uint32_t slBitmap[kqTlsfFirstLevelCount];
    Block* blocks[kqTlsfFirstLevelCount][kqTlsfSecondLevelCount];
};

constexpr size_t kControlSize = (sizeof(Control) + kqTlsfAlignment - 1) & ~(kqTlsfAlignment - 1);

inline int fls(size_t v)
{
    return v ? 63 - __builtin_clzll(uint64_t(v)) : -1;
}
inline int ffs(uint32_t v)
{
    return v ? __builtin_ctz(v) : -1;
}

inline size_t bsize(const Block* b)
{
    return b->size & ~(kFreeBit | kPrevFreeBit);
}
inline void setSize(Block* b, size_t s)
{
    b->size = s | (b->size & (kFreeBit | kPrevFreeBit));
}
inline bool isFree(const Block* b)
{
    return b->size & kFreeBit;
}
inline bool isPrevFree(const Block* b)
{
    return b->size & kPrevFreeBit;
}
inline char* payload(const Block* b)
{
    return reinterpret_cast<char*>(const_cast<Block*>(b)) + kPayloadOffset;
}
inline Block* fromPayload(const void* p)
{
    return reinterpret_cast<Block*>(const_cast<char*>(static_cast<const char*>(p)) - kPayloadOffset);
}
inline Block* offsetBlock(const void* p, ptrdiff_t d)
{
    return reinterpret_cast<Block*>(const_cast<char*>(static_cast<const char*>(p)) + d);
}
inline Block* nextPhys(const Block* b)
{
    // Steps back one word because the next header begins inside this payload. With the block at
    // offset 0 and size 24, the payload starts at 16, the next block at 32 and its payload at 48.
    return offsetBlock(payload(b), ptrdiff_t(bsize(b)) - ptrdiff_t(sizeof(size_t)));
}
inline Block* linkNext(Block* b)
{
    Block* n = nextPhys(b);
    n->prevPhys = b;
    return n;
}
inline void markFree(Block* b)
{
    // The link is written into the tail of the freed payload, which no longer belongs to the
    // caller.
    Block* n = linkNext(b);
    n->size |= kPrevFreeBit;
    b->size |= kFreeBit;
}
inline void markUsed(Block* b)
{
    nextPhys(b)->size &= ~kPrevFreeBit;
    b->size &= ~kFreeBit;
}

// Payload sizes are 16k + 8, at least the minimum.
inline size_t adjust(size_t size)
{
    if (size == 0 || size > kqTlsfMaxBlockSize)
        return 0;
    // Adding the size word before rounding keeps the following payload aligned: 100 becomes (100 +
    // 8 + 15) rounded down to 112, minus 8, which is 104.
    size_t a = ((size + sizeof(size_t) + kqTlsfAlignment - 1) & ~(kqTlsfAlignment - 1)) - sizeof(size_t);
    if (a < kqTlsfMinBlockSize)
        a = kqTlsfMinBlockSize;
    return a > kqTlsfMaxBlockSize ? 0 : a;
}

inline void mappingInsert(size_t size, int* fl, int* sl)
{
    if (size < kqTlsfSmallBlockSize)
    {
        *fl = 0;
        *sl = int(size / (kqTlsfSmallBlockSize / kqTlsfSecondLevelCount));
    }
    else
    {
        // The top bit selects the first level and the bits right below it the second; the xor
        // strips the leading one. If there were 32 second-level lists, size 1000 would give f = 9,
        // 1000 >> 4 = 62 and 62 ^ 32 = 30.
        int f = fls(size);
        *sl = int(size >> (f - kqTlsfSecondLevelLog2)) ^ kqTlsfSecondLevelCount;
        *fl = f - (kqTlsfFirstLevelShift - 1);
    }
}

inline void mappingSearch(size_t size, int* fl, int* sl)
{
    // Rounds up to the next list boundary so that whatever block heads the list is large enough.
    // With 32 lists again, 1000 becomes 1015 and maps to list 31, which starts at 1008, because
    // list 30 may hold blocks of 992.
    if (size >= kqTlsfSmallBlockSize)
        size += (size_t(1) << (fls(size) - kqTlsfSecondLevelLog2)) - 1;
    mappingInsert(size, fl, sl);
}

Block* searchSuitable(Control* c, int* fli, int* sli)
{
    int fl = *fli, sl = *sli;
    // The rounding can push a very large request past the last level.
    if (fl >= kqTlsfFirstLevelCount)
        return nullptr;
    uint32_t slMap = c->slBitmap[fl] & (~0u << sl);
    if (!slMap)
    {
        // Shifting a 32-bit value by 32 is undefined, hence the guard.
        uint32_t flMap = fl + 1 < 32 ? c->flBitmap & (~0u << (fl + 1)) : 0;
        if (!flMap)
            return nullptr;
        fl = ffs(flMap);
        *fli = fl;
        slMap = c->slBitmap[fl];
    }
    sl = ffs(slMap);
    *sli = sl;
    return c->blocks[fl][sl];
}

// The head of a list is known by its slot, so its own predecessor link is never read: taking
// the head off a list (what nearly every allocation does) leaves the next block's link as it
// is and does not touch that block at all. Links of blocks behind the head are exact.
void removeFree(Control* c, Block* b, int fl, int sl)
{
    Block* next = b->nextFree;
    if (c->blocks[fl][sl] == b)
    {
        c->blocks[fl][sl] = next;
        if (next == &c->null)
        {
            // A bit left set on an empty list would lead later searches to the null block.
            c->slBitmap[fl] &= ~(1u << sl);
            if (!c->slBitmap[fl])
                c->flBitmap &= ~(1u << fl);
        }
        return;
    }
    Block* prev = b->prevFree;
    prev->nextFree = next;
    next->prevFree = prev;
}

void insertFree(Control* c, Block* b, int fl, int sl)
{
    Block* cur = c->blocks[fl][sl];
    b->nextFree = cur;
    cur->prevFree = b; // cur stops being the head (the null block's link is never read)
    c->blocks[fl][sl] = b;
    c->flBitmap |= 1u << fl;
    c->slBitmap[fl] |= 1u << sl;
}

void removeBlock(Control* c, Block* b)
{
    int fl, sl;
    // The list is derived from the size, so a block has to be unlinked before its size changes.
    mappingInsert(bsize(b), &fl, &sl);
    removeFree(c, b, fl, sl);
}
void insertSized(Control* c, Block* b, size_t size)
{
    int fl, sl;
    mappingInsert(size, &fl, &sl);
    insertFree(c, b, fl, sl);
}
void insertBlock(Control* c, Block* b)
{
    int fl, sl;
    mappingInsert(bsize(b), &fl, &sl);
    insertFree(c, b, fl, sl);
}

inline bool canSplit(const Block* b, size_t size)
{
    // Leaves the remainder at least 24 payload bytes, enough for its two list links and the next
    // block's back link.
    return bsize(b) >= sizeof(Block) + size;
}

// Splits b after `size` payload bytes; the remainder is marked free. The block after the
// remainder is only linked back, not read: when b was free its previous-free bit is set
// already (reading it is the cache miss of every split), and a caller splitting a used
// block sets it.
Block* split(Block* b, size_t size, size_t restFlags)
{
    Block* rest = offsetBlock(payload(b), ptrdiff_t(size) - ptrdiff_t(sizeof(size_t)));
    // Must be computed before b's size is overwritten. Splitting 200 at 104 leaves 200 - 104 - 8 =
    // 88.
    size_t restSize = bsize(b) - (size + kqTlsfBlockOverhead);
    rest->size = restSize | kFreeBit | restFlags; // one write of a line not yet in the cache
    setSize(b, size);
    // Linked from the sizes in hand: nothing written above is read back.
    offsetBlock(payload(rest), ptrdiff_t(restSize) - ptrdiff_t(sizeof(size_t)))->prevPhys = rest;
    return rest;
}

Block* absorb(Block* prev, Block* b)
{
    // The absorbed block's size word becomes payload, and prev keeps its own flags.
    setSize(prev, bsize(prev) + bsize(b) + kqTlsfBlockOverhead);
    linkNext(prev);
    return prev;
}

Block* mergePrev(Control* c, Block* b)
{
    if (isPrevFree(b))
    {
        Block* prev = b->prevPhys;
        removeBlock(c, prev);
        b = absorb(prev, b);
    }
    return b;
}

Block* mergeNext(Control* c, Block* b)
{
    Block* n = nextPhys(b);
    if (isFree(n))
    {
        removeBlock(c, n);
        b = absorb(b, n);
    }
    return b;
}

void trimFree(Control* c, Block* b, size_t size)
{
    if (canSplit(b, size))
    {
        size_t restSize = bsize(b) - (size + kqTlsfBlockOverhead);
        Block* rest = split(b, size, kPrevFreeBit);
        // b is still free at this point, so its last payload word may hold the link; marking b
        // used later clears the flag on the remainder.
        rest->prevPhys = b;
        insertSized(c, rest, restSize);
    }
}

void trimUsed(Control* c, Block* b, size_t size)
{
    if (canSplit(b, size))
    {
        // The remainder gets no back link, since that word is the tail of b's live payload.
        Block* rest = split(b, size, 0);
        nextPhys(rest)->size |= kPrevFreeBit; // b was used: its next did not know a free block
        // The block behind the remainder may be free already, and the two have to become one.
        rest = mergeNext(c, rest);
        insertBlock(c, rest);
    }
}

Block* trimFreeLeading(Control* c, Block* b, size_t gap)
{
    Block* rest = b;
    // One size word less than the gap, so the remainder's payload starts exactly `gap` bytes after
    // b's.
    if (canSplit(b, gap - kqTlsfBlockOverhead))
    {
        rest = split(b, gap - kqTlsfBlockOverhead, kPrevFreeBit);
        linkNext(b);
        insertBlock(c, b);
    }
    return rest;
}

Block* locateFree(Control* c, size_t size)
{
    int fl = 0, sl = 0;
    if (!size)
        return nullptr;
    mappingSearch(size, &fl, &sl);
    Block* b = searchSuitable(c, &fl, &sl);
    if (!b || b == &c->null)
        return nullptr;
    removeFree(c, b, fl, sl);
    return b;
}

void* prepareUsed(Control* c, Block* b, size_t size)
{
    if (!b)
        return nullptr;
    // Trimming comes first because it relies on b still being marked free.
    trimFree(c, b, size);
    markUsed(b);
    return payload(b);
}

Block* firstBlock(Control* c)
{
    return offsetBlock(c, ptrdiff_t(kControlSize));
}

} // namespace

size_t kqTlsfGetOverhead()
{
    return kControlSize;
}
size_t kqTlsfMinimumPoolSize()
{
    return kControlSize + kqTlsfPoolEdges + kqTlsfMinBlockSize;
}
size_t kqTlsfMaximumPoolSize()
{
    return kControlSize + kqTlsfPoolEdges + kqTlsfMaxBlockSize;
}
size_t kqTlsfAdjustRequest(size_t size)
{
    return adjust(size);
}

kqTlsf kqTlsfCreate(void* memory, size_t bytes)
{
    if (!memory || (uintptr_t(memory) & (kqTlsfAlignment - 1)))
        return nullptr;
    if (bytes < kqTlsfMinimumPoolSize() || bytes > kqTlsfMaximumPoolSize())
        return nullptr;
    auto* c = static_cast<Control*>(memory);
    c->null.nextFree = c->null.prevFree = &c->null;
    c->null.prevPhys = nullptr;
    c->null.size = 0;
    c->flBitmap = 0;
    for (int i = 0; i < kqTlsfFirstLevelCount; ++i)
    {
        c->slBitmap[i] = 0;
        for (int j = 0; j < kqTlsfSecondLevelCount; ++j)
            c->blocks[i][j] = &c->null;
    }
    size_t avail = bytes - kControlSize - kqTlsfPoolEdges;
    // Largest size of the form 16k + 8 that fits: 1010 available bytes give 1000.
    size_t s = ((avail - sizeof(size_t)) & ~(kqTlsfAlignment - 1)) + sizeof(size_t);
    Block* b = firstBlock(c);
    b->prevPhys = nullptr;
    // The clear previous-free bit keeps merging from ever stepping back into the control data.
    b->size = s | kFreeBit; // previous "block" (the control data) is used
    insertBlock(c, b);
    Block* end = linkNext(b);
    // The zero size ends heap walks, and being marked used stops a merge from running past the
    // end.
    end->size = kPrevFreeBit; // size 0, used, previous free
    return c;
}

void kqTlsfDestroy(kqTlsf) {}

void* kqTlsfMalloc(kqTlsf t, size_t size)
{
    auto* c = static_cast<Control*>(t);
    size_t a = adjust(size);
    return prepareUsed(c, locateFree(c, a), a);
}

void* kqTlsfMemalign(kqTlsf t, size_t alignment, size_t size)
{
    auto* c = static_cast<Control*>(t);
    // Ordinary payloads already have this alignment.
    if (alignment <= kqTlsfAlignment)
        return kqTlsfMalloc(t, size);
    size_t a = adjust(size);
    if (!a)
        return nullptr;
    const size_t gapMinimum = sizeof(Block);
    // Covers the worst leading gap, including the extra step taken below.
    size_t withGap = adjust(a + alignment + gapMinimum);
    if (!withGap)
        return nullptr;
    Block* b = locateFree(c, withGap);
    if (!b)
        return nullptr;
    uintptr_t p = uintptr_t(payload(b));
    uintptr_t aligned = (p + alignment - 1) & ~uintptr_t(alignment - 1);
    size_t gap = aligned - p;
    // A gap this small cannot hold a free block, so the address moves on to a later boundary. For
    // alignment 64 and a payload at 0x1030, 0x1040 leaves only 16 bytes, so 0x1080 is used with a
    // gap of 80.
    if (gap && gap < gapMinimum)
    {
        size_t remain = gapMinimum - gap;
        size_t offset = remain > alignment ? remain : alignment;
        aligned = (aligned + offset + alignment - 1) & ~uintptr_t(alignment - 1);
        gap = aligned - p;
    }
    if (gap)
        b = trimFreeLeading(c, b, gap);
    return prepareUsed(c, b, a);
}

void kqTlsfFree(kqTlsf t, void* ptr)
{
    if (!ptr)
        return;
    auto* c = static_cast<Control*>(t);
    Block* b = fromPayload(ptr);
    // Marking comes before merging, so the following block already carries its previous-free bit
    // and link; listing waits until the final size is known.
    markFree(b);
    b = mergePrev(c, b);
    b = mergeNext(c, b);
    insertBlock(c, b);
}

void* kqTlsfRealloc(kqTlsf t, void* ptr, size_t size)
{
    auto* c = static_cast<Control*>(t);
    if (!ptr)
        return kqTlsfMalloc(t, size);
    size_t a = adjust(size);
    // A size of 0 also ends here: null is returned and the old block remains allocated.
    if (!a)
        return nullptr;
    Block* b = fromPayload(ptr);
    Block* n = nextPhys(b);
    size_t cur = bsize(b);
    size_t combined = cur + bsize(n) + kqTlsfBlockOverhead;
    // Moves only when the next block is in use or too small even when joined. When the new
    // allocation fails, the old block is kept.
    if (a > cur && (!isFree(n) || a > combined))
    {
        void* p = kqTlsfMalloc(t, size);
        if (p)
        {
            memcpy(p, ptr, cur < size ? cur : size);
            kqTlsfFree(t, ptr);
        }
        return p;
    }
    if (a > cur)
    {
        mergeNext(c, b);
        // The block after the absorbed one still has its previous-free bit set, and this clears
        // it.
        markUsed(b);
    }
    // Returns the excess after growing as well as shrinking. A 104-byte block joined with a free
    // 88-byte one holds 200; a need of 136 gives back 200 - 136 - 8 = 56.
    trimUsed(c, b, a);
    return ptr;
}

void kqTlsfWalkHeap(kqTlsf t, kqTlsfWalker walker, void* user)
{
    auto* c = static_cast<Control*>(t);
    // The block's size is read again after the walker returns, so the walker must not allocate or
    // free in this heap.
    for (Block* b = firstBlock(c); bsize(b) != 0; b = nextPhys(b))
        walker(payload(b), bsize(b), !isFree(b), user);
}

// Answers 0 for a consistent heap, otherwise the negated number of failed checks. The first pass
// compares lists with bitmaps and size classes, the second compares physical neighbours.
int kqTlsfCheck(kqTlsf t)
{
    auto* c = static_cast<Control*>(t);
    int findings = 0;
    auto expect = [&](bool ok) { findings += ok ? 0 : 1; };
    for (int i = 0; i < kqTlsfFirstLevelCount; ++i)
        for (int j = 0; j < kqTlsfSecondLevelCount; ++j)
        {
            bool flBit = c->flBitmap & (1u << i);
            bool slBit = c->slBitmap[i] & (1u << j);
            Block* b = c->blocks[i][j];
            if (!flBit)
                expect(!c->slBitmap[i]);
            if (!slBit)
            {
                expect(b == &c->null);
                continue;
            }
            expect(c->slBitmap[i] != 0 && b != &c->null);
            for (; b != &c->null; b = b->nextFree)
            {
                int fl, sl;
                expect(isFree(b));
                expect(!isPrevFree(b)); // free neighbours are always merged
                expect(!isFree(nextPhys(b)));
                expect(isPrevFree(nextPhys(b)));
                expect(bsize(b) >= kqTlsfMinBlockSize);
                mappingInsert(bsize(b), &fl, &sl);
                expect(fl == i && sl == j);
                if (findings > 64)
                    return -findings;
            }
        }
    bool prevFree = false;
    for (Block* b = firstBlock(c);; b = nextPhys(b))
    {
        // Tested before the end check so that the closing block's flag is covered too.
        expect(isPrevFree(b) == prevFree);
        if (prevFree)
            expect(b->prevPhys && nextPhys(b->prevPhys) == b);
        if (bsize(b) == 0 || findings > 64)
            break;
        prevFree = isFree(b);
    }
    return -findings;
}

} // namespace Vyx::Core
