// Shader attributes and shader-constant value attributes on the device, against a
// recording GL.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/gfx/device/shaders/kqShaderAttributes.h"
#include "engine/gfx/device/shaders/tests/support_fake_gl.h"
#include "engine/gfx/device/shaders/tests/support_services.h"
#include "engine/gfx/image/kqGfxPlatform.h"

using namespace Vyx::Gfx;
using namespace Vyx::Gfx::Shaders;
using Vyx::Core::kqReportCapture;

namespace
{

// The fixture is built anew for each test, so no GL state, constant or report carries over from
// one to the next.
struct AttrFixture : ::testing::Test
{
    // The comma expression resets the fake GL before its call table is taken. As the first member
    // it runs before the services and any device a test makes.
    kqGlObjectCalls gl = (FakeGl::reset(), FakeGl::calls());
    Testing::Services services;
    kqShaderConstantTable constants;

    void SetUp() override { kqReportCapture::start(); }
    void TearDown() override { kqReportCapture::stop(); }

    // Gives a shared buffer, since attributes hold their buffer by shared pointer and its last
    // release has effects that tests below rely on. The length leaves out the terminating zero.
    static std::shared_ptr<kqShaderBuffer> buffer(int32_t type, const char* text)
    {
        auto b = std::make_shared<kqShaderBuffer>();
        b->set(KQ_GFX_PLATFORM_ZORVA, type, text, std::strlen(text));
        return b;
    }
};

const char kVertex[] = "attribute vec4 kq_vertex_position;\nvoid main(){}\n";

} // namespace

// List attributes pointed their constant at their own elements, which the constant outlived
// and which growth moved; the constant now holds its own copy.
TEST_F(AttrFixture, AListConstantKeepsItsOwnCopyOfTheValues)
{
    constants.registerConstant("kq_weights");
    // Held by pointer so that the attribute can be destroyed before the constant is read.
    auto list = std::make_unique<kqShaderConstantFloatList>();
    list->_name = "kq_weights";
    list->_data = {1, 2, 3};
    list->apply(constants);
    list->_data.resize(1000, 9.0f); // moves the elements
    list->_data[0] = 7;
    list.reset();                   // and the attribute ends
    const kqShaderConstantRecord* r = constants.record(0);
    ASSERT_EQ(r->_count, 3u);
    EXPECT_EQ(r->_type, uint32_t(KQ_CONSTANT_TYPE_FLOAT));
    float values[3];
    // Three floats make 12 bytes; the size is checked before the copy so that memcpy cannot read
    // past the stored value.
    ASSERT_EQ(r->_value.size(), sizeof values);
    std::memcpy(values, r->_value.data(), sizeof values);
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(values[2], 3.0f);
}

TEST_F(AttrFixture, AListAppliedTwiceBeforeDeliveryIsLinkedOnce)
{
    constants.registerConstant("kq_a");
    constants.registerConstant("kq_v");
    kqShaderConstantVectorList v;
    v._name = "kq_v";
    // Nine floats at four to a vector give 9 / 4 = 2; the ninth value is left out of the count.
    v._data = {1, 2, 3, 4, 5, 6, 7, 8, 9}; // two whole vectors
    v.apply(constants);
    v.apply(constants);
    // The second apply found the record already marked, so the sequence id moved by one step only.
    EXPECT_EQ(constants._dirtySequenceId, 1u);
    EXPECT_EQ(constants.record(1)->_count, 2u);
    EXPECT_EQ(constants.record(1)->_type, uint32_t(KQ_CONSTANT_TYPE_VECTOR));
    // Delivery ends the marked state, so the next apply can mark the record again even though its
    // values are the same.
    constants.deliver();
    v.apply(constants); // lists are never compared: marked again
    EXPECT_EQ(constants._dirtySequenceId, 2u);
    // An unknown name has no effect, and is looked up again no more than it needs.
    kqShaderConstantFloatList none;
    none._name = "kq_missing";
    // The lookup fails and nothing is marked, so the sequence id stays at 2.
    none.apply(constants);
    EXPECT_EQ(constants._dirtySequenceId, 2u);
}

// The value is reduced to 0 or 1 before it is compared with what the record holds. Comparing the
// raw numbers would send 5 and then 7 as a change although both mean true.
TEST_F(AttrFixture, ABoolStoresItsTruthAndMarksOnlyARealChange)
{
    constants.registerConstant("kq_flag");
    kqShaderConstantBool b;
    b._name = "kq_flag";
    b._data = 5;
    b.apply(constants);
    const kqShaderConstantRecord* r = constants.record(0);
    int32_t stored = 0;
    std::memcpy(&stored, r->_value.data(), 4);
    EXPECT_EQ(stored, 1);
    EXPECT_TRUE(constants.isChanged(*r));
    constants.deliver();
    b._data = 7;
    // 7 becomes 1, which is what 5 left in the record, so nothing is marked after the delivery.
    b.apply(constants);
    EXPECT_FALSE(constants.isChanged(*r));
    b._data = 0;
    b.apply(constants);
    EXPECT_TRUE(constants.isChanged(*r));
}

// The shader belongs to the buffer, not to the attribute: the first apply makes it and leaves its
// handle in the buffer, and another attribute with the same buffer takes that handle.
TEST_F(AttrFixture, AShaderAttributeMakesItsShaderOnceAndSharesItsBuffersShader)
{
    kqShaderDevice device(gl, services, true);
    device.initializeShaders();
    auto b = buffer(KQ_VERTEX_SHADER, kVertex);
    kqPlatformVertexShaderAttr first, second;
    first._shaderBuffer = second._shaderBuffer = b;
    first._stateList.push_back({});
    first._stateList.back()._name = first._stateList.back()._parameterName = "kq_matrix_mvp";
    first.apply(&device);
    ASSERT_NE(first._shaderHandle, -1);
    EXPECT_EQ(device._currentVertexShaderHandle, first._shaderHandle);
    EXPECT_EQ(b->_shaderHandle, first._shaderHandle);
    // Taken after the first apply, so an unchanged count proves that the second one compiled
    // nothing.
    const int compiles = FakeGl::state().compiles;
    second.apply(&device);
    EXPECT_EQ(second._shaderHandle, first._shaderHandle);
    EXPECT_EQ(FakeGl::state().compiles, compiles);
    // The record holds its own lists: the attribute's may change.
    first._stateList.clear();
    EXPECT_EQ(device.record(first._shaderHandle)->_stateList.size(), 1u);
    // Releasing the buffer deletes its shader.
    first._shaderBuffer.reset();
    second._shaderBuffer.reset();
    b.reset();
    EXPECT_EQ(device.record(first._shaderHandle), nullptr);
}

// Three constants select among 2 * 2 * 2 = 8 shaders, so eight attributes are listed. Two of them
// differ from the rest to show how each kind of entry turns into a handle.
TEST_F(AttrFixture, AVariantAttributeBuildsItsVariantOnce)
{
    kqShaderDevice device(gl, services, true);
    device.initializeShaders();
    // The services number these 0, 1 and 2, which are the constant indices expected in the
    // variant.
    services.add("kq_a", {0}), services.add("kq_b", {0}), services.add("kq_c", {1, 0});
    kqVertexShaderVariantAttr attr;
    attr._shaderConstants = {"kq_a", "kq_b", "kq_c"};
    attr._elementIndices = {0, 0, 1};
    for (int i = 0; i < 8; ++i)
    {
        if (i == 5)
        {
            auto plain = std::make_shared<kqVertexShaderAttr>();
            // An attribute that already carries a handle hands it on as it is, without a buffer or
            // a compile.
            plain->_vertexShaderHandle = 77;
            attr._shaders.push_back(plain);
            continue;
        }
        if (i == 6)
        {
            // A pixel shader attribute does not fit a vertex variant; its place becomes -1 and is
            // not skipped, or the later handles would move to the wrong pattern.
            attr._shaders.push_back(std::make_shared<kqPixelShaderAttr>());
            continue;
        }
        auto a = std::make_shared<kqPlatformVertexShaderAttr>();
        a->_shaderBuffer = buffer(KQ_VERTEX_SHADER, kVertex);
        attr._shaders.push_back(a);
    }
    attr.setup(&device);
    ASSERT_NE(attr._variant, nullptr);
    EXPECT_EQ(attr._variant->_shaderConstantIndices, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(attr._variant->_elementIndices, (std::vector<int32_t>{0, 0, 1}));
    ASSERT_EQ(attr._variant->_shaderHandles.size(), 8u);
    EXPECT_EQ(attr._variant->_shaderHandles[5], 77);
    EXPECT_EQ(attr._variant->_shaderHandles[6], -1);
    EXPECT_NE(attr._variant->_shaderHandles[0], -1);
    // Holding the first variant keeps its address in use, so equal pointers really mean that setup
    // did not build another.
    auto built = attr._variant;
    attr.setup(&device);
    EXPECT_EQ(attr._variant, built);
}

// The shorter index list is filled up with -1 to the number of constants. An index of -1 can never
// be read, so resolving answers -1, which stands for the default shader. Setup and resolving leave
// two reports in all.
TEST_F(AttrFixture, MissingElementIndicesAreReportedAndSelectTheDefault)
{
    kqShaderDevice device(gl, services, true);
    device.initializeShaders();
    services.add("kq_a", {1}), services.add("kq_b", {1});
    kqPixelShaderVariantAttr attr;
    attr._shaderConstants = {"kq_a", "kq_b"};
    attr._elementIndices = {0};
    attr.setup(&device);
    ASSERT_NE(attr._variant, nullptr);
    EXPECT_EQ(attr._variant->_elementIndices, (std::vector<int32_t>{0, -1}));
    EXPECT_EQ(device.resolveVariant(*attr._variant), -1);
    EXPECT_EQ(kqReportCapture::texts().size(), 2u);
}

// The device ends first. It has to clear the handle and the device pointer in the buffers it
// served, or the buffer's own end would call into a device that is gone.
TEST_F(AttrFixture, ABufferOutlivingItsDeviceDeletesNothing)
{
    auto b = buffer(KQ_PIXEL_SHADER, "void main(){}\n");
    {
        // The inner block ends the attribute and then the device, while b keeps the buffer alive.
        kqShaderDevice device(gl, services, true);
        kqPlatformPixelShaderAttr a;
        a._shaderBuffer = b;
        a.apply(&device);
        ASSERT_NE(b->_shaderHandle, -1);
        EXPECT_EQ(b->_device, &device);
    }
    EXPECT_EQ(b->_shaderHandle, -1);
    EXPECT_EQ(b->_device, nullptr);
    b.reset();
}
