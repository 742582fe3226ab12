// The attribute bases, default managers, lists and pools as registered.
#include "engine/attrs/core/tests/support_attr_test.h"

#include "engine/attrs/core/kqAttrDefaultManager.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"

using namespace Vyx;
using namespace Vyx::Attrs;
using namespace Vyx::Attrs::Test;

namespace
{

class AttrClasses : public AttrTest
{
};

TEST_F(AttrClasses, AbstractBasesMakeNothing)
{
    // Asking an abstract class for an instance is an ordinary call that answers nullptr, so
    // callers with a class chosen at run time have to check the result.
    EXPECT_EQ(kqAttr::instantiateFromPool(nullptr), nullptr);
    EXPECT_EQ(kqVisualAttribute::instantiateFromPool(nullptr), nullptr);
    EXPECT_EQ(kqDrawableAttr::instantiateFromPool(nullptr), nullptr);
    EXPECT_EQ(kqAttrDefaultManager::instantiateFromPool(nullptr), nullptr);
    EXPECT_TRUE(kqAttr::getClassMetaSafe()->isAbstract());
    // The abstract base has no usable class id. The pool tables look pools up by _id, so -1 must
    // not be taken for a real class.
    EXPECT_EQ(kqAttr::getClassMetaSafe()->_id, -1);
}

TEST_F(AttrClasses, AttrDefaultManagerIsAbstractWithoutFields)
{
    Core::kqMetaObject* meta = kqAttrDefaultManager::getClassMetaSafe();
    Core::kqMetaObject* object = Core::kqObject::getClassMetaSafe();
    ASSERT_NE(meta, nullptr);
    EXPECT_STREQ(meta->getName(), "kqAttrDefaultManager");
    EXPECT_TRUE(meta->hasProperty(Core::kqMetaObject::kRegistered));
    EXPECT_TRUE(meta->isAbstract());
    EXPECT_TRUE(meta->isOfType(object));
    // An equal count alone would miss a field that was replaced, so the loop below also compares
    // the field objects by pointer: the class shares those of kqObject.
    EXPECT_EQ(meta->getMetaFieldCount(), object->getMetaFieldCount()) << "no field added or changed";
    for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
        EXPECT_EQ(meta->getIndexedMetaField(i), object->getIndexedMetaField(i));
    EXPECT_EQ(Core::kqMetaObject::createInstance(meta, nullptr), nullptr) << "no prototype";
}

// Starts from an attribute with _readOnlyCopy set, so that a copy which took the flag over along
// with the value would show.
TEST_F(AttrClasses, NewAttributeDefaultsAndCopyNeverInheritsTheCopyFlag)
{
    kqTraceAttr* a = trace(7, true);
    // Creation ends in userReset here, so a new attribute carries its class id at once.
    EXPECT_EQ(a->_cachedAttrIndex, kqTraceAttr::getClassMetaSafe()->_id);
    EXPECT_GE(a->_cachedAttrIndex, 0);
    EXPECT_EQ(a->_cachedUnitID, 0);
    auto* copy = static_cast<kqTraceAttr*>(a->createCopy(1));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->_value, 7);
    EXPECT_FALSE(copy->_readOnlyCopy);
    // The qualified name calls the kqObject version directly, without virtual dispatch, and the
    // class id must still be in place afterwards.
    a->Core::kqObject::reset();
    EXPECT_EQ(a->_cachedAttrIndex, kqTraceAttr::getClassMetaSafe()->_id) << "a reset stores the class id";
    copy->release();
    a->release();
}

// Creation and reset both store the class id in this field, so a value from a file is not needed.
TEST_F(AttrClasses, CachedAttrIndexIsNotPersisted)
{
    Core::kqMetaField* field = kqAttr::getClassMetaSafe()->getField("_cachedAttrIndex");
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(field->isPersistent());
}

// Valid units run from 0 to count - 1. Anything else returns false and leaves kqInvalidUnit in the
// cache.
TEST_F(AttrClasses, UnitsOutsideTheClassCountAreRefusedNotNarrowed)
{
    struct Case
    {
        int32_t unit, count;
        bool kept;
        int16_t cached;
    };
    // Cut down to 16 bits, 65535 would become -1 and 65537 would become 1. The second would pass
    // as a valid unit below 32, so the range has to be tested on the full int32_t.
    const Case cases[] = {{0, 16, true, 0},      {15, 16, true, 15},    {16, 16, false, kqInvalidUnit},
                          {-1, 16, false, kqInvalidUnit}, {65535, 32, false, kqInvalidUnit},
                          {65537, 32, false, kqInvalidUnit}};
    // One attribute goes through all the cases, so a refusal must overwrite the cache: unit 16
    // comes right after 15 was kept and may not leave 15 standing.
    kqTraceAttr* a = trace(0);
    for (const Case& c : cases)
    {
        EXPECT_EQ(a->cacheUnitID(c.unit, c.count), c.kept) << c.unit;
        EXPECT_EQ(a->_cachedUnitID, c.cached) << c.unit;
    }
    EXPECT_TRUE(reported("outside the class's"));
    a->release();
}

TEST_F(AttrClasses, GenericDefaultManagerMakesPlainInstances)
{
    kqGenericAttrDefaultManager* m = kqGenericAttrDefaultManager::instantiateFromPool(nullptr);
    kqAttr* made = m->createDefaultAttr(kqTraceAttr::getClassMetaSafe(), 3);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getMeta(), kqTraceAttr::getClassMetaSafe());
    EXPECT_EQ(made->_cachedUnitID, 3) << "the default of unit 3 stands for unit 3";
    // kqAttrList can be instantiated, so it is refused for not deriving from kqAttr and not for
    // being abstract.
    EXPECT_EQ(m->createDefaultAttr(kqAttrList::getClassMetaSafe(), 0), nullptr) << "not an attribute class";
    made->release();
    m->release();
}

// Takes the two needs one at a time: a class without a device, then a device without a class, and
// only then both together.
TEST_F(AttrClasses, VisualContextDefaultManagerNeedsAClassAndADevice)
{
    kqVisualContextAttrDefaultManager* m = kqVisualContextAttrDefaultManager::instantiateFromPool(nullptr);
    EXPECT_EQ(m->createDefaultAttr(kqTraceAttr::getClassMetaSafe(), 2), nullptr) << "no device";
    auto* device = Gfx::kqVisualContext::instantiateFromPool(nullptr);
    m->_visualContext = device;
    EXPECT_EQ(m->createDefaultAttr(nullptr, 2), nullptr);
    kqAttr* made = m->createDefaultAttr(kqTraceAttr::getClassMetaSafe(), 2);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->_cachedUnitID, 2);
    auto* copy = static_cast<kqVisualContextAttrDefaultManager*>(m->createCopy(1));
    EXPECT_EQ(copy->_visualContext, device) << "copies share the device";
    copy->release();
    made->release();
    // Clears the pointer first, so the manager no longer refers to the device when the two are
    // released.
    m->_visualContext = nullptr;
    m->release();
    device->release();
}

// Two attributes of one class must come from the same pool of the table, which is found again by
// the class id.
TEST_F(AttrClasses, AttributesComeFromTheirClassPool)
{
    kqIntAttrPoolHashTable* table = kqIntAttrPoolHashTable::instantiateFromPool(nullptr);
    kqAttr* a = kqMakeAttrFromClassPool(table, kqTraceAttr::getClassMetaSafe());
    kqAttr* b = kqMakeAttrFromClassPool(table, kqTraceAttr::getClassMetaSafe());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->getMeta(), kqTraceAttr::getClassMetaSafe());
    kqAttrPool* pool = table->findPool(kqTraceAttr::getClassMetaSafe()->_id);
    ASSERT_NE(pool, nullptr);
    EXPECT_TRUE(pool->contains(a));
    EXPECT_EQ(pool->getAllocatedCount(), 2u);
    // A size that is a multiple of the alignment keeps each element aligned when elements lie one
    // after another in a block.
    EXPECT_EQ(pool->_elementSize % pool->_elementAlignment, 0);
    EXPECT_GE(pool->_elementSize, sizeof(kqTraceAttr));
    EXPECT_EQ(kqMakeAttrFromClassPool(table, kqAttr::getClassMetaSafe()), nullptr) << "abstract";
    // Takes back both attributes at once, so a and b are not released singly and must not be used
    // after this. The pool itself stays in the table, which is why its count can still be read.
    table->resetPools();
    EXPECT_EQ(pool->getAllocatedCount(), 0u);
    table->release();
}

TEST_F(AttrClasses, FullFixedPoolGrowsInsteadOfGivingNull)
{
    kqAttrPool* pool = kqAttrPool::instantiateFromPool(nullptr);
    // The class has to be set first, because the next line passes on the element size and
    // alignment found in the pool.
    ASSERT_TRUE(pool->setTypeOverride(kqTraceAttr::getClassMetaSafe()));
    ASSERT_EQ(pool->setInitialCapacity(pool->_elementSize, pool->_elementAlignment, 2), Core::kSuccess);
    pool->_fixed = true;
    // Five allocations against an initial capacity of 2: the third is the first one that needs the
    // pool to grow although it is marked fixed.
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(pool->allocateAttr(), nullptr) << i;
    EXPECT_EQ(pool->getAllocatedCount(), 5u);
    pool->release();
}

// Changing the class of a pool in use must release the elements of the old class, which the
// instance counts of both classes show.
TEST_F(AttrClasses, PoolGivenAnotherClassDropsItsOldElements)
{
    kqAttrPool* pool = kqAttrPool::instantiateFromPool(nullptr);
    ASSERT_TRUE(pool->setTypeOverride(kqTraceAttr::getClassMetaSafe()));
    ASSERT_NE(pool->allocateAttr(), nullptr);
    ASSERT_NE(pool->allocateAttr(), nullptr);
    const int32_t traces = kqTraceAttr::getClassMetaSafe()->getInstanceCount(false);
    EXPECT_GE(traces, 2);
    ASSERT_TRUE(pool->setTypeOverride(kqIdleAttr::getClassMetaSafe()));
    // Exactly 0 is expected, so this also relies on earlier tests having released their
    // kqTraceAttr objects.
    EXPECT_EQ(kqTraceAttr::getClassMetaSafe()->getInstanceCount(false), 0) << "each old element released once";
    kqAttr* idle = pool->allocateAttr();
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->getMeta(), kqIdleAttr::getClassMetaSafe());
    pool->release();
    EXPECT_EQ(kqIdleAttr::getClassMetaSafe()->getInstanceCount(false), 0);
}

// Tries both ways to be unsuitable: an attribute class that is abstract, and a class that can be
// instantiated but is no attribute.
TEST_F(AttrClasses, PoolRefusesClassesThatAreNotConcreteAttributes)
{
    kqAttrPool* pool = kqAttrPool::instantiateFromPool(nullptr);
    EXPECT_FALSE(pool->setTypeOverride(kqAttr::getClassMetaSafe()));
    EXPECT_FALSE(pool->setTypeOverride(kqAttrList::getClassMetaSafe()));
    // After two refusals the pool still has no class, and allocating from it gives nullptr.
    EXPECT_EQ(pool->allocateAttr(), nullptr);
    pool->release();
}

} // namespace
