// The vertex type table built from the enumeration's names, the names that end at their
// digit, the conversion class's 102 functions and the round trip of every conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/core/object/kqMetaEnum.h"
#include "engine/core/object/kqMetaFunction.h"
#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/device/kqGfxDeviceCatalogue.h"
#include "engine/gfx/catalogue/kqGfxEnums.h"

using namespace Vyx;
using namespace Vyx::Gfx;

namespace
{

// Used by the tests that register classes or read the enumeration. The VertexConversions tests
// below are plain TESTs, because the pack and unpack functions are called there without a Core.
class VertexTypes : public ::testing::Test
{
protected:
    void SetUp() override { Core::kqCoreRegister(Core::kqCoreHeaderVersion); }
    void TearDown() override { Core::kqCoreUnregister(); }
};

// The type's value by its name (without the prefix).
int32_t valueOf(const char* T)
{
    const Core::kqMetaEnum* types = kqGetVertexTypeEnum();
    std::string name = std::string("KQ_VERTEX_TYPE_") + T;
    for (int32_t i = 0; i < types->getCount(); ++i)
        if (name == types->getValueName(i).c_str())
            return types->getValue(i);
    // No type found. Callers that index the type table with the result assert that it is not
    // negative first.
    return -1;
}
// Gives the position in the conversion list, which selects the pack and unpack functions. It is a
// different number from valueOf, the enumeration value that indexes the type table; the two must
// not be exchanged.
int32_t indexOf(const char* T)
{
    const char* const* names = kqGetVertexConversionTypeNames();
    for (int32_t i = 0; i < kqVertexConversionTypeCount; ++i)
        if (std::strcmp(names[i], T) == 0)
            return i;
    return -1;
}

} // namespace

TEST_F(VertexTypes, TheTableIsBuiltFromTheNamesWhenTheVertexFormatRegisters)
{
    kqVertexTypeInfo* table = kqGetVertexTypeTable();
    // Clears whatever an earlier registration left in the table, so that the contents checked
    // below can only come from the registration on the next line.
    std::memset(table, 0, sizeof(kqVertexTypeInfo) * kqVertexTypeCount);
    ASSERT_NE(kqVertexFormat::getClassMetaSafe(), nullptr);
    struct Row
    {
        const char* type;
        bool isSigned, normalized, integer, native, color;
        int32_t count, size;
    };
    // The count is of stored units, not of channels. UBYTE4N_COLOR is one unit of 4 bytes and the
    // 5650 colour one unit of 2, while UBYTE4_COLOR, which lacks the N, counts as four single
    // bytes and is not flagged as a colour. The DEC3 family likewise packs three values into one
    // 4-byte unit and, like HALF4, is not native.
    const Row rows[] = {
        {"FLOAT1", 1, 0, 0, 1, 0, 1, 4},          {"FLOAT3", 1, 0, 0, 1, 0, 3, 4},
        {"SHORT2N", 1, 1, 1, 1, 0, 2, 2},         {"UBYTE4N_COLOR", 0, 1, 1, 1, 1, 1, 4},
        {"UBYTE2N_COLOR_5650", 0, 1, 1, 1, 1, 1, 2}, {"UBYTE4_COLOR", 0, 0, 1, 1, 0, 4, 1},
        {"UBYTE4", 0, 0, 1, 1, 0, 4, 1},          {"UBYTE8N", 0, 1, 1, 1, 0, 8, 1},
        {"DEC3N", 1, 1, 1, 0, 0, 1, 4},           {"DEC3N_S11_11_10", 1, 1, 1, 0, 0, 1, 4},
        {"UDEC3", 0, 0, 1, 0, 0, 1, 4},           {"HALF4", 1, 0, 0, 0, 0, 4, 2},
        {"UINT4N", 0, 1, 1, 1, 0, 4, 4},          {"BYTE3", 1, 0, 1, 1, 0, 3, 1},
    };
    for (const Row& row : rows)
    {
        const int32_t v = valueOf(row.type);
        ASSERT_GE(v, 0) << row.type;
        const kqVertexTypeInfo& info = table[v];
        EXPECT_EQ(info.isSigned, row.isSigned) << row.type;
        EXPECT_EQ(info.isNormalized, row.normalized) << row.type;
        EXPECT_EQ(info.isInteger, row.integer) << row.type;
        EXPECT_EQ(info.isNativeType, row.native) << row.type;
        EXPECT_EQ(info.isColor, row.color) << row.type;
        EXPECT_EQ(info.componentCount, row.count) << row.type;
        EXPECT_EQ(info.componentSize, row.size) << row.type;
    }
    // Every type of the enumeration below 52 but 44 has its own two functions; 44 stays zero.
    const char* const* names = kqGetVertexConversionTypeNames();
    for (int32_t i = 0; i < kqVertexConversionTypeCount; ++i)
    {
        const int32_t v = valueOf(names[i]);
        ASSERT_GE(v, 0) << names[i];
        // Ties the two numberings together: the entry at enumeration value v must hold the
        // functions at list position i.
        EXPECT_EQ(table[v].pack, kqGetVertexPackFunction(i)) << names[i];
        EXPECT_EQ(table[v].unpack, kqGetVertexUnpackFunction(i)) << names[i];
    }
    const kqVertexTypeInfo zero = {};
    EXPECT_EQ(std::memcmp(&table[kqVertexTypeUnused], &zero, sizeof(zero)), 0);
    // UBYTE4_COLOR and UBYTE4 differ only in their functions.
    kqVertexTypeInfo a = table[valueOf("UBYTE4_COLOR")], b = table[valueOf("UBYTE4")];
    // Evens out the two function pointers, so that the byte comparison covers just the remaining
    // properties.
    a.pack = b.pack, a.unpack = b.unpack;
    EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);
}

TEST_F(VertexTypes, NamesEndingAtTheDigitAreNeitherColoursNorNormalised)
{
    // What lies past a name's end is never read: here it would spell a colour.
    const char float1[] = "FLOAT1\0_COLOR";
    // The zero ends the name at its digit, but the array goes on. A parser that looked one
    // character too far would find _COLOR here, still inside the array, and set a flag that the
    // checks below catch.
    const char udec3[] = "UDEC3\0_COLOR";
    // Here the character after the end is an N, which would make the type normalised.
    const char short2[] = "SHORT2\0N_COLOR";
    for (const char* name : {float1, udec3, short2})
    {
        kqVertexTypeInfo info = {};
        ASSERT_TRUE(kqDeriveVertexType(name, info)) << name;
        EXPECT_FALSE(info.isColor) << name;
        EXPECT_FALSE(info.isNormalized) << name;
    }
    kqVertexTypeInfo info = {};
    // Refused names are an unknown base type, a known one without its digit, and null; the
    // function reports them by returning false.
    EXPECT_FALSE(kqDeriveVertexType("VECTOR3", info));
    EXPECT_FALSE(kqDeriveVertexType("FLOAT", info));
    EXPECT_FALSE(kqDeriveVertexType(nullptr, info));
}

TEST_F(VertexTypes, TheConversionClassDeclaresAllUnpackFunctionsThenAllPackFunctions)
{
    Core::kqMetaObject* meta = kqVertexConversion::getClassMetaSafe();
    ASSERT_NE(meta, nullptr);
    // Position i holds an unpack function and position i + kqVertexConversionTypeCount the pack
    // function of the same type. With 51 types, pack_FLOAT1 is at 51 and pack_HALF4, the last, at
    // 101.
    ASSERT_EQ(meta->_metaFunctions.count, 2 * kqVertexConversionTypeCount);
    EXPECT_STREQ(meta->getMetaFunction(0)->_functionName.c_str(), "unpack_FLOAT1");
    EXPECT_STREQ(meta->getMetaFunction(kqVertexConversionTypeCount)->_functionName.c_str(), "pack_FLOAT1");
    EXPECT_STREQ(meta->getMetaFunction(2 * kqVertexConversionTypeCount - 1)->_functionName.c_str(), "pack_HALF4");
    EXPECT_NE(meta->getField("_expose"), nullptr);
}

TEST(VertexConversions, EveryTypeRoundTripsValuesOnItsGrid)
{
    struct Row
    {
        const char* type;
        float v[4];
        int compared; // components the type carries; -1: unpacking leaves the vector untouched
    };
    // The values are ones the type stores exactly, so the comparison needs no tolerance.
    // 4000000000 is a multiple of 256 and therefore exact as a float, and it lies above the signed
    // 32-bit range, so it also tells UINT1 from INT1.
    const Row rows[] = {
        {"FLOAT1", {1.5f}, 1},
        {"FLOAT2", {-2.25f, 7.0f}, 2},
        {"FLOAT3", {1, 2, 3}, 3},
        {"FLOAT4", {1, -2, 3, 0.5f}, 4},
        {"INT1", {-70000}, 1},
        {"INT2", {5, -6}, 2},
        {"INT4", {1, -2, 3, -4}, 4},
        {"UINT1", {4000000000.0f}, 1},
        {"UINT2", {1, 2}, 2},
        {"UINT4", {0, 1, 65536, 3}, 4},
        {"INT1N", {-1}, 1},
        {"INT2N", {0.5f, -0.25f}, 2},
        {"INT4N", {1, -1, 0, 0.5f}, 4},
        {"UINT1N", {1}, 1},
        {"UINT2N", {0.5f, 0}, 2},
        {"UINT4N", {1, 0, 0.25f, 0.75f}, 4},
        {"SHORT2", {-32768, 32767}, 2},
        {"SHORT3", {1, -2, 3}, 3},
        {"SHORT4", {1, 2, 3, -4}, 4},
        {"USHORT2", {65535, 0}, 2},
        {"USHORT3", {1, 2, 3}, 3},
        {"USHORT4", {4, 3, 2, 1}, 4},
        {"SHORT2N", {1, -1}, 2},
        {"SHORT3N", {0, 1, -1}, 3},
        {"SHORT4N", {1, -1, 0, 1}, 4},
        {"USHORT2N", {1, 0}, 2},
        {"USHORT3N", {0, 1, 1}, 3},
        {"USHORT4N", {1, 0, 1, 0}, 4},
        {"BYTE3", {-128, 127, 0}, 3},
        {"BYTE4", {1, -1, 2, -2}, 4},
        {"UBYTE4", {255, 0, 128, 7}, 4},
        {"UBYTE4_ENDIAN", {1, 2, 3, 4}, 4},
        {"UBYTE4_X4", {9, 8, 7, 6}, 4},
        {"BYTE3N", {1, -1, 0}, 3},
        {"BYTE4N", {-1, 1, 0, 1}, 4},
        {"UBYTE4N", {1, 0, 1, 0}, 4},
        {"UBYTE8N", {0, 1, 1, 0}, -1}, // carries nothing: the vector is left as it was
        {"UBYTE4N_COLOR", {1, 0, 0, 1}, 4},
        {"UBYTE4N_COLOR_ARGB", {0, 1, 0, 1}, 4},
        {"UBYTE4N_COLOR_RGBA", {0, 0, 1, 1}, 4},
        {"UBYTE4_COLOR", {10, 20, 30, 40}, 4},
        {"UBYTE4N_COLOR_PS2", {1, 0, 1, 1}, 4},
        {"UBYTE2N_COLOR_5650", {1, 0, 1}, 3},
        {"UBYTE2N_COLOR_5650_RGB", {0, 1, 0}, 3},
        {"UBYTE2N_COLOR_5551", {1, 0, 1, 1}, 4},
        {"UBYTE2N_COLOR_4444", {1, 0, 1, 0}, 4},
        {"UDEC3", {1023, 0, 512}, 3},
        {"DEC3N", {1, -1, 0}, 3},
        {"DEC3N_S11_11_10", {1, -1, 0}, 3},
        {"HALF2", {0.5f, -2}, 2},
        {"HALF4", {1, 65504, -0.25f, 0}, 4},
    };
    // A conversion type added without a row here makes this fail, so the table has to grow with
    // the list.
    ASSERT_EQ(int(std::size(rows)), kqVertexConversionTypeCount);
    for (const Row& row : rows)
    {
        const int32_t i = indexOf(row.type);
        ASSERT_GE(i, 0) << row.type;
        // Starting from 9 shows whether unpacking wrote a component: a missing one must become 0
        // or 1, and the -1 row must leave all four at 9.
        Math::kqVec4f in{row.v[0], row.v[1], row.v[2], row.v[3]}, out{9, 9, 9, 9};
        // Sixteen bytes hold the widest types, four components of 4 bytes such as FLOAT4.
        uint8_t packed[16], again[16];
        std::memset(packed, 0xAB, sizeof(packed));
        kqGetVertexPackFunction(i)(in, packed);
        kqGetVertexUnpackFunction(i)(out, packed);
        const float* o = &out.x;
        if (row.compared < 0)
        {
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(o[c], 9.0f) << row.type << " component " << c;
            // Skips the second pass as well: out still holds the 9s, not values that came from the
            // packed form.
            continue;
        }
        for (int c = 0; c < row.compared; ++c)
            EXPECT_EQ(o[c], row.v[c]) << row.type << " component " << c;
        // A component the type lacks reads as (0, 0, 0, 1).
        for (int c = row.compared; c < 4; ++c)
            EXPECT_EQ(o[c], c == 3 ? 1.0f : 0.0f) << row.type << " component " << c;
        // And the packed form survives a second pass unchanged.
        std::memcpy(again, packed, sizeof(again));
        // Packs over a copy of the first result, so bytes the type does not write are equal on
        // both sides. Without the copy they would be uninitialised and the comparison of all 16
        // bytes would mean nothing.
        kqGetVertexPackFunction(i)(out, again);
        EXPECT_EQ(std::memcmp(again, packed, sizeof(packed)), 0) << row.type;
    }
}

TEST(VertexConversions, PackingSaturatesAndNeverReadsNaNAsAValue)
{
    // Out of range saturates to the 32-bit integer, whose low bits the component keeps;
    // NaN stores 0.
    const float nan = std::nanf("");
    // One component for each case: above the range, below it, not a number, and within 32 bits but
    // too large for 16.
    Math::kqVec4f in{1e20f, -1e20f, nan, 70000.0f}, out{};
    uint8_t packed[16] = {};
    kqGetVertexPackFunction(indexOf("SHORT4"))(in, packed);
    kqGetVertexUnpackFunction(indexOf("SHORT4"))(out, packed);
    EXPECT_EQ(out.x, -1.0f);     // 0x7FFFFFFF keeps 0xFFFF
    EXPECT_EQ(out.y, 0.0f);      // 0x80000000 keeps 0x0000
    EXPECT_EQ(out.z, 0.0f);
    EXPECT_EQ(out.w, 4464.0f);   // 70000 modulo 65536
    // The other three components keep their extreme values for the second type. This one is 2 x
    // 255 = 510, or 0x1FE, and its low byte 0xFE is 254: the component is not clamped to 255.
    in.w = 2.0f;
    kqGetVertexPackFunction(indexOf("UBYTE4N"))(in, packed);
    // The scaled value still saturates to 0x7FFFFFFF, whose low byte is 0xFF; the negative one
    // gives 0x80000000 and so 0.
    EXPECT_EQ(packed[0], 255);
    EXPECT_EQ(packed[1], 0);
    EXPECT_EQ(packed[2], 0);
    EXPECT_EQ(packed[3], 254);   // 510 keeps its low 8 bits
}
