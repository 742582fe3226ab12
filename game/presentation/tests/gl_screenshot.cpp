// A screenshot through a started render system on the surfaceless ES 2 device: a test scene
// that asks for the scene draw and the slide copy is drawn into the avatar slide, copied,
// composed into the scene target and read there; the 164 x 402 picture is compared with
// tests/golden/screenshot_164x402.png within 2 per channel (VYX_GOLDEN_UPDATE=1 writes it).
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <array>
#include <filesystem>
#include <vector>

#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/core/system/kqCore.h"
#include "engine/core/system/tests/support_source_path.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/display/catalogue/kqDisplayRegistration.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "game/core/GameLog.h"
#include "game/data/SystemData.h"
#include "game/presentation/RenderTargets.h"
#include "game/presentation/SlideShowManager.h"
#include "platform/gfx/vxg.h"

using namespace Vyx;
using namespace Vyx::Game;
namespace fs = std::filesystem;

namespace
{

fs::path goldenFile()
{
    return fs::path(Vyx::Core::Test::kqTestSourcePath(__FILE__)).parent_path() / "golden" /
           "screenshot_164x402.png";
}

// The scene: the avatar slide cleared black, a red quad over all of it and a green one over
// its top-left quarter, as a mode would draw it; it asks for the slide pass and the copy.
class SceneHost : public RenderSystemScreenshotHost
{
public:
    using RenderSystemScreenshotHost::RenderSystemScreenshotHost;
    // A mode owns what it draws: the render thread reads it after the layer lets it go.
    ~SceneHost() override
    {
        for (Sg::kqAttrSet* s : _held)
            s->release();
    }
    void drawModes() override
    {
        const float w = float(_render.getSlideWidth()), h = float(_render.getSlideHeight());
        quad(0, 0, w, h, {1, 0, 0, 1});
        quad(0, 0, w / 2, h / 2, {0, 1, 0, 1});
        _render.requestSceneDraw(true);
        _render.requestSlideCopy();
        ++draws;
    }
    void documentsFolder(std::string folder) { _folder = std::move(folder); }
    std::string documentsFolder() const override { return _folder; }
    void postNotification(const char* event) override { posted.push_back(event); }
    int draws = 0;
    std::vector<std::string> posted;

private:
    void quad(float x, float y, float w, float h, Math::kqVec4f colour)
    {
        Sg::kqAttrSet* set = Sg::kqAttrSet::instantiateFromPool(nullptr);
        set->_trigger = true;
        auto* untextured = Attrs::kqTextureStateAttr::instantiateFromPool(nullptr);
        untextured->_enabled = false, untextured->_unitID = 0;
        auto* c = Attrs::kqColorAttr::instantiateFromPool(nullptr);
        c->_color = colour;
        set->appendAttr(untextured);
        set->appendAttr(c);
        untextured->release(), c->release();
        Sg::kqGeometry* q = createScreenQuad(nullptr, x, y, w, h, 1, 1); // set up where it is drawn
        set->appendChild(q);
        q->release();
        _render.addToLayer(set, kLayerAvatar);
        _held.push_back(set);
    }
    std::string _folder;
    std::vector<Sg::kqAttrSet*> _held;
};

class GlScreenshot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        Gfx::kqGfxRegister();
        Attrs::kqAttrsRegister();
        Sg::kqSgRegisterMetaObjects();
        Display::kqDisplayRegister();
        Data::SystemData::getClassMetaSafe();
        folder = fs::temp_directory_path() / ("vq_gl_screenshot_" + std::to_string(::getpid()));
        fs::remove_all(folder);
    }
    void TearDown() override
    {
        render.reset();
        targets.reset();
        // The screenshot's look lookup makes the slide-show manager: it goes with this Core.
        SlideShowManager::release();
        fs::remove_all(folder);
        Core::kqCoreUnregister();
    }
    // The render system with its render targets plugged in, on a programmable GL context;
    // skips where no display is.
    void startRenderSystem()
    {
        if (!vxg::displayAvailable())
            GTEST_SKIP() << "no surfaceless EGL display here";
        if (Core::kqRegistry* registry = Core::kqCoreGetRegistry())
            registry->setBool("Gfx/@forceOpenGLES11", false);
        targets = std::make_unique<RenderTargets>();
        render = std::make_unique<GameRenderSystem>();
        render->setPlugin(targets.get());
        ASSERT_TRUE(render->initialiseGraphics());
    }

    std::unique_ptr<RenderTargets> targets;
    std::unique_ptr<GameRenderSystem> render;
    fs::path folder;
};

bool readPng(const fs::path& p, std::vector<uint8_t>& rgba, uint32_t& w, uint32_t& h)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, p.c_str()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    w = image.width, h = image.height;
    rgba.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr) != 0;
}

} // namespace

TEST_F(GlScreenshot, TheCaptureFrameIsTheSlideCompositeScaledAndWritten)
{
    startRenderSystem();
    if (IsSkipped() || HasFatalFailure())
        return;
    render->setProgressiveDraw(true);

    SceneHost host(*render);
    host.documentsFolder(folder.string());
    ScreenshotRequest request;
    request.width = 164, request.height = 402, request.fileName = "avatarFullBody.png";
    Gfx::kqImage2* picture = captureScreenshot(host, &request);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->_width, 164);
    EXPECT_EQ(picture->_height, 402);
    picture->release();
    EXPECT_EQ(host.draws, 1);
    EXPECT_EQ(host.posted, std::vector<std::string>{"ScreenShotCaptured"});
    EXPECT_FALSE(render->isSlideShowMode());
    EXPECT_TRUE(render->isProgressiveDraw());

    std::vector<uint8_t> written, golden;
    uint32_t w = 0, h = 0, gw = 0, gh = 0;
    ASSERT_TRUE(readPng(folder / "avatarFullBody.png", written, w, h));
    ASSERT_EQ(w, 164u);
    ASSERT_EQ(h, 402u);
    // The slide's top-left quarter (256 x 256 of the 320 x 480 picture) is green, upright.
    auto at = [&](uint32_t x, uint32_t y) { return &written[(size_t(y) * w + x) * 4]; };
    for (auto [x, y, r, g] : {std::array<int, 4>{10, 10, 0, 255}, {128, 210, 0, 255}, {133, 10, 255, 0},
                              {10, 218, 255, 0}, {163, 401, 255, 0}})
    {
        EXPECT_NEAR(at(uint32_t(x), uint32_t(y))[0], r, 2) << x << "," << y;
        EXPECT_NEAR(at(uint32_t(x), uint32_t(y))[1], g, 2) << x << "," << y;
    }
    if (std::getenv("VYX_GOLDEN_UPDATE"))
    {
        fs::create_directories(goldenFile().parent_path());
        fs::copy_file(folder / "avatarFullBody.png", goldenFile(), fs::copy_options::overwrite_existing);
        GTEST_SKIP() << "wrote " << goldenFile();
    }
    ASSERT_TRUE(readPng(goldenFile(), golden, gw, gh)) << goldenFile();
    ASSERT_EQ(golden.size(), written.size());
    size_t off = 0;
    for (size_t i = 0; i < golden.size(); ++i)
        off += std::abs(int(golden[i]) - int(written[i])) > 2 ? 1 : 0;
    EXPECT_EQ(off, 0u);
}

// The mode manager's message 34 reaches the capture through the render system's plug-in: the
// layers and switches are as before and the photo screen is told.
TEST_F(GlScreenshot, TheRenderSystemHandsTheRequestToItsRenderTargets)
{
    startRenderSystem();
    if (IsSkipped() || HasFatalFailure())
        return;
    LocalNotificationCentre centre;
    NotificationCentre* oldCentre = gameServices().notifications;
    gameServices().notifications = &centre;
    std::vector<std::string> events;
    centre.addObserver("gameNotifyXcode", [&](const std::string&, const std::string& value) { events.push_back(value); });
    Sg::kqAttrSet* layer11 = render->getLayerAttrSet(11);
    Sg::kqAttrSet* layer12 = render->getLayerAttrSet(12);
    ScreenshotRequest request; // 320 x 480, no file
    render->captureScreenshot(&request);
    gameServices().notifications = oldCentre;
    EXPECT_EQ(events, std::vector<std::string>{"ScreenShotCaptured"});
    EXPECT_EQ(render->getLayerAttrSet(11), layer11);
    EXPECT_EQ(render->getLayerAttrSet(12), layer12);
    EXPECT_EQ(render->getLayerAttrSet(kScreenshotCaptureLayer)->getChildCount(), 1) << "only the composite";
    EXPECT_FALSE(render->isSlideShowMode());
}
