/*
 * Exercises the Math field kinds through a reflected class that has a member of every mapped value
 * type and two arrays. The fixture registers the core before each test and unregisters it
 * afterwards, so class metas, fields and pooled objects are used only inside a test body. The
 * tests go from sizes and defaults to text, then to byte-swapped images, and end with the shared
 * generic fields and the slerp setting, which is static and has to be restored.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/core/system/kqCore.h"
#include "engine/math/meta/kqMathMetaFields.h"

using namespace Vyx::Core;
using namespace Vyx::Math;

namespace Vyx::Math::Test
{
// The members name no field kinds; those follow from the C++ types. The two arrays cover the array
// kinds.
class kqMathHolder : public kqObject
{
    KQ_DECLARE_CLASS(kqMathHolder, kqObject)
public:
    kqVec2f _v2f;
    kqVec2d _v2d;
    kqVec2uc _v2uc;
    kqVec3f _v3f;
    kqVec3d _v3d;
    kqVec3uc _v3uc;
    kqVec4f _v4f;
    kqVec4d _v4d;
    kqVec4i _v4i;
    kqVec4uc _v4uc;
    kqQuaternionf _q;
    kqMatrix44f _m;
    kqMatrix44d _md;
    kqVec3f _points[3];
    kqMatrix44f _mats[3];
};

KQ_IMPLEMENT_CLASS(kqMathHolder)
KQ_FIELDS(kqMathHolder)
{
    KQ_FIELD(_v2f);
    KQ_FIELD(_v2d);
    KQ_FIELD(_v2uc);
    KQ_FIELD(_v3f).setDefault(kqVec3f{1, 2.5f, -3});
    // A zero default of doubles is stored, unlike the zero kqVec4f below, which leaves its field
    // without one.
    KQ_FIELD(_v3d).setDefault(kqVec3d{0, 0, 0});
    KQ_FIELD(_v3uc);
    KQ_FIELD(_v4f).setDefault(kqVec4f{0, 0, 0, 0});
    KQ_FIELD(_v4d);
    KQ_FIELD(_v4i);
    KQ_FIELD(_v4uc);
    KQ_FIELD(_q).setDefault(kqQuaternionf{0, 0, 0, 1});
    KQ_FIELD(_m).setDefault(kqMatrix44fIdentity);
    KQ_FIELD(_md);
    // get() reaches the array kind itself, whose setDefaultAll writes the value to all three
    // elements.
    KQ_FIELD(_points).get()->setDefaultAll(kqVec3f{7, 8, 9});
    // No default is given, so the matrices of a new holder start as zeros.
    KQ_FIELD(_mats);
}
} // namespace Vyx::Math::Test

using Vyx::Math::Test::kqMathHolder;

namespace
{

class MathMetaFields : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The threshold is static and outlives the core, so it is reset both before registering
        // and after the test.
        kqQuaternionf::setSlerpThreshold(kqDefaultSlerpThreshold);
        kqCoreRegister(kqCoreHeaderVersion);
    }
    void TearDown() override
    {
        kqCoreUnregister();
        // The text is a startup input, so it must be cleared or the next registration would read
        // it again.
        kqGetCoreStartupInputs().configurationText = nullptr;
        kqQuaternionf::setSlerpThreshold(kqDefaultSlerpThreshold);
    }
};

// Looks the field up on each call, since every test runs with its own registration of the core.
kqMetaField* fieldOf(const char* name)
{
    return kqMathHolder::getClassMetaSafe()->getField(name);
}

TEST_F(MathMetaFields, KindsSizesAlignmentsAndDefaults)
{
    // Sizes are those of the whole field: _points is 3 * 12 = 36 bytes and _mats is 3 * 64 = 192.
    struct Case { const char* field; const char* kind; uint32_t size; uint32_t align; };
    const Case cases[] = {
        {"_v2f", "kqVec2fMetaField", 8, 4},       {"_v2d", "kqVec2dMetaField", 16, 4},
        {"_v2uc", "kqVec2ucMetaField", 2, 1},     {"_v3f", "kqVec3fMetaField", 12, 4},
        {"_v3d", "kqVec3dMetaField", 24, 4},      {"_v3uc", "kqVec3ucMetaField", 3, 1},
        {"_v4f", "kqVec4fMetaField", 16, 4},      {"_v4d", "kqVec4dMetaField", 32, 4},
        {"_v4i", "kqVec4iMetaField", 16, 4},      {"_v4uc", "kqVec4ucMetaField", 4, 1},
        {"_q", "kqQuaternionfMetaField", 16, 4},  {"_m", "kqMatrix44fMetaField", 64, 4},
        {"_md", "kqMatrix44dMetaField", 128, 4},  {"_points", "kqVec3fArrayMetaField", 36, 4},
        {"_mats", "kqMatrix44fArrayMetaField", 192, 4},
    };
    for (const Case& c : cases)
    {
        kqMetaField* f = fieldOf(c.field);
        ASSERT_NE(f, nullptr) << c.field;
        EXPECT_STREQ(f->getMeta()->_name.c_str(), c.kind) << c.field;
        EXPECT_EQ(f->getSize(), c.size) << c.field;
        EXPECT_EQ(f->getRequiredAlignment(), c.align) << c.field;
    }
    // The size of one element: 192 / 3 = 64.
    EXPECT_EQ(fieldOf("_mats")->computeTypeSize(), 64u);
    // Zero defaults of the float vectors keep no storage; other kinds store what they get.
    EXPECT_EQ(fieldOf("_v4f")->getDefault(), nullptr);
    EXPECT_NE(fieldOf("_v3d")->getDefault(), nullptr);
    EXPECT_NE(fieldOf("_v3f")->getDefault(), nullptr);

    // A new holder must show the defaults in its members, including the last element of the array.
    kqMathHolder* h = kqMathHolder::instantiateFromPool(nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->_v3f.y, 2.5f);
    EXPECT_EQ(h->_q.w, 1.0f);
    EXPECT_EQ(h->_m.m[15], 1.0f);
    EXPECT_EQ(h->_points[2].z, 9.0f);
    EXPECT_EQ(h->_mats[1].m[0], 0.0f);
    h->release();
}

TEST_F(MathMetaFields, EveryKindRoundTripsItsText)
{
    kqMathHolder* h = kqMathHolder::instantiateFromPool(nullptr);
    ASSERT_NE(h, nullptr);
    // The values sit at the edges of the formats: negative zero, infinities, the largest float,
    // and the smallest subnormals 5e-324 and 1e-45f.
    h->_v2f = {1e-9f, -0.0f};
    h->_v2d = {0.1, 1.0 / 3.0};
    h->_v2uc = {255, 0};
    h->_v3d = {std::numeric_limits<double>::infinity(), -1e-300, 5e-324};
    h->_v3uc = {1, 2, 3};
    h->_v4f = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 3.4028235e38f, 1e-45f};
    h->_v4d = {1, 2, 3, 4};
    h->_v4i = {-1, 0, 7, 2147483647};
    h->_v4uc = {255, 0, 7, 44};
    h->_q = {0.1f, 0.2f, 0.3f, 0.9f};
    h->_md.makeRotation(0.1, 0.2, 0.3);
    h->_m.makeRotation(0.1f, 0.2f, 0.3f);
    kqMathHolder* back = kqMathHolder::instantiateFromPool(nullptr);
    ASSERT_NE(back, nullptr);
    for (const char* name : {"_v2f", "_v2d", "_v2uc", "_v3f", "_v3d", "_v3uc", "_v4f", "_v4d", "_v4i", "_v4uc", "_q",
                             "_m", "_md"})
    {
        kqMetaField* f = fieldOf(name);
        kqStringRef text = f->toTextInObject(h, nullptr);
        ASSERT_NE(text.c_str(), nullptr) << name;
        EXPECT_GT(f->fromTextInObject(back, text.c_str(), nullptr), 0) << name << " " << text.c_str();
        // Compares bits, because == would accept 0.0 where -0.0 was written.
        EXPECT_EQ(std::memcmp(f->address(h), f->address(back), f->getSize()), 0) << name << " " << text.c_str();
    }
    EXPECT_STREQ(fieldOf("_v4i")->toTextInObject(h, nullptr).c_str(), "-1,0,7,2147483647");
    EXPECT_STREQ(fieldOf("_v3f")->toTextInObject(h, nullptr).c_str(), "1,2.5,-3");
    // A null value writes the fixed null texts: reals as 0.0 in vectors, a zero matrix in the
    // matrix form.
    struct NullText { const char* field; const char* text; };
    // _m has a rowLength and so gives plain zeros in groups, while _points gives the text of a
    // single element.
    const NullText nulls[] = {{"_v2uc", "0,0"}, {"_v2f", "0.0,0.0"}, {"_v3d", "0.0,0.0,0.0"},
                              {"_v4f", "0.0,0.0,0.0,0.0"}, {"_q", "0.0,0.0,0.0,0.0"}, {"_v4i", "0,0,0,0"},
                              {"_m", "0,0,0,0, 0,0,0,0, 0,0,0,0, 0,0,0,0"}, {"_points", "0.0,0.0,0.0"}};
    for (const NullText& n : nulls)
        EXPECT_STREQ(fieldOf(n.field)->toText(nullptr, nullptr).c_str(), n.text) << n.field;
    // Two of three components are not a value, so the parser returns 0.
    EXPECT_EQ(fieldOf("_v3f")->fromTextInObject(back, "(1, 2", nullptr), 0);
    // Array kinds read and write their first element.
    EXPECT_STREQ(fieldOf("_points")->toTextInObject(h, nullptr).c_str(), "7,8,9");
    back->release();
    h->release();
}

TEST_F(MathMetaFields, BinaryImagesSwapEachComponent)
{
    kqMathHolder* h = kqMathHolder::instantiateFromPool(nullptr);
    ASSERT_NE(h, nullptr);
    h->_v3d = {1.5, -2.25, 1e300};
    h->_v2uc = {9, 10};
    h->_points[1] = {4, 5, 6};
    // Covers 8-byte, 1-byte and 4-byte components, an array and a matrix. The largest image is _m
    // with 64 bytes, well within the buffers.
    for (const char* name : {"_v3d", "_v2uc", "_points", "_m"})
    {
        kqMetaField* f = fieldOf(name);
        uint8_t image[256];
        // The final true asks for swapped bytes, and the call returns the number of bytes written.
        const int32_t n = f->writeRawFieldMem(f->address(h), image, nullptr, true);
        ASSERT_EQ(uint32_t(n), f->getSize());
        if (std::strcmp(name, "_v3d") == 0)
        {
            // Every 8-byte component reversed in place.
            uint8_t first[8];
            std::memcpy(first, &h->_v3d.x, 8);
            for (int i = 0; i < 8; ++i)
                EXPECT_EQ(image[i], first[7 - i]);
        }
        if (std::strcmp(name, "_v2uc") == 0)
        {
            // Components of one byte have nothing to reverse and must also keep their order.
            EXPECT_EQ(image[0], 9);
            EXPECT_EQ(image[1], 10);
        }
        uint8_t back[256];
        // Reading with the same flag swaps the bytes back, so the result must match the object bit
        // for bit.
        ASSERT_EQ(f->readRawFieldMem(back, image, size_t(n), nullptr, true), n);
        EXPECT_EQ(std::memcmp(back, f->address(h), size_t(n)), 0) << name;
        // An image one byte short is refused with a negative result.
        EXPECT_LT(f->readRawFieldMem(back, image, size_t(n) - 1, nullptr, true), 0) << name;
    }
    h->release();
}

TEST_F(MathMetaFields, GenericFieldsAndTheirParents)
{
    kqMetaField* g = kqVec4fUnalignedArrayMetaField::getGenericMetaFieldSafe();
    ASSERT_NE(g, nullptr);
    // Each kind has one generic field, and repeated calls return the same one.
    EXPECT_EQ(g, kqVec4fUnalignedArrayMetaField::getGenericMetaFieldSafe());
    EXPECT_STREQ(kqVec4fUnalignedArrayMetaField::getClassMetaSafe()->_name.c_str(), "kqVec4fUnalignedArrayMetaField");
    // A derived kind gets its own generic field and does not share its parent's, though it
    // inherits the alignment of 4.
    EXPECT_NE(kqVec4fAlignedMetaField::getGenericMetaFieldSafe(), kqVec4fMetaField::getGenericMetaFieldSafe());
    EXPECT_EQ(kqVec4fAlignedMetaField::getGenericMetaFieldSafe()->getRequiredAlignment(), 4u);
    EXPECT_EQ(kqVec3dMetaField::getGenericMetaFieldSafe()->getSize(), 24u);
}

TEST_F(MathMetaFields, SlerpSettingReadWhenTheQuaternionKindRegisters)
{
    EXPECT_EQ(kqQuaternionf::getSlerpThreshold(), 0.08f); // no setting
    // Asking for the class meta registers the kind and runs its hook. With no setting to read, the
    // threshold stays at 0.08.
    kqQuaternionfMetaField::getClassMetaSafe();
    EXPECT_EQ(kqQuaternionf::getSlerpThreshold(), 0.08f);
    kqCoreUnregister();
    // The text must be in place before the core registers again, because the registry is filled
    // from the startup inputs.
    kqGetCoreStartupInputs().configurationText = "<quorin><Math quaternionSlerpThreshold=\"0.02\"/></quorin>";
    kqCoreRegister(kqCoreHeaderVersion);
    EXPECT_EQ(kqQuaternionf::getSlerpThreshold(), 0.08f); // not before the kind registers
    // Only now does the hook find the setting and replace 0.08 with 0.02.
    kqQuaternionfMetaField::getClassMetaSafe();
    EXPECT_EQ(kqQuaternionf::getSlerpThreshold(), 0.02f);
}

} // namespace
