// The container classes as registered: fields, specialised element kinds, defaults of
// objects made by their meta objects, and their behaviour when made that way.
#include <gtest/gtest.h>

#include "engine/core/catalogue/kqCoreLists.h"
#include "engine/core/containers/kqDependencyOrderedList.h"
#include "engine/core/containers/kqQueue.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/strings/kqHandle.h"
#include "engine/core/strings/kqObjectHandleManager.h"

using namespace Vyx::Core;

namespace
{

template <class T> T* make()
{
    return T::instantiateFromPool(nullptr);
}

kqMemoryRefMetaField* memoryField(kqMetaObject* meta, const char* name)
{
    return dynamic_cast<kqMemoryRefMetaField*>(meta->getField(name));
}

} // namespace

TEST(ContainerCatalogue, HashTablesStartWithRehashAndLoadFactor)
{
    kqMetaGetter tables[] = {
        &kqIntIntHashTable::getClassMetaSafe,
        &kqIntUnsignedIntHashTable::getClassMetaSafe,
        &kqIntFloatHashTable::getClassMetaSafe,
        &kqIntRawRefHashTable::getClassMetaSafe,
        &kqIntStringHashTable::getClassMetaSafe,
        &kqUnsignedIntStringHashTable::getClassMetaSafe,
        &kqIntObjectHashTable::getClassMetaSafe,
        &kqIntRawRefListHashTable::getClassMetaSafe,
        &kqObjectIntHashTable::getClassMetaSafe,
        &kqNonRefCountedObjectIntHashTable::getClassMetaSafe,
        &kqStringIntHashTable::getClassMetaSafe,
        &kqStringUnsignedIntHashTable::getClassMetaSafe,
        &kqStringObjectHashTable::getClassMetaSafe,
        &kqNonRefStringObjectHashTable::getClassMetaSafe,
        &kqStringNonRefObjectHashTable::getClassMetaSafe,
        &kqNameObjectHashTable::getClassMetaSafe,
        &kqNameNonRefObjectHashTable::getClassMetaSafe,
        &kqNamespaceHashHandleTable::getClassMetaSafe,
        &kqObjectHandleTable::getClassMetaSafe,
        &kqHandleTable::getClassMetaSafe,
    };
    for (kqMetaGetter getter : tables)
    {
        kqMetaObject* meta = getter();
        ASSERT_NE(meta, nullptr);
        EXPECT_EQ(meta->_parent, kqHashTable::getClassMetaSafe()) << meta->getName();
        auto* table = static_cast<kqHashTable*>(kqMetaObject::createInstance(meta, nullptr));
        ASSERT_NE(table, nullptr) << meta->getName();
        EXPECT_TRUE(table->_autoRehash) << meta->getName();
        EXPECT_EQ(table->_loadFactor, 0.5f) << meta->getName();
        EXPECT_EQ(table->getCount(), 0);
        table->release();
    }
}

TEST(ContainerCatalogue, SpecialisedFieldsAreCopiesWithTheirElementKind)
{
    struct Case
    {
        kqMetaGetter list;
        const char* field;
        kqMetaField* (*kind)();
        bool counted;
    } cases[] = {
        {&kqIntList::getClassMetaSafe, "_data", &kqIntMetaField::getGenericMetaFieldSafe, true},
        {&kqBoolList::getClassMetaSafe, "_data", &kqBoolMetaField::getGenericMetaFieldSafe, true},
        {&kqDoubleList::getClassMetaSafe, "_data", &kqDoubleMetaField::getGenericMetaFieldSafe, true},
        {&kqStringRefList::getClassMetaSafe, "_data", &kqStringMetaField::getGenericMetaFieldSafe, true},
        {&kqObjectList::getClassMetaSafe, "_data", &kqObjectRefMetaField::getGenericMetaFieldSafe, true},
        {&kqNonRefCountedObjectList::getClassMetaSafe, "_data",
         &kqObjectRefMetaField::getGenericMetaFieldSafe, false},
        {&kqUnsignedIntHandlePool::getClassMetaSafe, "_data",
         &kqUnsignedIntMetaField::getGenericMetaFieldSafe, true},
        {&kqStringIntHashTable::getClassMetaSafe, "_keys", &kqStringMetaField::getGenericMetaFieldSafe, true},
        {&kqStringIntHashTable::getClassMetaSafe, "_values", &kqIntMetaField::getGenericMetaFieldSafe, true},
        {&kqNonRefCountedObjectIntHashTable::getClassMetaSafe, "_keys",
         &kqObjectRefMetaField::getGenericMetaFieldSafe, false},
        {&kqStringNonRefObjectHashTable::getClassMetaSafe, "_values",
         &kqObjectRefMetaField::getGenericMetaFieldSafe, false},
    };
    for (const Case& c : cases)
    {
        kqMetaObject* meta = c.list();
        kqMemoryRefMetaField* mine = memoryField(meta, c.field);
        kqMemoryRefMetaField* inherited = memoryField(meta->_parent, c.field);
        ASSERT_NE(mine, nullptr) << meta->getName();
        ASSERT_NE(inherited, nullptr) << meta->getName();
        EXPECT_NE(mine, inherited) << meta->getName() << " has its own descriptor";
        EXPECT_EQ(mine->_memType, c.kind()) << meta->getName() << "->" << c.field;
        EXPECT_EQ(mine->_memSize, 0);
        EXPECT_EQ(mine->_refCounted, c.counted) << meta->getName() << "->" << c.field;
        EXPECT_EQ(meta->getMetaFieldIndex(mine), meta->_parent->getMetaFieldIndex(inherited))
            << "replaced at the same index";
    }
    EXPECT_EQ(memoryField(kqDataList::getClassMetaSafe(), "_data")->_memType,
              kqUnsignedCharMetaField::getGenericMetaFieldSafe())
        << "the base keeps the generic byte elements";
    auto* aligned = memoryField(kqFloatAligned16List::getClassMetaSafe(), "_data");
    EXPECT_EQ(aligned->_memTypeAlignment, 16);
    EXPECT_EQ((aligned->_properties >> kqMetaField::kAlignShift) & 0xff, 16u) << "required alignment 16";
}

TEST(ContainerCatalogue, NewQueueOwnsItsPartsAndWorks)
{
    kqQueue* q = make<kqQueue>();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->_maxCapacity, 512u);
    EXPECT_NE(q->_queueSema, nullptr);
    EXPECT_NE(q->_elementSema, nullptr);
    ASSERT_NE(q->_data, nullptr);
    EXPECT_TRUE(q->_data->isOfType(kqRawRefList::getClassMetaSafe()));
    EXPECT_EQ(q->_insertElement.load(), 0);
    EXPECT_EQ(q->_removeElement.load(), 0);
    ASSERT_EQ(q->setMaxCapacity(4), kSuccess);
    ASSERT_EQ(q->activate(), kSuccess);
    int a = 1, b = 2;
    EXPECT_EQ(q->insert(&a, false), kSuccess);
    EXPECT_EQ(q->insert(&b, false), kSuccess);
    void* out = nullptr;
    EXPECT_EQ(q->remove(out, false), kSuccess);
    EXPECT_EQ(out, &a);
    q->release(); // still active: the last release takes it down
}

TEST(ContainerCatalogue, NewHandlePoolEndsItsChainAt0xFFFF)
{
    kqUnsignedIntHandlePool* pool = make<kqUnsignedIntHandlePool>();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->_freeHandle, 65535);
    ASSERT_NE(pool->_handleList, nullptr);
    EXPECT_TRUE(pool->_handleList->isOfType(kqUnsignedShortList::getClassMetaSafe()));
    EXPECT_EQ(pool->_handleList->getCount(), 0);
    ASSERT_EQ(pool->setCapacity(3), kSuccess);
    EXPECT_EQ((*pool->_handleList)[2], 0xFFFF);
    pool->release();
}

TEST(ContainerCatalogue, ResetEmptiesObjectAndStringLists)
{
    kqObject* element = kqObject::getClassMetaSafe() ? make<kqIntList>() : nullptr;
    kqObjectList* objects = make<kqObjectList>();
    objects->append(element);
    kqStringRefList* strings = make<kqStringRefList>();
    strings->append(kqStringRef("catalogue-reset"));
    kqIntList* ints = make<kqIntList>();
    ints->append(4);
    ints->append(5);
    uint32_t elementRefs = element->getRefCount();
    objects->reset();
    strings->reset();
    ints->reset();
    // Object and string lists end a reset by letting go of every element; their block stays.
    EXPECT_EQ(objects->getCount(), 0);
    EXPECT_EQ(objects->getCapacity(), 4);
    EXPECT_EQ(objects->data()[0], nullptr);
    EXPECT_EQ(element->getRefCount(), elementRefs - 1);
    EXPECT_EQ(strings->getCount(), 0);
    EXPECT_TRUE(strings->data()[0].isNull());
    EXPECT_EQ(ints->getCount(), 0) << "a data list's count resets";
    EXPECT_EQ(ints->getCapacity(), 4) << "its capacity stays";
    objects->release();
    strings->release();
    ints->release();
    element->release();
}

TEST(ContainerCatalogue, AbstractPoolsAndTypedPools)
{
    EXPECT_TRUE(kqPool::getClassMetaSafe()->isAbstract());
    EXPECT_TRUE(kqRingPool::getClassMetaSafe()->isAbstract());
    EXPECT_EQ(kqPool::instantiateFromPool(nullptr), nullptr);
    EXPECT_EQ(kqRingPool::instantiateFromPool(nullptr), nullptr);
    kqMetaGetter typed[] = {&kqIntPool::getClassMetaSafe, &kqHandlesPool::getClassMetaSafe,
                            &kqHandleMemoryPool::getClassMetaSafe};
    for (kqMetaGetter getter : typed)
    {
        kqObject* pool = kqMetaObject::createInstance(getter(), nullptr);
        ASSERT_NE(pool, nullptr) << getter()->getName();
        EXPECT_NE(static_cast<kqPool*>(pool)->_indices, nullptr) << "owned index pool";
        pool->release();
    }
    kqIntPool* ints = make<kqIntPool>();
    int32_t* a = ints->allocate();
    int32_t* b = ints->allocate();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(ints->getAllocatedCount(), 2u);
    ints->release(a);
    EXPECT_EQ(ints->getAllocatedCount(), 1u);
    static_cast<kqObject*>(ints)->release();
    EXPECT_TRUE(kqHandleMemoryPool::getClassMetaSafe() &&
                kqHandleMemory::getClassMetaBase()->hasProperty(kqMetaObject::kRegistered));
}

TEST(ContainerCatalogue, ListsOfListsNameTheirElementClass)
{
    struct Case
    {
        kqMetaGetter list;
        kqMetaGetter element;
    } cases[] = {
        {&kqIntListList::getClassMetaSafe, &kqIntList::getClassMetaSafe},
        {&kqStringRefListList::getClassMetaSafe, &kqStringRefList::getClassMetaSafe},
        {&kqMetaObjectListList::getClassMetaSafe, &kqMetaObjectList::getClassMetaSafe},
        {&kqMetaFieldList::getClassMetaSafe, &kqMetaField::getClassMetaSafe},
        {&kqNamedObjectList::getClassMetaSafe, &kqNamedObject::getClassMetaSafe},
        {&kqHandleMemoryList::getClassMetaSafe, &kqHandleMemory::getClassMetaSafe},
    };
    for (const Case& c : cases)
    {
        kqMetaObject* meta = c.list();
        EXPECT_EQ(meta->_parent, kqObjectList::getClassMetaSafe()) << meta->getName();
        auto* list = static_cast<kqDataList*>(kqMetaObject::createInstance(meta, nullptr));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->getElementType(), c.element()) << meta->getName();
        list->release();
    }
    EXPECT_EQ(make<kqObjectList>()->getElementType(), kqObject::getClassMetaSafe());
}

TEST(ContainerCatalogue, MetaMadeListsHoldAndCopyTheirElements)
{
    kqIntList* ints = make<kqIntList>();
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(ints->append(i * 3), kSuccess);
    auto* copy = static_cast<kqIntList*>(ints->createCopy(1));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->getCount(), 10);
    EXPECT_NE(copy->data(), ints->data());
    EXPECT_EQ((*copy)[9], 27);
    EXPECT_TRUE(copy->isAlikeDeep(ints));
    copy->release();
    ints->release();

    kqIntList* element = make<kqIntList>();
    kqIntListList* lists = make<kqIntListList>();
    lists->append(element);
    EXPECT_EQ(element->getRefCount(), 2u);
    lists->release(); // the list's field lets its elements go
    EXPECT_EQ(element->getRefCount(), 1u);
    element->release();

    kqStringRef text("catalogue-held");
    kqStringRefList* strings = make<kqStringRefList>();
    strings->append(text);
    uint32_t before = kqStringPoolEntry::fromText(text)->refs.load();
    strings->release();
    EXPECT_EQ(kqStringPoolEntry::fromText(text)->refs.load(), before - 1);
}

TEST(ContainerCatalogue, MetaMadeHashTableAndDependencyList)
{
    kqStringIntHashTable* table = make<kqStringIntHashTable>();
    ASSERT_EQ(table->activate(8), kSuccess);
    EXPECT_TRUE(table->insert(kqStringRef("one"), 1));
    int32_t value = 0;
    EXPECT_TRUE(table->lookup(kqStringRef("one"), value));
    EXPECT_EQ(value, 1);
    table->release();

    kqDependencyOrderedList* order = make<kqDependencyOrderedList>();
    ASSERT_NE(order->_objectList, nullptr);
    ASSERT_NE(order->_vertexMap, nullptr);
    kqObject* a = make<kqIntList>();
    kqObject* b = make<kqIntList>();
    order->append(a, true);
    order->append(b, true);
    ASSERT_EQ(order->addDependency(a, b), kSuccess);
    ASSERT_EQ(order->sort(), kSuccess);
    EXPECT_EQ((*order)[0], a) << "a stands before what it depends on";
    order->release();
    a->release();
    b->release();
}
