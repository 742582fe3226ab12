#pragma once
// Font data blocks for tests: 8 by 8 cells (one tile a glyph) unless told otherwise, glyph i's
// tiles filled with palette index (i % 15) + 1.
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "game/ui2d/Font.h"

namespace Vyx::Game::Test {

struct FontBlock
{
    std::vector<uint8_t> data;
    std::vector<uint8_t> palette = std::vector<uint8_t>(32, 0);

    // advances: character -> advance; glyphs are given in the order of the map.
    explicit FontBlock(const std::map<int, int>& advances, int lineHeight = 8, uint32_t shapeBits = 0,
                       int bytesPerGlyph = 32)
    {
        const int g = int(advances.size());
        data.assign(FontDataLayout::kTilesOffset + size_t(g) * size_t(bytesPerGlyph), 0);
        data[0] = uint8_t(bytesPerGlyph == 512 ? 0 : bytesPerGlyph);
        data[1] = uint8_t(g);
        data[2] = uint8_t(lineHeight);
        std::memcpy(&data[4], &shapeBits, 4);
        int i = 0;
        for (auto [c, a] : advances)
        {
            data[FontDataLayout::kGlyphIndexOffset + c] = uint8_t(i);
            data[FontDataLayout::kAdvanceOffset + c] = uint8_t(a);
            const uint8_t nibble = uint8_t(i % 15 + 1);
            std::memset(&data[FontDataLayout::kTilesOffset + size_t(i) * bytesPerGlyph], nibble | nibble << 4,
                        size_t(bytesPerGlyph));
            ++i;
        }
        for (int e = 1; e < 16; ++e)
        {
            const uint16_t v = uint16_t(e * 2 | (31 - e) << 5 | (e % 4) * 8 << 10);
            palette[2 * e] = uint8_t(v), palette[2 * e + 1] = uint8_t(v >> 8);
        }
    }
};

// Every printable ASCII character with the same advance, '-' among them.
inline std::map<int, int> asciiAdvances(int advance)
{
    std::map<int, int> m;
    for (int c = 32; c < 127; ++c)
        m[c] = advance;
    return m;
}

} // namespace Vyx::Game::Test
