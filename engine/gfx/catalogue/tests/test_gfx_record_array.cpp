// Record array kinds: _num records up to what a field's 16-bit size holds, nothing past it.
#include <gtest/gtest.h>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqCore.h"
#include "engine/gfx/catalogue/kqGfxRecordArray.h"

namespace
{

// Eight 4-byte floats make a 32-byte record; the sizes expected in both tests are multiples of
// that 32.
struct TestRecord
{
    float _values[8];
};

// The single-record kind that the array kind below is declared from, so both describe the same
// TestRecord.
class kqTestRecordMetaField : public Vyx::Core::kqCompoundMetaField
{
    KQ_DECLARE_FIELD_KIND(kqTestRecordMetaField, Vyx::Core::kqCompoundMetaField)
public:
    KQ_COMPOUND_KIND_OF(TestRecord)
};
KQ_DECLARE_GFX_RECORD_ARRAY_KIND(kqTestRecordArrayMetaField, kqTestRecordMetaField, TestRecord)

void kqTestRecordMetaField::initKind()
{
    // Adds nothing of its own; the base set-up has to run here because this override takes its
    // place.
    kqCompoundMetaField::initKind();
}

KQ_IMPLEMENT_FIELD_KIND(kqTestRecordMetaField)
KQ_NO_FIELDS(kqTestRecordMetaField)
KQ_IMPLEMENT_FIELD_KIND(kqTestRecordArrayMetaField)
KQ_COMPOUND_ARRAY_KIND_ROWS(kqTestRecordArrayMetaField)

class GfxRecordArray : public ::testing::Test
{
protected:
    void SetUp() override { Vyx::Core::kqCoreRegister(Vyx::Core::kqCoreHeaderVersion); }
    void TearDown() override { Vyx::Core::kqCoreUnregister(); }
};

// Checks the size arithmetic first as a free function, then through a field whose _num is changed.
TEST_F(GfxRecordArray, SizeOfNumRecords)
{
    // 2047 * 32 = 65504 still fits in 16 bits, while 2048 * 32 = 65536 is one past 65535 and must
    // give 0. 2049 * 32 = 65568 would leave 32 if cut to 16 bits, a believable but wrong size.
    // Zero and negative counts give 0 too.
    const struct
    {
        int32_t num;
        uint32_t size;
    } rows[] = {{1, 32}, {3, 96}, {2047, 65504},  {2048, 0},     {2049, 0}, // not 32
                {0, 0},  {-1, 0}, {INT32_MIN, 0}, {INT32_MAX, 0}};
    for (const auto& row : rows)
        EXPECT_EQ(Vyx::Gfx::kqGfxRecordArraySize(row.num, 32), row.size) << row.num;
    // The limit itself, reached with a single record: 65535 is kept and 65536 is refused.
    EXPECT_EQ(Vyx::Gfx::kqGfxRecordArraySize(1, 65535), 65535u);
    EXPECT_EQ(Vyx::Gfx::kqGfxRecordArraySize(1, 65536), 0u);

    auto* field = Vyx::Core::kqNewMetaField<kqTestRecordArrayMetaField>(
        Vyx::Core::kqObjectPoolById(Vyx::Core::kqPoolId::kMetaData));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->_num, 1);
    EXPECT_EQ(field->getSize(), 32u) << "one record by default";
    for (const auto& row : rows)
    {
        // No set-up call follows the change, so getSize() has to work from the current _num.
        field->_num = row.num;
        EXPECT_EQ(field->getSize(), row.size) << row.num;
    }
    // _num still holds INT32_MAX from the last row, yet the type size stays that of one record.
    EXPECT_EQ(field->computeTypeSize(), 32u);
    field->release();
}

// The record kinds register with one shared generic field each, whatever the attempts.
TEST_F(GfxRecordArray, OneGenericFieldPerKind)
{
    // Asked before the first Safe getter of this test, while the class is still expected to be
    // unregistered.
    EXPECT_EQ(kqTestRecordArrayMetaField::getClassMetaBase(), nullptr);
    Vyx::Core::kqMetaField* generic = kqTestRecordArrayMetaField::getGenericMetaFieldSafe();
    ASSERT_NE(generic, nullptr);
    // Taken after the first generic field exists, so the three repeats must leave it unchanged.
    const int32_t statics = Vyx::Core::kqGetStaticMetaFieldCount();
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(kqTestRecordArrayMetaField::getGenericMetaFieldSafe(), generic);
        kqTestRecordArrayMetaField::getClassMetaSafe();
    }
    EXPECT_EQ(Vyx::Core::kqGetStaticMetaFieldCount(), statics);
    // Has to hold before the index is used for the lookup on the next line.
    ASSERT_GE(generic->_internalIndex, 0);
    EXPECT_EQ(Vyx::Core::kqGetStaticMetaField(generic->_internalIndex), generic);
    EXPECT_EQ(generic->getGenericMetaField(), generic);
    EXPECT_EQ(generic->getSize(), 32u) << "one record";
}

} // namespace
