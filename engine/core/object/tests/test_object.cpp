// The header word: count, flags and pool index; release and teardown; plain objects.
#include <gtest/gtest.h>

#include "engine/core/memory/kqAllocation.h"

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqObjectMemory.h"

using namespace Vyx::Core;

namespace
{

int gReleased = 0;

class Counted : public kqObject
{
    KQ_DECLARE_CLASS(Counted, kqObject)
public:
    int32_t _n;
    kqStringRef _s;
    void userRelease() override { ++gReleased; }
};
KQ_IMPLEMENT_CLASS(Counted)
KQ_FIELDS(Counted)
{
    KQ_FIELD(_n).setDefault(9);
    KQ_FIELD(_s).setDefault("text");
}

// A plain C++ object, as bootstrap code makes them.
class Plain : public kqObject
{
public:
    int _value = 3;
    void userRelease() override { ++gReleased; }
};

// A registered class that bootstrap code also constructs in C++.
class Both : public kqObject
{
    KQ_DECLARE_CLASS(Both, kqObject)
public:
    Both() = default;
    kqStringRef _s;
    void userRelease() override { ++gReleased; }
};
KQ_IMPLEMENT_CLASS(Both)
KQ_FIELDS(Both)
{
    KQ_FIELD(_s).setDefault("both");
}

// Its last release must not run the field passes: the destructor still owns the members
// (tearing them down twice would release the string twice) and no instance was counted.
TEST(Object, CppConstructedObjectOfARegisteredClassKeepsItsMembers)
{
    kqMetaObject* meta = Both::getClassMetaSafe();
    int32_t before = meta->_instanceCount.load();
    gReleased = 0;
    {
        Both b;
        b._s = "kept";
        b.release();
        EXPECT_EQ(gReleased, 1);
        EXPECT_TRUE(b._s == "kept");
        EXPECT_EQ(meta->_instanceCount.load(), before);
    }
    Both* made = Both::instantiateFromPool(nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->_s == "both");
    EXPECT_EQ(meta->_instanceCount.load(), before + 1);
    made->release();
    EXPECT_EQ(meta->_instanceCount.load(), before);
}

TEST(Object, CountStartsAtOneAndLastReleaseTearsDown)
{
    gReleased = 0;
    Counted* o = Counted::instantiateFromPool(nullptr);
    EXPECT_EQ(o->getRefCount(), 1u);
    EXPECT_EQ(o->getHeader() & ~kqHeader::kCountMask, 0u);
    o->addRef();
    o->release();
    EXPECT_EQ(o->getRefCount(), 1u);
    EXPECT_EQ(gReleased, 0);
    kqAddRefObject(nullptr);
    kqReleaseObject(nullptr);
    o->release();
    EXPECT_EQ(gReleased, 1);
}

TEST(Object, InPlaceObjectsTearDownButKeepTheirMemory)
{
    gReleased = 0;
    kqMetaObject* meta = Counted::getClassMetaSafe();
    alignas(16) unsigned char memory[sizeof(Counted)];
    auto* o = static_cast<Counted*>(kqMetaObject::constructInPlace(meta, memory, nullptr));
    ASSERT_EQ(static_cast<void*>(o), static_cast<void*>(memory));
    EXPECT_TRUE(o->getHeader() & kqHeader::kNotPoolOwned);
    EXPECT_EQ(o->_n, 9);
    o->release(); // ASan would report a free of stack memory
    EXPECT_EQ(gReleased, 1);
    EXPECT_TRUE(o->_s.isNull()); // the string field let go of its text
}

TEST(Object, PlainObjectsOnlyRunUserRelease)
{
    gReleased = 0;
    Plain p;
    EXPECT_EQ(p.getRefCount(), 1u);
    EXPECT_STREQ(p.getClassName(), "kqObject"); // no meta of its own yet
    p.addRef();
    p.release();
    p.release();
    EXPECT_EQ(gReleased, 1);
    EXPECT_EQ(p._value, 3);
}

std::atomic<int> gUnbound{0};
void unbind(kqObject* o)
{
    ++gUnbound;
    o->clearHeaderFlags(kqHeader::kHasHandle);
    o->release(); // the handle's reference
}

TEST(Object, ObjectBoundToAHandleDiesWithItsLastOutsideReference)
{
    gReleased = 0;
    kqSetUnbindHandleFunction(&unbind);
    Counted* o = Counted::instantiateFromPool(nullptr);
    o->addRef(); // the handle's reference
    o->setHeaderFlags(kqHeader::kHasHandle);
    o->release();
    EXPECT_EQ(gUnbound.load(), 1);
    EXPECT_EQ(gReleased, 1);
    Counted* p = Counted::instantiateFromPool(nullptr);
    p->addRef();
    p->release(); // no handle: only the count changes
    EXPECT_EQ(gUnbound.load(), 1);
    p->release();
    kqSetUnbindHandleFunction(nullptr);
}

// A pool seam that reports index 5 for one fake pool.
kqMemoryPool* const kFakePool = reinterpret_cast<kqMemoryPool*>(uintptr_t(0x1000));
uint32_t fakeIndex(kqMemoryPool* pool)
{
    return pool == kFakePool ? 5u : 0u;
}
kqMemoryPool* fakeAt(uint32_t i)
{
    return i == 5 ? kFakePool : nullptr;
}

TEST(Object, HeaderCarriesThePoolIndex)
{
    kqObjectMemoryHooks saved = kqGetObjectMemoryHooks();
    kqObjectMemoryHooks hooks = saved;
    hooks.poolIndex = &fakeIndex;
    hooks.poolAtIndex = &fakeAt;
    // The fake pool holds no memory: blocks come from the default pool.
    hooks.allocate = [](kqMemoryPool*, size_t size, size_t alignment) { return kqDefaultAllocate(size, alignment); };
    hooks.free = [](kqMemoryPool*, void* block, size_t) { kqFreeMemory(block); };
    kqSetObjectMemoryHooks(hooks);
    Counted* o = Counted::instantiateFromPool(kFakePool);
    EXPECT_EQ(o->getHeader(), 1u | (5u << 22));
    EXPECT_EQ(o->getPoolIndex(), 5u);
    EXPECT_EQ(o->getMemoryPool(), kFakePool);
    o->release();
    kqSetObjectMemoryHooks(saved);
}

} // namespace
