// Creation through a class's plan (its image of plain defaults and the fields whose passes
// still run) gives what running every field's passes gives, and release drops exactly what
// the fields hold.
#include <gtest/gtest.h>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/strings/kqStringPool.h"

using namespace Vyx::Core;

namespace Vyx::Core::Test
{

int gPlanMarker;

class kqPlanPeer : public kqObject
{
    KQ_DECLARE_CLASS(kqPlanPeer, kqObject)
public:
    int32_t _value;
};

class kqPlanHolder : public kqObject
{
    KQ_DECLARE_CLASS(kqPlanHolder, kqObject)
public:
    // C++ initialisers run at every creation; the registered defaults and passes win.
    int32_t _count = 7;
    void* _raw = &gPlanMarker;
    kqPlanPeer* _initialised = reinterpret_cast<kqPlanPeer*>(&gPlanMarker);
    kqStringRef _plain;
    kqStringRef _named;
    kqPlanPeer* _peer;
    kqPlanPeer* _made;
    kqPlanPeer* _uncounted;
    float _scale;
};

KQ_IMPLEMENT_CLASS(kqPlanPeer)
KQ_FIELDS(kqPlanPeer)
{
    KQ_FIELD(_value).setDefault(3);
}

KQ_IMPLEMENT_CLASS(kqPlanHolder)
KQ_FIELDS(kqPlanHolder)
{
    KQ_FIELD(_count).setDefault(5);
    KQ_FIELD(_raw);
    KQ_FIELD(_initialised);
    KQ_FIELD(_plain);
    KQ_FIELD(_named).setDefault("plan default");
    KQ_FIELD(_peer);
    KQ_FIELD(_made).construct(true);
    KQ_FIELD(_uncounted).refCounted(false);
    KQ_FIELD(_scale).setDefault(0.25f);
}

} // namespace Vyx::Core::Test

using namespace Vyx::Core::Test;

namespace
{

uint32_t refsOf(const kqStringRef& text)
{
    return kqStringPoolEntry::fromText(text.c_str())->refs.load();
}

int32_t peers()
{
    return kqPlanPeer::getClassMetaSafe()->_instanceCount.load();
}

struct CreationPlanTest : ::testing::Test
{
    void SetUp() override { kqRegisterMetaFieldKinds(); }
};

TEST_F(CreationPlanTest, RegisteredDefaultsAndPassesWinOverInitialisers)
{
    for (int round = 0; round < 2; ++round) // the plan is made by the first creation
    {
        auto* h = static_cast<kqPlanHolder*>(kqMetaObject::createInstance(kqPlanHolder::getClassMetaSafe(), nullptr));
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->_count, 5);
        EXPECT_EQ(h->_raw, nullptr);
        EXPECT_EQ(h->_initialised, nullptr);
        EXPECT_TRUE(h->_plain.isNull());
        EXPECT_STREQ(h->_named.c_str(), "plan default");
        EXPECT_EQ(h->_peer, nullptr);
        ASSERT_NE(h->_made, nullptr);
        EXPECT_EQ(h->_made->_value, 3);
        EXPECT_EQ(h->_uncounted, nullptr);
        EXPECT_EQ(h->_scale, 0.25f);
        h->release();
    }
}

TEST_F(CreationPlanTest, ReleaseDropsWhatTheFieldsHoldAndNothingMore)
{
    kqMetaObject* meta = kqPlanHolder::getClassMetaSafe();
    kqStringRef text("held by a plan holder");
    kqStringRef named("plan default");
    uint32_t textRefs = refsOf(text);
    uint32_t namedRefs = refsOf(named);
    int32_t peersBefore = peers();
    int32_t holdersBefore = meta->_instanceCount.load();

    auto* peer = static_cast<kqPlanPeer*>(kqMetaObject::createInstance(kqPlanPeer::getClassMetaSafe(), nullptr));
    auto* h = static_cast<kqPlanHolder*>(kqMetaObject::createInstance(meta, nullptr));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(meta->_instanceCount.load(), holdersBefore + 1);
    EXPECT_EQ(refsOf(named), namedRefs + 1);
    h->_plain = text;
    peer->addRef();
    h->_peer = peer;
    h->_uncounted = peer; // held without a reference: release must not drop one
    EXPECT_EQ(peers(), peersBefore + 2);
    h->release();

    EXPECT_EQ(meta->_instanceCount.load(), holdersBefore);
    EXPECT_EQ(refsOf(text), textRefs);
    EXPECT_EQ(refsOf(named), namedRefs);
    EXPECT_EQ(peers(), peersBefore + 1); // the made one went with the holder
    EXPECT_EQ(peer->getRefCount(), 1u);
    peer->release();
    EXPECT_EQ(peers(), peersBefore);
}

// Only fields whose passes would do nothing are left to the image.
TEST_F(CreationPlanTest, PlanLeavesOutOnlyFieldsWhosePassesDoNothing)
{
    kqMetaObject* meta = kqPlanHolder::getClassMetaSafe();
    kqObject* first = kqMetaObject::createInstance(meta, nullptr);
    ASSERT_NE(first, nullptr);
    const kqMetaObject::CreationPlan* plan = meta->getCreationPlan();
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->fieldCount, meta->getMetaFieldCount());
    // Creation passes: the fields the initialisers write, the defaulted string and the
    // made reference. The plain string and the null references keep only release steps.
    EXPECT_EQ(plan->createCount, 5);
    EXPECT_EQ(plan->releaseCount, 7);
    first->release();
}

} // namespace
