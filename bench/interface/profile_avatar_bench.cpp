// The photo booth's picture from its request to both views reloaded (the render system's
// screenshot on the surfaceless ES 2 device, written as "avatarFullBody.png", then the booth's
// "ScreenShotCaptured": both pictures decoded into their views), against the same screenshot
// taken directly. Over the built data folder's interface bundle and avatar data.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#define VQ_SAMPLE_DATA VQ_GAME_DATA
#include "engine/attrs/catalogue/kqAttrsRegistration.h"
#include "engine/core/text/kqRegistry.h"
#include "engine/display/catalogue/kqDisplayRegistration.h"
#include "engine/gfx/catalogue/kqGfxRegistration.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/sg/catalogue/kqSgRegistration.h"
#include "game/presentation/RenderTargets.h"
#include "game/presentation/SlideShowManager.h"
#include "interface/kit/control/ImageView.h"
#include "interface/profile/avatar/PhotoSelectionViewController.h"
#include "interface/profile/tests/support_avatar_world.h"
#include "platform/gfx/vxg.h"

namespace {

using namespace Vyx;
namespace fs = std::filesystem;

// The render system's own host, its pictures written into the bench's folder; the
// notification goes to whoever asks.
class BenchHost : public Game::RenderSystemScreenshotHost
{
public:
    using RenderSystemScreenshotHost::RenderSystemScreenshotHost;
    void drawModes() override
    {
        _render.requestSceneDraw(true);
        _render.requestSlideCopy();
    }
    std::string documentsFolder() const override { return folder; }
    void postNotification(const char* event) override
    {
        if (told)
            told(event);
    }
    std::string folder;
    std::function<void(const char*)> told;
};

// The avatar world over the data folder with a render system started on the surfaceless device.
struct BoothStage
{
    std::unique_ptr<Profile::Test::AvatarWorld> world;
    std::unique_ptr<Game::RenderTargets> targets;
    std::unique_ptr<Game::GameRenderSystem> render;
    std::unique_ptr<BenchHost> host;
    fs::path folder = fs::temp_directory_path() / ("vq_booth_bench_" + std::to_string(::getpid()));
    bool ready = false;

    BoothStage()
    {
        world = std::make_unique<Profile::Test::AvatarWorld>();
        Gfx::kqGfxRegister();
        Attrs::kqAttrsRegister();
        Sg::kqSgRegisterMetaObjects();
        Display::kqDisplayRegister();
        if (!vxg::displayAvailable())
            return;
        if (Core::kqRegistry* registry = Core::kqCoreGetRegistry())
            registry->setBool("Gfx/@forceOpenGLES11", false);
        fs::create_directories(folder);
        targets = std::make_unique<Game::RenderTargets>();
        render = std::make_unique<Game::GameRenderSystem>();
        render->setPlugin(targets.get());
        if (!render->initialiseGraphics())
            return;
        host = std::make_unique<BenchHost>(*render);
        host->folder = folder.string();
        Profile::photoBooth().documentsFolder = [this] { return folder.string(); };
        ready = true;
    }
    ~BoothStage()
    {
        host.reset();
        render.reset();
        targets.reset();
        Game::SlideShowManager::release();
        world.reset();
        Profile::resetPhotoBooth();
        std::error_code gone;
        fs::remove_all(folder, gone);
    }
};

void BM_PhotoBoothCapture(benchmark::State& state)
{
    BoothStage stage;
    if (!stage.ready)
        return state.SkipWithError("no surfaceless EGL display here");
    auto booth = stage.world->show(std::make_shared<Profile::PhotoSelectionViewController>(), "PhotoSelection");
    // The game's side, at once: message 34 takes the picture, its notification reaches the booth.
    Shell::VQViewController::services().post = [&stage](const Game::ObjectMessage& m) {
        if (m.mType == 34)
            if (Gfx::kqImage2* picture = Game::captureScreenshot(*stage.host, m.data<const Game::ScreenshotRequest>()))
                picture->release();
    };
    stage.host->told = [&booth](const char* event) { booth->gameMessage(event); };
    for (auto _ : state)
    {
        booth->captureScreenShot();
        benchmark::DoNotOptimize(booth->bodyScreenShotImageView()->image());
    }
    if (!booth->fullBodyShown())
        state.SkipWithError("the booth showed no picture");
    stage.host->told = nullptr;
}
BENCHMARK(BM_PhotoBoothCapture)->Unit(benchmark::kMillisecond);

void BM_TakeScreenShot_Direct(benchmark::State& state)
{
    BoothStage stage;
    if (!stage.ready)
        return state.SkipWithError("no surfaceless EGL display here");
    Game::ScreenshotRequest request;
    request.width = 164, request.height = 402, request.fileName = "avatarFullBody.png";
    for (auto _ : state)
        if (Gfx::kqImage2* picture = Game::captureScreenshot(*stage.host, &request))
            picture->release();
}
BENCHMARK(BM_TakeScreenShot_Direct)->Unit(benchmark::kMillisecond);

} // namespace
