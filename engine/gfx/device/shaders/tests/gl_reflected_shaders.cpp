// The reflected shader classes on a real device: shaders made from reflected buffers (one
// read from an object file) and deleted by the buffers' release, and a fixed-function shader
// class of the game's kind whose parameters reach its reflected fields by name.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/gfx/device/constants/kqShaderConstantHelper.h"
#include "engine/gfx/device/shaders/kqReflectedShaders.h"
#include "engine/gfx/device/shaders/tests/support_reflected.h"
#include "engine/gfx/device/tests/support_gl_device.h"
#include "engine/gfx/image/kqGfxPlatform.h"
#include "engine/math/meta/kqMathMetaFields.h"

namespace Vyx::Gfx::Test
{

// A fixed-function shader of the kind the game's presentation derives.
class kqTestTintShader : public kqOglShader
{
    KQ_DECLARE_CLASS(kqTestTintShader, kqOglShader)
public:
    float _gain;
    int32_t _mode;
    bool _on;
    Math::kqVec4f _tint;
    Math::kqVec4f _ramp[2];
    Math::kqMatrix44f _frame;
    int32_t _label; // bound to a float constant: a type the kind does not take

    // Plain counters, left out of the field list below, so no shader parameter can reach them by
    // name. Each counts only calls that came with a device, so a call with null would leave the
    // count unchanged.
    int applies = 0, configured = 0;
    void configure(kqVisualContext* device) override { configured += device != nullptr; }
    void apply(kqVisualContext* device) override { applies += device != nullptr; }
};

KQ_IMPLEMENT_CLASS(kqTestTintShader)
KQ_FIELDS(kqTestTintShader)
{
    // The names listed here are the ones a state entry's parameter name is matched against,
    // leading underscore included: "_gain" finds the field and "gain" would not.
    KQ_FIELD(_gain);
    KQ_FIELD(_mode);
    KQ_FIELD(_on);
    KQ_FIELD(_tint);
    KQ_FIELD(_ramp);
    KQ_FIELD(_frame);
    KQ_FIELD(_label);
}

} // namespace Vyx::Gfx::Test

using namespace Vyx;
using namespace Vyx::Gfx;
using Vyx::Gfx::Test::kqTestTintShader;

namespace
{

class GlReflectedShaders : public Vyx::Gfx::Test::GlDeviceTest
{
};

// The shader reads no uniform and no attribute, so the tests can create it with null state and
// input lists. The precision line is for ES, where a fragment shader has no default float
// precision.
const char kPixel[] =
    "#ifdef GL_ES\nprecision mediump float;\n#endif\nvoid main()\n{\n\tgl_FragColor = vec4(1.0);\n}\n";

// Returns a new buffer that the caller must release. The size is the text's length without its
// terminating zero.
Gfx::kqShaderBuffer* pixelBuffer(const char* text)
{
    Gfx::kqShaderBuffer* b = Gfx::kqShaderBuffer::instantiateFromPool(nullptr);
    EXPECT_EQ(b->setData(KQ_GFX_PLATFORM_ZORVA, KQ_GFX_SHADER_TYPE(0), text, uint32_t(std::strlen(text))),
              Core::kSuccess);
    return b;
}

// Fills in just the two names. The register, which holds the parameter kind on ES 1.1, stays 0
// here and is set in the record's own copy of the list when the shader is created.
Shaders::kqShaderStateEntry entry(const char* constant, const char* parameter)
{
    Shaders::kqShaderStateEntry e;
    e._name = constant;
    e._parameterName = parameter;
    return e;
}

} // namespace

TEST_F(GlReflectedShaders, AShaderFromAFileBufferIsDeletedByTheBuffersRelease)
{
    KQ_OPEN_GL_DEVICE();
    if (!vxg::currentContext())
        device()->acquireDevice();
    Shaders::kqShaderDevice* shaders = device()->getShaderDevice();
    ASSERT_NE(shaders, nullptr);

    Gfx::kqShaderBuffer* written = pixelBuffer(kPixel);
    // The buffer is turned into bytes and then released before reading, so the one found by name
    // below is a separate object built from the file alone.
    const std::vector<uint8_t> file = Gfx::Test::writeObjects({{"pixel", written}});
    written->release();
    Core::kqResult r;
    Core::kqObjectDirectory* d = Gfx::Test::readObjects(file, &r);
    ASSERT_EQ(r, Core::kSuccess);
    // This pointer is borrowed from the directory. The test never releases it itself: it dies with
    // the directory at the end, and must not be used after that.
    auto* buffer = static_cast<Gfx::kqShaderBuffer*>(d->getObjectByName(Core::kqName("pixel")));
    ASSERT_NE(buffer, nullptr);

    const int32_t handle = Shaders::kqCreateShader(*device(), buffer, nullptr, nullptr);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(buffer->_shaderHandle, handle);
    const Shaders::kqShaderRecord* record = shaders->record(handle);
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record->_glShader, 0u);
    EXPECT_EQ(record->_type, Shaders::KQ_PIXEL_SHADER);
    // The same buffer again gives the same shader.
    EXPECT_EQ(Shaders::kqCreateShader(*device(), buffer, nullptr, nullptr), handle);

    // The file's objects go with their directory (which holds the data they read).
    d->release();
    // A handle is an index, so the number itself stays the same after the release; the null record
    // is what shows that the shader behind it is gone.
    EXPECT_EQ(shaders->record(handle), nullptr);
}

TEST_F(GlReflectedShaders, ABufferWhoseShaderWasDeletedLeavesTheNextShaderAtItsHandleAlone)
{
    KQ_OPEN_GL_DEVICE();
    if (!vxg::currentContext())
        device()->acquireDevice();
    Shaders::kqShaderDevice* shaders = device()->getShaderDevice();
    ASSERT_NE(shaders, nullptr);
    Gfx::kqShaderBuffer* first = pixelBuffer(kPixel);
    const int32_t handle = Shaders::kqCreateShader(*device(), first, nullptr, nullptr);
    ASSERT_GE(handle, 0);
    shaders->deleteShader(handle);
    // The deletion has to clear the handle in the buffer as well. If the old number stayed there,
    // the buffer's later release would delete whichever shader holds that index by then.
    EXPECT_EQ(first->_shaderHandle, -1);

    Gfx::kqShaderBuffer* second = pixelBuffer(kPixel);
    // The equal handle is a precondition of this test: only when the second shader sits in the
    // first one's old record can the release of the first buffer hit the wrong shader.
    ASSERT_EQ(Shaders::kqCreateShader(*device(), second, nullptr, nullptr), handle); // the freed record
    first->release();
    EXPECT_NE(shaders->record(handle), nullptr);
    EXPECT_EQ(second->_shaderHandle, handle);

    // The device's release deletes the shader; the buffer then holds no handle.
    closeDevice();
    // Here the buffer outlives the device. Its handle must be -1 by now, so that the release on
    // the next line has no shader left to delete through a device that is closed.
    EXPECT_EQ(second->_shaderHandle, -1);
    second->release();
}

TEST_F(GlReflectedShaders, AReflectedFixedFunctionShaderTakesItsParametersInItsFields)
{
    KQ_OPEN_GL_DEVICE_ES11();
    if (!vxg::currentContext())
        device()->acquireDevice();
    Shaders::kqShaderDevice* shaders = device()->getShaderDevice();
    kqShaderConstantHelper* helper = device()->getShaderConstantHelper();
    ASSERT_NE(shaders, nullptr);
    ASSERT_NE(helper, nullptr);

    auto* tint = static_cast<kqTestTintShader*>(
        Core::kqMetaObject::createInstance(kqTestTintShader::getClassMetaSafe(), nullptr));
    ASSERT_NE(tint, nullptr);
    // Registration comes before the shader is created, because the parameter kinds are taken from
    // this object's fields. It also calls configure once. The name must equal the one in the
    // data's EntryPoint line.
    ASSERT_TRUE(Shaders::kqRegisterFixedFunctionShader(*device(), tint, "tint"));
    EXPECT_EQ(tint->configured, 1);

    // The first seven entries name fields of the object, "nothing" matches no field, and
    // "rgbscale0" is a texture environment parameter and not a field. The order must match the
    // table of expected kinds below.
    const Shaders::kqShaderStateList states = {
        entry("test_gain", "_gain"),   entry("test_mode", "_mode"),   entry("test_on", "_on"),
        entry("test_tint", "_tint"),   entry("test_ramp", "_ramp"),   entry("test_frame", "_frame"),
        entry("test_label", "_label"), entry("test_none", "nothing"), entry("test_scale", "rgbscale0"),
    };
    static const char kData[] = "//EntryPoint tint\n";
    Gfx::kqShaderBuffer* buffer = Gfx::kqShaderBuffer::instantiateFromPool(nullptr);
    // The size leaves out the terminating zero: 18 bytes of text from an array of 19.
    ASSERT_EQ(buffer->setData(KQ_GFX_PLATFORM_ZORVA, KQ_GFX_SHADER_TYPE(0), kData, sizeof kData - 1),
              Core::kSuccess);
    const int32_t handle = Shaders::kqCreateShader(*device(), buffer, &states, nullptr);
    ASSERT_GE(handle, 0);

    // The parameters were classified by the reflected fields' types.
    const Shaders::kqShaderRecord* record = shaders->record(handle);
    ASSERT_NE(record, nullptr);
    // The kind follows the field and not the constant: _label is an int32_t and gets USERINT
    // although its constant holds a float. A name that matches nothing falls back to USER.
    const uint32_t kinds[] = {KQ_SHADERCONSTANT_USERFLOAT,       KQ_SHADERCONSTANT_USERINT,
                              KQ_SHADERCONSTANT_USERBOOL,        KQ_SHADERCONSTANT_USERVEC4F,
                              KQ_SHADERCONSTANT_USERVEC4F_ARRAY, KQ_SHADERCONSTANT_USERMATRIX,
                              KQ_SHADERCONSTANT_USERINT,         KQ_SHADERCONSTANT_USER,
                              KQ_SHADERCONSTANT_RGBSCALE0};
    // The sizes must agree before the loop, which indexes the state list by the length of the
    // table.
    ASSERT_EQ(record->_stateList.size(), std::size(kinds));
    for (size_t i = 0; i < std::size(kinds); ++i)
        EXPECT_EQ(record->_stateList[i]._baseRegister, kinds[i]) << record->_stateList[i]._parameterName;

    Math::kqMatrix44f frame;
    // Sixteen different values, 0 to 15, so a transposed or shifted matrix would fail the byte
    // comparison below.
    for (int i = 0; i < 16; ++i)
        frame.m[i] = float(i);
    helper->registerConstant(kqStringRef("test_gain"), 0.5f);
    helper->registerConstant(kqStringRef("test_mode"), int32_t(7));
    helper->registerConstant(kqStringRef("test_on"), true);
    helper->registerConstant(kqStringRef("test_tint"), Math::kqVec4f{0.25f, 0.5f, 0.75f, 1.0f});
    // One vector for a field of two elements. Nothing in this test writes _ramp[1], so the later
    // check for 0.0 relies on the object having been created with zeroed fields.
    helper->registerConstant(kqStringRef("test_ramp"), Math::kqVec4f{1.0f, 2.0f, 3.0f, 4.0f});
    helper->registerConstant(kqStringRef("test_frame"), frame);
    helper->registerConstant(kqStringRef("test_label"), 9.0f);
    // A marker to compare with later: if the constant's 9.0 were written, converted or as raw
    // bits, the field would no longer be 3.
    tint->_label = 3;

    shaders->setPixelShader(handle);
    shaders->applyFixedFunctionShaders();
    EXPECT_EQ(tint->_gain, 0.5f);
    EXPECT_EQ(tint->_mode, 7);
    EXPECT_TRUE(tint->_on);
    EXPECT_EQ(tint->_tint.z, 0.75f);
    EXPECT_EQ(tint->_ramp[0].w, 4.0f);
    EXPECT_EQ(tint->_ramp[1].x, 0.0f); // one element given: the rest stays
    EXPECT_EQ(std::memcmp(&tint->_frame, &frame, sizeof frame), 0);
    EXPECT_EQ(tint->_label, 3); // a float does not reach an int field
    // Several fields were written in this one call, yet the object is applied once: writes only
    // mark it dirty, and the apply that follows them clears the mark.
    EXPECT_EQ(tint->applies, 1);
    EXPECT_FALSE(tint->_dirty);

    // Nothing changed: not applied again. A change makes it dirty and applies it once.
    shaders->applyFixedFunctionShaders();
    EXPECT_EQ(tint->applies, 1);
    // Registering a name that already exists changes its value, so this acts as a set, and the new
    // value reaches the field at the next apply.
    helper->registerConstant(kqStringRef("test_gain"), 2.0f);
    shaders->applyFixedFunctionShaders();
    EXPECT_EQ(tint->_gain, 2.0f);
    EXPECT_EQ(tint->applies, 2);

    shaders->setPixelShader(-1);
    buffer->release();
    EXPECT_EQ(shaders->record(handle), nullptr);
    // The device's name entry is dropped while the object is still alive; the test's own reference
    // is given up last.
    shaders->unregisterFixedFunctionShader("tint");
    tint->release();
}

// A copy of a buffer whose shader exists makes or deletes nothing of that shader; the
// original's release while its shader is the current one selects the default shader.
TEST_F(GlReflectedShaders, ACopyLeavesTheOriginalsShaderAndABoundShaderReleasedFallsBackToTheDefault)
{
    KQ_OPEN_GL_DEVICE();
    if (!vxg::currentContext())
        device()->acquireDevice();
    Shaders::kqShaderDevice* shaders = device()->getShaderDevice();
    ASSERT_NE(shaders, nullptr);
    Gfx::kqShaderBuffer* buffer = pixelBuffer(kPixel);
    const int32_t handle = Shaders::kqCreateShader(*device(), buffer, nullptr, nullptr);
    ASSERT_GE(handle, 0);

    for (int mode : {0, 1}) // shallow, deep
    {
        auto* copy = static_cast<Gfx::kqShaderBuffer*>(buffer->createCopy(mode));
        ASSERT_NE(copy, nullptr) << mode;
        EXPECT_EQ(copy->getDataSize(), buffer->getDataSize()) << mode;
        EXPECT_EQ(copy->_hash, buffer->_hash) << mode;
        EXPECT_EQ(copy->_shaderHandle, -1) << mode; // the shader is the original's
        copy->release();
        // Checked after each copy's release, since a copy that had taken over the handle would
        // delete the original's shader at that point.
        EXPECT_NE(shaders->record(handle), nullptr) << "copy mode " << mode;
    }

    shaders->setPixelShader(handle);
    ASSERT_EQ(shaders->_currentPixelShaderHandle, handle);
    buffer->release();
    EXPECT_EQ(shaders->record(handle), nullptr);
    EXPECT_NE(shaders->_currentPixelShaderHandle, handle);
    EXPECT_EQ(shaders->_currentPixelShaderHandle, shaders->_defaultPixelShaderHandle);
}

// A buffer with no data, data a device's platform does not keep, or text that does not
// compile makes no shader, and a later good buffer still does.
TEST_F(GlReflectedShaders, ABufferWithEmptyOrBadDataMakesNoShader)
{
    KQ_OPEN_GL_DEVICE();
    if (!vxg::currentContext())
        device()->acquireDevice();
    Shaders::kqShaderDevice* shaders = device()->getShaderDevice();
    ASSERT_NE(shaders, nullptr);
    // The array holds 15 characters and a terminating zero. Its size has to be passed explicitly,
    // as strlen would stop at the leading zero and give 0.
    static const char kZeroFirst[] = "\0void main() {}";
    struct Case
    {
        const char* what;
        KQ_GFX_PLATFORM platform;
        const char* text;
        uint32_t size;
    } cases[] = {
        {"empty", KQ_GFX_PLATFORM_ZORVA, "", 0},
        {"kept by no device here", KQ_GFX_PLATFORM_XENON, kPixel, uint32_t(sizeof kPixel - 1)},
        {"not a shader", KQ_GFX_PLATFORM_ZORVA, "void main() { no GLSL", 21},
        {"a zero first", KQ_GFX_PLATFORM_ZORVA, kZeroFirst, uint32_t(sizeof kZeroFirst - 1)},
    };
    // Reports are captured around the failing cases only; anything reported for the good buffer
    // further down is not captured.
    Core::kqReportCapture::start();
    for (const Case& c : cases)
    {
        Gfx::kqShaderBuffer* b = Gfx::kqShaderBuffer::instantiateFromPool(nullptr);
        const uint32_t size = c.size;
        // Storing succeeds in all four cases, even for the empty text and the platform whose data
        // is not kept. The refusal comes from the shader's creation, which returns -1 and leaves
        // the buffer without a handle.
        ASSERT_EQ(b->setData(c.platform, KQ_GFX_SHADER_TYPE(0), c.text, size), Core::kSuccess) << c.what;
        EXPECT_EQ(Shaders::kqCreateShader(*device(), b, nullptr, nullptr), -1) << c.what;
        EXPECT_EQ(b->_shaderHandle, -1) << c.what;
        b->release();
    }
    Core::kqReportCapture::stop();
    Gfx::kqShaderBuffer* good = pixelBuffer(kPixel);
    const int32_t handle = Shaders::kqCreateShader(*device(), good, nullptr, nullptr);
    EXPECT_GE(handle, 0);
    good->release();
    EXPECT_EQ(shaders->record(handle), nullptr);
}
