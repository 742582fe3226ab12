// A two-page web view served by the online test server, drawn through vxt on a 320x480
// surfaceless EGL surface on the virtual kit clock: page one, its link tapped, page two (with
// a PNG image), then back to page one, compared with golden/<case>.png within 2 per channel
// on all but 0.1 % of the pixels. VYX_GOLDEN_UPDATE=1 writes the PNGs instead.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/system/tests/support_source_path.h"
#include "engine/gfx/device/draw/kqDeviceDrawServices.h"
#include "engine/gfx/device/tests/support_gl_device.h"
#include "engine/gfx/device/tests/support_golden.h"
#include "interface/kit/draw/tests/support_kit_golden.h"
#include "interface/kit/text/VxtTextRenderer.h"
#include "interface/kit/web/tests/support_web.h"

using namespace Vyx;
using namespace Vyx::Kit;

namespace
{

std::filesystem::path goldenDir()
{
    return std::filesystem::path(Core::Test::kqTestSourcePath(__FILE__)).parent_path() / "golden";
}

const char* kPageOne = R"html(<html><head><title>Tour dates</title>
<style>
body { background: #f4f0e6; margin: 12px; }
h1 { color: #7a1f1f; font-size: 26px; border-bottom: 3px solid #7a1f1f; }
.box { background: #20406a; color: #ffffff; padding: 8px; border: 2px solid #d0a020; }
a.next { display: block; background: #d0a020; color: #000000; padding: 10px; text-align: center; }
</style></head><body>
<h1>Tour dates</h1>
<p>The band plays <b>six</b> nights this spring, with a new set on every one of them.</p>
<div class="box">Tickets open on Friday.</div>
<ul><li>North hall</li><li>Harbour stage</li><li>Old mill</li></ul>
<a class="next" href="two.html">The set list</a>
</body></html>)html";

const char* kPageTwo = R"html(<html><head><title>Set list</title>
<style>
body { background: #10141c; color: #e8e8e8; margin: 12px; }
h2 { color: #50c8ff; }
td { padding: 4px; border: 1px solid #506070; }
</style></head><body>
<h2>Set list</h2>
<p><img src="/art.png" style="float: left; margin-right: 8px">Opening with the slow one, closing loud.</p>
<ol><li>First light</li><li>Iron road</li><li>Last call</li></ol>
<table><tr><td>Length</td><td>48 min</td></tr><tr><td>Encore</td><td>yes</td></tr></table>
</body></html>)html";

class WebGolden : public Gfx::Test::GlDeviceTest
{
protected:
    std::vector<uint8_t> draw(Kit::Test::WebStage& s)
    {
        return Kit::Test::drawGoldenViewTree(*device(), s.scene.window);
    }
    void expectGolden(const std::vector<uint8_t>& actual, const char* name)
    {
        Gfx::Test::expectGoldenImage(goldenDir() / (std::string(name) + ".png"), name, actual,
                                     size_t(Gfx::Test::kGoldenW) * Gfx::Test::kGoldenH / 1000);
    }
};

} // namespace

TEST_F(WebGolden, TwoPagesALinkAndBack)
{
    KQ_OPEN_GL_DEVICE();
    Gfx::kqSetDrawServices(Gfx::kqGetDeviceDrawServices());
    VxtTextRenderer text;
    TextRenderer::install(&text);
    {
        Kit::Test::WebStage s;
        s.put("/one.html", kPageOne);
        s.put("/two.html", kPageTwo);
        s.server.putFile("/art.png", Kit::Test::solidPng(48, 48, 200, 60, 160));

        s.web->loadRequest(s.server.url("/one.html"));
        ASSERT_TRUE(s.settle());
        ASSERT_EQ(s.web->title(), "Tour dates");
        const std::vector<uint8_t> one = draw(s);
        expectGolden(one, "kit_web_one_es2");

        // The link is the page's last block: tap where the page puts it.
        s.tap({160, 305});
        ASSERT_TRUE(s.settle());
        ASSERT_EQ(s.web->title(), "Set list");
        expectGolden(draw(s), "kit_web_two_es2");

        s.web->goBack();
        ASSERT_TRUE(s.settle());
        EXPECT_EQ(s.web->title(), "Tour dates");
        expectGolden(draw(s), "kit_web_one_es2");
    }
    TextRenderer::install(nullptr);
    Gfx::kqSetDrawServices(nullptr);
}
