#pragma once
// Images the build makes for the names the sample data holds (icons, banners), and the 2D
// layer's content: the sprite sheets (PNG pictures with their cell files), the sprite
// animation tables, the highway texture and its archive, and the missing-material file. All
// drawn by code here, so the content needs no drawn art.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace Vyx::Game::Content {

// An RGBA picture of width x height (rows top first) as a PNG file; null when written, else
// the problem.
const char* writeRgbaPng(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& topFirst);

// writeRgbaPng that answers false with "cannot be written as PNG: <problem>" in *error.
bool writePicture(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& topFirst,
                  std::string* error);

// A picture's name and the size the screens draw it at.
struct PictureSize
{
    const char* name;
    uint32_t width, height;
};
// The size the table gives the leaf; false, the size untouched, for a leaf it does not name.
bool sizeFromTable(std::span<const PictureSize> table, const std::string& leaf, uint32_t& width, uint32_t& height);
// The number after the prefix; -1 unless the leaf is the prefix, decimal digits and ".png".
int32_t numberedFrame(const std::string& leaf, const std::string& prefix);

// A 32 x 32 RGBA picture whose colours follow seed; false with the reason in *error.
bool writeImage(const std::string& path, uint32_t seed, std::string* error);

// A square RGBA picture of side x side pixels (rows from the top); false with the reason.
bool writeSquarePicture(const std::filesystem::path& path, int side, const std::vector<uint8_t>& rgba,
                        std::string* error);

// The lanes' flat gem colours (red, green, blue bytes), left to right.
inline constexpr uint8_t kLaneColours[4][3] = {{40, 200, 60}, {220, 40, 40}, {240, 220, 40}, {40, 110, 240}};

// Under dataRoot (OUT/Data): "Sprites/*.png" and their sheet files "Sprites/*.kqx", the tables
// "Sprites/Animations_3gs.kqx" and "Sprites/Animations_2g.kqx". False with the reason.
bool writeSpriteContent(const std::filesystem::path& dataRoot, std::string* error);
// Platform files of images (inside the build's session, the game's classes registered):
// "Materials/missing.kqz" and the texture archive "Textures.kqa" holding
// "Data/Textures/highway.kqz". False with the reason.
bool writeTextureContent(const std::filesystem::path& dataRoot, const std::filesystem::path& appFolder,
                         std::string* error);

} // namespace Vyx::Game::Content
