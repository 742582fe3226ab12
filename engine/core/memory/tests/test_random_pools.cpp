// Randomised allocate / reallocate / free on every region pool against a shadow model:
// contents survive, blocks never overlap, integrity holds every 1,000 operations, and the
// statistics return to their empty values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "engine/core/memory/kqAliasMemoryPool.h"
#include "engine/core/memory/kqBinMemoryPool.h"
#include "engine/core/memory/kqBlockMemoryPool.h"
#include "engine/core/memory/kqFixedMemoryPool.h"
#include "engine/core/memory/kqHeapMemoryPool.h"
#include "engine/core/memory/kqStackMemoryPool.h"
#include "engine/core/memory/tests/support_pools.h"

namespace Vyx::Core
{
namespace
{

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kOperations = 200000; // the sanitizer builds run a fifth of the normal count
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Clang reports sanitizers through __has_feature. The call sits in a nested #if because a
// preprocessor without that operator cannot parse it, even behind a defined() test on the same
// line.
constexpr int kOperations = 200000;
#else
constexpr int kOperations = 1000000;
#endif
#else
constexpr int kOperations = 1000000;
#endif

// 4 MiB, handed whole to the pool under test.
constexpr size_t kRegion = 4 << 20;
constexpr size_t kMarked = 32; // bytes checked at each end of a block

// One block the test believes is allocated. The tag and size are all that is needed to recompute
// the expected bytes, so no copy of the contents is kept.
struct Live
{
    uint8_t* p;
    // The size requested, not whatever the pool may have rounded it to.
    size_t size;
    uint8_t tag;
};

// Marks the first bytes with the tag and, for larger blocks, the last bytes with its twin.
void mark(const Live& b)
{
    memset(b.p, b.tag, std::min(b.size, kMarked));
    // Below 64 bytes the two marks would overlap and the tail would overwrite part of the head, so
    // such blocks carry the head mark only. At exactly 64 the marks meet and cover the block.
    if (b.size >= 2 * kMarked)
        memset(b.p + b.size - kMarked, uint8_t(b.tag ^ 0x5A), kMarked);
}

// The first min(size, upTo) marked bytes still hold the tag.
bool headIntact(const Live& b, size_t upTo)
{
    // upTo matters after a shrink: going from 4096 to 20 bytes gives min(4096, 32, 20) = 20, so
    // nothing past the new end is read.
    size_t n = std::min({b.size, kMarked, upTo});
    for (size_t i = 0; i < n; ++i)
        if (b.p[i] != b.tag)
            return false;
    return true;
}

// Checks exactly what mark() wrote, so its size threshold and XOR value must stay in step with
// that function.
bool intact(const Live& b)
{
    if (!headIntact(b, b.size))
        return false;
    if (b.size >= 2 * kMarked)
        for (size_t i = b.size - kMarked; i < b.size; ++i)
            if (b.p[i] != uint8_t(b.tag ^ 0x5A))
                return false;
    return true;
}

struct Setup
{
    const char* name;
    // Both bounds are inclusive, as uniform_int_distribution draws from a closed range.
    size_t minSize, maxSize;
    // Builds the pool under test in `holder`; returns it active.
    std::function<kqMemoryPool*(std::vector<std::unique_ptr<kqMemoryPool>>& holder, uint8_t* region)> make;
};

// The holder owns the pool; the returned pointer stays valid when the vector grows, since only the
// unique_ptr moves. The downcast is sound because the last element was just created as a T.
template <class T> T* own(std::vector<std::unique_ptr<kqMemoryPool>>& h)
{
    h.emplace_back(new T);
    return static_cast<T*>(h.back().get());
}

// Blocks of a pool, including a forked pool's inner pool.
uint32_t blocksOf(const kqMemoryPool* pool)
{
    uint32_t n = pool->getBlocksAllocated();
    if (auto* f = dynamic_cast<const kqForkedMemoryPool*>(pool); f && f->_smallPool)
        n += f->_smallPool->getBlocksAllocated();
    return n;
}

// Returns void because the ASSERT macros leave the function with a plain return.
void runShadow(const Setup& s, uint32_t seed)
{
    // Declared before the holder so that it is destroyed after it: the pools go first, while their
    // memory still exists.
    test::Region region(kRegion);
    std::vector<std::unique_ptr<kqMemoryPool>> holder;
    kqMemoryPool* pool = s.make(holder, region.bytes);
    ASSERT_NE(pool, nullptr) << s.name;
    ASSERT_TRUE(pool->isActive()) << s.name;
    // Baseline taken after activation. Later checks compare with it rather than with zero, so
    // anything a pool counts while empty cancels out.
    const kqMemoryPool::Statistics empty = pool->getStatistics();

    std::mt19937 rng(seed);
    std::uniform_int_distribution<size_t> sizeDist(s.minSize, s.maxSize);
    std::vector<Live> live;
    live.reserve(4096);
    uint8_t nextTag = 1;
    // 600 blocks of at most 4096 bytes ask for 2,457,600 bytes, which is below the region's
    // 4,194,304 before overhead and fragmentation.
    const size_t liveCap = 600;
    for (int op = 1; op <= kOperations; ++op)
    {
        uint32_t r = rng() % 100;
        // Below the cap the mix is 45% allocate, 25% reallocate, 30% free. At the cap, rolls under
        // 45 fall through to reallocation. An empty list forces an allocation, so the modulo by
        // live.size() further down never divides by zero.
        if (live.empty() || (r < 45 && live.size() < liveCap))
        {
            size_t n = sizeDist(rng);
            auto* p = static_cast<uint8_t*>(kqMemoryPool::allocate(pool, n));
            // A null result is accepted as a full pool, and the operation simply leaves the model
            // unchanged.
            if (p)
            {
                Live b{p, n, nextTag++};
                // The 8-bit tag wraps from 255 to 0 and is moved on to 1, so zeroed memory can
                // never pass for an intact head.
                if (!nextTag)
                    nextTag = 1;
                mark(b);
                live.push_back(b);
            }
        }
        else if (r < 70)
        {
            size_t i = rng() % live.size();
            Live& b = live[i];
            size_t n = sizeDist(rng);
            auto* p = static_cast<uint8_t*>(kqMemoryPool::reallocate(pool, b.p, n));
            if (p)
            {
                // Pairs the new address with the old size, because the bytes there were written
                // under the old size. Only the head is compared: after a shrink the old tail may
                // lie beyond the new end.
                Live moved{p, b.size, b.tag};
                ASSERT_TRUE(headIntact(moved, n))
                    << s.name << " op " << op << ": contents lost on reallocation";
                b.p = p;
                b.size = n;
                // The tail mark's position depends on the size, so the block is marked afresh.
                mark(b);
            }
            else
                ASSERT_TRUE(intact(b)) << s.name << ": a failed reallocation changed the block";
        }
        else
        {
            size_t i = rng() % live.size();
            // Checked before the free, since the contents can't be relied on afterwards.
            ASSERT_TRUE(intact(live[i])) << s.name << " op " << op << ": block overwritten";
            kqMemoryPool::free(pool, live[i].p);
            // Order doesn't matter in the list, so the last entry fills the gap. This also works
            // when i is the last entry.
            live[i] = live.back();
            live.pop_back();
        }
        if (op % 1000 == 0)
        {
            ASSERT_EQ(pool->checkIntegrity(), kSuccess) << s.name << " op " << op;
            // Ties the pool's own count to the model, which catches a lost or doubly counted block
            // even when no contents are damaged.
            ASSERT_EQ(blocksOf(pool), empty.blocks + live.size()) << s.name << " op " << op;
            for (const Live& b : live)
                ASSERT_TRUE(intact(b)) << s.name << " op " << op;
        }
    }
    for (const Live& b : live)
        kqMemoryPool::free(pool, b.p);
    kqMemoryPool::Statistics end = pool->getStatistics();
    EXPECT_EQ(end.blocks, empty.blocks) << s.name;
    EXPECT_EQ(end.user, empty.user) << s.name;
    EXPECT_EQ(end.total, empty.total) << s.name;
    EXPECT_EQ(pool->checkIntegrity(), kSuccess) << s.name;
}

// A row's position is both its test parameter and its seed offset, so inserting or reordering rows
// changes the random sequence of the rows that shift.
const Setup kSetups[] = {
    {"heap", 16, 4096,
     [](auto& h, uint8_t* r) -> kqMemoryPool*
     {
         auto* p = own<kqHeapMemoryPool>(h);
         p->setMemory(r, kRegion);
         p->activate();
         return p;
     }},
    {"heap with sentinels and fill", 1, 2048,
     [](auto& h, uint8_t* r) -> kqMemoryPool*
     {
         auto* p = own<kqHeapMemoryPool>(h);
         p->setMemory(r, kRegion);
         p->setUseSentinels(true);
         p->setFillMemory(true);
         p->activate();
         return p;
     }},
    {"segregated", 16, 512,
     [](auto& h, uint8_t* r) -> kqMemoryPool*
     {
         auto* p = own<kqSegregatedMemoryPool>(h);
         p->setMemory(r, kRegion);
         // Requests run up to 512, so those from 257 upwards are larger than any bin.
         int sizes[] = {16, 32, 48, 64, 128, 256}, counts[] = {64, 64, 64, 64, 32, 32};
         p->setBins(sizes, counts, 6);
         p->setBestFit(true);
         p->activate();
         return p;
     }},
    {"forked", 16, 4096,
     [](auto& h, uint8_t* r) -> kqMemoryPool*
     {
         auto* p = own<kqForkedMemoryPool>(h);
         p->setMemory(r, kRegion);
         p->setSmallPool(256 << 10, 256);
         p->activate();
         return p;
     }},
    {"stack (tracked)", 16, 4096,
     [](auto& h, uint8_t* r) -> kqMemoryPool*
     {
         auto* p = own<kqStackMemoryPool>(h);
         p->setMemory(r, kRegion);
         p->activate();
         return p;
     }},
    {"fixed", 1, 128,
     [](auto& h, uint8_t* r) -> kqMemoryPool*
     {
         auto* p = own<kqFixedMemoryPool>(h);
         p->setMemory(r, kRegion);
         // Equal to the largest request in this row, so each request fits one element.
         p->setElementSize(128);
         p->activate();
         return p;
     }},
    {"block", 16, 4096,
     [](auto& h, uint8_t* r) -> kqMemoryPool*
     {
         auto* p = own<kqBlockMemoryPool>(h);
         p->setMemory(r, kRegion);
         p->activate();
         return p;
     }},
    {"bidirectional heap (top-down, bins)", 16, 4096,
     [](auto& h, uint8_t* r) -> kqMemoryPool*
     {
         auto* p = own<kqBidirectionalHeapMemoryPool>(h);
         p->setMemory(r, kRegion);
         p->setDirection(kTopDown);
         int sizes[] = {32, 64}, counts[] = {32, 32};
         p->setBins(sizes, counts, 2);
         p->activate();
         return p;
     }},
    {"bidirectional stack", 16, 4096,
     [](auto& h, uint8_t* r) -> kqMemoryPool*
     {
         auto* p = own<kqBidirectionalStackMemoryPool>(h);
         p->setMemory(r, kRegion);
         p->activate();
         return p;
     }},
    {"alias over heap", 16, 4096,
     [](auto& h, uint8_t* r) -> kqMemoryPool*
     {
         // Only the heap receives the region. It is activated before the alias is attached to it,
         // and the test then drives and measures the alias alone.
         auto* actual = own<kqHeapMemoryPool>(h);
         actual->setMemory(r, kRegion);
         actual->setUseSentinels(true);
         actual->activate();
         auto* a = own<kqAliasMemoryPool>(h);
         a->allocateMemory(actual, 0, 0);
         a->setPoolIndex(77);
         a->activate();
         return a;
     }},
};

class ShadowModel : public testing::TestWithParam<int>
{
};

TEST_P(ShadowModel, RandomOperations)
{
    // Seeds run from 1234 for the first row to 1243 for the tenth, so a failing row can be
    // replayed by itself.
    runShadow(kSetups[GetParam()], 1234u + uint32_t(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Pools, ShadowModel, testing::Range(0, int(KQ_ARRAY_COUNT(kSetups))),
                         [](const testing::TestParamInfo<int>& i)
                         {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // names must be unique. "stack (tracked)" becomes "stack__tracked_",
                             // so two rows must differ in more than punctuation.
                             std::string n = kSetups[i.param].name;
                             for (char& c : n)
                                 if (!isalnum(uint8_t(c)))
                                     c = '_';
                             return n;
                         });

} // namespace
} // namespace Vyx::Core
