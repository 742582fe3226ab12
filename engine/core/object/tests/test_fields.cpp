// Every field kind through one class: creation defaults, reset, copies, comparisons, the
// dump, the serialized record in both byte orders and the text forms.
#define KQ_TEST_CLASSES_IMPLEMENT
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <string>

#include "engine/core/memory/kqAllocation.h"
#include "engine/core/object/tests/support_classes.h"
#include "engine/core/object/tests/support_directory.h"

using namespace Vyx::Core;
using namespace Vyx::Core::Test;

namespace
{

kqAllKinds* make()
{
    return kqAllKinds::instantiateFromPool(nullptr);
}

void expectDefaults(kqAllKinds* o)
{
    EXPECT_TRUE(o->_bool);
    EXPECT_EQ(o->_char, -3);
    EXPECT_EQ(o->_uchar, 200);
    EXPECT_EQ(o->_short, -300);
    EXPECT_EQ(o->_ushort, 65535);
    EXPECT_EQ(o->_int, 42);
    EXPECT_EQ(o->_uint, 4000000000u);
    EXPECT_EQ(o->_long, -5000000000);
    EXPECT_EQ(o->_ulong, 10000000000000000000ull);
    EXPECT_EQ(o->_intPtr, -7);
    EXPECT_EQ(o->_uintPtr, 70000u);
    EXPECT_EQ(o->_sizeType, 123456u);
    EXPECT_EQ(o->_ptrDiff, -99);
    EXPECT_EQ(o->_float, 2.5f);
    EXPECT_EQ(o->_double, 0.125);
    EXPECT_EQ(o->_stat, 0);
    EXPECT_EQ(o->_vfunc, (*reinterpret_cast<void* const* const*>(o))[3]);
    EXPECT_EQ(o->_colour, kqTestColour::Green);
    EXPECT_EQ(o->_bitsStorage, 0xd0u); // 0xf0 with bits 4-6 set to 5
    EXPECT_STREQ(o->_string.c_str(), "hello world");
    ASSERT_NE(o->_owned, nullptr);
    EXPECT_EQ(o->_owned->_value, 7);
    EXPECT_EQ(o->_owned->getRefCount(), 1u);
    EXPECT_EQ(o->_child, nullptr);
    EXPECT_EQ(o->_memory._size, 16u);
    EXPECT_NE(o->_memory._block, nullptr);
    EXPECT_EQ(o->_vector._count, 0u);
    EXPECT_EQ(o->_vector._storage._size, 2 * sizeof(float));
    EXPECT_EQ(o->_struct.a, 11);
    EXPECT_EQ(o->_struct.c, 13);
    EXPECT_TRUE(o->_bools[0] && o->_bools[1] && o->_bools[2]);
    EXPECT_EQ(o->_chars[0], 0);
    EXPECT_EQ(o->_chars[1], -1);
    EXPECT_EQ(o->_uchars[3], 9);
    EXPECT_EQ(o->_ushorts[1], 60000);
    EXPECT_EQ(o->_ints[2], 3);
    EXPECT_EQ(o->_ulongs[1], uint64_t(1) << 40);
    EXPECT_EQ(o->_intPtrs[0], -1);
    EXPECT_EQ(o->_sizeTypes[1], 8u);
    EXPECT_EQ(o->_ptrDiffs[1], -8);
    EXPECT_EQ(o->_floats[1], 0.5f);
    EXPECT_EQ(o->_doubles[1], 1e10);
    EXPECT_EQ(o->_colours[1], kqTestColour::Blue);
    EXPECT_STREQ(o->_strings[0].c_str(), "first");
    EXPECT_TRUE(o->_strings[1].isNull());
    EXPECT_EQ(kqAllKinds::sSharedCount, 5);
}

void modify(kqAllKinds* o)
{
    o->_bool = false;
    o->_int = -1;
    o->_long = 1;
    o->_string = "changed";
    o->_bitsStorage = 0;
    o->_struct.a = 0;
    o->_floats[0] = 9.0f;
    o->_strings[1] = "second";
    o->_owned->_value = 99;
    float f = 3.0f;
    static_cast<kqVectorMetaField*>(o->getMeta()->getField("_vector"))->append(o, &f);
}

struct FieldsTest : ::testing::Test
{
    void SetUp() override { kqRegisterMetaFieldKinds(); }
};

TEST_F(FieldsTest, CreationWritesEveryDefault)
{
    kqSmartPointer<kqAllKinds> o;
    o.adopt(make());
    ASSERT_NE(o.get(), nullptr);
    expectDefaults(o);
    EXPECT_EQ(kqAllKinds::getClassMetaSafe()->_instanceCount.load(), 1);
}

TEST_F(FieldsTest, ResetRestoresDefaultsAndReleasesNothingTwice)
{
    kqAllKinds* o = make();
    modify(o);
    o->reset();
    expectDefaults(o);
    EXPECT_EQ(o->_vector._count, 0u);
    o->release();
    EXPECT_EQ(kqAllKinds::getClassMetaSafe()->_instanceCount.load(), 0);
}

TEST_F(FieldsTest, ShallowCopySharesReferencesDeepCopyDuplicates)
{
    kqAllKinds* src = make();
    modify(src);
    src->_child = kqTestChild::instantiateFromPool(nullptr);
    src->_child->_value = 5;

    kqAllKinds* shallow = static_cast<kqAllKinds*>(src->createCopy(0));
    ASSERT_NE(shallow, nullptr);
    EXPECT_EQ(shallow->_child, src->_child);
    EXPECT_EQ(src->_child->getRefCount(), 2u);
    EXPECT_EQ(shallow->_string.c_str(), src->_string.c_str());
    EXPECT_NE(shallow->_memory._block, src->_memory._block); // memory blocks are copied, not shared
    EXPECT_TRUE(shallow->isAlike(src));

    kqAllKinds* deep = static_cast<kqAllKinds*>(src->createCopy(1));
    ASSERT_NE(deep, nullptr);
    ASSERT_NE(deep->_child, nullptr);
    EXPECT_NE(deep->_child, src->_child);
    EXPECT_EQ(deep->_child->_value, 5);
    EXPECT_EQ(deep->_owned->_value, 99);
    EXPECT_NE(deep->_owned, src->_owned);
    EXPECT_EQ(deep->_vector._count, 1u);
    EXPECT_TRUE(deep->isAlikeDeep(src));
    EXPECT_FALSE(deep->isAlikeExactly(src)); // different child objects, vectors of other objects

    deep->_int = 1234;
    EXPECT_FALSE(deep->isAlikeDeep(src));
    EXPECT_TRUE(src->isAlike(src));

    kqAllKinds* fresh = static_cast<kqAllKinds*>(src->createCopy(2));
    expectDefaults(fresh);

    for (kqObject* o : {static_cast<kqObject*>(src), static_cast<kqObject*>(shallow),
                        static_cast<kqObject*>(deep), static_cast<kqObject*>(fresh)})
        o->release();
    EXPECT_EQ(kqTestChild::getClassMetaSafe()->_instanceCount.load(), 0);
}

TEST_F(FieldsTest, DifferentClassesAreNotAlike)
{
    kqAllKinds* a = make();
    kqTestChild* c = kqTestChild::instantiateFromPool(nullptr);
    EXPECT_FALSE(a->isAlike(c));
    EXPECT_FALSE(a->isAlikeDeep(c));
    a->release();
    c->release();
}

std::string normalise(std::string text)
{
    text = std::regex_replace(text, std::regex("0x[0-9a-f]+|\\(nil\\)"), "<p>");
    return text;
}

TEST_F(FieldsTest, DumpPrintsEveryFieldByName)
{
    kqTestChild* c = kqTestChild::instantiateFromPool(nullptr);
    ::testing::internal::CaptureStdout();
    c->dump(1, "");
    std::string text = normalise(::testing::internal::GetCapturedStdout());
    EXPECT_EQ(text, "<p> (type kqTestChild)\n{\n\t_value = 7\n\t_label = child\n}\n");
    ::testing::internal::CaptureStdout();
    c->dump(0, "> ");
    EXPECT_EQ(normalise(::testing::internal::GetCapturedStdout()), "> <p> (type kqTestChild)\n");
    c->release();
}

TEST_F(FieldsTest, DumpOfEveryKindMatchesGolden)
{
    kqAllKinds* o = make();
    o->_owned->_label = "owned";
    ::testing::internal::CaptureStdout();
    o->dump(1, "");
    std::string text = normalise(::testing::internal::GetCapturedStdout());
    const char* golden =
#include "engine/core/object/tests/golden_dump.inc"
        ;
    EXPECT_EQ(text, golden);
    o->release();
}

class SerializeTest : public FieldsTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(SerializeTest, RecordRoundTripsInBothByteOrders)
{
    bool swap = GetParam();
    kqAllKinds* src = make();
    modify(src);
    src->_child = kqTestChild::instantiateFromPool(nullptr);
    src->_children[1] = src->_child;
    src->_child->addRef();
    int32_t* ints = static_cast<int32_t*>(src->_memory._block);
    ints[0] = 17;
    ints[3] = -17;

    kqTestDirectory dir;
    dir.addObject(src);
    dir.addObject(src->_child);
    dir.addObject(src->_owned);
    kqMetaObject* meta = src->getMeta();
    src->preWrite(); // as a writer does before collecting what the fields refer to
    for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
    {
        kqMetaField* f = meta->getIndexedMetaField(i);
        f->collectReferences(f->address(src), &dir);
    }
    std::vector<uint8_t> image(src->computeSerializedSize());
    ASSERT_EQ(src->serialize(image.data(), image.size(), &dir, swap), int32_t(image.size()));
    EXPECT_EQ(image.size() % 4, 0u);

    kqAllKinds* dst = static_cast<kqAllKinds*>(kqMetaObject::createInstanceRaw(meta, nullptr));
    ASSERT_NE(dst, nullptr);
    ASSERT_EQ(dst->deserialize(image.data(), image.size(), &dir, swap), kSuccess);
    dst->instantiateAfterRead();

    EXPECT_EQ(dst->_int, -1);
    EXPECT_EQ(dst->_long, 1);
    EXPECT_EQ(dst->_ushort, 65535);
    EXPECT_EQ(dst->_intPtr, -7);
    EXPECT_STREQ(dst->_string.c_str(), "changed");
    EXPECT_EQ(dst->_child, src->_child);
    EXPECT_EQ(dst->_children[1], src->_child);
    EXPECT_EQ(dst->_owned, src->_owned);
    EXPECT_EQ(dst->_memory._size, 16u);
    EXPECT_EQ(static_cast<int32_t*>(dst->_memory._block)[3], -17);
    EXPECT_EQ(dst->_vector._count, 1u);
    EXPECT_EQ(static_cast<float*>(dst->_vector._storage._block)[0], 3.0f);
    EXPECT_STREQ(dst->_strings[1].c_str(), "second");
    EXPECT_EQ(dst->_raw, nullptr); // not persistent: reset
    EXPECT_TRUE(dst->isAlike(src));

    // Truncated and oversized records are refused, never read past the end.
    for (size_t cut : {size_t(0), size_t(4), size_t(8), image.size() / 2, image.size() - 4})
    {
        kqAllKinds* partial = static_cast<kqAllKinds*>(kqMetaObject::createInstanceRaw(meta, nullptr));
        std::vector<uint8_t> shortImage(image.begin(), image.begin() + std::ptrdiff_t(cut));
        EXPECT_EQ(partial->deserialize(shortImage.data(), shortImage.size(), &dir, swap), kFailure) << cut;
        partial->instantiateAfterRead();
        partial->release();
    }
    dst->release();
    src->release();
}

INSTANTIATE_TEST_SUITE_P(ByteOrder, SerializeTest, ::testing::Values(false, true));

TEST_F(FieldsTest, BadTypeIndexAndOrdinalsAreRefused)
{
    kqAllKinds* src = make();
    kqTestDirectory dir;
    std::vector<uint8_t> image(src->computeSerializedSize());
    ASSERT_GT(src->serialize(image.data(), image.size(), &dir, false), 0);
    kqMetaObject* meta = src->getMeta();
    kqAllKinds* dst = static_cast<kqAllKinds*>(kqMetaObject::createInstanceRaw(meta, nullptr));
    uint32_t bad = 999;
    memcpy(image.data(), &bad, 4);
    EXPECT_EQ(dst->deserialize(image.data(), image.size(), &dir, false), kFailure);
    memset(image.data(), 0, 4);
    int32_t at = dir.getTypeIndex(meta);
    dir.ordinals[size_t(at)].push_back(60000); // names no persistent field
    uint32_t index = uint32_t(at);
    memcpy(image.data(), &index, 4);
    EXPECT_EQ(dst->deserialize(image.data(), image.size(), &dir, false), kFailure);
    dst->instantiateAfterRead();
    dst->release();
    src->release();
}

TEST_F(FieldsTest, TextFormOfEveryFieldRoundTrips)
{
    kqAllKinds* a = make();
    modify(a);
    kqAllKinds* b = make();
    kqMetaObject* meta = a->getMeta();
    for (int32_t i = 0; i < meta->getMetaFieldCount(); ++i)
    {
        kqMetaField* f = meta->getIndexedMetaField(i);
        kqStringRef text = f->toTextInObject(a, nullptr);
        if (!text.isNull())
            f->fromTextInObject(b, text.c_str(), nullptr);
        kqStringRef again = f->toTextInObject(b, nullptr);
        EXPECT_STREQ(again.c_str() ? again.c_str() : "", text.c_str() ? text.c_str() : "") << f->name();
    }
    a->release();
    b->release();
}

TEST_F(FieldsTest, ScalarTextEdgeCases)
{
    kqAllKinds* o = make();
    struct Case
    {
        const char* field;
        const char* text;
        int32_t consumed;
        const char* after;
    };
    const Case cases[] = {
        {"_bool", "TRUE", 4, "true"},
        {"_bool", "yes", 3, "true"},
        {"_bool", "n", 1, "false"},
        {"_bool", "7", 1, "true"},
        {"_bool", "maybe", 0, "true"},
        {"_bool", "", 0, "false"},
        {"_ushort", "65535", 5, "-1"},
        {"_ushort", "-1", 2, "-1"},
        {"_ulong", "-1", 2, "-1"},
        {"_colour", "3", 1, "Red Green"},
        {"_colour", "Blue", 4, "Blue"},
        {"_colour", "Purple", 0, "Blue"},
        {"_intPtr", "4294967295", 10, "4294967295"},
        {"_float", "2.5", 3, "2.50000000"},
        // Values the usual forms would lose keep enough digits to come back the same.
        {"_float", "1e-10", 5, "1.00000001e-10"},
        {"_float", "0.123456789", 11, "0.12345679"},
        {"_double", "0.5", 3, "0.5"},
        {"_double", "0.1", 3, "0.1"},
        {"_double", "0.123456789", 11, "0.123456789"},
        {"_double", "1.0000001", 9, "1.0000001000000001"},
        {"_double", "123456789.25", 12, "123456789.25"},
        // Out of the field's range: refused, the value kept (it used to wrap).
        {"_int", "4294967297", 0, "42"},
        {"_char", "-129", 0, "-3"},
    };
    for (const Case& c : cases)
    {
        kqMetaField* f = o->getMeta()->getField(c.field);
        ASSERT_NE(f, nullptr) << c.field;
        EXPECT_EQ(f->fromTextInObject(o, c.text, nullptr), c.consumed) << c.field << " " << c.text;
        EXPECT_STREQ(f->toTextInObject(o, nullptr).c_str(), c.after) << c.field << " " << c.text;
    }
    EXPECT_EQ(o->_intPtr, -1);
    o->release();
}

TEST_F(FieldsTest, CompoundTextKeepsBlanksInsideStrings)
{
    kqAllKinds* o = make();
    kqMetaField* f = o->getMeta()->getField("_name");
    o->_name._string = "a b";
    o->_name._hash = 1;
    kqStringRef text = f->toTextInObject(o, nullptr);
    EXPECT_STREQ(text.c_str(), "{ 3:a b 1 }");
    kqAllKinds* p = make();
    EXPECT_EQ(f->fromTextInObject(p, text.c_str(), nullptr), int32_t(strlen(text.c_str())));
    EXPECT_STREQ(p->_name._string.c_str(), "a b");
    EXPECT_EQ(p->_name._hash, 1u);
    // A length beyond the text is refused.
    EXPECT_EQ(f->fromTextInObject(p, "{ 999:ab 1 }", nullptr), 0);
    o->release();
    p->release();
}

TEST_F(FieldsTest, BitFieldsInsertAndExtractWithoutTouchingOtherBits)
{
    kqAllKinds* o = make();
    auto* bits = static_cast<kqBitFieldMetaField*>(o->getMeta()->getField("_bits"));
    ASSERT_NE(bits, nullptr);
    o->_bitsStorage = 0xff;
    uint32_t zero = 0;
    bits->insertValue(&o->_bitsStorage, &zero);
    EXPECT_EQ(o->_bitsStorage, 0x8fu);
    // A shift beyond the storage changes nothing and reads 0.
    uint32_t saved = bits->_shift, value = 7;
    bits->_shift = 40;
    bits->insertValue(&o->_bitsStorage, &value);
    bits->extractValue(&o->_bitsStorage, &value);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(o->_bitsStorage, 0x8fu);
    bits->_shift = saved;
    o->release();
}

TEST_F(FieldsTest, StaticAndPropertyFieldsTakeNoBytes)
{
    kqAllKinds* o = make();
    kqMetaField* st = o->getMeta()->getField("sSharedCount");
    kqMetaField* prop = o->getMeta()->getField("twice");
    ASSERT_NE(st, nullptr);
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(st->getSerializedSize(), 0u);
    EXPECT_TRUE(st->getStatic());
    EXPECT_STREQ(prop->toTextInObject(o, nullptr).c_str(), "84");
    EXPECT_EQ(prop->fromTextInObject(o, "10", nullptr), 2);
    EXPECT_EQ(o->_int, 5);
    o->release();
}

struct Oversized : kqObject
{
    KQ_DECLARE_CLASS(Oversized, kqObject)
    int32_t _small;
    int32_t _huge[20000];
};
KQ_IMPLEMENT_CLASS(Oversized)
KQ_FIELDS(Oversized)
{
    KQ_FIELD(_small);
    KQ_FIELD(_huge);
}

TEST_F(FieldsTest, ArrayBeyondTheSizeFieldIsRefusedAtRegistration)
{
    kqMetaObject* meta = Oversized::getClassMetaSafe();
    EXPECT_NE(meta->getField("_small"), nullptr);
    EXPECT_EQ(meta->getField("_huge"), nullptr);
}

} // namespace

namespace
{

using namespace Vyx::Core;
using namespace Vyx::Core::Test;

TEST(FieldInput, LengthsAndCountsFromTheInputAreBoundedByWhatRemains)
{
    kqRegisterMetaFieldKinds();
    // An inline string whose length runs past the input.
    auto* s = static_cast<kqStringMetaField*>(kqStringMetaField::getGenericMetaFieldSafe());
    kqStringRef out;
    uint8_t record[12] = {};
    int32_t length = 1000;
    memcpy(record, &length, 4);
    memcpy(record + 4, "abcdefgh", 8);
    EXPECT_EQ(s->readInlineString(&out, record, sizeof(record), false), -1);
    length = 8;
    memcpy(record, &length, 4);
    EXPECT_EQ(s->readInlineString(&out, record, sizeof(record), false), 12);
    EXPECT_STREQ(out.c_str(), "abcdefgh");
    length = -3;
    memcpy(record, &length, 4);
    EXPECT_EQ(s->readInlineString(&out, record, sizeof(record), false), 4);
    EXPECT_TRUE(out.isNull());

    // A vector whose stored count does not fit the block it names.
    kqAllKinds* o = kqAllKinds::instantiateFromPool(nullptr);
    kqMetaField* vector = o->getMeta()->getField("_vector");
    kqMetaField* memory = o->getMeta()->getField("_memory");
    kqTestDirectory dir;
    float values[2] = {1, 2};
    int32_t block = dir.addMemory(values, sizeof(values), nullptr, 4, false);
    int32_t image[2] = {block, 3};
    kqVectorValue v{};
    EXPECT_EQ(vector->readRawFieldMem(&v, reinterpret_cast<uint8_t*>(image), 8, &dir, false), -1);
    image[1] = 2;
    EXPECT_EQ(vector->readRawFieldMem(&v, reinterpret_cast<uint8_t*>(image), 8, &dir, false), 8);
    EXPECT_EQ(v._count, 2u);
    EXPECT_EQ(vector->readRawFieldMem(&v, reinterpret_cast<uint8_t*>(image), 7, &dir, false), -1);
    // A memory block that is not whole elements of the field's kind.
    uint8_t odd[6] = {};
    int32_t oddBlock = dir.addMemory(odd, sizeof(odd), nullptr, 4, false);
    kqMemoryRefValue m{};
    EXPECT_EQ(memory->readRawFieldMem(&m, reinterpret_cast<uint8_t*>(&oddBlock), 4, &dir, false), -1);
    // An index outside the tables reads as empty.
    int32_t far = 12345;
    EXPECT_EQ(memory->readRawFieldMem(&m, reinterpret_cast<uint8_t*>(&far), 4, &dir, false), 4);
    EXPECT_EQ(m._block, nullptr);
    o->release();
}

TEST(FieldInput, PointerSizedValuesOutsideTheStoredWidthAreNotWritten)
{
    kqRegisterMetaFieldKinds();
    kqAllKinds* o = kqAllKinds::instantiateFromPool(nullptr);
    o->_sizeType = size_t(1) << 33;
    std::vector<uint8_t> image(o->computeSerializedSize());
    EXPECT_EQ(o->serialize(image.data(), image.size(), nullptr, false), -1);
    o->_sizeType = 5;
    o->_ptrDiff = -(ptrdiff_t(1) << 40);
    EXPECT_EQ(o->serialize(image.data(), image.size(), nullptr, false), -1);
    o->_ptrDiff = -2;
    EXPECT_EQ(o->serialize(image.data(), image.size(), nullptr, false), int32_t(image.size()));
    o->release();
}

TEST(FieldInput, NonAscendingOrdinalsAreRefused)
{
    kqRegisterMetaFieldKinds();
    kqAllKinds* src = kqAllKinds::instantiateFromPool(nullptr);
    kqTestDirectory dir;
    std::vector<uint8_t> image(src->computeSerializedSize());
    ASSERT_GT(src->serialize(image.data(), image.size(), &dir, false), 0);
    std::swap(dir.ordinals[size_t(dir.getTypeIndex(src->getMeta()))][0],
              dir.ordinals[size_t(dir.getTypeIndex(src->getMeta()))][1]);
    kqObject* dst = kqMetaObject::createInstanceRaw(src->getMeta(), nullptr);
    EXPECT_EQ(dst->deserialize(image.data(), image.size(), &dir, false), kFailure);
    dst->instantiateAfterRead();
    dst->release();
    src->release();
}


std::atomic<int> gLiveBlocks{0};

TEST_F(FieldsTest, AllocatingAnOwnedMemoryFieldAgainFreesTheBlockItHeld)
{
    kqAllKinds::getClassMetaSafe();
    kqObjectMemoryHooks saved = kqGetObjectMemoryHooks();
    kqObjectMemoryHooks hooks = saved;
    hooks.allocate = [](kqMemoryPool*, size_t size, size_t alignment) {
        ++gLiveBlocks;
        return kqDefaultAllocate(size, alignment);
    };
    hooks.free = [](kqMemoryPool*, void* block, size_t) {
        --gLiveBlocks;
        kqFreeMemory(block);
    };
    kqSetObjectMemoryHooks(hooks);
    gLiveBlocks = 0;
    kqAllKinds* o = kqAllKinds::instantiateFromPool(nullptr);
    ASSERT_NE(o, nullptr);
    auto* field = dynamic_cast<kqMemoryRefMetaField*>(o->getMeta()->getField("_memory"));
    ASSERT_NE(field, nullptr);
    ASSERT_NE(o->_memory._block, nullptr); // the 16 bytes the field is made with
    int before = gLiveBlocks.load();
    ASSERT_EQ(field->allocate(o, 8, nullptr), kSuccess);
    EXPECT_EQ(o->_memory._size, 8u * 4u);
    EXPECT_EQ(gLiveBlocks.load(), before) << "the first block was not given back";
    EXPECT_EQ(field->allocate(o, UINT32_MAX, nullptr), kFailure);
    EXPECT_EQ(o->_memory._size, 8u * 4u) << "a refused request changed the field";
    o->release();
    EXPECT_EQ(gLiveBlocks.load(), 0);
    kqSetObjectMemoryHooks(saved);
}

} // namespace
