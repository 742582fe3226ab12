#pragma once
// Golden frames of the render system: framebuffer 0 read on the render thread at the end of
// one frame (an attribute the frame's last hook appends), compared with a PNG of the test
// folder's golden/ within 2 per channel; VYX_GOLDEN_UPDATE=1 writes the PNG instead.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/attrs/state/kqFrameAttrs.h"
#include "engine/gfx/device/tests/support_golden.h"
#include "game/presentation/RenderSystem.h"

namespace Vyx::Game::Test {

inline constexpr int kFrameW = 320, kFrameH = 480;

// Top row first.
inline std::vector<uint8_t> drawAndCapture(GameRenderSystem& r)
{
    struct Target
    {
        std::vector<uint8_t> rgba;
    } target;
    auto read = [](Gfx::kqVisualContext*, void* data) {
        static_cast<Target*>(data)->rgba = Gfx::Test::readGoldenSurface();
    };
    Attrs::kqCallbackAttr* call = Attrs::kqCallbackAttr::instantiateFromPool(nullptr);
    call->_callbackFunction = reinterpret_cast<void*>(+read);
    call->_userData = &target;
    const int32_t id = r.addBeforeSubmitHook([call](GameRenderSystem& rs) { rs.appendToRenderQueue(call); });
    r.drawFrame();
    r.removeFrameHook(id);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (r.getDrawnFrames() < r.getSubmittedFrames() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    r.drawFrame(); // the frame read is surely done once the next one was handed over
    while (r.getDrawnFrames() < r.getSubmittedFrames() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    call->release();
    return target.rgba;
}

inline bool writeFramePng(const std::filesystem::path& p, const std::vector<uint8_t>& rgba)
{
    return Gfx::Test::writeGoldenPng(p, rgba);
}

inline bool readFramePng(const std::filesystem::path& p, std::vector<uint8_t>& rgba)
{
    return Gfx::Test::readGoldenPng(p, rgba);
}

// Compares with golden/<name>.png beside the calling test file (or writes it).
inline void expectGoldenFrame(const std::filesystem::path& folder, const std::string& name,
                              const std::vector<uint8_t>& actual)
{
    ASSERT_EQ(actual.size(), size_t(kFrameW) * kFrameH * 4) << name << ": no frame was read";
    const std::filesystem::path golden = folder / "golden" / (name + ".png");
    const char* update = std::getenv("VYX_GOLDEN_UPDATE");
    if (update && std::string(update) == "1")
    {
        EXPECT_TRUE(writeFramePng(golden, actual)) << golden;
        return;
    }
    std::vector<uint8_t> expected;
    ASSERT_TRUE(readFramePng(golden, expected)) << "no golden image " << golden;
    size_t off = 0;
    for (size_t i = 0; i < actual.size(); ++i)
        off += std::abs(int(actual[i]) - int(expected[i])) > 2;
    EXPECT_EQ(off, 0u) << name << ": " << off << " channels differ by more than 2";
    if (off)
        writeFramePng(name + "_actual.png", actual);
}

} // namespace Vyx::Game::Test
