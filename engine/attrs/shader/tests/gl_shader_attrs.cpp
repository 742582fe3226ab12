// Shader attributes applied to a real device: which definition a program is made from, the
// default program restored by an empty bind, one device shader per platform buffer, and
// shader constants and parameter data reaching the device's constants.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/attrs/shader/kqShaderAttrs.h"
#include "engine/attrs/shader/kqShaderParameters.h"
#include "engine/core/memory/kqMemoryHandle.h"
#include "engine/gfx/device/constants/kqShaderConstantHelper.h"
#include "engine/gfx/device/shaders/kqShaderPrograms.h"
#include "engine/gfx/device/tests/support_gl_device.h"
#include "engine/gfx/image/kqGfxPlatform.h"

using namespace Vyx;
using namespace Vyx::Attrs;

namespace
{

const char kVertexText[] = "attribute vec4 kq_vertex_position;\nvoid main()\n{\n\tgl_Position = kq_vertex_position;\n}\n";
const char kPixelText[] = "precision mediump float;\nvoid main()\n{\n\tgl_FragColor = vec4(1.0, 0.0, 0.0, 1.0);\n}\n";

// Fixture whose tests run against a real device. Objects obtained through make() are owned by the
// fixture, so a test releases one itself only if it also takes it out of _objects.
class GlShaderAttrs : public Gfx::Test::GlDeviceTest
{
protected:
    void SetUp() override
    {
        GlDeviceTest::SetUp();
        kqAttrsRegister();
    }
    void TearDown() override
    {
        // The objects go before the base class tears down, while the device they may have made
        // shaders on is still there.
        for (Core::kqObject* o : _objects)
            o->release();
        _objects.clear();
        GlDeviceTest::TearDown();
    }
    // The fixture keeps the one reference the pool hands out. A test that stores the pointer in an
    // owning field must add a reference for that field.
    template <class T> T* make()
    {
        T* o = T::instantiateFromPool(nullptr);
        _objects.push_back(o);
        return o;
    }
    void hold()
    {
        // Acquires the device only when this thread has no current context. A failed ASSERT leaves
        // just this helper, not the test that called it.
        if (!vxg::currentContext())
        {
            ASSERT_EQ(device()->acquireDevice(), Core::kSuccess);
        }
    }
    Gfx::Shaders::kqShaderDevice* shaders() { return device()->getShaderDevice(); }
    int32_t liveRecords()
    {
        int32_t n = 0;
        // Adds up the _used flags, so the result is the number of records in use and not the size
        // of the table.
        for (const Gfx::Shaders::kqShaderRecord& r : shaders()->_shaders)
            n += r._used;
        return n;
    }
    Gfx::kqShaderConstantHelper* constants() { return device()->getShaderConstantHelper(); }
    Core::kqUnsignedCharList* bytes(const char* text)
    {
        auto* list = make<Core::kqUnsignedCharList>();
        // Stops at the terminating zero without storing it, so the list holds exactly the
        // characters of the source.
        for (const char* c = text; *c; ++c)
            list->append(uint8_t(*c));
        return list;
    }

    std::vector<Core::kqObject*> _objects;
};

} // namespace

TEST_F(GlShaderAttrs, AProgramIsMadeFromItsCompiledDefinitionBeforeItsText)
{
    KQ_OPEN_GL_DEVICE();
    hold();
    auto* vertex = make<kqVertexShaderAttr>();
    // Two owners need two references: the fixture drops one in TearDown, and the extra one belongs
    // to the attribute.
    vertex->_binaryDefinition = bytes(kVertexText), vertex->_binaryDefinition->addRef();
    // Text that cannot compile. A valid handle after apply() therefore proves that the binary
    // definition was taken first.
    vertex->_textDefinition = Core::kqStringRef("this is no shader");
    vertex->apply(device());
    ASSERT_GE(vertex->_vertexShaderHandle, 0);
    EXPECT_EQ(shaders()->_currentVertexShaderHandle, vertex->_vertexShaderHandle);

    auto* pixel = make<kqPixelShaderAttr>();
    pixel->_textDefinition = Core::kqStringRef(kPixelText);
    EXPECT_GE(pixel->createShader(device()), 0);
    // Neither definition: nothing is made and the handle stays unset.
    auto* empty = make<kqPixelShaderAttr>();
    // This 0 is not a shader handle. The field still being -1 is what shows that no program was
    // made.
    EXPECT_EQ(empty->createShader(device()), 0);
    EXPECT_EQ(empty->_pixelShaderHandle, -1);

    // Kept aside because reset() sets the field to -1, and the lookup below needs the old number
    // to show that the device record is gone too.
    const int32_t handle = vertex->_vertexShaderHandle;
    vertex->reset();
    EXPECT_EQ(vertex->_vertexShaderHandle, -1);
    EXPECT_EQ(shaders()->record(handle), nullptr);
    pixel->reset();
}

TEST_F(GlShaderAttrs, ABindWithoutProgramOrVariantRestoresTheDefaultProgram)
{
    KQ_OPEN_GL_DEVICE();
    hold();
    auto* pixel = make<kqPixelShaderAttr>();
    pixel->_textDefinition = Core::kqStringRef(kPixelText);
    auto* bind = make<kqPixelShaderBindAttr>();
    bind->_pixelShader = pixel, pixel->addRef();
    bind->apply(device());
    ASSERT_GE(pixel->_pixelShaderHandle, 0);
    EXPECT_EQ(shaders()->_currentPixelShaderHandle, pixel->_pixelShaderHandle);

    // The first bind left another program current, so the default handle seen below can only come
    // from this empty bind.
    auto* empty = make<kqPixelShaderBindAttr>();
    empty->apply(device());
    EXPECT_EQ(shaders()->_currentPixelShaderHandle, shaders()->_defaultPixelShaderHandle);
    pixel->reset();
}

TEST_F(GlShaderAttrs, PlatformShadersOnOneBufferShareOneDeviceShader)
{
    KQ_OPEN_GL_DEVICE();
    hold();
    auto* buffer = make<Gfx::kqShaderBuffer>();
    buffer->_platform = Gfx::KQ_GFX_PLATFORM(Gfx::KQ_GFX_PLATFORM_ZORVA);
    buffer->_shaderType = Gfx::KQ_GFX_SHADER_TYPE(Gfx::Shaders::KQ_PIXEL_SHADER);
    // Static storage outlives the test body, so the memory behind the buffer's handle is still
    // there when TearDown releases the buffer.
    static char text[sizeof(kPixelText)];
    std::memcpy(text, kPixelText, sizeof(kPixelText));
    // One less than the array size leaves out the terminating zero, so the shader data is the
    // source text alone.
    buffer->_shaderData = Core::kqMemoryHandle(Core::kqMemoryBlockRef::make(text, sizeof(kPixelText) - 1, 4), false);
    auto* a = make<kqPlatformPixelShaderAttr>();
    auto* b = make<kqPlatformPixelShaderAttr>();
    a->setShaderBuffer(buffer);
    b->setShaderBuffer(buffer);
    a->apply(device());
    ASSERT_GE(a->_shaderHandle, 0);
    // The first apply() records the handle in the buffer, which is how the second attribute finds
    // the shader instead of making another.
    EXPECT_EQ(buffer->_shaderHandle, a->_shaderHandle);
    EXPECT_EQ(shaders()->_currentPixelShaderHandle, a->_shaderHandle);
    b->apply(device());
    EXPECT_EQ(b->_shaderHandle, a->_shaderHandle);
    // One device shader stands behind all these handles, so it is deleted once, and the buffer's
    // handle is cleared so that it stops naming it.
    shaders()->deleteShader(a->_shaderHandle);
    buffer->_shaderHandle = -1;
}

TEST_F(GlShaderAttrs, ConstantsWriteTheirValuesAndListsLendTheirStorage)
{
    KQ_OPEN_GL_DEVICE();
    hold();
    auto* single = make<kqShaderConstantVector>();
    single->setName("vq_single");
    single->_data = Math::kqVec4f{1.0f, 2.0f, 3.0f, 4.0f};
    single->apply(device());
    // The handle starts at -1 and is looked up by name inside apply(), so the name has to be set
    // before that call.
    ASSERT_NE(single->_handle, -1);
    Gfx::kqVCConstant* c = constants()->getConstant(single->_handle);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(static_cast<const Math::kqVec4f*>(c->_value)->z, 3.0f);

    auto* list = make<kqShaderConstantVectorList>();
    list->setName("vq_list");
    for (int i = 0; i < 3; ++i)
        list->_data->append(Math::kqVec4f{float(i), 0.0f, 0.0f, 1.0f});
    list->apply(device());
    c = constants()->getConstant(list->_handle);
    ASSERT_NE(c, nullptr);
    // For list constants the count word carries the kqVCExternal flag beside the three elements,
    // and the value pointer is the list's own storage. The list must therefore outlive the
    // constant's use of it.
    EXPECT_EQ(c->_count, Gfx::kqVCExternal | 3u);
    EXPECT_EQ(c->_value, list->_data->begin());
    EXPECT_EQ(c->_type, uint32_t(Gfx::KQ_VC_TYPE_VEC4F));
    EXPECT_TRUE(Gfx::kqShaderConstantHelper::isChanged(c));

    auto* params = make<kqShaderParametersAttr>();
    params->_dataList->append(single);
    // Changed after the constant was applied with x = 1. Reading 9 from the device shows that the
    // attribute applies the constants in its list again, with their present values.
    single->_data.x = 9.0f;
    params->apply(device());
    EXPECT_EQ(static_cast<const Math::kqVec4f*>(constants()->getConstant(single->_handle)->_value)->x, 9.0f);
}

TEST_F(GlShaderAttrs, GrowingParameterDataRepointsTheDeviceConstantsAndRecordsOutsideItAreSkipped)
{
    KQ_OPEN_GL_DEVICE();
    hold();
    auto* p = make<kqShaderParametersAttr2>();
    const int32_t first = p->addParameter(Core::kqStringRef("vq_grown"), int32_t(Gfx::KQ_VC_TYPE_VEC4F));
    const int32_t second = p->addParameter(Core::kqStringRef("vq_outside"), int32_t(Gfx::KQ_VC_TYPE_VEC4F));
    ASSERT_EQ(first, 0);
    ASSERT_EQ(p->findParameter(Core::kqStringRef("vq_outside")), second);
    // This reference points into the record list, and an append may move its storage. Both
    // parameters are added before it is taken, and the later checks index the list afresh.
    kqShaderParameter& grown = (*p->_paramList)[first];
    ASSERT_NE(grown._handle, -1);
    // The first allocation: 16 x 1 bytes at offset 0, which makes the data 16 bytes long.
    grown._dataOffset = p->allocateData(16, 1);
    grown._count = 1;
    kqShaderParameter& outside = (*p->_paramList)[second];
    outside._dataOffset = 16; // past the 16 bytes there are
    outside._count = 1;
    // One call meets a good and a bad record. The second would cover bytes 16 to 32 of 16, so it
    // is passed over while the first is still applied.
    p->apply(device());
    Gfx::kqVCConstant* c = constants()->getConstant(grown._handle);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->_value, p->_rawData._storage._block);
    EXPECT_EQ(constants()->getConstant(outside._handle)->_value, nullptr);

    const void* before = p->_rawData._storage._block;
    // Asks for 64 x 16 = 1024 bytes. They start at the old end, 16, and the data grows to 1040
    // bytes, which moves the block.
    EXPECT_EQ(p->allocateData(16, 64), 16);
    ASSERT_NE(p->_rawData._storage._block, before);
    // There is no apply() between the growth and this check: allocateData() itself repoints the
    // constants, which would otherwise keep the address of the old block.
    c = constants()->getConstant((*p->_paramList)[first]._handle);
    EXPECT_EQ(c->_value, p->_rawData._storage._block); // followed the move
    // Now the second record lies inside the data and is applied.
    EXPECT_EQ(constants()->getConstant((*p->_paramList)[second]._handle)->_value,
              static_cast<uint8_t*>(p->_rawData._storage._block) + 16);
}

TEST_F(GlShaderAttrs, AVariantIsBuiltOnceFromItsConstantsAndProgramsAndReachesTheDevice)
{
    KQ_OPEN_GL_DEVICE();
    hold();
    auto* red = make<kqPixelShaderAttr>();
    red->_textDefinition = Core::kqStringRef(kPixelText);
    auto* variant = make<kqPixelShaderVariantAttr>();
    variant->_shaderConstants->append(Core::kqStringRef("vq_choice"));
    variant->_elementIndices->append(2);
    variant->_pixelShaders->append(red);
    variant->_pixelShaders->append(nullptr); // no program there: -1

    auto* bind = make<kqPixelShaderBindAttr>();
    bind->_shaderVariant = variant, variant->addRef();
    // The bind is the only object applied here. This call builds the variant, makes the program it
    // lists and sets the result on the shader device.
    bind->apply(device());
    Gfx::kqShaderVariant* built = variant->_variant;
    ASSERT_NE(built, nullptr);
    ASSERT_EQ(built->_shaderConstantIndices->_count, 1);
    // The constant's name has been resolved to the handle of the device constant with that name.
    EXPECT_EQ((*built->_shaderConstantIndices)[0], constants()->findConstantHandle(Core::kqStringRef("vq_choice")));
    EXPECT_EQ((*built->_elementIndices)[0], 2);
    ASSERT_EQ(built->_shaderHandles->_count, 2);
    EXPECT_EQ((*built->_shaderHandles)[0], red->_pixelShaderHandle);
    EXPECT_GE(red->_pixelShaderHandle, 0);
    // A null program keeps its place as -1, so the handles stay in step with the positions in
    // _pixelShaders.
    EXPECT_EQ((*built->_shaderHandles)[1], -1);
    ASSERT_NE(shaders()->_pixelShaderVariant, nullptr);
    EXPECT_EQ(shaders()->_pixelShaderVariant->_shaderHandles, (std::vector<int32_t>{red->_pixelShaderHandle, -1}));

    bind->apply(device());
    EXPECT_EQ(variant->_variant, built); // built once
    variant->reset();
    EXPECT_EQ(variant->_variant, nullptr);
    red->reset();
}

// Issue fault: released on a thread without the device, a shader attribute left its device
// shader behind for good.
TEST_F(GlShaderAttrs, ShadersReleasedOffTheDeviceThreadAreDeletedWhereTheDeviceIsHeld)
{
    KQ_OPEN_GL_DEVICE();
    hold();
    // The device may hold shaders of its own, so the later counts are compared with this one and
    // not with zero.
    const int32_t before = liveRecords();
    // Taken from the pool directly, not through make(): the thread below drops the only reference,
    // and TearDown must not release the object again.
    auto* vertex = kqVertexShaderAttr::instantiateFromPool(nullptr);
    vertex->_textDefinition = Core::kqStringRef(kVertexText);
    auto* pixel = kqPixelShaderAttr::instantiateFromPool(nullptr);
    pixel->_textDefinition = Core::kqStringRef(kPixelText);
    vertex->apply(device());
    pixel->apply(device());
    ASSERT_GE(vertex->_vertexShaderHandle, 0);
    ASSERT_GE(pixel->_pixelShaderHandle, 0);
    ASSERT_EQ(liveRecords(), before + 2);

    std::thread([&] {
        // A context is current per thread, so this thread has none. The releases can only queue
        // the two shaders, not delete them.
        ASSERT_EQ(vxg::currentContext(), nullptr);
        vertex->release();
        pixel->release();
    }).join();
    EXPECT_EQ(kqReleasedShaderCount(), 2) << "waiting for the device's thread";

    // The next shader applied where the device is held deletes them first.
    auto* next = make<kqPixelShaderAttr>();
    next->_textDefinition = Core::kqStringRef(kPixelText);
    next->apply(device());
    EXPECT_EQ(kqReleasedShaderCount(), 0);
    // Two queued shaders deleted and one new one made: before + 2 - 2 + 1.
    EXPECT_EQ(liveRecords(), before + 1);

    // Or the owner of the device asks for it; another thread's call deletes nothing.
    std::thread([&] { next->release(); }).join();
    // The thread dropped the last reference to next, which make() had put at the end of the list.
    // Without this, TearDown would release it a second time.
    _objects.pop_back();
    int32_t fromOther = -1;
    // Without the device on its thread the call returns 0 and leaves the queue as it was, so the
    // same call from the device's thread still finds one shader to delete.
    std::thread([&] { fromOther = kqDeleteReleasedShaders(device()); }).join();
    EXPECT_EQ(fromOther, 0);
    EXPECT_EQ(kqDeleteReleasedShaders(device()), 1);
    EXPECT_EQ(liveRecords(), before);
}
