// The Core's compound kinds and the lists over them: copies of kinds and of lists own what
// they hold, so releasing a copy leaves the original whole.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/catalogue/kqCoreLists.h"
#include "engine/core/catalogue/kqExternalDirectoryInfoMetaField.h"
#include "engine/core/catalogue/kqHandleNameMetaField.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/tests/support_directory.h"
#include "engine/core/strings/kqName.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/system/kqSystemMetaFields.h"

using namespace Vyx::Core;

namespace Vyx::Core::Test
{
class kqNamesHolder : public kqObject
{
    KQ_DECLARE_CLASS(kqNamesHolder, kqObject)
public:
    int32_t _before;
    kqHandleName _names[3];
    void* _handle;
};

KQ_IMPLEMENT_CLASS(kqNamesHolder)
KQ_FIELDS(kqNamesHolder)
{
    KQ_FIELD(_before).setDefault(5);
    KQ_FIELD_AS(_names, kqHandleNameArrayMetaField);
    KQ_FIELD_AS(_handle, kqHandleMetaField);
}

// A memory reference whose elements are handle names (compounds of two names).
class kqNameBlockHolder : public kqObject
{
    KQ_DECLARE_CLASS(kqNameBlockHolder, kqObject)
public:
    kqMemoryRefValue _block;
};

KQ_IMPLEMENT_CLASS(kqNameBlockHolder)
KQ_FIELDS(kqNameBlockHolder)
{
    KQ_FIELD(_block).elements<kqHandleNameMetaField>();
}
} // namespace Vyx::Core::Test

using Vyx::Core::Test::kqNameBlockHolder;
using Vyx::Core::Test::kqNamesHolder;
using Vyx::Core::Test::kqTestStringRefs;

namespace
{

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
        uint32_t before = Vyx::Core::Test::kqTestStringRefs("a name only these lists use");
        auto* copy = static_cast<kqNameList*>(list->createCopy(mode));
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(copy->size(), 1);
        EXPECT_EQ(Vyx::Core::Test::kqTestStringRefs("a name only these lists use"), before + 1) << mode;
        copy->release();
        EXPECT_EQ(Vyx::Core::Test::kqTestStringRefs("a name only these lists use"), before) << mode;
        list->release();
    }
}

// Two handle names in the holder's block, each text used by this test only.
kqNameBlockHolder* holderWithNameBlock(const char* first, const char* second)
{
    kqNameBlockHolder* h = kqNameBlockHolder::instantiateFromPool(nullptr);
    if (!h)
        return nullptr;
    auto* field = static_cast<kqMemoryRefMetaField*>(h->getMeta()->getField("_block"));
    if (field->allocate(h, 2, nullptr) != kSuccess || field->fill(h, nullptr, 2) != kSuccess)
        return h;
    auto* names = static_cast<kqHandleName*>(h->_block._block);
    names[0] = kqHandleName(kqName("block namespace"), kqName(first));
    names[1] = kqHandleName(kqName("block namespace"), kqName(second));
    return h;
}

TEST(FieldKinds, CopiesOfCompoundElementBlocksGiveTheirReferencesBack)
{
    for (int mode : {0, 1})
    {
        uint32_t none = kqTestStringRefs("first block name");
        kqNameBlockHolder* a = holderWithNameBlock("first block name", "second block name");
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(a->_block._size, 2u * sizeof(kqHandleName));
        uint32_t held = kqTestStringRefs("second block name");
        auto* b = static_cast<kqNameBlockHolder*>(a->createCopy(mode));
        ASSERT_NE(b, nullptr);
        ASSERT_NE(b->_block._block, a->_block._block) << mode;
        EXPECT_STREQ(static_cast<kqHandleName*>(b->_block._block)[1]._name._string.c_str(), "second block name");
        EXPECT_EQ(kqTestStringRefs("second block name"), held + 1) << mode;
        b->release();
        EXPECT_EQ(kqTestStringRefs("second block name"), held) << mode;
        // Shrinking the block gives back the references of the elements cut off.
        auto* field = static_cast<kqMemoryRefMetaField*>(a->getMeta()->getField("_block"));
        ASSERT_EQ(field->resize(a, 1, nullptr), kSuccess);
        EXPECT_EQ(kqTestStringRefs("second block name"), held - 1) << mode;
        a->release();
        EXPECT_EQ(kqTestStringRefs("first block name"), none) << mode;
    }
}

TEST(FieldKinds, RemovedListElementsAreReleasedOnce)
{
    struct Case
    {
        int32_t remove; // index taken out before the list goes
    } cases[] = {{0}, {1}, {2}};
    const char* texts[3] = {"listed name zero", "listed name one", "listed name two"};
    for (const Case& c : cases)
    {
        uint32_t before[3];
        for (int i = 0; i < 3; ++i)
            before[i] = kqTestStringRefs(texts[i]);
        kqHandleNameList* list = kqHandleNameList::instantiateFromPool(nullptr);
        ASSERT_NE(list, nullptr);
        for (const char* t : texts)
            ASSERT_EQ(list->append(kqHandleName(kqName("listed"), kqName(t))), kSuccess);
        list->removeElement(c.remove, int32_t(sizeof(kqHandleName)));
        ASSERT_EQ(list->size(), 2);
        EXPECT_TRUE((*list)[list->size() - 1]._name._string.c_str() != nullptr);
        list->release();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(kqTestStringRefs(texts[i]), before[i]) << c.remove << " " << texts[i];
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

kqNamesHolder* holderWithLastName(const char* text)
{
    kqNamesHolder* h = kqNamesHolder::instantiateFromPool(nullptr);
    if (h)
        h->_names[2] = kqHandleName(kqName("last namespace"), kqName(text));
    return h;
}

TEST(FieldKinds, CompoundArraysCopyCompareAndResetEveryElement)
{
    kqNamesHolder* a = holderWithLastName("third element name");
    ASSERT_NE(a, nullptr);
    uint32_t held = Vyx::Core::Test::kqTestStringRefs("third element name");
    auto* b = static_cast<kqNamesHolder*>(a->createCopy(1));
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->_names[2]._name._string.c_str(), "third element name");
    EXPECT_EQ(b->_names[2]._ns._hash, a->_names[2]._ns._hash);
    EXPECT_EQ(Vyx::Core::Test::kqTestStringRefs("third element name"), held + 1);
    EXPECT_TRUE(b->isAlikeExactly(a));
    b->_names[2]._name = kqName("another name");
    EXPECT_FALSE(b->isAlikeExactly(a));
    EXPECT_FALSE(b->isAlikeDeep(a));
    EXPECT_NE(a->getMeta()->getField("_names")->differs(a, b), 0);
    b->release();
    a->reset();
    EXPECT_TRUE(a->_names[2]._name._string.isNull());
    EXPECT_EQ(a->_names[2]._name._hash, 0u);
    EXPECT_EQ(Vyx::Core::Test::kqTestStringRefs("third element name"), held - 1);
    a->release();
}

TEST(FieldKinds, CompoundArraysWriteReadAndSwapEveryElement)
{
    kqNamesHolder* src = holderWithLastName("written element name");
    ASSERT_NE(src, nullptr);
    kqMetaObject* meta = src->getMeta();
    kqMetaField* names = meta->getField("_names");
    EXPECT_EQ(names->getSerializedSize(), 3u * 16u) << "two strings and two hashes per element";
    for (bool swap : {false, true})
    {
        Vyx::Core::Test::kqTestDirectory dir;
        dir.addObject(src);
        for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
        {
            kqMetaField* f = meta->getIndexedMetaField(i);
            f->collectReferences(f->address(src), &dir);
        }
        std::vector<uint8_t> image(src->computeSerializedSize());
        ASSERT_EQ(src->serialize(image.data(), image.size(), &dir, swap), int32_t(image.size()));
        auto* dst = static_cast<kqNamesHolder*>(kqMetaObject::createInstanceRaw(meta, nullptr));
        ASSERT_NE(dst, nullptr);
        ASSERT_EQ(dst->deserialize(image.data(), image.size(), &dir, swap), kSuccess);
        dst->instantiateAfterRead();
        EXPECT_STREQ(dst->_names[2]._name._string.c_str(), "written element name") << swap;
        EXPECT_EQ(dst->_names[2]._name._hash, src->_names[2]._name._hash) << swap;
        EXPECT_STREQ(dst->_names[2]._ns._string.c_str(), "last namespace") << swap;
        EXPECT_TRUE(dst->isAlikeExactly(src));
        dst->release();
    }
    // Two values of the field are six handle names: the last hash of the second is swapped.
    kqHandleName run[6] = {};
    run[5]._name._hash = 0x11223344u;
    names->endianSwapMemory(run, 2);
    EXPECT_EQ(run[5]._name._hash, 0x44332211u);
    src->release();
}

TEST(FieldKinds, CompoundArrayTextWritesAndReadsEveryElement)
{
    kqNamesHolder* src = kqNamesHolder::instantiateFromPool(nullptr);
    ASSERT_NE(src, nullptr);
    const char* texts[3] = {"text element zero", "text element one", "text element two"};
    for (int i = 0; i < 3; ++i)
        src->_names[i] = kqHandleName(kqName("text space"), kqName(texts[i]));
    kqMetaField* names = src->getMeta()->getField("_names");
    std::string text = names->toTextInObject(src, nullptr).c_str();
    for (const char* t : texts)
        EXPECT_NE(text.find(t), std::string::npos) << text;
    kqNamesHolder* back = kqNamesHolder::instantiateFromPool(nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(names->fromTextInObject(back, text.c_str(), nullptr), int32_t(text.size())) << text;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_STREQ(back->_names[i]._name._string.c_str(), texts[i]) << i;
        EXPECT_EQ(back->_names[i]._name._hash, src->_names[i]._name._hash) << i;
        EXPECT_STREQ(back->_names[i]._ns._string.c_str(), "text space") << i;
    }
    EXPECT_TRUE(back->isAlikeExactly(src));
    EXPECT_STREQ(names->toTextInObject(back, nullptr).c_str(), text.c_str());
    // A text with fewer elements than the field changes nothing.
    kqNamesHolder* partial = kqNamesHolder::instantiateFromPool(nullptr);
    ASSERT_NE(partial, nullptr);
    std::string first = text.substr(0, text.find('}') + 1);
    EXPECT_EQ(names->fromTextInObject(partial, first.c_str(), nullptr), 0) << first;
    EXPECT_TRUE(partial->_names[0]._name._string.isNull());
    partial->release();
    back->release();
    src->release();
}

TEST(FieldKinds, HandleTextReadsBackAsWrittenAndNullForms)
{
    auto* manager = kqObjectHandleManager::instantiateFromPool(nullptr);
    ASSERT_NE(manager, nullptr);
    kqNamesHolder* o = kqNamesHolder::instantiateFromPool(nullptr);
    ASSERT_NE(o, nullptr);
    kqMetaField* field = o->getMeta()->getField("_handle");
    const kqHandleServices* h = kqGetHandleServices();
    ASSERT_NE(h, nullptr);
    struct Case
    {
        const char* text;
        int32_t consumed;
        const char* written; // null: the field is null
    } cases[] = {
        {"0x10.0xdeadbeef", 15, "0x10.0xdeadbeef"},
        {"Space.Thing", 11, "Space.Thing"},
        {"0x1a.named", 10, "0x1a.named"},
        {"no full stop", 12, "0x1a.named"}, // unchanged
        {"(null)", 6, nullptr},
        {"Space.Thing", 11, "Space.Thing"},
        {"0", 1, nullptr},
        {"Space.Thing", 11, "Space.Thing"},
        {"", 0, nullptr},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(field->fromTextInObject(o, c.text, nullptr), c.consumed) << c.text;
        if (!c.written)
        {
            EXPECT_EQ(o->_handle, nullptr) << c.text;
            continue;
        }
        ASSERT_NE(o->_handle, nullptr) << c.text;
        EXPECT_STREQ(field->toTextInObject(o, nullptr).c_str(), c.written) << c.text;
    }
    // A name whose text begins with "0x" is written as its hash: the same handle reads back.
    void* named = h->getHandle(kqNameHash("Space"), "Space", kqNameHash("0x1f"), "0x1f");
    ASSERT_NE(named, nullptr);
    if (o->_handle)
        h->release(o->_handle);
    o->_handle = named;
    std::string written = field->toTextInObject(o, nullptr).c_str();
    kqNamesHolder* back = kqNamesHolder::instantiateFromPool(nullptr);
    EXPECT_GT(field->fromTextInObject(back, written.c_str(), nullptr), 0) << written;
    ASSERT_NE(back->_handle, nullptr) << written;
    EXPECT_EQ(h->nameHash(back->_handle), kqNameHash("0x1f")) << written;
    EXPECT_EQ(h->namespaceHash(back->_handle), kqNameHash("Space")) << written;
    back->release();
    field->fromTextInObject(o, "0x10.0xdeadbeef", nullptr);
    EXPECT_EQ(h->nameHash(o->_handle), 0xdeadbeefu);
    EXPECT_EQ(h->namespaceHash(o->_handle), 0x10u);
    EXPECT_EQ(h->nameText(o->_handle), nullptr);
    o->release();
    manager->release();
}

TEST(FieldKinds, ExternalDirectoryInfoKindsAreTwoStringsEach)
{
    kqMetaObject* element = kqExternalDirectoryInfoMetaField::getClassMetaSafe();
    kqMetaObject* array = kqExternalDirectoryInfoArrayMetaField::getClassMetaSafe();
    ASSERT_NE(element, nullptr);
    ASSERT_NE(array, nullptr);
    EXPECT_STREQ(element->getName(), "ExternalDirectoryInfoMetaField");
    EXPECT_STREQ(array->getName(), "ExternalDirectoryInfoArrayMetaField");
    EXPECT_EQ(array->_parent, element);
    auto* kind = static_cast<kqExternalDirectoryInfoArrayMetaField*>(
        kqExternalDirectoryInfoArrayMetaField::getGenericMetaFieldSafe());
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->_num, 1);
    ASSERT_EQ(kind->_fieldList.count, 2);
    EXPECT_STREQ(kind->_fieldList[1]->name(), "_path");
    auto* three = kqExternalDirectoryInfoArrayMetaField::instantiateFromPool(nullptr);
    three->_num = 3;
    three->updateTypeInfo();
    EXPECT_EQ(three->getSize(), 3u * sizeof(kqExternalDirectoryInfo));
    EXPECT_EQ(three->computeTypeSize(), sizeof(kqExternalDirectoryInfo));
    kqExternalDirectoryInfo values[3] = {};
    values[2]._path = "far/away";
    kqExternalDirectoryInfo copies[3] = {};
    memcpy(static_cast<void*>(copies), values, sizeof(values));
    three->retainCopiedValues(copies, 3, nullptr, kqMetaField::Ownership::kShare);
    EXPECT_EQ(Vyx::Core::Test::kqTestStringRefs("far/away"), 2u);
    three->release();
}

TEST(FieldKinds, SpinLockArrayElementIsOneLock)
{
    auto* locks = kqSpinLockArrayMetaField::instantiateFromPool(nullptr);
    ASSERT_NE(locks, nullptr);
    locks->_num = 3;
    locks->updateTypeInfo();
    EXPECT_EQ(locks->getSize(), 12u);
    EXPECT_EQ(locks->computeTypeSize(), 4u);
    locks->release();
}

// _num values' bytes past a field's 16-bit size are refused, never cut to their low bits.
TEST(FieldKinds, CompoundArraySizeRefusesPastSixteenBits)
{
    const struct
    {
        int32_t num;
        uint32_t valueSize;
        uint32_t bytes;
    } rows[] = {{1, 32, 32},     {3, 36, 108}, {2047, 32, 65504}, {2048, 32, 0}, {2049, 32, 0},
                {0, 32, 0},      {-1, 32, 0},  {INT32_MIN, 4, 0}, {INT32_MAX, 4, 0},
                {1, 65535, 65535}, {1, 65536, 0}, {16385, 4, 0}};
    for (const auto& row : rows)
        EXPECT_EQ(kqCompoundArraySize(row.num, row.valueSize), row.bytes) << row.num << " x " << row.valueSize;

    auto* locks = kqSpinLockArrayMetaField::instantiateFromPool(nullptr);
    ASSERT_NE(locks, nullptr);
    locks->_num = 16385; // 65540 bytes of 4-byte locks
    EXPECT_EQ(locks->getSize(), 0u) << "not the 4 bytes of the low 16 bits";
    locks->release();
}

} // namespace
