#pragma once
// The play screens' golden cases: on the GL device test's 320x480 surfaceless EGL surface, the
// window's view tree drawn through the kit and compared with golden/<name>.png within 2 per
// channel on all but 0.1 % of the pixels. VYX_GOLDEN_UPDATE=1 writes the PNGs instead.
#include <filesystem>
#include <string>

#include "engine/core/system/tests/support_source_path.h"
#include "engine/gfx/device/draw/kqDeviceDrawServices.h"
#include "engine/gfx/device/tests/support_gl_device.h"
#include "engine/gfx/device/tests/support_golden.h"
#include "interface/kit/draw/tests/support_kit_golden.h"
#include "interface/kit/text/VxtTextRenderer.h"
#include "interface/kit/view/Window.h"

namespace Vyx::Play::Test {

// The golden folder is the one beside the calling test's source.
class PlayGoldenTest : public Gfx::Test::GlDeviceTest
{
protected:
    void expectGolden(Kit::Window& window, const std::string& name, const char* caller = __builtin_FILE())
    {
        const std::filesystem::path golden =
            std::filesystem::path(Core::Test::kqTestSourcePath(caller)).parent_path() / "golden";
        Gfx::Test::expectGoldenImage(golden / (name + ".png"), name, Kit::Test::drawGoldenViewTree(*device(), window),
                                     size_t(Gfx::Test::kGoldenW) * Gfx::Test::kGoldenH / 1000);
    }
};

// The device's drawing services and vxt's text for the span of a case, made once the device
// is open (KQ_OPEN_GL_DEVICE).
struct GoldenDrawing
{
    GoldenDrawing()
    {
        Gfx::kqSetDrawServices(Gfx::kqGetDeviceDrawServices());
        Kit::TextRenderer::install(&text);
    }
    ~GoldenDrawing()
    {
        Kit::TextRenderer::install(nullptr);
        Gfx::kqSetDrawServices(nullptr);
    }
    GoldenDrawing(const GoldenDrawing&) = delete;
    GoldenDrawing& operator=(const GoldenDrawing&) = delete;
    Kit::VxtTextRenderer text;
};

} // namespace Vyx::Play::Test
