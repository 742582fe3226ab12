// Object contexts, handle and memory-handle classes and meta data classes as registered.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/catalogue/kqHandleNameMetaField.h"
#include "engine/core/catalogue/kqObjectModelClasses.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/core/objectfiles/kqObjectStreamManager.h"
#include "engine/core/memory/kqChunkPools.h"
#include "engine/core/memory/kqMemoryHandle.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaEnum.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/strings/kqReadOnlyObjectContext.h"

using namespace Vyx::Core;

// Creating the manager also activates it and makes it the current one; releasing it takes that
// back. The test walks one object through binding and unbinding in between.
TEST(ObjectModelCatalogue, HandleManagerMadeThroughItsMetaObject)
{
    auto* manager = kqObjectHandleManager::instantiateFromPool(nullptr);
    ASSERT_NE(manager, nullptr);
    // Runtime ids start at 1, not 0.
    EXPECT_EQ(manager->_runtimeHandleId, 1u);
    ASSERT_NE(manager->_systemNamespaces, nullptr);
    ASSERT_NE(manager->_handlePool, nullptr);
    ASSERT_NE(manager->_handleTable, nullptr);
    ASSERT_NE(manager->_objectToHandleTable, nullptr);
    EXPECT_GT(manager->_handleTable->getCapacity(), 0u) << "activated";
    EXPECT_EQ(kqObjectHandleManager::getCurrent(), manager);
    kqObject* object = kqIntList::instantiateFromPool(nullptr);
    kqHandle h = manager->createRuntimeHandle(object);
    EXPECT_EQ(h.getObject(), object);
    EXPECT_EQ(manager->getBoundObjectCount(), 1);
    // Unbinding goes by the object, not by the handle, and brings the count of bound objects back
    // to zero while h still exists.
    EXPECT_EQ(manager->unbindObject(object), kSuccess);
    EXPECT_EQ(manager->getBoundObjectCount(), 0);
    // Emptied by hand, because h would otherwise live until the end of the test, past the release
    // of the manager that issued it.
    h = kqHandle();
    object->release();
    EXPECT_TRUE(kqObjectHandleManager::getClassMetaSafe()->getField("_fixedSize")->getStatic());
    manager->release();
    // The current pointer has to be cleared on release, or later users would reach a manager that
    // is gone.
    EXPECT_EQ(kqObjectHandleManager::getCurrent(), nullptr);
}

// Follows two labels through allocation, advance, release and reuse, then checks the address
// change lock. The context is shared through get(), so it is destroyed at the end to keep its
// labels out of other tests.
TEST(ObjectModelCatalogue, MemoryHandleContextMadeThroughItsMetaObject)
{
    kqMemoryHandleContext* ctx = kqMemoryHandleContext::get();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->getMeta(), kqMemoryHandleContext::getClassMetaSafe());
    ASSERT_NE(ctx->_labels, nullptr);
    ASSERT_NE(ctx->_addressChangeLock, nullptr);
    ASSERT_NE(ctx->_dataPool, nullptr);
    int a = ctx->allocateLabel();
    int b = ctx->allocateLabel();
    EXPECT_NE(a, b);
    // The word is a snapshot of the label's present state. It is taken before advanceLabel so that
    // the test holds a word that has gone stale.
    uint32_t word = ctx->labelWord(a);
    EXPECT_TRUE(ctx->isLabelLive(word));
    ctx->advanceLabel(a);
    EXPECT_FALSE(ctx->isLabelLive(word)) << "the generation moved on";
    ctx->freeLabel(a);
    // A freed label reads as word 0, unlike one that was only advanced, which stays allocated.
    EXPECT_EQ(ctx->labelWord(a), 0u);
    // Label b is still taken, so getting a back shows that the freed slot is preferred to a new
    // one.
    EXPECT_EQ(ctx->allocateLabel(), a) << "a freed slot is used again";
    EXPECT_EQ(ctx->lockAddressChange(false), kSuccess);
    // A second attempt while the lock is held reports failure instead of waiting, even from the
    // same thread. Only the first call took the lock, so one unlock balances it.
    EXPECT_EQ(ctx->lockAddressChange(false), kFailure);
    ctx->unlockAddressChange();
    kqMemoryHandleContext::destroy();
}

TEST(ObjectModelCatalogue, ReadOnlyContextRowOwnsItsAddressTable)
{
    kqMetaObject* meta = kqReadOnlyObjectContext::getClassMetaSafe();
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->_parent, kqSingleton::getClassMetaSafe());
    ASSERT_EQ(meta->getMetaFieldCount(), 2);
    struct Case
    {
        const char* name;
        const char* kind;
    } fields[] = {{"_hash", "kqObjectRefMetaField"}, {"_highWaterCount", "kqIntMetaField"}};
    // Checks the order as well as the kinds, since each field is fetched by its index.
    for (int32_t i = 0; i < 2; ++i)
    {
        EXPECT_STREQ(meta->getIndexedMetaField(i)->name(), fields[i].name);
        EXPECT_STREQ(meta->getIndexedMetaField(i)->getClassName(), fields[i].kind);
    }
    auto* hash = static_cast<kqObjectRefMetaField*>(meta->getField("_hash"));
    EXPECT_EQ(hash->_metaObject, kqIntUnsignedIntHashTable::getClassMetaSafe());
    EXPECT_TRUE(hash->_construct);
    EXPECT_TRUE(hash->_reconstruct);
    EXPECT_TRUE(hash->isPersistent());
    // The table's keys are addresses: pointer-sized.
    auto* keys =
        dynamic_cast<kqMemoryRefMetaField*>(kqIntUnsignedIntHashTable::getClassMetaSafe()->getField("_keys"));
    ASSERT_NE(keys, nullptr);
    // Element kinds are compared by identity: the field must point at the one shared generic
    // instance, not at an equal copy.
    EXPECT_EQ(keys->_memType, kqIntPtrMetaField::getGenericMetaFieldSafe());
}

TEST(ObjectModelCatalogue, HandleMemoryBitFieldsOverItsProperties)
{
    kqHandleMemory* record = kqHandleMemory::instantiateFromPool(nullptr);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->_memProperties & kqHandleMemory::kOwnsMemory) << "_ownsMemory defaults to 1";
    // With every bit set, each bit field reads as its own maximum, which gives its width:
    // 134217727 is 2^27 - 1, so _size has 27 bits, and 15 means 4 bits for _alignment2. With the
    // single bit of _ownsMemory they fill the 32-bit word.
    record->_memProperties = 0xFFFFFFFFu;
    kqMetaObject* meta = kqHandleMemory::getClassMetaSafe();
    struct Case
    {
        const char* field;
        const char* text;
    } cases[] = {{"_size", "134217727"}, {"_alignment2", "15"}};
    for (const Case& c : cases)
        EXPECT_STREQ(meta->getField(c.field)->toTextInObject(record, nullptr).c_str(), c.text) << c.field;
    // The text is copied into a std::string before the temporary it came from goes away. Either
    // spelling of a set flag is accepted.
    std::string owns = meta->getField("_ownsMemory")->toTextInObject(record, nullptr).c_str();
    EXPECT_TRUE(owns == "true" || owns == "1") << owns;
    // Cleared before the release, so that the record no longer claims to own memory that it was
    // never given.
    record->_memProperties = 0;
    record->release();
}

TEST(ObjectModelCatalogue, MetaObjectRowKeepsTreeLinksUncounted)
{
    kqMetaObject* meta = kqMetaObject::getClassMetaSafe();
    ASSERT_EQ(meta->getMetaFieldCount(), 13);
    // Persistence is matched by name, not by position, so these three may stand anywhere among the
    // 13 fields. A new field fails the count first and then has to be classed as persistent or
    // not.
    const char* persistent[] = {"_name", "_metaFields", "_metaFunctions"};
    for (int32_t i = 0; i < 13; ++i)
    {
        kqMetaField* f = meta->getIndexedMetaField(i);
        bool shouldPersist = false;
        for (const char* p : persistent)
            shouldPersist |= strcmp(f->name(), p) == 0;
        EXPECT_EQ(f->isPersistent(), shouldPersist) << f->name();
    }
    // Counted links between parents, children and siblings could form cycles whose counts never
    // reach zero.
    for (const char* link : {"_parent", "_lastChild", "_nextSibling"})
        EXPECT_FALSE(static_cast<kqObjectRefMetaField*>(meta->getField(link))->_refCounted) << link;
    auto* fields = dynamic_cast<kqVectorMetaField*>(meta->getField("_metaFields"));
    ASSERT_NE(fields, nullptr);
    // _elementType names the class the slots point to, while _memType tells how a slot is stored,
    // here as an object reference.
    EXPECT_EQ(fields->_elementType, kqMetaField::getClassMetaSafe());
    EXPECT_EQ(fields->_memType, kqObjectRefMetaField::getGenericMetaFieldSafe());
    // The count is read on both sides of the kqIntListList lookup, so a reference taken on the
    // kqIntList meta object during that lookup would show.
    uint32_t before = kqIntList::getClassMetaSafe()->getRefCount();
    EXPECT_EQ(kqIntListList::getClassMetaSafe()->_parent, kqObjectList::getClassMetaSafe());
    EXPECT_EQ(kqIntList::getClassMetaSafe()->getRefCount(), before);
}

TEST(ObjectModelCatalogue, DynamicObjectsAreAbstractWithTheirOwnMetaClass)
{
    kqMetaObject* meta = kqDynamicObject::getClassMetaSafe();
    ASSERT_NE(meta, nullptr);
    EXPECT_NE(dynamic_cast<kqDynamicMetaObject*>(meta), nullptr);
    EXPECT_TRUE(meta->isAbstract());
    // As with other abstract classes, creation gives null and not a half-built object.
    EXPECT_EQ(kqDynamicObject::instantiateFromPool(nullptr), nullptr);
    EXPECT_FALSE(meta->getField("_meta")->isPersistent());
}

TEST(ObjectModelCatalogue, EnumKeepsNamesAndValuesInLists)
{
    kqMetaObject* meta = kqMetaEnum::getClassMetaSafe();
    ASSERT_EQ(meta->getMetaFieldCount(), 4);
    EXPECT_EQ(static_cast<kqObjectRefMetaField*>(meta->getField("_names"))->_metaObject,
              kqStringRefList::getClassMetaSafe());
    EXPECT_EQ(static_cast<kqObjectRefMetaField*>(meta->getField("_values"))->_metaObject,
              kqIntList::getClassMetaSafe());
    // Names and values are parallel lists. Index 3 holds the value 3, so the text lookup below
    // gives the same name whether 3 is taken as a position or as a value.
    kqMetaEnum* e = kqGetResetTypeEnum();
    ASSERT_NE(e->_names, nullptr);
    EXPECT_EQ(e->_names->getCount(), 5);
    EXPECT_EQ((*e->_values)[3], 3);
    EXPECT_STREQ(e->getValueString(3).c_str(), "kResetByNoReset");
}

TEST(ObjectModelCatalogue, HandleNameKindsAreTwoNames)
{
    auto* kind = static_cast<kqHandleNameMetaField*>(kqHandleNameMetaField::getGenericMetaFieldSafe());
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->getSize(), sizeof(kqHandleName));
    ASSERT_EQ(kind->_fieldList.count, 2);
    EXPECT_STREQ(kind->_fieldList[0]->name(), "_ns");
    EXPECT_STREQ(kind->_fieldList[1]->name(), "_name");
    // Compared with the compiler's own offsetof, so the registered offset has to follow any change
    // in the layout of kqHandleName.
    EXPECT_EQ(kind->memberOffset(1), int32_t(offsetof(kqHandleName, _name)));
    auto* array =
        static_cast<kqHandleNameArrayMetaField*>(kqHandleNameArrayMetaField::getGenericMetaFieldSafe());
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->_num, 1);
}

TEST(ObjectModelCatalogue, StreamAndChunkPoolRows)
{
    kqMetaObject* stream = kqStream::getClassMetaSafe();
    EXPECT_EQ(stream->getMetaFieldCount(), 15);
    EXPECT_TRUE(stream->getField("_memoryUsedHighWater")->_properties & kqMetaField::kMutable);
    // The field refers to an object without counting it, so it does not keep that object alive.
    EXPECT_FALSE(static_cast<kqObjectRefMetaField*>(stream->getField("_thisPtr"))->_refCounted);
    // Made and released with nothing in between, so teardown has to cope with a stream that was
    // never used.
    kqStream* s = kqStream::instantiateFromPool(nullptr);
    ASSERT_NE(s, nullptr);
    s->release();
    EXPECT_EQ(kqPtrMemoryPool::getClassMetaSafe()->getMetaFieldCount(), 9);
    kqObjectStreamManager* streams = kqObjectStreamManager::instantiateFromPool(nullptr);
    ASSERT_NE(streams, nullptr);
    EXPECT_NE(streams->_directories, nullptr);
    EXPECT_NE(streams->_directoryPaths, nullptr);
    EXPECT_NE(streams->_pending, nullptr);
    streams->release();
}
