// Deep chains ended on several threads at once: each thread's waiting ends are its own, and
// a chain two threads share ends whole on the thread whose release is the last.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqObjectVector.h"

using namespace Vyx::Core;

namespace
{

std::atomic<int32_t> gEnds{0};

class SharedLink : public kqObject
{
    KQ_DECLARE_CLASS(SharedLink, kqObject)
public:
    kqVectorValue _next;
    void userRelease() override { gEnds.fetch_add(1, std::memory_order_relaxed); }
};
KQ_IMPLEMENT_CLASS(SharedLink)
KQ_FIELDS(SharedLink)
{
    KQ_FIELD(_next).target<SharedLink>().elements<kqObjectRefMetaField>();
}

// count links above bottom (which the chain takes a reference of); the caller holds the head.
SharedLink* chainAbove(SharedLink* bottom, int32_t count)
{
    SharedLink* below = bottom;
    if (below)
        below->addRef();
    SharedLink* head = nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        head = SharedLink::instantiateFromPool(nullptr);
        if (below)
        {
            EXPECT_EQ((kqObjectVector<SharedLink>{head, &head->_next, "_next"}.append(below)), kSuccess);
            below->release();
        }
        below = head;
    }
    return head;
}

} // namespace

TEST(ReleaseChainsMt, ThreadsEndTheirChainsAndASharedOneWhole)
{
    constexpr int32_t kThreads = 4, kLength = 5000, kShared = 3000;
    SharedLink* shared = chainAbove(nullptr, kShared);
    std::vector<SharedLink*> heads;
    for (int32_t t = 0; t < kThreads; ++t)
        heads.push_back(chainAbove(shared, kLength));
    shared->release(); // the chains hold it now
    gEnds = 0;
    std::vector<std::thread> threads;
    for (SharedLink* head : heads)
        threads.emplace_back([head] { head->release(); });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(gEnds.load(), kThreads * kLength + kShared);
}
