// The shader attribute and shader-constant classes without a device: defaults, copies, the
// parameter record's field kinds, the unit-count setting and parameter data read from files.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/shader/kqShaderAttrs.h"
#include "engine/attrs/shader/kqShaderParameters.h"
#include "engine/attrs/texture/tests/support_attr_files.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/text/kqRegistry.h"

using namespace Vyx;
using namespace Vyx::Attrs;

namespace
{

// Fixture that registers the core and the attribute library afresh for each test, so settings,
// unit counts and default lists do not carry over from one test to the next.
class ShaderAttrs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        kqAttrsRegister();
    }
    void TearDown() override
    {
        // Objects read from files are released while the core that made them is still registered.
        TestFiles::releaseRead();
        Core::kqCoreUnregister();
    }
    // Core started again with one setting before the attribute library registers.
    void restartWith(const char* path, int value)
    {
        Core::kqCoreUnregister();
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        // The value must be in the registry before kqAttrsRegister() runs, because the unit counts
        // are taken from it there. SetUp has already registered once with the default, hence the
        // restart.
        ASSERT_EQ(Core::kqCoreGetRegistry()->setInt(path, value), Core::kSuccess);
        kqAttrsRegister();
    }
};

// The caller owns the returned reference. Unlike a fixture-held object, it has to be released by
// the test before TearDown.
template <class T> T* make() { return T::instantiateFromPool(nullptr); }

// A parameter attribute with records over 64 bytes of data.
kqShaderParametersAttr2* parameters(std::initializer_list<kqShaderParameter> records, int32_t names)
{
    auto* p = make<kqShaderParametersAttr2>();
    for (const kqShaderParameter& r : records)
        p->_paramList->append(r);
    // The number of names is given apart from the records so that a test can make the two differ,
    // which checkRecords() refuses.
    for (int32_t i = 0; i < names; ++i)
        p->_nameList->append(Core::kqStringRef(i == 0 ? "vq_a" : "vq_b"));
    // As the first allocation it starts at offset 0, so the data offsets that callers write into
    // their records count from the start of the block.
    EXPECT_EQ(p->allocateData(16, 4), 0);
    return p;
}

} // namespace

TEST_F(ShaderAttrs, ANewPixelShaderHasItsDefaultsAndItsHandleIsNeitherStoredCopiedNorCompared)
{
    kqPixelShaderAttr* s = make<kqPixelShaderAttr>();
    EXPECT_EQ(s->_pixelShaderHandle, -1);
    EXPECT_STREQ(s->_entryPoint.c_str(), "main");
    ASSERT_NE(s->_stateList, nullptr);
    ASSERT_NE(s->_defineList, nullptr);
    EXPECT_EQ(s->_stateList->_count, 0);
    EXPECT_EQ(s->_samplerList, nullptr);
    EXPECT_EQ(s->_binaryDefinition, nullptr);
    EXPECT_FALSE(kqPixelShaderAttr::getClassMetaSafe()->getField("_pixelShaderHandle")->isPersistent());

    // A value other than the default, so a copy or a file that carried the handle along would show
    // 5 instead of -1.
    s->_pixelShaderHandle = 5;
    s->_profile = Core::kqStringRef("es2");
    for (int mode : {0, 1})
    {
        auto* copy = static_cast<kqPixelShaderAttr*>(s->createCopy(mode));
        EXPECT_EQ(copy->_pixelShaderHandle, -1) << mode;
        EXPECT_STREQ(copy->_profile.c_str(), "es2");
        // Alike although the handles are 5 and -1: the comparison leaves the handle out.
        EXPECT_TRUE(copy->isAlike(s));
        copy->release();
    }
    kqPixelShaderAttr* back = TestFiles::readFirst<kqPixelShaderAttr>(TestFiles::writeObjects({{"s", s}}));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->_pixelShaderHandle, -1);
    EXPECT_STREQ(back->_profile.c_str(), "es2");
    back->release();
    s->_pixelShaderHandle = -1; // no device made it
    s->release();
}

TEST_F(ShaderAttrs, CopyingAPlatformShaderResetsTheCopysHandle)
{
    auto* s = make<kqPlatformPixelShaderAttr>();
    s->_shaderHandle = 9;
    auto* copy = static_cast<kqPlatformPixelShaderAttr*>(s->createCopy(1));
    EXPECT_EQ(copy->_shaderHandle, -1);
    // A pixel shader has no vertex inputs and answers null, while the vertex class returns the
    // list it was made with.
    EXPECT_EQ(s->getInputList(), nullptr);
    auto* vertex = make<kqPlatformVertexShaderAttr>();
    EXPECT_NE(vertex->getInputList(), nullptr);
    EXPECT_EQ(vertex->getInputList(), vertex->_inputList);
    for (Core::kqObject* o : {static_cast<Core::kqObject*>(copy), static_cast<Core::kqObject*>(s),
                              static_cast<Core::kqObject*>(vertex)})
        o->release();
    // Abstract classes make nothing.
    EXPECT_EQ(kqShaderAttr::instantiateFromPool(nullptr), nullptr);
    EXPECT_EQ(kqPlatformShaderAttr::instantiateFromPool(nullptr), nullptr);
    EXPECT_EQ(kqShaderConstantData::instantiateFromPool(nullptr), nullptr);
}

TEST_F(ShaderAttrs, ConstantListsAreMadeWithTheConstantOnlyWhereTheClassSaysSo)
{
    // Vector and bool lists come with an empty list to append to. Float and int lists start as
    // null, so one must be assigned before values can be added.
    auto* vectors = make<kqShaderConstantVectorList>();
    auto* floats = make<kqShaderConstantFloatList>();
    auto* bools = make<kqShaderConstantBoolList>();
    auto* ints = make<kqShaderConstantIntList>();
    EXPECT_NE(vectors->_data, nullptr);
    EXPECT_NE(bools->_data, nullptr);
    EXPECT_EQ(floats->_data, nullptr);
    EXPECT_EQ(ints->_data, nullptr);
    EXPECT_EQ(vectors->_handle, -1);
    EXPECT_FALSE(vectors->_enabled);
    EXPECT_FALSE(kqShaderConstantData::getClassMetaSafe()->getField("_handle")->isPersistent());
    for (Core::kqObject* o : {static_cast<Core::kqObject*>(vectors), static_cast<Core::kqObject*>(floats),
                              static_cast<Core::kqObject*>(bools), static_cast<Core::kqObject*>(ints)})
        o->release();
}

TEST_F(ShaderAttrs, TheParameterUnitCountComesFromTheSettingWithDefaultAndRefusals)
{
    int stored = 0;
    EXPECT_EQ(kqShaderParametersAttr2::_maxUnitID, 32);
    ASSERT_EQ(Core::kqCoreGetRegistry()->getIntByPath("Sg/@maxShaderParametersAttrs", stored), Core::kSuccess);
    EXPECT_EQ(stored, 32); // the default was written back

    restartWith("Sg/@maxShaderParametersAttrs", 8);
    EXPECT_EQ(kqShaderParametersAttr2::_maxUnitID, 8);
    auto* p = make<kqShaderParametersAttr2>();
    EXPECT_EQ(p->getUnitCount(nullptr), 8);
    p->release();

    // A count no unit cache can hold, or none at all, is refused: the default stands.
    for (int bad : {0, -3, 40000})
    {
        // A new log for each value, so the single report expected below belongs to this restart
        // alone.
        TestFiles::ReportLog log;
        restartWith("Sg/@maxShaderParametersAttrs", bad);
        EXPECT_EQ(kqShaderParametersAttr2::_maxUnitID, 32) << bad;
        EXPECT_EQ(log.count("Sg/@maxShaderParametersAttrs"), 1) << bad;
        // The other attribute class takes its count from the same setting and falls back to the
        // same default, yet the refusal is reported only once.
        auto* first = make<kqShaderParametersAttr>();
        EXPECT_EQ(first->getUnitCount(nullptr), 32) << bad;
        first->release();
    }

    kqShaderParametersAttr2::setDefaultParameters(nullptr, 0); // makes the default list
    EXPECT_NE(kqShaderParametersAttr2::_defaultParameters, nullptr);
    // Unregistering drops the default list and sets both unit counts back to -1, the state before
    // any registration.
    Core::kqCoreUnregister();
    EXPECT_EQ(kqShaderParametersAttr2::_maxUnitID, -1);
    EXPECT_EQ(kqShaderParametersAttr2::_defaultParameters, nullptr);
    EXPECT_EQ(kqShaderParametersAttr::_maxUnitID, -1);
    // TearDown unregisters the core once more, so it needs a registration to undo.
    Core::kqCoreRegister(Core::kqCoreHeaderVersion);
}

TEST_F(ShaderAttrs, TheParameterRecordKindHasFourIntMembers)
{
    Core::kqMetaField* generic = kqShaderParameterMetaField::getGenericMetaFieldSafe();
    ASSERT_NE(generic, nullptr);
    auto* compound = static_cast<kqShaderParameterMetaField*>(generic);
    ASSERT_EQ(compound->_fieldList.count, 4);
    const char* names[] = {"_handle", "_dataOffset", "_count", "_type"};
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_STREQ(compound->_fieldList[i]->_fieldName.c_str(), names[i]);
        // The members lie at bytes 0, 4, 8 and 12. A change to the record's layout has to be
        // matched in the field kind.
        EXPECT_EQ(compound->_fieldList[i]->_offset, 4 * i);
    }
    EXPECT_EQ(generic->getSize(), 16u);

    Core::kqMetaField* data = kqShaderParameterList::getClassMetaSafe()->getField("_data");
    ASSERT_NE(data, nullptr);
    // Compared by address: the list's data field refers to the one shared generic instance of the
    // record kind, not to an equal copy.
    EXPECT_EQ(static_cast<Core::kqMemoryRefMetaField*>(data)->_memType, generic);
    auto* list = make<kqShaderParameterList>();
    EXPECT_EQ(list->getElementSize(), 16);
    list->release();
}

TEST_F(ShaderAttrs, ArrayKindsAreSizedByTheirCountAndRefuseCountsNoFieldCanHold)
{
    auto* array = make<kqShaderParameterArrayMetaField>();
    EXPECT_EQ(array->_num, 1);
    struct Case
    {
        int32_t num;
        uint32_t size;
    };
    // 4097 records are 65552 bytes: cut to 16 bits that read as one record; 0 divided by zero.
    for (const Case& c : {Case{3, 48}, Case{1, 16}, Case{4095, 65520}, Case{0, 0}, Case{-1, 0}, Case{4097, 0}})
    {
        // getSize() follows _num at once: 3 x 16 = 48, and 4095 x 16 = 65520 is the largest
        // multiple of 16 that fits in 65535. The element size stays 16 even when the count is
        // refused.
        array->_num = c.num;
        EXPECT_EQ(array->getSize(), c.size) << c.num;
        EXPECT_EQ(array->computeTypeSize(), 16u) << c.num;
    }

    array->_num = 3;
    // _size is a stored width and does not follow _num by itself, unlike getSize().
    array->updateTypeInfo(); // the owner recomputes the width after _num changes
    EXPECT_EQ(array->_size, 48u);
    uint32_t words[24];
    for (uint32_t i = 0; i < 24; ++i)
        words[i] = i + 1;
    // The second argument counts fields, not records: two fields of three records with four words
    // each make the 24 words checked.
    array->endianSwapMemory(words, 2);
    for (uint32_t i = 0; i < 24; ++i)
        EXPECT_EQ(words[i], __builtin_bswap32(i + 1)) << i; // six records, 24 words
    array->release();
}

TEST_F(ShaderAttrs, DeepCopiesOwnTheirRecordsAndDataAndShareTheNames)
{
    // The record has no device handle, starts at offset 0 and holds two values of type 3, which
    // take 32 of the 64 bytes.
    kqShaderParametersAttr2* p = parameters({{-1, 0, 2, 3}}, 1);
    // Byte 17 lies in the second value, so finding it in the copy shows that the contents came
    // along and not just the size.
    static_cast<uint8_t*>(p->_rawData._storage._block)[17] = 0x5a;
    auto* copy = static_cast<kqShaderParametersAttr2*>(p->createCopy(1));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->_paramList, p->_paramList);
    // Both attributes point at one name list, so a change made to it through either is seen by the
    // other. The records and the data are separate.
    EXPECT_EQ(copy->_nameList, p->_nameList);
    ASSERT_EQ(copy->_paramList->_count, 1);
    EXPECT_EQ((*copy->_paramList)[0]._count, 2);
    ASSERT_EQ(copy->_rawData._count, p->_rawData._count);
    EXPECT_NE(copy->_rawData._storage._block, p->_rawData._storage._block);
    EXPECT_EQ(static_cast<uint8_t*>(copy->_rawData._storage._block)[17], 0x5a);
    EXPECT_EQ(p->findParameter(Core::kqStringRef("vq_a")), 0);
    EXPECT_EQ(p->findParameter(Core::kqStringRef("vq_never")), -1);
    copy->release();
    p->release();
}

TEST_F(ShaderAttrs, ADeepCopyOfEmptyParametersLeavesNoneOfTheOldData)
{
    // A unit's default without data copied over an attribute that had some: the old bytes
    // must not stay counted, or the next allocation hands them out as if zeroed.
    kqShaderParametersAttr2* filled = parameters({{-1, 0, 2, 3}}, 1);
    // Fills all 64 bytes with a visible pattern, so any left over from before the copy would fail
    // the zero check at the end.
    std::memset(filled->_rawData._storage._block, 0x77, filled->_rawData._count);
    auto* empty = make<kqShaderParametersAttr2>();
    // The destination comes first: filled is overwritten with the contents of empty.
    Core::kqObject::copy(filled, empty, 1);
    EXPECT_EQ(filled->_paramList->_count, 0);
    EXPECT_EQ(filled->_rawOffset, 0);
    EXPECT_EQ(filled->_rawData._count, 0u);
    // 4 x 4 = 16 bytes from offset 0 again, exactly the range the loop reads. Newly handed out
    // data must be zero.
    ASSERT_EQ(filled->allocateData(4, 4), 0);
    ASSERT_NE(filled->_rawData._storage._block, nullptr);
    for (int32_t i = 0; i < 16; ++i)
        EXPECT_EQ(static_cast<uint8_t*>(filled->_rawData._storage._block)[i], 0) << i;
    empty->release();
    filled->release();
}

TEST_F(ShaderAttrs, AllocatingDataRoundsToSixteenAndRefusesOverflow)
{
    auto* p = make<kqShaderParametersAttr2>();
    // 12 bytes are rounded up to 16, so the next block starts at 16. Its 64 bytes bring the offset
    // to 80.
    EXPECT_EQ(p->allocateData(4, 3), 0);
    EXPECT_EQ(p->allocateData(64, 1), 16);
    EXPECT_EQ(p->_rawOffset, 80);
    EXPECT_EQ(p->_rawData._count, 80u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p->_rawData._storage._block) % 16, 0u);
    // The product is 2^32, which is 0 in 32 bits. It has to be refused and not taken for a request
    // of no bytes.
    EXPECT_EQ(p->allocateData(0x40000000, 4), -1);
    EXPECT_EQ(p->allocateData(-1, 4), -1);
    // A refused request leaves the offset where it was, so later allocations go on from 80.
    EXPECT_EQ(p->_rawOffset, 80);
    p->release();
}

TEST_F(ShaderAttrs, ParameterRecordsOutsideTheirDataOrWithoutNamesAreRefusedAtRead)
{
    // Each case is one record (handle, data offset, count, type), the number of names and the
    // expected verdict. At offset 48 one value ends at 64 and fits, while two end at 80 and do
    // not. One record with two names fails on the differing counts.
    struct Case
    {
        kqShaderParameter record;
        int32_t names;
        bool refused;
    };
    // Type 3 is a 16-byte vector: 64 bytes of data hold four.
    const Case cases[] = {
        {{0, 0, 4, 3}, 1, false},  {{0, 48, 1, 3}, 1, false}, {{0, 48, 2, 3}, 1, true},
        {{0, -16, 1, 3}, 1, true}, {{0, 0, 1, 77}, 1, true},  {{0, 0, 1, 3}, 2, true},
        {{0, -1, 9, 3}, 1, false}, // no data yet: nothing to check
    };
    for (const Case& c : cases)
    {
        kqShaderParametersAttr2* p = parameters({c.record}, c.names);
        int32_t bad = -2;
        EXPECT_EQ(p->checkRecords(&bad) != nullptr, c.refused) << c.record._dataOffset << " " << c.record._count;
        TestFiles::ReportLog log;
        kqShaderParametersAttr2* back =
            TestFiles::readFirst<kqShaderParametersAttr2>(TestFiles::writeObjects({{"p", p}}));
        // Refused or not, reading returns an object. Bad records show up as a report and not as a
        // missing attribute.
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(log.count("kqShaderParametersAttr2") == 1, c.refused) << c.record._dataOffset;
        back->release();
        p->release();
    }
}

TEST_F(ShaderAttrs, StoredParameterUnitsOutsideTheUnitCountAreRefused)
{
    // With 32 units the valid range is 0 to 31. 65537 cut to 16 bits would pass as unit 1, so the
    // full value has to be checked before it is narrowed.
    for (int32_t unit : {65535, 65537, 32, -2})
    {
        auto* p = make<kqShaderParametersAttr>();
        p->_unitID = unit;
        kqShaderParametersAttr* back = TestFiles::readFirst<kqShaderParametersAttr>(TestFiles::writeObjects({{"p", p}}));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->_cachedUnitID, kqInvalidUnit) << unit;
        back->release();
        p->release();
    }
    auto* p = make<kqShaderParametersAttr>();
    // The last valid unit, the counterpart to the refused 32 above.
    p->_unitID = 31;
    kqShaderParametersAttr* back = TestFiles::readFirst<kqShaderParametersAttr>(TestFiles::writeObjects({{"p", p}}));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->_cachedUnitID, 31);
    back->release();
    p->release();
}

TEST_F(ShaderAttrs, AUnitsDefaultParametersAreCopiedInBySynchronizing)
{
    kqShaderParametersAttr2* defaults = parameters({{-1, 0, 1, 3}}, 1);
    // A marker byte that shows further down whether the data itself was copied in.
    static_cast<uint8_t*>(defaults->_rawData._storage._block)[5] = 0x21;
    kqShaderParametersAttr2::setDefaultParameters(defaults, 3);
    // Units run from 0 to _maxUnitID - 1, so this is the first one past the end.
    kqShaderParametersAttr2::setDefaultParameters(defaults, kqShaderParametersAttr2::_maxUnitID); // past: ignored
    ASSERT_NE(kqShaderParametersAttr2::_defaultParameters, nullptr);
    // The list has a slot for each unit, not just for those given a default.
    EXPECT_EQ(kqShaderParametersAttr2::_defaultParameters->_count, kqShaderParametersAttr2::_maxUnitID);

    auto* p = make<kqShaderParametersAttr2>();
    // synchronizeDefault() picks the default by the cached unit, which is set by hand here because
    // nothing else has assigned one.
    p->_cachedUnitID = 3;
    p->synchronizeDefault(nullptr);
    ASSERT_EQ(p->_paramList->_count, 1);
    // As with a deep copy, the names are shared with the default while the data is checked by
    // content.
    EXPECT_EQ(p->_nameList, defaults->_nameList);
    ASSERT_EQ(p->_rawData._count, defaults->_rawData._count);
    EXPECT_EQ(static_cast<uint8_t*>(p->_rawData._storage._block)[5], 0x21);
    auto* other = make<kqShaderParametersAttr2>();
    other->_cachedUnitID = 4; // no default there
    // A unit without a default leaves the attribute with no records.
    other->synchronizeDefault(nullptr);
    EXPECT_EQ(other->_paramList->_count, 0);
    other->release();
    p->release();
    defaults->release();
}
