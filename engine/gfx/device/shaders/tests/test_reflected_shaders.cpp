// Reflected shader buffers: the platforms they take, their data and hash, what an object
// file brings back and what it may not bring; the records buffer made from one.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/tests/kqReportCapture.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/device/shaders/kqReflectedShaders.h"
#include "engine/gfx/device/shaders/tests/support_reflected.h"
#include "engine/gfx/image/kqGfxPlatform.h"

using namespace Vyx;
using Vyx::Core::kqReportCapture;

namespace
{

// Core is registered before the graphics classes. Capture starts after both, so the reports
// counted in a test are its own and not those of registration; teardown stops it before core goes
// away.
struct ReflectedBuffers : ::testing::Test
{
    void SetUp() override
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        Gfx::kqGfxRegister();
        kqReportCapture::start();
    }
    void TearDown() override
    {
        kqReportCapture::stop();
        Core::kqCoreUnregister();
    }
    // The caller owns what it gets and ends it with release().
    static Gfx::kqShaderBuffer* make() { return Gfx::kqShaderBuffer::instantiateFromPool(nullptr); }
};

const char kText[] = "void main() { gl_FragColor = vec4(1.0); }\n";

// Sizes the copy by getDataSize(), so a buffer without data gives an empty vector. The check is an
// EXPECT because gtest's ASSERT macros return without a value and cannot be used in a function
// that returns one.
std::vector<uint8_t> bytesOf(Gfx::kqShaderBuffer* b)
{
    std::vector<uint8_t> out(b->getDataSize());
    EXPECT_TRUE(b->copyData(out.data(), uint32_t(out.size())));
    return out;
}

} // namespace

// Three outcomes are told apart: accepted with data, accepted without data, and refused. The last
// leaves the buffer exactly as it was.
TEST_F(ReflectedBuffers, PlatformsDecideWhatIsKeptAndOthersAreRefused)
{
    const struct
    {
        Gfx::KQ_GFX_PLATFORM platform;
        bool accepted, keepsData;
    } cases[] = {
        {Gfx::KQ_GFX_PLATFORM_DX, true, true},    {Gfx::KQ_GFX_PLATFORM_ZORVA, true, true},
        {Gfx::KQ_GFX_PLATFORM_OSX, true, true},   {Gfx::KQ_GFX_PLATFORM_XENON, true, false},
        {Gfx::KQ_GFX_PLATFORM_PS3, true, false},  {Gfx::KQ_GFX_PLATFORM_DEFAULT, false, false},
        {Gfx::KQ_GFX_PLATFORM_WII, false, false}, {Gfx::KQ_GFX_PLATFORM_MAX, false, false},
    };
    for (const auto& c : cases)
    {
        Gfx::kqShaderBuffer* b = make();
        // Known bytes with shader type 0 go in first, so that a refusal, which must leave them,
        // differs from an accepted call, which brings type 1.
        ASSERT_EQ(b->setData(Gfx::KQ_GFX_PLATFORM_ZORVA, Gfx::KQ_GFX_SHADER_TYPE(0), "old", 3),
                  Core::kSuccess);
        kqReportCapture::texts().clear();
        // The size leaves out the array's terminating zero, here and in the checks below, so the
        // data and its hash cover the text alone.
        const Core::kqResult r = b->setData(c.platform, Gfx::KQ_GFX_SHADER_TYPE(1), kText, sizeof kText - 1);
        EXPECT_EQ(r == Core::kSuccess, c.accepted) << int(c.platform);
        if (!c.accepted)
        {
            EXPECT_EQ(kqReportCapture::texts().size(), 1u) << int(c.platform);
            EXPECT_EQ(bytesOf(b), std::vector<uint8_t>({'o', 'l', 'd'})); // what it held stays
            EXPECT_EQ(b->_shaderType, 0);
        }
        else if (c.keepsData)
        {
            EXPECT_EQ(bytesOf(b), std::vector<uint8_t>(kText, kText + sizeof kText - 1));
            EXPECT_EQ(b->_hash, Gfx::Shaders::kqShaderHash(kText, sizeof kText - 1));
            EXPECT_EQ(b->_shaderType, 1);
        }
        else
        {
            // An accepted platform whose data is not kept still drops the old contents: "old" is
            // gone and the hash is 0, not the hash of the new text.
            EXPECT_EQ(b->getDataSize(), 0u);
            EXPECT_EQ(b->_hash, 0u);
        }
        // Storing data makes no device shader, so the handle is -1 whatever the outcome.
        EXPECT_EQ(b->_shaderHandle, -1);
        b->release();
    }
}

// The same round trip runs through both file forms, then goes one step further: the loaded object
// fills the plain buffer that the shader records use.
TEST_F(ReflectedBuffers, AnObjectFileBringsTheDataBackAndTheRecordsBufferTakesIt)
{
    for (bool kqx : {false, true})
    {
        SCOPED_TRACE(kqx ? "kqx" : "kqb");
        Gfx::kqShaderBuffer* written = make();
        ASSERT_EQ(
            written->setData(Gfx::KQ_GFX_PLATFORM_ZORVA, Gfx::KQ_GFX_SHADER_TYPE(1), kText, sizeof kText - 1),
            Core::kSuccess);
        const std::vector<uint8_t> file = Gfx::Test::writeObjects({{"shader", written}}, kqx);
        // Released before reading starts, so what comes back can only stem from the file's bytes.
        written->release();
        ASSERT_FALSE(file.empty());

        Core::kqResult r;
        Core::kqObjectDirectory* d = Gfx::Test::readObjects(file, &r, kqx);
        ASSERT_EQ(r, Core::kSuccess);
        // The object is found by the name it was written under. It is not released on its own, and
        // is used only until the directory is released at the end of the pass.
        auto* read = static_cast<Gfx::kqShaderBuffer*>(d->getObjectByName(Core::kqName("shader")));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->_platform, Gfx::KQ_GFX_PLATFORM_ZORVA);
        EXPECT_EQ(read->_shaderType, 1);
        EXPECT_EQ(read->_shaderHandle, -1);
        EXPECT_EQ(read->_hash, Gfx::Shaders::kqShaderHash(kText, sizeof kText - 1));
        EXPECT_EQ(bytesOf(read), std::vector<uint8_t>(kText, kText + sizeof kText - 1));

        Gfx::Shaders::kqShaderBuffer records;
        ASSERT_TRUE(Gfx::Shaders::kqFillShaderBuffer(records, *read));
        EXPECT_EQ(records._platform, Gfx::KQ_GFX_PLATFORM_ZORVA);
        // The number 1 given to setData as a reflected type arrives as the records' vertex shader
        // type, so the two enumerations must agree on it.
        EXPECT_EQ(records._shaderType, Gfx::Shaders::KQ_VERTEX_SHADER);
        EXPECT_EQ(records._shaderData, std::vector<uint8_t>(kText, kText + sizeof kText - 1));
        EXPECT_EQ(records._hash, read->_hash);
        d->release();
    }
}

// Loading has to apply the same platform rule as setData, since a file can carry a platform value
// that setData would have refused.
TEST_F(ReflectedBuffers, AFileBufferOfAPlatformNoDeviceTakesKeepsNoData)
{
    for (bool kqx : {false, true})
        for (int32_t platform : {int32_t(Gfx::KQ_GFX_PLATFORM_WII), int32_t(Gfx::KQ_GFX_PLATFORM_DEFAULT)})
        {
            SCOPED_TRACE(kqx ? "kqx" : "kqb");
            Gfx::kqShaderBuffer* written = make();
            // The data is stored under an accepted platform first; with either of the tested ones
            // setData would keep nothing to write.
            ASSERT_EQ(written->setData(Gfx::KQ_GFX_PLATFORM_ZORVA, Gfx::KQ_GFX_SHADER_TYPE(0), kText,
                                       sizeof kText - 1),
                      Core::kSuccess);
            written->_platform = Gfx::KQ_GFX_PLATFORM(platform); // as a spoiled or foreign file has it
            const std::vector<uint8_t> file = Gfx::Test::writeObjects({{"shader", written}}, kqx);
            written->release();
            ASSERT_FALSE(file.empty());
            kqReportCapture::texts().clear();
            Core::kqResult r;
            Core::kqObjectDirectory* d = Gfx::Test::readObjects(file, &r, kqx);
            auto* read = static_cast<Gfx::kqShaderBuffer*>(d->getObjectByName(Core::kqName("shader")));
            // The object itself still comes back from the directory; only its data is dropped, and
            // at least one report tells of it.
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->getDataSize(), 0u) << platform;
            EXPECT_GE(kqReportCapture::texts().size(), 1u) << platform;
            Gfx::Shaders::kqShaderBuffer records;
            // A loaded buffer that ended up without data is not turned into a records buffer, so
            // the caller must check the result before using records.
            EXPECT_FALSE(Gfx::Shaders::kqFillShaderBuffer(records, *read));
            d->release();
        }
}

// Both classes are made through their meta objects, as a loader would make them, and must be
// usable with null arguments. The compiler answers failure with no data and size 0, so a caller
// cannot take it for a successful empty compile.
TEST_F(ReflectedBuffers, TheReflectedCompilerAndFixedFunctionObjectDoNothingByDefault)
{
    auto* compiler = static_cast<Gfx::kqShaderCompiler*>(
        Core::kqMetaObject::createInstance(Gfx::kqShaderCompiler::getClassMetaSafe(), nullptr));
    ASSERT_NE(compiler, nullptr);
    EXPECT_EQ(compiler->compilePixelShader(kText, "main", "", nullptr), Core::kFailure);
    EXPECT_EQ(compiler->compileVertexShader(kText, "main", "", nullptr), Core::kFailure);
    EXPECT_EQ(compiler->getCompiledShaderData(), nullptr);
    EXPECT_EQ(compiler->getCompiledShaderSize(), 0u);
    compiler->release();

    auto* shader = static_cast<Gfx::kqOglShader*>(
        Core::kqMetaObject::createInstance(Gfx::kqOglShader::getClassMetaSafe(), nullptr));
    ASSERT_NE(shader, nullptr);
    EXPECT_TRUE(shader->isDirty(nullptr)); // made dirty: its first draw applies it
    // The base versions accept a null device and have no effect that needs one.
    shader->configure(nullptr);
    shader->apply(nullptr);
    // The flag is cleared by hand to show that isDirty follows the field.
    shader->_dirty = false;
    EXPECT_FALSE(shader->isDirty(nullptr));
    shader->release();
}
