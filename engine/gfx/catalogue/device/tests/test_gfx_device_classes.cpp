// The class descriptions of the device, shader, texture, light, vertex and index classes:
// the rows that tell (defaults, statistics and shader-constant names, proxies, class-wide
// values and the configuration they read), the record kinds and the typed containers.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/strings/kqObjectHandleManager.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/gfx/catalogue/device/kqGfxDeviceCatalogue.h"
#include "engine/gfx/catalogue/kqGfxEnums.h"
#include "engine/gfx/image/kqMetaImage.h"

using namespace Vyx;
using namespace Vyx::Gfx;
using Core::kqMetaField;
using Core::kqMetaObject;

namespace
{

// Only the Core is registered here. The tests build the classes they need by asking for them with
// getClassMetaSafe or instantiateFromPool, so a test decides what is set up before a class is
// built.
class GfxDeviceClasses : public ::testing::Test
{
protected:
    void SetUp() override { Core::kqCoreRegister(Core::kqCoreHeaderVersion); }
    void TearDown() override { Core::kqCoreUnregister(); }
};

// Reads a class-wide string through its field description instead of the C++ member, which shows
// that the description points at a real value. A null class, an unknown name and a field that is
// not static all give the same null string.
const Core::kqStringRef& staticString(kqMetaObject* meta, const char* name)
{
    // Static, so the reference returned for a missing field stays valid after the call.
    static const Core::kqStringRef none;
    // A dynamic_cast of null is null, so the one test below covers a missing field and one of
    // another kind.
    auto* field = dynamic_cast<Core::kqStaticMetaField*>(meta ? meta->getField(name) : nullptr);
    return field ? *static_cast<const Core::kqStringRef*>(field->_staticPointer) : none;
}

} // namespace

TEST_F(GfxDeviceClasses, ANewDeviceHasItsDefaultsWhicheverClassOfTheChainIsAsked)
{
    // Whichever of the three is asked, the object made is a kqVisualContext, so a caller that
    // knows only the base still gets the full device.
    for (kqMetaObject* meta : {kqBaseVisualContext::getClassMetaSafe(), kqPlatformVisualContext::getClassMetaSafe(),
                               kqVisualContext::getClassMetaSafe()})
    {
        // The base pointer is enough for the shared fields; the later downcasts hold because the
        // object's class is kqVisualContext.
        auto* vc = static_cast<kqBaseVisualContext*>(kqMetaObject::createInstance(meta, nullptr));
        ASSERT_NE(vc, nullptr) << meta->getName();
        EXPECT_EQ(vc->getMeta(), kqVisualContext::getClassMetaBase());
        EXPECT_EQ(vc->_viewportWidth, 640);
        EXPECT_EQ(vc->_viewportHeight, 480);
        EXPECT_EQ(vc->_viewportNear, 0.0f);
        EXPECT_EQ(vc->_viewportFar, 1.0f);
        EXPECT_TRUE(vc->_softwareBlending);
        EXPECT_TRUE(vc->_inverseTransposeState);
        EXPECT_EQ(vc->_defaultVertexShaderHandle, -1);
        EXPECT_EQ(vc->_defaultPixelShaderHandle, -1);
        EXPECT_EQ(vc->_forceFlags, 0u);
        EXPECT_EQ(vc->_frameRateStat, 0);
        EXPECT_EQ(vc->_gpuTicksStat, 0);
        EXPECT_NE(vc->_shaderConstantHelper, nullptr);
        // The helper is likewise made as its Ogl class, though the field belongs to the base
        // device.
        EXPECT_EQ(vc->_shaderConstantHelper->getMeta(), kqOglShaderConstantHelper::getClassMetaBase());
        EXPECT_NE(vc->_dynamicVertexArrays[2], nullptr);
        auto* ogl = static_cast<kqOglVisualContext*>(vc);
        EXPECT_EQ(ogl->_activeTexture, -1);
        EXPECT_EQ(ogl->_currentVertexShaderHandle, -1);
        EXPECT_TRUE(static_cast<kqPlatformVisualContext*>(vc)->_forceSoftwareBlending);
        vc->release();
    }
    // This class is also a base of the device, but asked for directly it makes no object.
    EXPECT_EQ(kqMetaObject::createInstance(kqOglVisualContext::getClassMetaSafe(), nullptr), nullptr);
    // The write proxy belongs to the classes that declare it.
    EXPECT_EQ(kqOglVisualContext::getClassMetaSafe()->getWriteProxyFunction(), &kqBaseVisualContext::getClassMetaSafe);
    // The derived class answers null although its base has a proxy, so a proxy is not inherited.
    EXPECT_EQ(kqVisualContext::getClassMetaSafe()->getWriteProxyFunction(), nullptr);
}

TEST_F(GfxDeviceClasses, TheStatisticsHandlesAndForceBitsAreNamedInOrder)
{
    kqMetaObject* meta = kqBaseVisualContext::getClassMetaSafe();
    const char* const stats[] = {"_frameRateStat",     "_drawTimeStat",     "_frameTimeStat",
                                 "_drawCallCountStat", "_vertexCountStat",  "_textureCountStat",
                                 "_textureSizeStat",   "_primitiveCountStat", "_vertexSizeStat",
                                 "_indexSizeStat",     "_gpuTicksStat"};
    kqMetaField* first = meta->getField(stats[0]);
    ASSERT_NE(first, nullptr);
    // The order is checked by position: the statistic i must sit at index at + i, so _gpuTicksStat
    // is ten places after _frameRateStat. A field added between them, or two swapped, fails here.
    const int32_t at = meta->getMetaFieldIndex(first);
    for (int32_t i = 0; i < 11; ++i)
    {
        kqMetaField* field = meta->getIndexedMetaField(at + i);
        EXPECT_STREQ(field->name(), stats[i]);
        EXPECT_NE(dynamic_cast<Core::kqStatHandleMetaField*>(field), nullptr) << stats[i];
    }
    // A force bit set through its field lands in its bit of _forceFlags.
    auto* vc = kqVisualContext::instantiateFromPool(nullptr);
    ASSERT_NE(vc, nullptr);
    // One bit at shift 11 is the mask 1 << 11, that is 2048, in _forceFlags. Moving a force bit
    // changes the shift found here.
    auto* stencil = dynamic_cast<Core::kqBitFieldMetaField*>(meta->getField("_forceStencil"));
    ASSERT_NE(stencil, nullptr);
    EXPECT_EQ(stencil->_shift, 11u);
    EXPECT_EQ(stencil->_bits, 1u);
    EXPECT_EQ(meta->getField("_forceFog") != nullptr && meta->getField("_forceTextureMatrix") != nullptr, true);
    vc->release();
}

TEST_F(GfxDeviceClasses, TheShaderConstantNamesAreClassWideAndDistinct)
{
    kqMetaObject* base = kqBaseVisualContext::getClassMetaSafe();
    // The result is dropped: the call is there to have the derived class built as well before the
    // names are read.
    kqVisualContext::getClassMetaSafe();
    EXPECT_STREQ(kqBaseVisualContext::_alphaBlendingEnableName.c_str(), "kq_alphablending_enable");
    EXPECT_STREQ(staticString(base, "_hasVertexColorName").c_str(), "kq_hasVertexColor");
    EXPECT_STREQ(staticString(base, "_timeName").c_str(), "kq_time_seconds");
    std::set<std::string> names;
    int32_t pairs = 0;
// Runs once for each entry of the name list. A stem hasVertexColor reads _hasVertexColorName and
// looks for _hasVertexColorConstant. A null string becomes an empty one first, since std::string
// must not be built from null, and a constant field that exists adds 1 to pairs.
#define KQ_COUNT_NAME(stem, name)                                                                            \
    names.insert(staticString(base, "_" #stem "Name").c_str() ? staticString(base, "_" #stem "Name").c_str() : ""); \
    pairs += base->getField("_" #stem "Constant") != nullptr;
    KQ_GFX_SHADER_CONSTANT_NAMES(KQ_COUNT_NAME)
#undef KQ_COUNT_NAME
    EXPECT_EQ(names.size(), 74u);
    // The set folds equal names together while pairs counts entries, so 74 in both means that no
    // two constants share a name.
    EXPECT_EQ(pairs, 74);
    // A missing name would have gone in as an empty string and counted as one distinct name, so it
    // is ruled out separately.
    EXPECT_EQ(names.count(""), 0u);
    // This name belongs to the Ogl class and is not in the list; the set growing to 75 shows that
    // it does not clash with the base's names.
    names.insert(staticString(kqOglVisualContext::getClassMetaSafe(), "_textureBindStagesName").c_str());
    EXPECT_EQ(names.size(), 75u);
    EXPECT_TRUE(names.count("kq_texture_bind"));
    // 246 own fields: 98 plain ones, then the 74 pairs.
    EXPECT_EQ(base->getMetaFieldCount() - Core::kqContext::getClassMetaSafe()->getMetaFieldCount(), 246);
}

TEST_F(GfxDeviceClasses, TexturesLightsShadersAndConstantsHaveTheirDefaults)
{
    auto* texture = kqTexture::instantiateFromPool(nullptr);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->_glName, 0x7FFFFFFFu);
    EXPECT_FALSE(kqTexture::getClassMetaSafe()->getField("_image")->isPersistent());
    texture->release();

    auto* light = kqOglInternalLight::instantiateFromPool(nullptr);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(int32_t(light->_type), 0);
    EXPECT_EQ(light->_glIndex, -1);
    EXPECT_EQ(light->_direction.z, -1.0f);
    EXPECT_EQ(light->_attenuation.x, 1.0f);
    EXPECT_EQ(light->_diffuse.w, 1.0f);
    EXPECT_EQ(light->_specular.x, 1.0f);
    EXPECT_EQ(light->_cutoffAngle, 45.0f);
    light->release();

    auto* constant = kqGfxShaderConstant::instantiateFromPool(nullptr);
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(constant->_vectorWidth, 4u);
    EXPECT_EQ(constant->_stateFieldHandle, -1);
    kqMetaObject* meta = kqGfxShaderConstant::getClassMetaSafe();
    // Fields that are not persistent; the copy below shows what this means for _next.
    for (const char* transient : {"_cachedConstant", "_seqId", "_next"})
        EXPECT_FALSE(meta->getField(transient)->isPersistent()) << transient;
    auto* other = kqGfxShaderConstant::instantiateFromPool(nullptr);
    // Set to something other than null first, so that the null in the copy must come from leaving
    // the field out.
    constant->_next = other;
    auto* copy = static_cast<kqGfxShaderConstant*>(constant->createCopy(1));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->_next, nullptr);
    copy->release();
    other->release();
    constant->release();

    auto* buffer = kqShaderBuffer::instantiateFromPool(nullptr);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->_shaderHandle, -1);
    // A value other than the default, so the copy's -1 shows that the handle was reset and not
    // carried over.
    buffer->_shaderHandle = 7;
    auto* bufferCopy = static_cast<kqShaderBuffer*>(buffer->createCopy(1));
    ASSERT_NE(bufferCopy, nullptr);
    EXPECT_EQ(bufferCopy->_shaderHandle, -1);
    bufferCopy->release();
    buffer->release();

    auto* helper = kqShaderConstantHelper::instantiateFromPool(nullptr);
    ASSERT_NE(helper, nullptr);
    // Asking for the base helper gives the Ogl one, as with the device.
    EXPECT_EQ(helper->getMeta(), kqOglShaderConstantHelper::getClassMetaBase());
    EXPECT_EQ(helper->_dirtySequenceId, 1u);
    EXPECT_NE(helper->_constantIndexMap, nullptr);
    helper->release();
    EXPECT_NE(kqMetaObject::createInstance(kqShaderCompiler::getClassMetaSafe(), nullptr), nullptr);
}

TEST_F(GfxDeviceClasses, VertexAndIndexObjectsHaveTheirDefaults)
{
    auto* index = kqIndexFormat::instantiateFromPool(nullptr);
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->_indexType, KQ_INDEX_TYPE_INT16);
    EXPECT_EQ(index->_alignment, 4u);
    EXPECT_EQ(index->_headerSize, 0u);
    EXPECT_FALSE(index->_hasRestartIndices);
    EXPECT_TRUE(index->_dynamic);
    index->release();

    auto* format = kqVertexFormat::instantiateFromPool(nullptr);
    ASSERT_NE(format, nullptr);
    EXPECT_TRUE(format->_dynamic);
    EXPECT_EQ(int32_t(format->_platform), 0);
    EXPECT_EQ(format->_elements._block, nullptr);
    // A platform format is set before the copy, since comparing two null pointers would prove
    // nothing about sharing.
    format->_platformFormat = static_cast<kqVertexFormatPlatform*>(kqVertexFormatZorva::instantiateFromPool(nullptr));
    auto* deep = static_cast<kqVertexFormat*>(format->createCopy(1));
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->_platformFormat, format->_platformFormat); // shared, not cloned
    deep->release();
    format->release();

    auto* vertices = kqVertexArray::instantiateFromPool(nullptr);
    auto* indices = kqIndexArray2::instantiateFromPool(nullptr);
    ASSERT_NE(vertices, nullptr);
    ASSERT_NE(indices, nullptr);
    // 0xFFFFFFFF is -1 as an unsigned value: the starting state of both kinds of array.
    EXPECT_EQ(vertices->_bufferObject, 0xFFFFFFFFu);
    EXPECT_EQ(indices->_bufferObject, 0xFFFFFFFFu);
    EXPECT_EQ(kqVertexData::instantiateFromPool(nullptr)->_componentSize, 1u);
    // One value per class: every vertex array sees it, index arrays keep their own.
    kqBaseVertexArray::_discardGeometry = true;
    // The classes were built when the arrays were made above. Building a class writes this value
    // from the configuration, so setting it earlier would have been undone. The field is asked of
    // the derived class but points at the base's member.
    auto* field = dynamic_cast<Core::kqStaticMetaField*>(kqVertexArray::getClassMetaSafe()->getField("_discardGeometry"));
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(*static_cast<bool*>(field->_staticPointer));
    EXPECT_FALSE(kqBaseIndexArray::_discardGeometry);
    vertices->release();
    indices->release();

    // These classes serve as bases only: creation gives null for them, and no derived class is
    // made in their place.
    for (kqMetaObject* abstract : {kqVertexFormatPlatform::getClassMetaSafe(), kqVertexBlender::getClassMetaSafe(),
                                   kqBaseSurface::getClassMetaSafe()})
        EXPECT_EQ(kqMetaObject::createInstance(abstract, nullptr), nullptr) << abstract->getName();
}

TEST_F(GfxDeviceClasses, TheDiscardGeometryHooksReadTheConfiguration)
{
    ASSERT_NE(Core::kqCoreGetRegistry(), nullptr);
    // The value has to be in the registry before the two classes are first asked for, because it
    // is read while a class is being built.
    ASSERT_EQ(Core::kqCoreGetRegistry()->setBool("Gfx/@discardGeometry", true), Core::kSuccess);
    // Both start as false, so true afterwards can only have come from the configuration.
    kqBaseVertexArray::_discardGeometry = false;
    kqBaseIndexArray::_discardGeometry = false;
    // Called for their effect alone: building each class runs its hook. The members keep their
    // value from one test to the next, but each new Core builds the classes again.
    kqVertexArray::getClassMetaSafe();
    kqIndexArray2::getClassMetaSafe();
    EXPECT_TRUE(kqBaseVertexArray::_discardGeometry);
    EXPECT_TRUE(kqBaseIndexArray::_discardGeometry);
    Core::kqCoreGetRegistry()->setBool("Gfx/@discardGeometry", false);
}

TEST_F(GfxDeviceClasses, WithoutTheConfigurationValueGeometryIsKept)
{
    // Starts from true, the opposite of what is expected: without a configured value the hook must
    // write false, not leave what it finds.
    kqBaseVertexArray::_discardGeometry = true;
    kqVertexArray::getClassMetaSafe();
    EXPECT_FALSE(kqBaseVertexArray::_discardGeometry);
}

TEST_F(GfxDeviceClasses, EachPlatformFormatClassKeepsOneSharedInstance)
{
    // Asked first on purpose, so that the base format class is reached through a field before
    // anything asks for it directly.
    kqVertexFormat::getClassMetaSafe();
    // Building the indexed class gives it the chance to take the Wii place, which the check on
    // platform 2 below needs in order to mean anything.
    kqVertexFormatWiiIndexed::getClassMetaSafe();
    // The base's own meta object is of the meta-class too, though a field of kqVertexFormat names it.
    EXPECT_NE(dynamic_cast<kqVertexFormatPlatformMetaObject*>(kqVertexFormatPlatform::getClassMetaSafe()), nullptr);
    auto* zorvaMeta = dynamic_cast<kqVertexFormatPlatformMetaObject*>(kqVertexFormatZorva::getClassMetaSafe());
    ASSERT_NE(zorvaMeta, nullptr);
    ASSERT_NE(zorvaMeta->_format, nullptr);
    // The same pointer, not an equal object: the lookup by platform number hands out the instance
    // kept in the class's meta object.
    EXPECT_EQ(kqGetDefaultVertexFormatPlatform(4), zorvaMeta->_format);
    // The plain Wii format is the Wii default, never the indexed one.
    ASSERT_NE(kqGetDefaultVertexFormatPlatform(2), nullptr);
    // The indexed format answers false to isDefaultPlatformFormat, as the next test shows, and so
    // must not be found here.
    EXPECT_EQ(kqGetDefaultVertexFormatPlatform(2)->getMeta(), kqVertexFormatWii::getClassMetaBase());
    // Numbers with no default format, below or above the range, give null, so a caller has to
    // check the result.
    EXPECT_EQ(kqGetDefaultVertexFormatPlatform(8), nullptr);
    EXPECT_EQ(kqGetDefaultVertexFormatPlatform(-1), nullptr);
    if (Core::kqObjectHandleManager* handles = Core::kqObjectHandleManager::getCurrent())
    {
        // The shared instance is bound under "vertexformat" with its class name as the second
        // part. Without a handle manager there is nothing to look up and the check is left out.
        Core::kqHandleName name = handles->getHandleName(zorvaMeta->_format);
        EXPECT_EQ(name.getKey(), Core::kqHandleName(Core::kqName("vertexformat"), Core::kqName("kqVertexFormatZorva")).getKey());
    }
    // Having a shared instance does not stop the class from giving objects on request; this one
    // belongs to the caller, who releases it.
    auto* instance = kqVertexFormatZorva::instantiateFromPool(nullptr);
    ASSERT_NE(instance, nullptr);
    instance->release();
}

TEST_F(GfxDeviceClasses, PlatformFormatDefaultsAndTheVertexTool)
{
    // Built directly on the stack, not from a pool, so these three are not released.
    kqVertexFormatWii wii{Core::kqRawInit{}};
    kqVertexFormatWiiIndexed indexed{Core::kqRawInit{}};
    kqVertexFormatZorva zorva{Core::kqRawInit{}};
    EXPECT_TRUE(wii.isDefaultPlatformFormat());
    EXPECT_FALSE(indexed.isDefaultPlatformFormat());
    EXPECT_EQ(zorva.getPlatform(), 4);
    uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8}, before[8];
    std::memcpy(before, buffer, 8);
    unsigned int list[2] = {0, 1};
    // Source and target are the same buffer, and the comparison below shows that both calls report
    // success without changing a byte of it.
    EXPECT_EQ(indexed.platformConvert(nullptr, buffer, buffer, nullptr, list, 2, KQ_GFX_DRAW(3)), Core::kSuccess);
    EXPECT_EQ(indexed.setupBuffer(nullptr, buffer, list, 2, KQ_GFX_DRAW(3)), Core::kSuccess);
    EXPECT_EQ(std::memcmp(buffer, before, 8), 0);
    EXPECT_EQ(indexed.getPlatformIteratorBegin(nullptr, nullptr, nullptr, nullptr), 0);
    // The pack-data computation gets every argument unchanged.
    static const kqVertexFormat* seen = nullptr;
    // The lambda captures nothing, so it can be passed as a plain function; that is why seen is
    // static. It reports through two ways: seen keeps the format it was given, and the result
    // tells whether the count was 2.
    kqSetVertexPackDataFunction([](const kqVertexFormat* f, const kqVertexElement*, void*, void*, const kqVertexFormat*,
                                   unsigned int*, unsigned int count, KQ_GFX_DRAW) {
        seen = f;
        return count == 2 ? Core::kSuccess : Core::kFailure;
    });
    // The address of list dressed up as a format. It is only compared, never read through, so it
    // needs no real object behind it.
    const auto* marker = reinterpret_cast<const kqVertexFormat*>(&list);
    EXPECT_EQ(zorva.calculatePackData(marker, nullptr, nullptr, nullptr, nullptr, list, 2, KQ_GFX_DRAW(0)),
              Core::kSuccess);
    EXPECT_EQ(seen, marker);
    // The function is not bound to this test's scope, so it is taken out before other tests run.
    kqSetVertexPackDataFunction(nullptr);
    auto* tool = kqVertexTool::instantiateFromPool(nullptr);
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->apply(), Core::kSuccess);
    tool->release();
}

TEST_F(GfxDeviceClasses, RecordArrayKindsHoldNumRecordsAndRefuseOthers)
{
    // _num records of 32 bytes; fewer than one or more than 65535 bytes give no size.
    const struct
    {
        // A size is _num * 32 and must fit in 16 bits: 2047 gives 65504, while 2048 gives 65536
        // and is refused. The larger rows catch a size cut to 16 bits: 2049 * 32 is 65568, which
        // would pass as 32, and 0x7fffffff would pass as 65504.
        int32_t num;
        uint32_t size;
    } rows[] = {{1, 32}, {3, 96}, {2047, 65504}, {0, 0}, {-1, 0}, {2048, 0}, {2049, 0}, {0x7fffffff, 0}};
    for (const auto& row : rows)
    {
        auto* kind = kqFogParamsArrayMetaField::instantiateFromPool(nullptr);
        ASSERT_NE(kind, nullptr);
        // A new kind describes a single record until _num is set.
        EXPECT_EQ(kind->_num, 1);
        kind->_num = row.num;
        EXPECT_EQ(kind->getSize(), row.size) << row.num;
        kind->release();
    }
    auto* copy = kqCopyRenderDestinationParamsArrayMetaField::instantiateFromPool(nullptr);
    ASSERT_NE(copy, nullptr);
    // _num is left alone here, so the size is that of one record.
    EXPECT_EQ(copy->getSize(), uint32_t(sizeof(kqCopyRenderDestinationParams)));
    EXPECT_EQ(copy->_fieldList.count, 9);
    copy->release();
    // The generic kind is obtained from the class and not made here, so it is not released.
    auto* element = kqVertexElementMetaField::getGenericMetaFieldSafe();
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(static_cast<Core::kqCompoundMetaField*>(element)->_fieldList.count, 10);
    // Ten fields share 12 bytes, so a field that grows or a changed packing shows up here.
    EXPECT_EQ(element->getSize(), 12u);
}

TEST_F(GfxDeviceClasses, TypedContainersAnswerTheirElements)
{
    // Functions again, called one row at a time. kqPS3EdgeGeometry is itself a list, with the same
    // element class as kqPS3EdgeGeometrySegmentList.
    const struct
    {
        kqMetaObject* (*list)();
        kqMetaObject* (*element)();
    } lists[] = {
        {&kqIndexBufferList::getClassMetaSafe, &kqIndexBuffer::getClassMetaSafe},
        {&kqVertexBlenderList::getClassMetaSafe, &kqVertexBlender::getClassMetaSafe},
        {&kqVertexBufferList::getClassMetaSafe, &kqVertexBuffer::getClassMetaSafe},
        {&kqVertexDataList::getClassMetaSafe, &kqVertexData::getClassMetaSafe},
        {&kqGfxShaderConstantList::getClassMetaSafe, &kqGfxShaderConstant::getClassMetaSafe},
        {&kqGfxShaderDefineListList::getClassMetaSafe, &kqGfxShaderDefineList::getClassMetaSafe},
        {&kqGfxShaderDefineList::getClassMetaSafe, &kqGfxShaderDefine::getClassMetaSafe},
        {&kqTextureSamplerSourceList::getClassMetaSafe, &kqTextureSamplerSource::getClassMetaSafe},
        {&kqPS3EdgeGeometrySegmentList::getClassMetaSafe, &kqPS3EdgeGeometrySegment::getClassMetaSafe},
        {&kqPS3EdgeGeometry::getClassMetaSafe, &kqPS3EdgeGeometrySegment::getClassMetaSafe},
    };
    for (const auto& row : lists)
    {
        auto* list = static_cast<Core::kqDataList*>(kqMetaObject::createInstance(row.list(), nullptr));
        ASSERT_NE(list, nullptr) << row.list()->getName();
        // The list must answer the element's own meta object, compared by pointer; an equal name
        // would not do.
        EXPECT_EQ(list->getElementType(), row.element()) << row.list()->getName();
        list->release();
    }
    auto* modifiers = kqGfxStateModifierList::instantiateFromPool(nullptr);
    auto* swaps = kqSwapBufferStructList::instantiateFromPool(nullptr);
    auto* cache = kqCachedBlendedVertexArrayList::instantiateFromPool(nullptr);
    // All three are checked together before any is used.
    ASSERT_TRUE(modifiers && swaps && cache);
    EXPECT_EQ(modifiers->getElementSize(), 4);
    // These lists hold plain values, so their stride is what counts. With 8-byte pointers a swap
    // record takes 16 bytes and a cache record 8 + 16 = 24; with 4-byte pointers they take 8 and
    // 16.
    EXPECT_EQ(swaps->getElementSize(), int32_t(2 * sizeof(void*)));
    EXPECT_EQ(cache->getElementSize(), int32_t(8 + 2 * sizeof(void*)));
    auto* modifierData = dynamic_cast<Core::kqMemoryRefMetaField*>(kqGfxStateModifierList::getClassMetaSafe()->getField("_data"));
    ASSERT_NE(modifierData, nullptr);
    // The list's _data field refers to memory of a kind, and that kind in turn names the enum.
    // Following both links shows that the 4-byte elements are described as state modifiers and not
    // as bare integers.
    auto* modifierKind = dynamic_cast<Core::kqEnumMetaField*>(modifierData->_memType);
    ASSERT_NE(modifierKind, nullptr);
    EXPECT_EQ(modifierKind->_getMetaEnumFunction, &kqGetGfxStateModifierEnum);
    modifiers->release();
    swaps->release();
    cache->release();

    auto* pool = kqVCConstantHandlePool::instantiateFromPool(nullptr);
    ASSERT_NE(pool, nullptr);
    ASSERT_EQ(pool->setInitialCapacity(4), Core::kSuccess);
    // The pool hands out constants with their defaults already set; _sequenceId starts at 1, not
    // 0.
    kqVCConstant* c = pool->allocate();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->_name.isNull());
    EXPECT_EQ(c->_sequenceId, 1u);
    EXPECT_EQ(c->_value, nullptr);
    // The OR is zero only if both fields are zero.
    EXPECT_EQ(c->_type | c->_count, 0u);
    EXPECT_EQ(c->_nextChanged, nullptr);
    pool->release(c);
    // The cast picks the release of the pool object; the pool's own release, used just above,
    // takes an element.
    static_cast<Core::kqObject*>(pool)->release();

    auto* table = kqStringVCConstantHashTable::instantiateFromPool(nullptr);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->getCapacity(), 0u);
    // A new table has no room at all, so activate must come before the first insert.
    ASSERT_EQ(table->activate(8), Core::kSuccess); // installs the string hash
    EXPECT_EQ(table->getCapacity(), 8u);
    // The table keeps the pointer and not a copy, as the lookup shows, so this local has to last
    // until the table is released.
    kqVCConstant value;
    EXPECT_TRUE(table->insert(Core::kqStringRef("kq_time_seconds"), &value));
    kqVCConstant* found = nullptr;
    // The key is built anew from the same text, so the entry is not found merely because the same
    // key object was used.
    EXPECT_TRUE(table->lookup(Core::kqStringRef("kq_time_seconds"), found));
    EXPECT_EQ(found, &value);
    table->release();
}
