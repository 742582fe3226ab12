// The writer's layout adjustment: image offsets of derived classes laid out again for an
// alignment limit, and images built at those offsets.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/objectfiles/tests/support_objectfiles.h"

namespace Vyx::Core::Test
{

namespace
{
int32_t gLayoutShared = 3;
void getTwice(kqObject*, void* value)
{
    *static_cast<int32_t*>(value) = 2;
}
void setTwice(kqObject*, void*) {}
} // namespace

// Fields of three alignments behind the header word, and a class-wide value.
class kqKqzLayoutBase : public kqObject
{
    KQ_DECLARE_CLASS(kqKqzLayoutBase, kqObject)
public:
    uint8_t _flag;
    double _value;
    uint16_t _short;
};

KQ_IMPLEMENT_CLASS(kqKqzLayoutBase)
KQ_FIELDS(kqKqzLayoutBase)
{
    KQ_STATIC_FIELD("shared", kqIntMetaField, &gLayoutShared);
    KQ_FIELD(_value);
    KQ_FIELD(_flag);
    KQ_FIELD(_short);
}

// Its own fields start in the parent's tail; a bit field shares the offset of its storage.
class kqKqzLayoutChild : public kqKqzLayoutBase
{
    KQ_DECLARE_CLASS(kqKqzLayoutChild, kqKqzLayoutBase)
public:
    uint32_t _bits;
    kqTestChild* _ref;
};

KQ_IMPLEMENT_CLASS(kqKqzLayoutChild)
KQ_FIELDS(kqKqzLayoutChild)
{
    KQ_PROPERTY("twice", kqIntMetaField, &getTwice, &setTwice);
    KQ_FIELD(_ref);
    KQ_FIELD(_bits);
    KQ_BIT_FIELD("low", _bits, 0, 4);
}

// The first field not right behind the header word.
class kqKqzLayoutWide : public kqObject
{
    KQ_DECLARE_CLASS(kqKqzLayoutWide, kqObject)
public:
    double _wide;
    int32_t _after;
};

KQ_IMPLEMENT_CLASS(kqKqzLayoutWide)
KQ_FIELDS(kqKqzLayoutWide)
{
    KQ_FIELD(_wide);
    KQ_FIELD(_after);
}

namespace
{

class KqzLayoutTest : public ObjectFilesTest
{
protected:
    void SetUp() override
    {
        ObjectFilesTest::SetUp();
        for (kqMetaGetter get : {&kqKqzLayoutBase::getClassMetaSafe, &kqKqzLayoutChild::getClassMetaSafe,
                                 &kqKqzLayoutWide::getClassMetaSafe})
            get();
    }

    // The adjusted offset of each named field of the class.
    static std::vector<int32_t> offsetsOf(kqMetaObject* meta, int32_t limit, const std::vector<const char*>& names)
    {
        std::vector<int32_t> all, out;
        kqKQZAdjustedOffsets(meta, limit, all);
        EXPECT_EQ(all.size(), size_t(meta->getMetaFieldCount()));
        for (const char* name : names)
        {
            int32_t index = meta->getMetaFieldIndex(meta->getField(name));
            out.push_back(index >= 0 && size_t(index) < all.size() ? all[size_t(index)] : -1);
        }
        return out;
    }

    std::vector<uint8_t> build(kqObject* object, int32_t limit, std::string& error)
    {
        kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
        d->appendObject(object, kUnnamed);
        kqKQZSaveOptions options;
        options.objectAlignmentAdjust = true;
        options.objectAlignmentLimit = limit;
        std::vector<uint8_t> bytes;
        kqKQZBuildFile(d, kqKQZ::kPlatformThis, options, bytes, error);
        d->release();
        return bytes;
    }
};

// Where the image of the object whose field holds the 8 bytes of value starts.
size_t imageHolding(const std::vector<uint8_t>& bytes, double value, size_t fieldOffset)
{
    for (size_t at = 0; at + sizeof(value) <= bytes.size(); ++at)
        if (memcmp(bytes.data() + at, &value, sizeof(value)) == 0)
            return at - fieldOffset;
    return std::string::npos;
}

template <class T> T at(const std::vector<uint8_t>& bytes, size_t offset)
{
    T v;
    memcpy(&v, bytes.data() + offset, sizeof(v));
    return v;
}

} // namespace

TEST_F(KqzLayoutTest, TheFieldsUsedHereHaveTheirOwnAlignmentsAndOffsets)
{
    // The table below is worked out from these.
    struct Row
    {
        kqMetaObject* meta;
        const char* name;
        int32_t offset, size;
        uint32_t alignment;
    };
    const Row rows[] = {
        {kqKqzLayoutBase::getClassMetaSafe(), "_flag", 12, 1, 1},
        {kqKqzLayoutBase::getClassMetaSafe(), "_value", 16, 8, 8},
        {kqKqzLayoutBase::getClassMetaSafe(), "_short", 24, 2, 2},
        {kqKqzLayoutChild::getClassMetaSafe(), "_bits", 28, 4, 4},
        {kqKqzLayoutChild::getClassMetaSafe(), "low", 28, 0, 0},
        {kqKqzLayoutChild::getClassMetaSafe(), "_ref", 32, 8, 8},
        {kqKqzLayoutWide::getClassMetaSafe(), "_wide", 16, 8, 8},
        {kqKqzLayoutWide::getClassMetaSafe(), "_after", 24, 4, 4},
    };
    for (const Row& r : rows)
    {
        kqMetaField* f = r.meta->getField(r.name);
        ASSERT_NE(f, nullptr) << r.name;
        EXPECT_EQ(f->_offset, r.offset) << r.name;
        EXPECT_EQ(f->_size, r.size) << r.name;
        EXPECT_EQ(f->getRequiredAlignment(), r.alignment) << r.name;
    }
    EXPECT_EQ(kKQZImageHeaderEnd, 12);
}

TEST_F(KqzLayoutTest, AdjustedOffsetsFollowTheLimit)
{
    // Parent first; then by offset (the bit field, size 0, before its storage); static and
    // property fields 0; the first field keeps 12 or goes to 12 rounded up to the limit;
    // each next one behind the previous, rounded up to the smaller of its alignment and the
    // limit (4 for alignment 0). A limit below 1 is none, one above 65536 counts as 65536.
    struct Row
    {
        kqMetaObject* meta;
        int32_t limit;
        std::vector<int32_t> expected;
    };
    kqMetaObject* base = kqKqzLayoutBase::getClassMetaSafe();
    kqMetaObject* child = kqKqzLayoutChild::getClassMetaSafe();
    kqMetaObject* wide = kqKqzLayoutWide::getClassMetaSafe();
    const std::vector<const char*> baseNames = {"_flag", "_value", "_short", "shared"};
    const std::vector<const char*> childNames = {"_flag", "_value", "_short", "shared", "low", "_bits", "_ref", "twice"};
    const std::vector<const char*> wideNames = {"_wide", "_after"};
    const Row rows[] = {
        {base, 0, {12, 16, 24, 0}},
        {base, 1, {12, 13, 21, 0}},
        {base, 2, {12, 14, 22, 0}},
        {base, 4, {12, 16, 24, 0}},
        {base, 8, {12, 16, 24, 0}},
        {base, 16, {12, 16, 24, 0}},
        {child, 0, {12, 16, 24, 0, 28, 28, 32, 0}},
        {child, 1, {12, 13, 21, 0, 23, 23, 27, 0}},
        {child, 2, {12, 14, 22, 0, 24, 24, 28, 0}},
        {child, 4, {12, 16, 24, 0, 28, 28, 32, 0}},
        {child, 8, {12, 16, 24, 0, 28, 28, 32, 0}},
        {child, 16, {12, 16, 24, 0, 28, 28, 32, 0}},
        {wide, 0, {16, 24}},
        {wide, 1, {12, 20}},
        {wide, 2, {12, 20}},
        {wide, 4, {12, 20}},
        {wide, 8, {16, 24}},
        {wide, 16, {16, 24}},
        {wide, -1, {16, 24}},
        {wide, INT32_MAX, {65536, 65544}},
    };
    for (const Row& r : rows)
    {
        const auto& names = r.meta == base ? baseNames : r.meta == child ? childNames : wideNames;
        EXPECT_EQ(offsetsOf(r.meta, r.limit, names), r.expected) << r.meta->getName() << " limit " << r.limit;
    }
}

TEST_F(KqzLayoutTest, TheSaverUsesTheAdjustedOffsetsOnlyWhenAsked)
{
    kqMetaObject* wide = kqKqzLayoutWide::getClassMetaSafe();
    kqKQZSaver* saver = kqKQZSaver::instantiateFromPool();
    std::vector<int32_t> offsets;
    saver->_objectAlignmentLimit = 4;
    saver->computeFieldOffsets(wide, offsets);
    EXPECT_EQ(offsets, (std::vector<int32_t>{16, 24}));
    saver->_objectAlignmentAdjust = true;
    saver->computeFieldOffsets(wide, offsets);
    EXPECT_EQ(offsets, (std::vector<int32_t>{12, 20}));
    saver->release();
}

TEST_F(KqzLayoutTest, ImagesAreBuiltAtTheAdjustedOffsets)
{
    auto* target = kqTestChild::instantiateFromPool();
    auto* c = kqKqzLayoutChild::instantiateFromPool();
    c->_flag = 0x7E;
    c->_value = 1234.5678;
    c->_short = 0xBEEF;
    c->_bits = 0x13572468;
    c->_ref = target; // counted: the child's reference
    std::string error;
    std::vector<uint8_t> bytes = build(c, 2, error);
    ASSERT_FALSE(bytes.empty()) << error;
    size_t image = imageHolding(bytes, c->_value, 14);
    ASSERT_NE(image, std::string::npos);
    EXPECT_EQ(at<uint8_t>(bytes, image + 12), 0x7E);
    EXPECT_EQ(at<uint16_t>(bytes, image + 22), 0xBEEF);
    EXPECT_EQ(at<uint32_t>(bytes, image + 24), 0x13572468u);
    // The reference moved with its field and stays a listed encoded pointer.
    uint32_t encoded = at<uint32_t>(bytes, image + 28);
    EXPECT_NE(encoded, 0u);
    EXPECT_EQ(at<uint32_t>(bytes, image + 32), 0u);
    std::string layout;
    ASSERT_TRUE(kqKQZ::describeLayout(bytes.data(), bytes.size(), layout)) << layout;

    // At limit 1 the reference would sit off the 4-byte grid of the location lists.
    bytes = build(c, 1, error);
    EXPECT_TRUE(bytes.empty());
    EXPECT_NE(error.find("not aligned"), std::string::npos) << error;
    c->release();
}

TEST_F(KqzLayoutTest, WithoutALimitTheAdjustedFileIsTheUsualOne)
{
    auto* w = kqKqzLayoutWide::instantiateFromPool();
    w->_wide = 98.25;
    w->_after = 77;
    std::string error;
    std::vector<uint8_t> adjusted = build(w, 0, error);
    ASSERT_FALSE(adjusted.empty()) << error;
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    d->appendObject(w, kUnnamed);
    std::vector<uint8_t> usual;
    ASSERT_EQ(kqKQZBuildFile(d, kqKQZ::kPlatformThis, kqKQZSaveOptions{}, usual, error), kSuccess) << error;
    EXPECT_EQ(adjusted, usual);
    // Limit 4 moves both fields forward by 4.
    std::vector<uint8_t> moved = build(w, 4, error);
    size_t image = imageHolding(moved, 98.25, 12);
    ASSERT_NE(image, std::string::npos);
    EXPECT_EQ(at<int32_t>(moved, image + 20), 77);
    d->release();
    w->release();
}

} // namespace Vyx::Core::Test
