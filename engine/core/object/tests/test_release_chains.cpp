// Last releases inside other objects' ends: a chain of objects each holding the next ends
// on a bounded stack, every object of it before the first release returns.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqObjectVector.h"

using namespace Vyx::Core;

namespace
{

int32_t gEnded = 0;

// Each link holds the next in a vector of counted references, as list components hold
// their children.
class Link : public kqObject
{
    KQ_DECLARE_CLASS(Link, kqObject)
public:
    kqVectorValue _next;
    void userRelease() override { ++gEnded; }
};
KQ_IMPLEMENT_CLASS(Link)
KQ_FIELDS(Link)
{
    KQ_FIELD(_next).target<Link>().elements<kqObjectRefMetaField>();
}

// A chain of count links; the caller holds the head's one reference.
Link* chain(int32_t count)
{
    Link* head = nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        Link* link = Link::instantiateFromPool(nullptr);
        if (!link)
            return head;
        if (head)
        {
            EXPECT_EQ((kqObjectVector<Link>{link, &link->_next, "_next"}.append(head)), kSuccess);
            head->release(); // the new link holds it now
        }
        head = link;
    }
    return head;
}

} // namespace

// Run in a child: a release that took a frame per link overflowed the stack.
TEST(ReleaseChains, AChain100000LongEndsWholeOnABoundedStack)
{
    EXPECT_EXIT(
        {
            Link* head = chain(100000);
            gEnded = 0;
            head->release();
            std::exit(gEnded == 100000 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Short chains end as before, inside the release that ends their head.
TEST(ReleaseChains, EveryLinkHasEndedWhenTheReleaseReturns)
{
    for (int32_t count : {1, 63, 64, 65, 200})
    {
        Link* head = chain(count);
        gEnded = 0;
        head->release();
        EXPECT_EQ(gEnded, count) << count;
    }
}
