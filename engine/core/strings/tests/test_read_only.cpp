/*
 * An object is marked read only by recording a hash of its checked fields, and a later comparison
 * tells whether they have changed. The first tests supply the field list by hand through a content
 * field source, and the later ones rely on the fields a class describes. The last group runs the
 * context as a singleton. The field source, the initial capacity and the fixed-size setting are
 * shared by the whole process, so a test that changes them must put them back.
 */
#include <gtest/gtest.h>

#include "engine/core/memory/kqTMemory.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/strings/kqReadOnlyObjectContext.h"
#include "support_handle_objects.h"

using namespace Vyx::Core;

namespace
{

struct Checked : VyxTest::HandleObject
{
    int32_t value = 1;
    float scratch = 0.0f; // mutable: never checked
    kqTMemory<char> block;
    kqObject* child = nullptr;
    ~Checked() override { block.freeMemory(); }
};

// Offsets from the object base, as a class description records them.
template <class M> size_t offsetIn(const Checked& probe, const M& member)
{
    // The offset is measured from the kqObject part because that is the pointer the field source
    // is given. The standard offsetof is not guaranteed for a class with virtual functions and a
    // base.
    return size_t(reinterpret_cast<const char*>(&member) -
                  reinterpret_cast<const char*>(static_cast<const kqObject*>(&probe)));
}

// Field source for Checked objects. For other objects it returns 0 and leaves the output pointer
// alone, so the pointer may be read only when the count is above zero.
int32_t checkedFields(const kqObject* object, const kqContentField** fields)
{
    // The probe comes before the list because the offsets are measured on it. Both are static,
    // since the caller goes on using the list after the return.
    static const Checked probe;
    static const kqContentField list[] = {
        {"value", offsetIn(probe, probe.value), sizeof(int32_t), false, false, false},
        {"scratch", offsetIn(probe, probe.scratch), sizeof(float), true, false, false},
        {"block", offsetIn(probe, probe.block), sizeof(kqMemory), false, true, false},
        {"child", offsetIn(probe, probe.child), sizeof(kqObject*), false, false, true},
    };
    // The offsets hold for this class alone, and applying them to another object would read the
    // wrong memory. A null object also ends here, because the cast of null gives null.
    if (!dynamic_cast<const Checked*>(object))
        return 0;
    *fields = list;
    return int32_t(KQ_ARRAY_COUNT(list));
}

class ReadOnlyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kqSetContentFieldSource(&checkedFields);
        object.block.allocate(8);
        // Known bytes make the later change of a single 'a' to 'b' a real change.
        memset(object.block.get(), 'a', 8);
    }
    void TearDown() override { kqSetContentFieldSource(nullptr); }
    kqReadOnlyObjectContext context;
    Checked object;
};

} // namespace

TEST_F(ReadOnlyTest, OnlyCheckedFieldsCount)
{
    ASSERT_EQ(context.setReadOnly(&object, true), kSuccess);
    EXPECT_TRUE(object.readOnly());
    EXPECT_EQ(context.getCount(), 1);
    object.scratch = 5.0f;
    EXPECT_FALSE(context.hasChanged(&object));
    // Marking an object again compares it with the recorded hash and does not record a new one.
    // Otherwise the changed value 2 would be accepted below, and going back to 1 would count as a
    // change.
    EXPECT_EQ(context.setReadOnly(&object, true), kSuccess); // verifies only
    EXPECT_EQ(context.getCount(), 1);
    object.value = 2;
    EXPECT_TRUE(context.hasChanged(&object));
    EXPECT_EQ(context.setReadOnly(&object, true), kFailure);
    object.value = 1;
    EXPECT_FALSE(context.hasChanged(&object));
}

TEST_F(ReadOnlyTest, MemoryBlockContentsCount)
{
    context.setReadOnly(&object, true);
    // The pointer stays the same and only the last of the eight bytes changes, so the whole block
    // has to be part of the hash.
    object.block.get()[7] = 'b';
    EXPECT_TRUE(context.hasChanged(&object));
}

TEST_F(ReadOnlyTest, UnmarkAndUnknownObjects)
{
    Checked other;
    // An object the context does not know counts as unchanged, and unmarking it succeeds, so
    // callers need not check first.
    EXPECT_FALSE(context.hasChanged(&other));
    EXPECT_EQ(context.setReadOnly(&other, false), kSuccess);
    context.setReadOnly(&object, true);
    EXPECT_EQ(context.setReadOnly(&object, false), kSuccess);
    EXPECT_FALSE(object.readOnly());
    EXPECT_EQ(context.getCount(), 0);
    // The high-water count remembers the largest number of marked objects and does not fall when
    // they are unmarked.
    EXPECT_EQ(context._highWaterCount, 1);
}

TEST_F(ReadOnlyTest, FieldObjectHashFollowsReference)
{
    Checked child;
    object.child = &child;
    // The hash covers the child's present content, starting from the given 7. The child need not
    // be marked read only itself.
    uint32_t before = context.getFieldObjectHash(&object, "child", 7);
    EXPECT_EQ(before, kqReadOnlyObjectContext::contentHash(&child, 7));
    child.value = 9;
    EXPECT_NE(context.getFieldObjectHash(&object, "child", 7), before);
}

TEST(ReadOnlyFixed, FullFixedTableLeavesObjectWritable)
{
    // A context reads these settings when it is built. They are restored directly afterwards,
    // before a check can end the test early and leave them set for later tests.
    kqReadOnlyObjectContext::setInitialCapacity(1);
    kqReadOnlyObjectContext::setFixedSize(true);
    kqReadOnlyObjectContext context;
    kqReadOnlyObjectContext::setInitialCapacity(64);
    kqReadOnlyObjectContext::setFixedSize(false);
    VyxTest::HandleObject a, b;
    EXPECT_EQ(context.setReadOnly(&a, true), kSuccess);
    // The first object takes the only slot. The second is refused and must not carry the flag, as
    // no hash was stored to check it against.
    EXPECT_EQ(context.setReadOnly(&b, true), kFailure);
    EXPECT_FALSE(b.readOnly());
}

// ---- classes that describe their fields -------------------------------------------------------

namespace VyxTest
{
class ReadOnlyDescribed : public kqObject
{
    KQ_DECLARE_CLASS(ReadOnlyDescribed, kqObject)
public:
    int32_t _value;
    float _scratch; // mutable: never checked
    kqMemoryRefValue _block;
    ReadOnlyDescribed* _child;
};
} // namespace VyxTest

using VyxTest::ReadOnlyDescribed;
KQ_IMPLEMENT_CLASS(ReadOnlyDescribed)
KQ_FIELDS(ReadOnlyDescribed)
{
    KQ_FIELD(_value).setDefault(1);
    KQ_FIELD(_scratch).mutableField();
    // The field description makes the eight-byte block with the object and frees it again, so the
    // tests may use indexes 0 to 7 without allocating.
    KQ_FIELD(_block).elements<kqUnsignedCharMetaField>().construct(true).destruct(true).memSize(8);
    // The parent takes no reference on its child, so the fixture releases both objects itself.
    KQ_FIELD(_child).refCounted(false);
}

namespace
{
// The described-class cases run on a C++-constructed context and on one made by its meta
// object (the singleton).
class ReadOnlyMetaTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        kqSetContentFieldSource(nullptr); // the class description alone decides
        if (GetParam())
        {
            made = kqReadOnlyObjectContext::instantiateFromPool(nullptr);
            ASSERT_NE(made, nullptr);
        }
        else
            made = &constructed;
        for (ReadOnlyDescribed*& o : objects)
            o = ReadOnlyDescribed::instantiateFromPool(nullptr);
        // The tests write into this block, so they must not run without it.
        ASSERT_NE(objects[0]->_block._block, nullptr);
        objects[0]->_child = objects[1];
    }
    void TearDown() override
    {
        for (ReadOnlyDescribed* o : objects)
        {
            // TearDown runs even when an assertion in SetUp has failed, and then some of the
            // objects may not have been made.
            if (!o)
                continue;
            // Unmarking comes before the release so that the context keeps no entry for a
            // destroyed object. It also succeeds for objects the test never marked.
            context().setReadOnly(o, false);
            o->release();
        }
        if (made != &constructed)
            kqReleaseObject(made);
    }
    kqReadOnlyObjectContext& context() { return *made; }
    kqReadOnlyObjectContext constructed;
    kqReadOnlyObjectContext* made = nullptr;
    ReadOnlyDescribed* objects[2] = {};
};
} // namespace

// Each test of the suite runs twice, and the suffix tells which kind of context a failure belongs
// to.
INSTANTIATE_TEST_SUITE_P(Contexts, ReadOnlyMetaTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "MetaMade" : "Constructed"; });

TEST_P(ReadOnlyMetaTest, TheClassFieldsDecideWhatIsChecked)
{
    ReadOnlyDescribed* o = objects[0];
    ASSERT_EQ(context().setReadOnly(o, true), kSuccess);
    EXPECT_TRUE(o->getHeader() & kqHeader::kReadOnly);
    EXPECT_EQ(context().getCount(), 1);
    o->_scratch = 3.0f;
    EXPECT_FALSE(context().hasChanged(o)) << "a mutable field is not content";
    EXPECT_EQ(context().setReadOnly(o, true), kSuccess);
    // Flipping bits with exclusive or changes the byte whatever it held, and doing it a second
    // time restores it exactly.
    static_cast<unsigned char*>(o->_block._block)[7] ^= 0x5a;
    EXPECT_TRUE(context().hasChanged(o)) << "the referenced block is content";
    static_cast<unsigned char*>(o->_block._block)[7] ^= 0x5a;
    EXPECT_FALSE(context().hasChanged(o));
    o->_value = 2;
    EXPECT_TRUE(context().hasChanged(o));
    EXPECT_EQ(context().setReadOnly(o, true), kFailure);
    o->_value = 1;
    EXPECT_EQ(context().setReadOnly(o, false), kSuccess);
    EXPECT_FALSE(o->getHeader() & kqHeader::kReadOnly);
    EXPECT_EQ(context().getCount(), 0);
    EXPECT_EQ(context()._highWaterCount, 1);
}

TEST_P(ReadOnlyMetaTest, FieldObjectHashFollowsTheObjectReference)
{
    const uint32_t start = kqReadOnlyObjectContext::kHashStart;
    uint32_t child = kqReadOnlyObjectContext::contentHash(objects[1], start);
    EXPECT_EQ(context().getFieldObjectHash(objects[0], "_child", start), child);
    // A field that is no object reference, or a name the class lacks, adds nothing, and the
    // starting value comes back unchanged.
    EXPECT_EQ(context().getFieldObjectHash(objects[0], "_value", start), start) << "not an object reference";
    EXPECT_EQ(context().getFieldObjectHash(objects[0], "missing", start), start);
    objects[1]->_value = 9;
    EXPECT_NE(context().getFieldObjectHash(objects[0], "_child", start), child);
}

// ---- the context as a registered singleton ----------------------------------------------------

TEST(ReadOnlySingleton, MadeByItsMetaObjectWithItsTableAtOnce)
{
    // The meta object has to deliver a context that is ready for use, with its table made and
    // activated, and register it as both the singleton and the current context.
    kqReadOnlyObjectContext* context = kqReadOnlyObjectContext::instantiateFromPool(nullptr);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->getMeta(), kqReadOnlyObjectContext::getClassMetaSafe());
    ASSERT_NE(context->_hash, nullptr) << "an owned field";
    EXPECT_EQ(context->_hash->getMeta(), kqIntUnsignedIntHashTable::getClassMetaSafe());
    EXPECT_EQ(context->_hash->getCapacity(), 64u) << "activated with the class-wide capacity";
    EXPECT_TRUE(context->_hash->getAutoRehash());
    EXPECT_EQ(context->getCount(), 0);
    EXPECT_EQ(context->_highWaterCount, 0);
    EXPECT_EQ(kqReadOnlyObjectContext::getCurrent(), context);
    EXPECT_EQ(kqTSingleton<kqReadOnlyObjectContext>::getInstanceIfCreated(), context);
    context->release();
    EXPECT_EQ(kqTSingleton<kqReadOnlyObjectContext>::getInstanceIfCreated(), nullptr);
    // The instance count of 0 shows that the release really ended the context and did not only
    // clear the singleton pointer.
    EXPECT_EQ(kqReadOnlyObjectContext::getClassMetaSafe()->getInstanceCount(false), 0);
}

TEST(ReadOnlySingleton, GetCurrentMakesTheSingletonWhenNoneRuns)
{
    // This needs earlier tests to have released their contexts, since an existing singleton would
    // hide whether getCurrent makes one.
    ASSERT_EQ(kqTSingleton<kqReadOnlyObjectContext>::getInstanceIfCreated(), nullptr);
    kqReadOnlyObjectContext* context = kqReadOnlyObjectContext::getCurrent();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->getMeta(), kqReadOnlyObjectContext::getClassMetaSafe());
    EXPECT_EQ(kqReadOnlyObjectContext::getCurrent(), context) << "made once";
    {
        // A context built later takes over as current for as long as it lives. After that the
        // lookup returns to the singleton and does not make another.
        kqReadOnlyObjectContext local;
        EXPECT_EQ(kqReadOnlyObjectContext::getCurrent(), &local) << "the latest context is current";
    }
    EXPECT_EQ(kqReadOnlyObjectContext::getCurrent(), context) << "then the singleton again";
    context->release();
    EXPECT_EQ(kqTSingleton<kqReadOnlyObjectContext>::getInstanceIfCreated(), nullptr);
}

TEST(ReadOnlySingleton, ClassWideSettingsApplyToAMetaMadeContext)
{
    kqReadOnlyObjectContext::setInitialCapacity(1);
    kqReadOnlyObjectContext::setFixedSize(true);
    kqReadOnlyObjectContext* context = kqReadOnlyObjectContext::instantiateFromPool(nullptr);
    kqReadOnlyObjectContext::setInitialCapacity(64);
    kqReadOnlyObjectContext::setFixedSize(false);
    ASSERT_NE(context, nullptr);
    ASSERT_NE(context->_hash, nullptr);
    EXPECT_EQ(context->_hash->getCapacity(), 1u);
    EXPECT_FALSE(context->_hash->getAutoRehash());
    ReadOnlyDescribed* a = ReadOnlyDescribed::instantiateFromPool(nullptr);
    ReadOnlyDescribed* b = ReadOnlyDescribed::instantiateFromPool(nullptr);
    EXPECT_EQ(context->setReadOnly(a, true), kSuccess);
    EXPECT_EQ(context->setReadOnly(b, true), kFailure) << "a full fixed table";
    EXPECT_FALSE(b->getHeader() & kqHeader::kReadOnly);
    // Only a was entered in the table, so only a has to be unmarked before the objects are
    // released.
    EXPECT_EQ(context->setReadOnly(a, false), kSuccess);
    a->release();
    b->release();
    context->release();
}
