// The Core's compound kinds and the lists over them: copies of kinds and of lists own what
// they hold, so releasing a copy leaves the original whole.
#include <gtest/gtest.h>

#include "engine/core/catalogue/kqCoreLists.h"
#include "engine/core/catalogue/kqHandleNameMetaField.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/strings/kqName.h"

using namespace Vyx::Core;

namespace
{

uint32_t stringRefs(const char* text)
{
    kqStringRef probe(text);
    return kqStringPoolEntry::fromText(probe.c_str())->refs.load() - 1;
}

TEST(FieldKinds, CompoundKindCopyOwnsItsMembers)
{
    auto* kind = kqHandleNameArrayMetaField::instantiateFromPool(nullptr);
    ASSERT_NE(kind, nullptr);
    ASSERT_EQ(kind->_fieldList.count, 2);
    kqMetaField* member = kind->_fieldList[0];
    member->addRef();
    uint32_t held = member->getRefCount();
    for (int mode : {0, 1})
    {
        auto* copy = static_cast<kqHandleNameArrayMetaField*>(kind->createCopy(mode));
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(copy->_fieldList.count, 2);
        EXPECT_NE(copy->_fieldList[0], member);
        EXPECT_STREQ(copy->_fieldList[1]->name(), "_name");
        EXPECT_EQ(copy->memberOffset(1), kind->memberOffset(1));
        copy->release();
        EXPECT_EQ(member->getRefCount(), held) << mode;
    }
    kind->release();
    EXPECT_EQ(member->getRefCount(), 1u);
    member->release();
}

TEST(FieldKinds, CopiedNameListsHoldTheirStrings)
{
    for (int mode : {0, 1})
    {
        kqNameList* list = kqNameList::instantiateFromPool(nullptr);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->append(kqName("a name only these lists use")), kSuccess);
        uint32_t before = stringRefs("a name only these lists use");
        auto* copy = static_cast<kqNameList*>(list->createCopy(mode));
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(copy->size(), 1);
        EXPECT_EQ(stringRefs("a name only these lists use"), before + 1) << mode;
        copy->release();
        EXPECT_EQ(stringRefs("a name only these lists use"), before) << mode;
        list->release();
    }
}

TEST(FieldKinds, CopiedMemoryListsOwnTheirElementBlocks)
{
    for (int mode : {0, 1})
    {
        kqMemoryList* list = kqMemoryList::instantiateFromPool(nullptr);
        ASSERT_NE(list, nullptr);
        kqFieldMemory element;
        ASSERT_TRUE(element.allocateZeroed(16));
        memset(element.get(), 0x5a, 16);
        ASSERT_EQ(list->append(element), kSuccess);
        auto* copy = static_cast<kqMemoryList*>(list->createCopy(mode));
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(copy->size(), 1);
        kqFieldMemory& copied = (*copy)[0];
        ASSERT_NE(copied.get(), nullptr);
        EXPECT_NE(copied.get(), element.get()) << mode;
        EXPECT_EQ(copied.getSize(), 16u);
        EXPECT_EQ(memcmp(copied.get(), element.get(), 16), 0);
        if (copied.get() == element.get())
            copied.forget(); // the fault: do not free the shared block twice
        copy->release();
        EXPECT_EQ(static_cast<uint8_t*>((*list)[0].get())[15], 0x5a);
        list->release();
    }
}

} // namespace
