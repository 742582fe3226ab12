#pragma once
// The HUD font: the project's own 5 by 7 pixel letters drawn twice their size into 16 by 16
// cells, white with a dark shadow. vqcontent writes it into the data folder (its data block
// and palette files); the game reads those files.
#include <cstdint>
#include <string>
#include <vector>

namespace Vyx::Game {

struct HudFontFiles
{
    static constexpr const char* kData = "Fonts/Hud.font";
    static constexpr const char* kPalette = "Fonts/Hud.palette";
    static constexpr int kLineHeight = 16;
    static constexpr int kPaletteBytes = 32;
};

// The font data block (header, tables, tiles) and its 16-entry palette.
std::vector<uint8_t> buildHudFontData();
std::vector<uint8_t> buildHudFontPalette();

} // namespace Vyx::Game
