// Stacks: push, pop, clean and the object stack's references; priority queues: the
// comparison of each element kind, the heap order, removeAll and copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/core/objectfiles/kqKQXFile.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/system/kqCore.h"
#include "engine/utils/time/kqFrameTime.h"
#include "engine/utils/containers/kqStacks.h"

using namespace Vyx::Core;
using namespace Vyx::Utils;

TEST(UtilsStacks, PushPopAndCleanCutTheStorageToTheElements)
{
    kqIntStack* s = kqIntStack::instantiateFromPool(nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->isEmpty());
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(s->push(i * 10), i);
    EXPECT_EQ(s->top(), 40);
    s->pop();
    EXPECT_EQ(s->top(), 30);
    EXPECT_EQ(s->getCount(), 4);
    EXPECT_GT(s->getCapacity(), 4);
    s->clean();
    EXPECT_EQ(s->getCapacity(), 4);
    s->clean();
    EXPECT_EQ(s->getCapacity(), 4) << "count equal to capacity: nothing happens";
    while (!s->isEmpty())
        s->pop();
    s->pop(); // an empty stack stays empty
    s->clean();
    EXPECT_EQ(s->getCapacity(), 0);
    s->release();
}

TEST(UtilsStacks, TheObjectStackHoldsOneReferencePerElementTheOtherNone)
{
    kqObject* a = kqFrameTime::instantiateFromPool(nullptr);
    kqObject* b = kqFrameTime::instantiateFromPool(nullptr);
    ASSERT_TRUE(a && b);
    kqObjectStack* counted = kqObjectStack::instantiateFromPool(nullptr);
    kqNonRefCountedObjectStack* plain = kqNonRefCountedObjectStack::instantiateFromPool(nullptr);
    ASSERT_TRUE(counted && plain);
    int32_t before = a->getRefCount();
    counted->pushObject(a);
    counted->pushObject(b);
    counted->pushObject(a);
    plain->push(a);
    EXPECT_EQ(a->getRefCount(), before + 2);
    counted->popObject();
    EXPECT_EQ(a->getRefCount(), before + 1);
    counted->release();
    EXPECT_EQ(a->getRefCount(), before);
    EXPECT_EQ(b->getRefCount(), before);
    plain->release();
    EXPECT_EQ(a->getRefCount(), before);
    a->release();
    b->release();
}

// A copy through the meta object (shallow or deep) shares the elements and holds a reference
// of its own on each, so releasing either stack leaves the other's elements alive.
TEST(UtilsStacks, CopiesOfTheObjectStackTakeTheirOwnReferences)
{
    for (int mode : {0, 1})
    {
        SCOPED_TRACE(mode == 0 ? "shallow" : "deep");
        kqObject* a = kqFrameTime::instantiateFromPool(nullptr);
        kqObject* b = kqFrameTime::instantiateFromPool(nullptr);
        ASSERT_TRUE(a && b);
        kqObjectStack* stack = kqObjectStack::instantiateFromPool(nullptr);
        ASSERT_NE(stack, nullptr);
        const int32_t before = a->getRefCount();
        ASSERT_EQ(b->getRefCount(), before);
        stack->pushObject(a);
        stack->pushObject(b);
        stack->pushObject(a);
        auto* copy = static_cast<kqObjectStack*>(stack->createCopy(mode));
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(copy->getCount(), 3);
        EXPECT_EQ((*copy)[0], a);
        EXPECT_EQ((*copy)[1], b);
        EXPECT_EQ(a->getRefCount(), before + 4);
        EXPECT_EQ(b->getRefCount(), before + 2);
        copy->release();
        EXPECT_EQ(a->getRefCount(), before + 2) << "the copy released only its own references";
        EXPECT_EQ(b->getRefCount(), before + 1);
        stack->popObject();
        stack->release();
        EXPECT_EQ(a->getRefCount(), before);
        EXPECT_EQ(b->getRefCount(), before);
        a->release();
        b->release();
    }
}

// Copied over (kqObject::copy) a stack that holds elements, or onto itself, each stack still
// holds exactly one reference per element it holds.
TEST(UtilsStacks, AStackCopiedOverLetsGoOfItsElements)
{
    for (int mode : {0, 1})
    {
        SCOPED_TRACE(mode == 0 ? "shallow" : "deep");
        kqObject* a = kqFrameTime::instantiateFromPool(nullptr);
        kqObject* b = kqFrameTime::instantiateFromPool(nullptr);
        ASSERT_TRUE(a && b);
        const int32_t before = a->getRefCount();
        kqObjectStack* source = kqObjectStack::instantiateFromPool(nullptr);
        kqObjectStack* target = kqObjectStack::instantiateFromPool(nullptr);
        ASSERT_TRUE(source && target);
        source->pushObject(a);
        target->pushObject(b);
        target->pushObject(b);
        kqObject::copy(target, source, mode);
        ASSERT_EQ(target->getCount(), 1);
        EXPECT_EQ((*target)[0], a);
        EXPECT_EQ(b->getRefCount(), before) << "the elements written over were let go";
        EXPECT_EQ(a->getRefCount(), before + 2);
        kqObject::copy(source, source, mode);
        EXPECT_EQ(a->getRefCount(), before + 2) << "a stack copied onto itself is unchanged";
        ASSERT_EQ(source->getCount(), 1);
        target->release();
        source->release();
        EXPECT_EQ(a->getRefCount(), before);
        a->release();
        b->release();
    }
}

TEST(UtilsPriorityQueues, ComparisonsByElementKind)
{
    kqIntPriorityQueue* ints = kqIntPriorityQueue::instantiateFromPool(nullptr);
    kqUnsignedIntPriorityQueue* unsigneds = kqUnsignedIntPriorityQueue::instantiateFromPool(nullptr);
    ASSERT_TRUE(ints && unsigneds);
    int32_t i1 = -1, i2 = 1;
    uint32_t u1 = 0xFFFFFFFFu, u2 = 1;
    EXPECT_TRUE(ints->_comparisonFunc(&i1, &i2));
    EXPECT_FALSE(unsigneds->_comparisonFunc(&u1, &u2));
    EXPECT_FALSE(ints->_comparisonFunc(&i1, &i1));
    EXPECT_FALSE(unsigneds->_comparisonFunc(&u2, &u2));
    EXPECT_EQ(kqPriorityQueue::instantiateFromPool(nullptr), nullptr) << "abstract";
    EXPECT_EQ(kqObjectPriorityQueue::instantiateFromPool(nullptr), nullptr) << "abstract";
    ints->release();
    unsigneds->release();
}

TEST(UtilsPriorityQueues, PopsInOrderAndRemoveAllKeepsTheCapacity)
{
    kqIntPriorityQueue* q = kqIntPriorityQueue::instantiateFromPool(nullptr);
    ASSERT_NE(q, nullptr);
    q->removeAll(); // nothing on an empty queue
    std::mt19937 random(7);
    std::vector<int32_t> values;
    for (int i = 0; i < 500; ++i)
    {
        int32_t v = int32_t(random() % 1000) - 500;
        values.push_back(v);
        ASSERT_EQ(q->push(v), kSuccess);
    }
    std::sort(values.begin(), values.end());
    auto* copy = static_cast<kqIntPriorityQueue*>(q->createCopy(0));
    ASSERT_NE(copy, nullptr);
    for (int32_t expected : values)
    {
        int32_t got = 0;
        ASSERT_TRUE(q->pop(&got));
        ASSERT_EQ(got, expected);
    }
    EXPECT_FALSE(q->pop());
    EXPECT_EQ(copy->getCount(), 500);
    EXPECT_EQ(copy->top(), values.front()) << "a copy keeps the heap and its comparison";
    int32_t capacity = copy->getCapacity();
    copy->removeAll();
    EXPECT_EQ(copy->getCount(), 0);
    EXPECT_EQ(copy->getCapacity(), capacity);
    copy->release();
    q->release();
}

// Written to a text object file and read back, a stack holds the same objects; the counting
// stack takes its reference on each as a push would.
TEST(UtilsStacks, ObjectStacksKeepTheirElementsThroughATextFile)
{
    kqCoreRegister(kqCoreHeaderVersion);
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    kqObject* a = kqFrameTime::instantiateFromPool(nullptr);
    kqObjectStack* counted = kqObjectStack::instantiateFromPool(nullptr);
    kqNonRefCountedObjectStack* plain = kqNonRefCountedObjectStack::instantiateFromPool(nullptr);
    counted->pushObject(a);
    counted->pushObject(a);
    plain->push(a);
    d->appendNamedObject(a, kqName("a"));
    d->appendNamedObject(counted, kqName("counted"));
    d->appendNamedObject(plain, kqName("plain"));
    ASSERT_EQ(kqObjectDirectory::write(d, "ram:/stacks.kqx", 0, nullptr), kSuccess);
    kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
    ASSERT_EQ(kqObjectDirectory::read(back, "ram:/stacks.kqx", kBlocking, nullptr, false), kSuccess);
    kqObject* a2 = back->getObjectByName(kqName("a"));
    auto* counted2 = static_cast<kqObjectStack*>(back->getObjectByName(kqName("counted")));
    auto* plain2 = static_cast<kqNonRefCountedObjectStack*>(back->getObjectByName(kqName("plain")));
    ASSERT_TRUE(a2 && counted2 && plain2);
    ASSERT_EQ(counted2->getCount(), 2);
    ASSERT_EQ(plain2->getCount(), 1);
    EXPECT_EQ((*counted2)[0], a2);
    EXPECT_EQ((*counted2)[1], a2);
    EXPECT_EQ((*plain2)[0], a2);
    int32_t held = a2->getRefCount();
    counted2->popObject();
    EXPECT_EQ(a2->getRefCount(), held - 1) << "the read stack holds a reference per element";
    back->release();
    d->release();
    a->release();
    counted->release();
    plain->release();
    kqCoreUnregister();
}

// Written to a text object file and read back, a queue holds the same elements in heap order,
// each written as a number of its own kind.
TEST(UtilsPriorityQueues, AQueueKeepsItsElementsThroughATextFile)
{
    kqCoreRegister(kqCoreHeaderVersion);
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    kqIntPriorityQueue* ints = kqIntPriorityQueue::instantiateFromPool(nullptr);
    kqUnsignedIntPriorityQueue* unsigneds = kqUnsignedIntPriorityQueue::instantiateFromPool(nullptr);
    ASSERT_TRUE(d && ints && unsigneds);
    for (int32_t v : {70000, -3, 12, -70000})
        ASSERT_EQ(ints->push(v), kSuccess);
    for (uint32_t v : {0xFFFFFFF0u, 5u, 300u})
        ASSERT_EQ(unsigneds->push(v), kSuccess);
    d->appendNamedObject(ints, kqName("ints"));
    d->appendNamedObject(unsigneds, kqName("unsigneds"));
    ASSERT_EQ(kqObjectDirectory::write(d, "ram:/queues.kqx", 0, nullptr), kSuccess);
    kqObjectDirectory* back = kqObjectDirectory::instantiateFromPool();
    ASSERT_EQ(kqObjectDirectory::read(back, "ram:/queues.kqx", kBlocking, nullptr, false), kSuccess);
    auto* ints2 = static_cast<kqIntPriorityQueue*>(back->getObjectByName(kqName("ints")));
    auto* unsigneds2 = static_cast<kqUnsignedIntPriorityQueue*>(back->getObjectByName(kqName("unsigneds")));
    ASSERT_TRUE(ints2 && unsigneds2);
    ASSERT_EQ(ints2->getCount(), 4);
    for (int32_t expected : {-70000, -3, 12, 70000})
    {
        int32_t got = 0;
        ASSERT_TRUE(ints2->pop(&got));
        EXPECT_EQ(got, expected);
    }
    ASSERT_EQ(unsigneds2->getCount(), 3);
    for (uint32_t expected : {5u, 300u, 0xFFFFFFF0u})
    {
        uint32_t got = 0;
        ASSERT_TRUE(unsigneds2->pop(&got));
        EXPECT_EQ(got, expected);
    }
    back->release();
    d->release();
    ints->release();
    unsigneds->release();
    kqCoreUnregister();
}
