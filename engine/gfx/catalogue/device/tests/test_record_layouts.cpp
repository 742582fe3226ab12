// The byte layouts of the record kinds that object files store (vertex elements and streams,
// each platform's element record, the console shader header) and the shader-support classes'
// fields: names, offsets and widths as the files hold them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/device/kqGfxDeviceCatalogue.h"

using namespace Vyx;
using namespace Vyx::Gfx;
using Core::kqCompoundMetaField;
using Core::kqMetaField;

namespace
{

// Gives each test a Core of its own, so the field kinds and classes are fetched between SetUp and
// TearDown. GoogleTest calls TearDown even when an ASSERT leaves the test body early, so a failure
// does not leave a Core behind for the next test.
class RecordLayouts : public ::testing::Test
{
protected:
    void SetUp() override { Core::kqCoreRegister(Core::kqCoreHeaderVersion); }
    void TearDown() override { Core::kqCoreUnregister(); }
};

// One expected member: its offset from the start of the record and its width, both in bytes.
struct Member
{
    const char* name;
    int32_t offset;
    uint32_t size;
};

struct RecordCase
{
    const char* kind;
    // A function rather than a ready kind: kRecords is built during static initialisation, before
    // SetUp has registered a Core, so the kind can only be fetched once the test runs.
    kqMetaField* (*generic)();
    uint32_t size;
    std::vector<Member> members;
};

// Shared by the Zorva and OSX rows, whose records agree. The eight bytes of _pad bring
// _scaleOffset to 16, and 16 + 64 gives the record size of 80.
const Member kGlElement[] = {{"_type", 0, 4}, {"_size", 4, 4}, {"_pad", 8, 8}, {"_scaleOffset", 16, 64}};

// Members stand in the order in which the kind lists them, because the test compares by index. The
// record size is checked apart from the members, since it can exceed their end: the Xenon record's
// last member ends at 10 + 1 = 11, yet the record takes 12. In the Win32 record _type is one byte
// instead of four, so the members end exactly at 8.
const RecordCase kRecords[] = {
    {"kqVertexElementMetaField",
     &kqVertexElementMetaField::getGenericMetaFieldSafe,
     12,
     {{"_type", 0, 1},
      {"_stream", 1, 1},
      {"_stride", 2, 1},
      {"_count", 3, 1},
      {"_usage", 4, 1},
      {"_usageIndex", 5, 1},
      {"_packDataOffset", 6, 1},
      {"_packType", 7, 1},
      {"_offset", 8, 2},
      {"_freq", 10, 2}}},
    {"kqVertexStreamMetaField", &kqVertexStreamMetaField::getGenericMetaFieldSafe, 4, {{"_stride", 0, 4}}},
    {"kqVertexElementZorvaMetaField", &kqVertexElementZorvaMetaField::getGenericMetaFieldSafe, 80,
     std::vector<Member>(std::begin(kGlElement), std::end(kGlElement))},
    {"kqVertexElementOsxMetaField", &kqVertexElementOsxMetaField::getGenericMetaFieldSafe, 80,
     std::vector<Member>(std::begin(kGlElement), std::end(kGlElement))},
    {"kqVertexElementXenonMetaField",
     &kqVertexElementXenonMetaField::getGenericMetaFieldSafe,
     12,
     {{"_stream", 0, 2},
      {"_offset", 2, 2},
      {"_type", 4, 4},
      {"_method", 8, 1},
      {"_usage", 9, 1},
      {"_usageIndex", 10, 1}}},
    {"kqVertexElementWin32MetaField",
     &kqVertexElementWin32MetaField::getGenericMetaFieldSafe,
     8,
     {{"_stream", 0, 2},
      {"_offset", 2, 2},
      {"_type", 4, 1},
      {"_method", 5, 1},
      {"_usage", 6, 1},
      {"_usageIndex", 7, 1}}},
    {"kqVertexElementPS3MetaField",
     &kqVertexElementPS3MetaField::getGenericMetaFieldSafe,
     8,
     {{"_format", 0, 4}, {"_freq", 4, 2}, {"_attributeIndex", 6, 1}, {"_offset", 7, 1}}},
    {"kqPS3ShaderHeaderMetaField",
     &kqPS3ShaderHeaderMetaField::getGenericMetaFieldSafe,
     16,
     {{"_offsetArrayOffset", 0, 4},
      {"_offsetCount", 4, 4},
      {"_constantStorageOffset", 8, 4},
      {"_constantCount", 12, 4}}},
};

TEST_F(RecordLayouts, EveryRecordKindHasItsMembersAtTheirOffsets)
{
    for (const RecordCase& k : kRecords)
    {
        SCOPED_TRACE(k.kind);
        auto* kind = dynamic_cast<kqCompoundMetaField*>(k.generic());
        ASSERT_NE(kind, nullptr);
        EXPECT_EQ(kind->getSize(), k.size);
        // Has to be an ASSERT: the loop indexes k.members by the kind's own count and would run
        // past the vector if the kind had more members than the row.
        ASSERT_EQ(kind->_fieldList.count, int32_t(k.members.size()));
        for (int32_t i = 0; i < kind->_fieldList.count; ++i)
        {
            const kqMetaField* m = kind->_fieldList[i];
            EXPECT_STREQ(m->name(), k.members[size_t(i)].name) << i;
            EXPECT_EQ(kind->memberOffset(i), k.members[size_t(i)].offset) << k.members[size_t(i)].name;
            EXPECT_EQ(const_cast<kqMetaField*>(m)->getSize(), k.members[size_t(i)].size)
                << k.members[size_t(i)].name;
        }
    }
}

// An array kind made with its default _num, then given num records: its size and stride.
template <class A> void arraySizes(int32_t num, int32_t& made, uint32_t& size, uint32_t& one)
{
    A* kind = A::instantiateFromPool(nullptr);
    // GoogleTest allows ASSERT only in functions that return void, hence the results in reference
    // parameters. If no kind is made they keep the caller's zeros, and the caller's comparisons
    // fail as well.
    ASSERT_NE(kind, nullptr);
    // The default has to be read before the next line overwrites it.
    made = kind->_num;
    kind->_num = num;
    // Both values are asked for after _num has changed. With three Zorva records the size becomes
    // 3 x 80 = 240, while the stride stays at 80.
    size = kind->getSize(), one = kind->computeTypeSize();
    kind->release();
}

// _num records: the size in the owner, one record's size as the element stride.
TEST_F(RecordLayouts, ArrayKindsHoldNumRecords)
{
    // The function pointer hides the template argument, so kinds of different classes fit in one
    // table. Zorva appears with 2 and with 3 records to show that the size follows _num and the
    // stride does not.
    const struct
    {
        const char* kind;
        void (*sizes)(int32_t, int32_t&, uint32_t&, uint32_t&);
        int32_t num;
        uint32_t size, one;
    } rows[] = {
        {"zorva", &arraySizes<kqVertexElementZorvaArrayMetaField>, 2, 160, 80},
        {"zorva", &arraySizes<kqVertexElementZorvaArrayMetaField>, 3, 240, 80},
        {"osx", &arraySizes<kqVertexElementOsxArrayMetaField>, 2, 160, 80},
        {"xenon", &arraySizes<kqVertexElementXenonArrayMetaField>, 2, 24, 12},
        {"win32", &arraySizes<kqVertexElementWin32ArrayMetaField>, 3, 24, 8},
        {"ps3", &arraySizes<kqVertexElementPS3ArrayMetaField>, 2, 16, 8},
        {"element", &arraySizes<kqVertexElementArrayMetaField>, 4, 48, 12},
        {"stream", &arraySizes<kqVertexStreamArrayMetaField>, 4, 16, 4},
        {"shader header", &arraySizes<kqPS3ShaderHeaderArrayMetaField>, 4, 64, 16},
    };
    for (const auto& row : rows)
    {
        int32_t made = 0;
        uint32_t size = 0, one = 0;
        row.sizes(row.num, made, size, one);
        EXPECT_EQ(made, 1) << row.kind;
        EXPECT_EQ(size, row.size) << row.kind << " x" << row.num;
        EXPECT_EQ(one, row.one) << row.kind << " x" << row.num;
    }
}

// A byte swap of one array value swaps each of its _num records member by member.
TEST_F(RecordLayouts, SwappingAnArrayValueSwapsEveryRecord)
{
    auto* kind = kqVertexElementXenonArrayMetaField::instantiateFromPool(nullptr);
    ASSERT_NE(kind, nullptr);
    kind->_num = 2;
    // Called after _num is set, so that the kind's type information is brought up to date for two
    // records before the swap uses it.
    kind->updateTypeInfo();
    // The bytes within each wider member differ, so a swap of the wrong width or at the wrong
    // offset changes the result visibly.
    kqVertexElementXenon records[2] = {{0x0102, 0x0304, 0x05060708u, 1, 2, 3},
                                       {0x1112, 0x1314, 0x15161718u, 4, 5, 6}};
    // The count is in array values, not records: 1 covers both records, 24 bytes in all.
    kind->endianSwapMemory(records, 1);
    EXPECT_EQ(records[0]._stream, 0x0201);
    EXPECT_EQ(records[0]._type, 0x08070605u);
    // Lies at byte 12 + 2 = 14, in the second record, so it shows that the swap steps on by a
    // whole record: 0x1314 becomes 0x1413.
    EXPECT_EQ(records[1]._offset, 0x1413);
    EXPECT_EQ(records[1]._type, 0x18171615u);
    // A one-byte member has nothing to swap and must keep its value.
    EXPECT_EQ(records[1]._usageIndex, 6);
    kind->release();
}

TEST_F(RecordLayouts, ShaderSupportClassesHaveTheirFieldsAndDefaults)
{
    auto* define = kqGfxShaderDefine::instantiateFromPool(nullptr);
    ASSERT_NE(define, nullptr);
    EXPECT_TRUE(define->_enabledState);
    // An empty string may hand out a null pointer or an empty text; both are accepted, and STREQ
    // never gets the null.
    EXPECT_STREQ(define->_value.c_str() ? define->_value.c_str() : "", "");
    define->release();

    Core::kqMetaObject* sampler = kqTextureSamplerSource::getClassMetaSafe();
    for (const char* name : {"_textureUnit", "_samplerNumber", "_reserved"})
    {
        kqMetaField* f = sampler->getField(name);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(f->getSize(), 4u) << name;
        EXPECT_NE(dynamic_cast<Core::kqUnsignedIntMetaField*>(f), nullptr) << name;
    }
    auto* source = kqTextureSamplerSource::instantiateFromPool(nullptr);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->_textureUnit + source->_samplerNumber + source->_reserved, 0u);
    source->release();

    // The stripper's two function slots are the class's, not its instances'.
    Core::kqMetaObject* stripper = kqPS3ShaderStripper::getClassMetaSafe();
    for (const char* name : {"_stripFunc", "_sizeFunc"})
    {
        auto* f = dynamic_cast<Core::kqStaticMetaField*>(stripper->getField(name));
        ASSERT_NE(f, nullptr) << name;
        // A static field takes no room in an instance, so its size is 0; the kind of the value it
        // refers to is held in _storageMetaField.
        EXPECT_EQ(f->getSize(), 0u) << name;
        EXPECT_NE(dynamic_cast<Core::kqStructMetaField*>(f->_storageMetaField), nullptr) << name;
    }
    // The unchecked cast relies on the loop above, which has already asserted that _stripFunc
    // exists and is a static field. The pointer must be the address of the class's own variable,
    // so that a write through the field reaches it.
    EXPECT_EQ(static_cast<Core::kqStaticMetaField*>(stripper->getField("_stripFunc"))->_staticPointer,
              static_cast<void*>(&kqPS3ShaderStripper::_stripFunc));
    // The two binaries are described differently: _strippedBinary is a memory reference with char
    // as its element type, _shaderBinary a raw reference.
    auto* binary = dynamic_cast<Core::kqMemoryRefMetaField*>(stripper->getField("_strippedBinary"));
    ASSERT_NE(binary, nullptr);
    EXPECT_NE(dynamic_cast<Core::kqCharMetaField*>(binary->_memType), nullptr);
    EXPECT_NE(dynamic_cast<Core::kqRawRefMetaField*>(stripper->getField("_shaderBinary")), nullptr);
    EXPECT_NE(dynamic_cast<Core::kqSizeTypeMetaField*>(stripper->getField("_strippedSize")), nullptr);
}

} // namespace
