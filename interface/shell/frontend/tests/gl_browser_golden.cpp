// The web browser screen on a page of the online test server, drawn through vxt on a 320x480
// surfaceless EGL surface on the virtual kit clock, compared with golden/<case>.png within 2
// per channel on all but 0.1 % of the pixels. VYX_GOLDEN_UPDATE=1 writes the PNG instead.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/system/tests/support_source_path.h"
#include "engine/gfx/device/draw/kqDeviceDrawServices.h"
#include "engine/gfx/device/tests/support_gl_device.h"
#include "engine/gfx/device/tests/support_golden.h"
#include "interface/kit/draw/tests/support_kit_golden.h"
#include "interface/kit/text/VxtTextRenderer.h"
#include "interface/kit/web/WebView.h"
#include "interface/shell/frontend/WebBrowser.h"
#include "interface/shell/frontend/tests/support_frontend.h"

using namespace Vyx;
using namespace Vyx::Kit;

namespace
{

const char* kPage = R"html(<html><head><title>New songs</title>
<style>
body { background: #fbf6ea; margin: 14px; }
h1 { color: #1f3c7a; font-size: 26px; border-bottom: 3px solid #1f3c7a; }
.box { background: #7a1f3c; color: #ffffff; padding: 8px; border: 2px solid #e0b030; }
</style></head><body>
<h1>New songs</h1>
<p>Three new songs are in the store this week, each with all four difficulties.</p>
<div class="box">Play them first in the main menu.</div>
<ul><li>Harbour lights</li><li>Copper wire</li><li>Night bus</li></ul>
</body></html>)html";

class BrowserGolden : public Gfx::Test::GlDeviceTest
{
protected:
    std::vector<uint8_t> draw(Window& window) { return Kit::Test::drawGoldenViewTree(*device(), window); }
};

} // namespace

TEST_F(BrowserGolden, TheBrowserOnALoopbackPage)
{
    KQ_OPEN_GL_DEVICE();
    Gfx::kqSetDrawServices(Gfx::kqGetDeviceDrawServices());
    VxtTextRenderer text;
    TextRenderer::install(&text);
    {
        Shell::Test::FrontEndStage stage;
        stage.server.putFile("/promo.html", std::vector<uint8_t>(kPage, kPage + strlen(kPage)));
        auto screen = std::make_shared<Shell::WebBrowserViewController>();
        screen->setNibName("WebBrowser");
        screen->setURL(stage.server.url("/promo.html"));
        stage.navigation->pushViewController(screen, false);
        stage.passes(1);
        ASSERT_TRUE(stage.passUntil([&] { return screen->webView() && !screen->webView()->isLoading(); }));
        // The bottom panel's slide and the spinner's stop have settled.
        stage.passSeconds(1.5);
        ASSERT_EQ(screen->webView()->title(), "New songs");
        const std::filesystem::path golden =
            std::filesystem::path(Core::Test::kqTestSourcePath(__FILE__)).parent_path() / "golden";
        Gfx::Test::expectGoldenImage(golden / "frontend_browser_es2.png", "frontend_browser_es2", draw(stage.window),
                                     size_t(Gfx::Test::kGoldenW) * Gfx::Test::kGoldenH / 1000);
    }
    TextRenderer::install(nullptr);
    Gfx::kqSetDrawServices(nullptr);
}
