#pragma once
// A frame read back from the game's framebuffer (rows as GL reads them, RGBA) and its PNG,
// written through the engine's writer beside the name and renamed into place.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Vyx::App {

struct Capture
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// False with the problem named; a failed write leaves the name as it was.
bool writePng(const std::filesystem::path& path, const Capture& image, std::string& problem);

} // namespace Vyx::App
