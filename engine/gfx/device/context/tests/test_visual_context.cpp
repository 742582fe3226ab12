// The device without a GL context: its settings and their refusals, the dynamic buffers,
// the capability managers, the version rule and the free-memory query.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/object/kqMetaObject.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/device/context/kqVisualContextTypes.h"
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/gfx/image/kqMetaImage.h"
#include "platform/gfx/vxg.h"

using namespace Vyx;
using namespace Vyx::Gfx;

namespace
{

std::vector<std::string> gReports;
// A null text is stored as an empty string, since a std::string cannot be built from a null
// pointer.
int recordReport(int, const char* text)
{
    gReports.emplace_back(text ? text : "");
    return 0;
}

// Each test gets a freshly registered Core and Gfx and has its reports gathered in gReports. The
// output function found at the start is put back before the Core is unregistered.
class VisualContext : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        kqGfxRegister();
        _old = Core::kqReportHandler::getOutputFunction();
        Core::kqReportHandler::setOutputFunction(&recordReport);
        // Cleared last, so neither an earlier test nor the registration itself can leave a text
        // that reported() would find.
        gReports.clear();
    }
    void TearDown() override
    {
        Core::kqReportHandler::setOutputFunction(_old);
        Core::kqCoreUnregister();
    }
    Core::kqRegistry* registry() { return Core::kqCoreGetRegistry(); }
    // The caller owns the device and has to release() it before the test ends; the current-device
    // tests depend on that, because a device left alive would remain the current one.
    kqVisualContext* create()
    {
        return static_cast<kqVisualContext*>(
            Core::kqMetaObject::createInstance(kqVisualContext::getClassMetaSafe(), nullptr));
    }
    static bool reported(const char* part)
    {
        for (const std::string& r : gReports)
            if (r.find(part) != std::string::npos)
                return true;
        return false;
    }
    Core::kqReportHandler::OutputFunction _old = nullptr;
};

} // namespace

TEST_F(VisualContext, CreationReadsTheSettingsAndWritesBackTheFirstThree)
{
    kqVisualContext* vc = create();
    ASSERT_NE(vc, nullptr);
    EXPECT_EQ(kqBaseVisualContext::getCurrent(), vc);
    EXPECT_TRUE(vc->_softwareBlending);
    EXPECT_FALSE(vc->_showFrameRate);
    // The keys were not set by this test, so a successful getBool means that creating the device
    // wrote them. The true value matches the default the device itself holds.
    bool written = false;
    EXPECT_EQ(registry()->getBool("Gfx/@softwareBlending", written), Core::kSuccess);
    EXPECT_TRUE(written);
    EXPECT_EQ(registry()->getBool("Gfx/@showFrameRate", written), Core::kSuccess);
    EXPECT_EQ(vc->getVertexArrayPool()->getCapacity(), 64u);
    EXPECT_EQ(vc->getIndexArrayPool()->getCapacity(), 64u);
    // The default 65536 bytes are split between two buffers of 32768. The third slot is used only
    // with triple buffering, so its block stays null.
    EXPECT_EQ(vc->_dynamicVertexBuffer[0]._size, 32768u);
    EXPECT_EQ(vc->_dynamicVertexBuffer[1]._size, 32768u);
    EXPECT_EQ(vc->_dynamicVertexBuffer[2]._block, nullptr);
    EXPECT_EQ(vc->_dynamicVertexArrays[0]->getCapacity(), 100);
    EXPECT_NE(vc->_timer, nullptr);
    vc->release();
    EXPECT_EQ(kqBaseVisualContext::getCurrent(), nullptr);
}

// The process's current device is the latest made still alive: when a second one ends the
// first, still open, is the current one again (not none), as the texture records' is.
TEST_F(VisualContext, WhenTheLatestDeviceEndsTheOneStillAliveIsCurrentAgain)
{
    kqVisualContext* first = create();
    kqVisualContext* second = create();
    ASSERT_EQ(kqBaseVisualContext::getCurrent(), second);
    EXPECT_TRUE(kqBaseVisualContext::isAlive(first));
    second->release();
    EXPECT_FALSE(kqBaseVisualContext::isAlive(second));
    EXPECT_EQ(kqBaseVisualContext::getCurrent(), first);
    // The third device is made while the first is still alive, so the older of two live devices
    // can now be released and the newer one must keep its place.
    kqVisualContext* third = create();
    first->release(); // not the current one: the current stays
    EXPECT_EQ(kqBaseVisualContext::getCurrent(), third);
    third->release();
    EXPECT_EQ(kqBaseVisualContext::getCurrent(), nullptr);
}

TEST_F(VisualContext, TripleBufferingSplitsTheDynamicBufferInThree)
{
    // Settings are read while the device is created, so they have to be in the registry before
    // create(). Here 65536 / 3 gives 21845, and the one byte left over goes unused.
    registry()->setBool("Gfx/@tripleBuffer", true);
    kqVisualContext* vc = create();
    ASSERT_NE(vc, nullptr);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(vc->_dynamicVertexBuffer[i]._size, 21845u) << i;
    vc->release();
}

TEST_F(VisualContext, AZeroDynamicBufferSizeAllocatesNoBlocks)
{
    // Zero is an accepted value meaning no buffers, unlike the negative sizes in the next test, so
    // no report may appear.
    registry()->setInt("Gfx/@dynamicVertexBufferSize", 0);
    kqVisualContext* vc = create();
    ASSERT_NE(vc, nullptr);
    EXPECT_EQ(vc->_dynamicVertexBuffer[0]._block, nullptr);
    EXPECT_FALSE(reported("dynamicVertexBufferSize"));
    vc->release();
}

// Negative and huge pool and buffer settings were used as given; they are refused with a
// report and the default stays.
TEST_F(VisualContext, NegativeOrHugeSettingsAreRefusedAndTheDefaultKept)
{
    // Each of the three settings is tried once below its range and once far above it.
    struct Case
    {
        const char* path;
        int value;
    };
    const Case cases[] = {
        {"Gfx/@vertexArrayPoolSize", -5},      {"Gfx/@vertexArrayPoolSize", 1 << 30},
        {"Gfx/@indexArrayPoolSize", -1},       {"Gfx/@indexArrayPoolSize", 0x7fffffff},
        {"Gfx/@dynamicVertexBufferSize", -2}, {"Gfx/@dynamicVertexBufferSize", 1 << 30},
    };
    for (const Case& c : cases)
    {
        gReports.clear();
        registry()->setInt(c.path, c.value);
        kqVisualContext* vc = create();
        ASSERT_NE(vc, nullptr) << c.path;
        EXPECT_TRUE(reported(c.path)) << c.path << " " << c.value;
        // All three settings are checked for every case, so refusing one must also leave the other
        // two at their defaults.
        EXPECT_EQ(vc->_settingVertexArrayPoolSize, 64) << c.path;
        EXPECT_EQ(vc->_settingIndexArrayPoolSize, 64) << c.path;
        EXPECT_EQ(vc->_settingDynamicVertexBufferSize, 65536) << c.path;
        EXPECT_EQ(vc->getVertexArrayPool()->getCapacity(), 64u) << c.path;
        EXPECT_EQ(vc->getIndexArrayPool()->getCapacity(), 64u) << c.path;
        EXPECT_EQ(vc->_dynamicVertexBuffer[0]._size, 32768u) << c.path;
        vc->release();
        // Puts the default back so that the next case fails on its own setting alone. Character 5
        // is the first after "Gfx/@", and only the dynamic buffer's name begins with d there, so
        // it gets 65536 and the pool sizes get 64.
        registry()->setInt(c.path, c.path[5] == 'd' ? 65536 : 64);
    }
}

TEST_F(VisualContext, SettingsInsideTheirBoundsAreUsed)
{
    registry()->setInt("Gfx/@vertexArrayPoolSize", 8);
    // The size is for all buffers together: 1000 bytes over two buffers give 500 each.
    registry()->setInt("Gfx/@dynamicVertexBufferSize", 1000);
    kqVisualContext* vc = create();
    ASSERT_NE(vc, nullptr);
    EXPECT_EQ(vc->getVertexArrayPool()->getCapacity(), 8u);
    EXPECT_EQ(vc->_dynamicVertexBuffer[0]._size, 500u);
    EXPECT_TRUE(gReports.empty());
    vc->release();
}

TEST_F(VisualContext, TheCapabilityTableOfThisPlatform)
{
    kqVisualContext* vc = create();
    ASSERT_NE(vc, nullptr);
    // These answers come from a device that was never opened, so they do not depend on a GL
    // context. The last row casts a bare number to the enum and expects 0.
    const std::pair<KQ_GFX_CAPABILITY, int32_t> table[] = {
        {KQ_GFX_CAPABILITY_MAX_SIZE_X, 320},
        {KQ_GFX_CAPABILITY_MAX_SIZE_Y, 480},
        {KQ_GFX_CAPABILITY_MAX_COLOR_BITS, 8},
        {KQ_GFX_CAPABILITY_MAX_ALPHA_BITS, 8},
        {KQ_GFX_CAPABILITY_MAX_DEPTH_BITS, 16},
        {KQ_GFX_CAPABILITY_MAX_STENCIL_BITS, 0},
        {KQ_GFX_CAPABILITY_MAX_TEXTURE_SIZE, 1024},
        {KQ_GFX_CAPABILITY_MAX_TEXTURE_STAGES, 2},
        {KQ_GFX_CAPABILITY_MAX_LIGHTS, 8},
        {KQ_GFX_CAPABILITY_MAX_VERTEX_BLEND_MATRICES, 128},
        {KQ_GFX_CAPABILITY_HARDWARE_VERTEX_SHADER_SUPPORT, 0},
        {KQ_GFX_CAPABILITY_HARDWARE_S3TC_DXT1_SUPPORT, 0},
        {KQ_GFX_CAPABILITY_CUBE_MAP_SUPPORT, 1},
        {KQ_GFX_CAPABILITY_MAX_SIMULTANEOUS_RENDER_BUFFERS, 0},
        {KQ_GFX_CAPABILITY_MAX_SAMPLERS, 2},
        {KQ_GFX_CAPABILITY(17), 0},
    };
    for (auto [capability, answer] : table)
        EXPECT_EQ(vc->getCapability(capability), answer) << int(capability);
    EXPECT_EQ(vc->getMaxNumTextureStates(), 2);
    EXPECT_EQ(vc->reservedQuery(), 0);

    auto* base = static_cast<kqCapabilityManager*>(
        Core::kqMetaObject::createInstance(kqCapabilityManager::getClassMetaSafe(), nullptr));
    auto* forward = static_cast<kqVisualContextCapabilityManager*>(
        Core::kqMetaObject::createInstance(kqVisualContextCapabilityManager::getClassMetaSafe(), nullptr));
    ASSERT_NE(base, nullptr);
    ASSERT_NE(forward, nullptr);
    // The base manager answers 1 where the device's own table says 0, so the two are separate
    // sources of answers.
    EXPECT_EQ(base->getCapability(KQ_GFX_CAPABILITY_MAX_STENCIL_BITS), 1);
    // With no device attached the forwarding manager answers 0; once its pointer is set it gives
    // the device's own 320.
    EXPECT_EQ(forward->getCapability(KQ_GFX_CAPABILITY_MAX_SIZE_X), 0);
    forward->_visualContext = vc;
    EXPECT_EQ(forward->getCapability(KQ_GFX_CAPABILITY_MAX_SIZE_X), 320);
    // Detached before the release, so the manager goes away without a device and vc is released
    // just once, by the test.
    forward->_visualContext = nullptr;
    forward->release();
    base->release();
    vc->release();
}

TEST_F(VisualContext, TheBaseDeviceNeitherOpensNorAnswersCapabilities)
{
    kqVisualContext* vc = create();
    ASSERT_NE(vc, nullptr);
    kqBaseVisualContext& base = *vc;
    // The qualified name bypasses virtual dispatch. A plain base.open() would run the derived
    // device's version instead of the base one checked here.
    EXPECT_EQ(base.kqBaseVisualContext::open(nullptr), Core::kFailure);
    EXPECT_EQ(base.kqBaseVisualContext::getCapability(KQ_GFX_CAPABILITY_MAX_SIZE_X), 0);
    EXPECT_EQ(vc->resizeBackBuffer(640, 960), Core::kFailure);
    EXPECT_EQ(vc->getGammaCorrection(), 1.0f);
    EXPECT_FALSE(vc->isOpen());
    // Without a context there is nothing to make current.
    EXPECT_EQ(vc->acquireDevice(), Core::kFailure);
    EXPECT_TRUE(reported("acquireDevice"));
    vc->release();
}

TEST_F(VisualContext, TheVersionRuleOfBothPaths)
{
    struct Case
    {
        const char* text;
        int major, minor;
        bool cm;
    };
    // Plain "OpenGL ES" counts from 2.0 up and "OpenGL ES-CM" only for 1.x. A mixed pair such as
    // "OpenGL ES 1.1" or "OpenGL ES-CM 2.0", a desktop string, an empty one and null all give 0.0
    // with cm false.
    const Case cases[] = {
        {"OpenGL ES 2.0 Mesa", 2, 0, false},  {"OpenGL ES 3.2 Mesa 22.3.6", 3, 2, false},
        {"OpenGL ES-CM 1.1 Mesa 22.3.6", 1, 1, true}, {"OpenGL ES-CM 1.0", 1, 0, true},
        {"OpenGL ES 1.1", 0, 0, false},       {"OpenGL ES-CM 2.0", 0, 0, false},
        {"4.6 Mesa", 0, 0, false},            {"", 0, 0, false},
        {nullptr, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        // The outputs start at values no case expects, or, for cm, at the opposite of the refused
        // result. A parser that returned early without writing them would fail.
        int major = -1, minor = -1;
        bool cm = true;
        vxg::parseGlVersion(c.text, &major, &minor, &cm);
        EXPECT_EQ(major, c.major) << (c.text ? c.text : "null");
        EXPECT_EQ(minor, c.minor) << (c.text ? c.text : "null");
        EXPECT_EQ(cm, c.cm) << (c.text ? c.text : "null");
    }
}

TEST_F(VisualContext, FreeMemoryIsPagesTimesPageSizeIn64Bits)
{
    uint64_t bytes = kqGetAvailableMemory();
    EXPECT_GT(bytes, 0u);
    // Larger pages pass as well, as long as their size is a multiple of 4096.
    EXPECT_EQ(bytes % 4096u, 0u);
}

TEST_F(VisualContext, AtSixtyFramesASecondTheFrameRateTextFormsAboutEveryNinetyFrames)
{
    kqVisualContext* vc = create();
    ASSERT_NE(vc, nullptr);
    vc->_commandLineFrameRate = false;
    std::vector<int> formedAt;
    std::string last;
    // 300 frames of 1/60 s make 5 s, enough for several periods of 1.5 s. A frame is noted only
    // when the text differs from the last one seen.
    for (int frame = 1; frame <= 300; ++frame)
    {
        vc->updateFrameRate(1.0f / 60.0f);
        if (last != vc->_frameRateText)
        {
            last = vc->_frameRateText;
            formedAt.push_back(frame);
        }
    }
    // The text stays the same once formed; it forms at the first 1.5 s.
    ASSERT_FALSE(formedAt.empty());
    // 1.5 s at 60 frames a second is 90 frames. One frame of slack on each side allows for
    // rounding, since 1/60 is not exact in a float and the error adds up.
    EXPECT_GE(formedAt[0], 89);
    EXPECT_LE(formedAt[0], 91);
    EXPECT_EQ(last, "[60:60]  60 fps");
    vc->_primitiveCount = 10;
    for (int frame = 0; frame < 91; ++frame)
        vc->updateRenderingStats(1.0f / 60.0f);
    EXPECT_STREQ(vc->_renderingStatsText, "10 ppf");
    vc->release();
}

TEST_F(VisualContext, ASurfaceNeedsAFormatWithAGlFormatAndATextureNeedsAHandle)
{
    auto* s = static_cast<kqSurface*>(Core::kqMetaObject::createInstance(kqSurface::getClassMetaSafe(), nullptr));
    ASSERT_NE(s, nullptr);
    // This format is refused for having no GL format, and the width must still be 0 afterwards: a
    // failed configure leaves the surface's size unset.
    kqSurfaceDescription noGl{kqMetaImage::findByName("b5g6r5_zorva"), 16, 16, KQ_GFX_MULTISAMPLE_TYPE(0), true, "A"};
    EXPECT_EQ(s->configure(noGl), Core::kFailure);
    EXPECT_TRUE(reported("no GL format"));
    EXPECT_EQ(s->_width, 0);
    // A null format takes the same way out as one without a GL format: kFailure, not a crash.
    kqSurfaceDescription none{nullptr, 16, 16, KQ_GFX_MULTISAMPLE_TYPE(0), true, "B"};
    EXPECT_EQ(s->configure(none), Core::kFailure);
    kqSurfaceDescription rgba{kqMetaImage::findByName("r8g8b8a8_zorva"), 32, 8, KQ_GFX_MULTISAMPLE_TYPE(0), true, "C"};
    EXPECT_EQ(s->configure(rgba), Core::kSuccess);
    EXPECT_EQ(s->_glFormat, 0x8058u);
    EXPECT_EQ(s->_width, 32);
    EXPECT_STREQ(s->_name.c_str(), "C");
    // The refused call passes level 2 and the accepted one level 1, so the checks after the second
    // call show that its own handle and level were stored.
    EXPECT_EQ(s->setTexture(-1, 2), Core::kFailure);
    EXPECT_EQ(s->_texHandle, -1);
    EXPECT_EQ(s->setTexture(3, 1), Core::kSuccess);
    EXPECT_EQ(s->_texHandle, 3);
    EXPECT_EQ(s->_level, 1);
    s->release();
}
