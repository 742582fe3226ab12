#pragma once
// A frame of the game window read back on the render thread at its swap, and its PNG.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vxg {
struct Context;
}

namespace Vyx::App {

// Rows bottom first, as GL reads them; RGBA, opaque.
struct Capture
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// Render thread, the window's context current, the frame still in framebuffer 0.
Capture readWindowFrame(vxg::Context* context);
// Written beside the name and renamed into place; false with the problem named.
bool writePng(const std::filesystem::path& path, const Capture& image, std::string& problem);

} // namespace Vyx::App
