// The registered rows of the core attribute classes: own fields in field-list order with
// their kinds and notes, the pool and table instances, and the queue singleton.
#include "engine/attrs/core/tests/support_attr_test.h"

#include <string>

#include "engine/attrs/core/kqAttrDefaultManager.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqSemaphore.h"

using namespace Vyx;
using namespace Vyx::Attrs;
using namespace Vyx::Attrs::Test;

namespace
{

class AttrCatalogueRows : public AttrTest
{
};

struct FieldRow
{
    const char* name;
    // A nullptr here marks a static field: only getStatic() is then checked, and the persistent
    // flag of the row is ignored.
    const char* kind; // the meta-field class
    bool persistent;
};

struct ClassRows
{
    // Held as a getter and called inside the loop, so each class object is fetched after SetUp()
    // has registered the classes.
    Core::kqMetaObject* (*meta)();
    const char* parent;
    bool abstract;
    // Fields the class adds itself. Inherited ones are left out, and an empty list claims that the
    // class adds none.
    std::vector<FieldRow> own;
};

// Holds each class object against its row: parent name, abstractness, then the own fields by
// position. A field added, removed or moved in a field list therefore fails here until the row
// follows.
TEST_F(AttrCatalogueRows, OwnFieldsInFieldListOrder)
{
    const ClassRows classes[] = {
        {&kqAttr::getClassMetaSafe,
         "kqObject",
         true,
         {{"_cachedUnitID", "kqShortMetaField", true},
          {"_cachedAttrIndex", "kqShortMetaField", false},
          {"_readOnlyCopy", "kqBoolMetaField", true},
          {"_nextAttrIndex", nullptr, true}}},
        {&kqVisualAttribute::getClassMetaSafe, "kqAttr", true, {}},
        {&kqDrawableAttr::getClassMetaSafe, "kqVisualAttribute", true, {}},
        {&kqDisplayListAttr::getClassMetaSafe, "kqAttr", false, {{"_contents", "kqObjectRefMetaField", true}}},
        {&kqGenericAttrDefaultManager::getClassMetaSafe, "kqAttrDefaultManager", false, {}},
        {&kqVisualContextAttrDefaultManager::getClassMetaSafe,
         "kqAttrDefaultManager",
         false,
         {{"_visualContext", "kqObjectRefMetaField", false}}},
        {&kqDoubleBufferAttrList::getClassMetaSafe,
         "kqObject",
         false,
         {{"_attrList0", "kqObjectRefMetaField", true},
          {"_attrList1", "kqObjectRefMetaField", true},
          {"_curList", "kqIntMetaField", true},
          {"_attrQueue", "kqObjectRefMetaField", true}}},
        {&kqAttrQueue::getClassMetaSafe,
         "kqSingleton",
         false,
         {{"_visualContext", "kqObjectRefMetaField", true},
          {"_attrList", "kqObjectRefMetaField", true},
          {"_postDrawAttrList", "kqObjectRefMetaField", true},
          {"_listsToSwap", "kqObjectRefMetaField", true},
          {"_frameStart", "kqObjectRefMetaField", true},
          {"_frameDone", "kqObjectRefMetaField", true},
          {"_isThreaded", "kqIntMetaField", true},
          {"_attrPools0", "kqObjectRefMetaField", true},
          {"_attrPools1", "kqObjectRefMetaField", true},
          {"_curBuffer", "kqIntMetaField", true},
          {"_deferredObjects", "kqObjectRefArrayMetaField", true},
          {"_renderTimingStat", "kqStatHandleMetaField", true},
          {"_submitTimingStat", "kqStatHandleMetaField", true},
          {"_submitWaiting", "kqIntMetaField", false}}},
        {&kqAttrList::getClassMetaSafe, "kqObjectList", false, {}},
        {&kqAttrListList::getClassMetaSafe, "kqObjectList", false, {}},
        {&kqNonRefCountedAttrList::getClassMetaSafe, "kqNonRefCountedObjectList", false, {}},
        {&kqVisualAttributeList::getClassMetaSafe, "kqObjectList", false, {}},
        {&kqDrawableAttrList::getClassMetaSafe, "kqObjectList", false, {}},
        {&kqDoubleBufferAttrListList::getClassMetaSafe, "kqObjectList", false, {}},
        {&kqAttrPool::getClassMetaSafe, "kqPool", false, {}},
        {&kqAttrListPool::getClassMetaSafe, "kqPool", false, {}},
        {&kqDoubleBufferAttrListPool::getClassMetaSafe, "kqPool", false, {}},
        {&kqIntAttrPoolHashTable::getClassMetaSafe, "kqHashTable", false, {}},
    };
    for (const ClassRows& c : classes)
    {
        Core::kqMetaObject* meta = c.meta();
        // Ends the whole test at the first class without a class object, since the checks after it
        // read through the pointer.
        ASSERT_NE(meta, nullptr);
        SCOPED_TRACE(meta->getName());
        ASSERT_NE(meta->_parent, nullptr);
        EXPECT_STREQ(meta->_parent->getName(), c.parent);
        EXPECT_EQ(meta->isAbstract(), c.abstract);
        // Own fields follow the parent's in the index. With 2 fields in the parent and 6 in the
        // class, four rows are expected and own[0] is compared with index 2.
        const int32_t inherited = meta->_parent->getMetaFieldCount();
        ASSERT_EQ(meta->getMetaFieldCount() - inherited, int32_t(c.own.size()));
        for (size_t i = 0; i < c.own.size(); ++i)
        {
            Core::kqMetaField* f = meta->getIndexedMetaField(inherited + int32_t(i));
            EXPECT_STREQ(f->name(), c.own[i].name);
            // The kind and persistence are compared for instance fields only; a static field, such
            // as _nextAttrIndex, has to report itself as static instead.
            if (c.own[i].kind)
            {
                EXPECT_STREQ(f->getMeta()->getName(), c.own[i].kind) << c.own[i].name;
                EXPECT_EQ(f->isPersistent(), c.own[i].persistent) << c.own[i].name;
            }
            else
                EXPECT_TRUE(f->getStatic()) << c.own[i].name;
        }
    }
}

// Checks what the rows above leave out: which references are constructed along with their owner,
// which class one of them names, and which one is not counted.
TEST_F(AttrCatalogueRows, ReferenceNotesOfTheQueueAndItsLists)
{
    auto ref = [](Core::kqMetaObject* meta, const char* name) {
        // The cast is unchecked, so name must be a field that the rows above list as
        // kqObjectRefMetaField.
        return static_cast<Core::kqObjectRefMetaField*>(meta->getField(name));
    };
    Core::kqMetaObject* queue = kqAttrQueue::getClassMetaSafe();
    for (const char* owned : {"_attrList", "_postDrawAttrList", "_listsToSwap", "_frameStart", "_frameDone",
                              "_attrPools0", "_attrPools1"})
        EXPECT_TRUE(ref(queue, owned)->isConstructed()) << owned;
    // The visual context is the exception among the queue's plain references: it is not
    // constructed with the queue, so it has to be given from outside.
    EXPECT_FALSE(ref(queue, "_visualContext")->isConstructed());
    EXPECT_EQ(ref(queue, "_frameStart")->_metaObject, Core::kqSemaphore::getClassMetaSafe());
    EXPECT_FALSE(ref(kqDoubleBufferAttrList::getClassMetaSafe(), "_attrQueue")->counted())
        << "a list does not keep its queue alive";
    EXPECT_TRUE(ref(kqDoubleBufferAttrList::getClassMetaSafe(), "_attrList0")->isConstructed());
    EXPECT_TRUE(ref(kqDisplayListAttr::getClassMetaSafe(), "_contents")->isConstructed());
}

// Each list class is made once and asked for its element class, which must be the very same class
// object and not just one with an equal name.
TEST_F(AttrCatalogueRows, ListsAnswerTheirElementClass)
{
    struct Row
    {
        Core::kqObject* list;
        Core::kqMetaObject* element;
    };
    const Row rows[] = {
        {kqAttrList::instantiateFromPool(nullptr), kqAttr::getClassMetaSafe()},
        {kqAttrListList::instantiateFromPool(nullptr), kqAttrList::getClassMetaSafe()},
        {kqNonRefCountedAttrList::instantiateFromPool(nullptr), kqAttr::getClassMetaSafe()},
        {kqVisualAttributeList::instantiateFromPool(nullptr), kqVisualAttribute::getClassMetaSafe()},
        {kqDrawableAttrList::instantiateFromPool(nullptr), kqDrawableAttr::getClassMetaSafe()},
        {kqDoubleBufferAttrListList::instantiateFromPool(nullptr), kqDoubleBufferAttrList::getClassMetaSafe()},
    };
    for (const Row& r : rows)
    {
        ASSERT_NE(r.list, nullptr);
        // The cast to kqDataList holds as long as each row names a list class; a row of another
        // kind would be read through the wrong type.
        EXPECT_EQ(static_cast<Core::kqDataList*>(r.list)->getElementType(), r.element) << r.list->getMeta()->getName();
        r.list->release();
    }
}

// Follows a table from activation through one created pool to reset, using reference counts to
// show who still holds the pool.
TEST_F(AttrCatalogueRows, PoolTableActivatesWithEmptyKeysAndReleasesItsPools)
{
    kqIntAttrPoolHashTable* table = kqIntAttrPoolHashTable::instantiateFromPool(nullptr);
    ASSERT_EQ(table->activate(8), Core::kSuccess);
    EXPECT_EQ(table->getCapacity(), 8u);
    for (uint32_t i = 0; i < 8; ++i)
    {
        // The key is cast so that it is compared as a 32-bit pattern; a signed key holding these
        // bits would be negative.
        EXPECT_EQ(uint32_t(table->keyAt(i)), 0xFAFAFAFAu);
        EXPECT_FALSE(table->isValid(i));
    }
    kqAttrPool* pool = table->getOrCreatePool(kqTraceAttr::getClassMetaSafe(), nullptr);
    ASSERT_NE(pool, nullptr);
    // A reference of the test's own on top of the table's makes 2. It keeps the pool alive past
    // reset(), so that the count can still be read there.
    pool->addRef();
    EXPECT_EQ(pool->getRefCount(), 2u);
    table->reset();
    EXPECT_EQ(pool->getRefCount(), 1u) << "reset lets the table's reference go";
    // The entry must be gone as well as the reference; a lookup that still found the pool would
    // hand out one the table no longer holds.
    EXPECT_EQ(table->findPool(kqTraceAttr::getClassMetaSafe()->_id), nullptr);
    pool->release();
    table->release();
}

// Tries the layout calculation with made-up sizes by writing them into the real class object of
// kqTraceAttr for a moment.
TEST_F(AttrCatalogueRows, PoolElementSizeRoundsUpToTheClassAlignment)
{
    struct Case
    {
        int32_t size;
        uint16_t alignment;
        uint16_t elementSize;
        bool fits;
    };
    // 44 bytes at alignment 16 round up to 48, while 44 at 4 and 20 at 1 stay as they are. 65535
    // at 4 would round to 65536, one more than a uint16_t holds, so it is refused, and so is a
    // size of 0.
    const Case cases[] = {{44, 4, 44, true}, {44, 16, 48, true}, {20, 1, 20, true}, {65535, 4, 0, false}, {0, 4, 0, false}};
    Core::kqMetaObject* meta = kqTraceAttr::getClassMetaSafe();
    // The class object is shared with the other tests in the process, so its true size and
    // alignment are kept here and put back after the loop.
    const int32_t size = meta->_sizeofSize;
    const uint16_t alignment = meta->_requiredAlignment;
    for (const Case& c : cases)
    {
        meta->_sizeofSize = c.size;
        meta->_requiredAlignment = c.alignment;
        uint16_t got = 0, align = 0;
        // EXPECT rather than ASSERT matters here: an early return would skip the lines that
        // restore the class object.
        EXPECT_EQ(kqMetaPoolLayout(meta, &got, &align), c.fits) << c.size;
        if (c.fits)
        {
            EXPECT_EQ(got, c.elementSize) << c.size;
        }
    }
    meta->_sizeofSize = size;
    meta->_requiredAlignment = alignment;
}

// Creating a queue makes it the instance the singleton lookup finds, and its last release clears
// that again, so no dangling pointer is handed out between tests.
TEST_F(AttrCatalogueRows, QueueIsTheProcessSingletonWhileItLives)
{
    kqAttrQueue* q = kqAttrQueue::instantiateFromPool(nullptr);
    EXPECT_EQ(Core::kqTSingleton<kqAttrQueue>::getInstanceIfCreated(), q);
    q->release();
    EXPECT_EQ(Core::kqTSingleton<kqAttrQueue>::getInstanceIfCreated(), nullptr);
}

} // namespace
