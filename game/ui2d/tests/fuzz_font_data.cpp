// A font data block, whatever its bytes: it is refused with a reason, or a font made over it
// lays text out, fills glyph quads inside its atlas and builds its atlas without reading past
// the block. The text printed is the block's own last bytes, control codes and all.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/core/GameLog.h"
#include "game/ui2d/FontAtlas.h"
#include "game/ui2d/Printer.h"
#include "game/ui2d/TextureFont.h"

using namespace Vyx::Game;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] { return setGameLogSink([](const std::string&) {}), true; }();
    (void)quiet;
    // An exact copy, so reading one byte past the block is caught.
    std::vector<uint8_t> block(data, data + size);
    std::string error;
    const bool ok = checkFontData(block.data(), block.size(), &error);
    if (!ok && error.empty())
        std::abort();
    uint8_t palette[32];
    for (int i = 0; i < 32; ++i)
        palette[i] = uint8_t(size > size_t(i) ? data[size - 1 - size_t(i)] : i);
    TextureFont font(block.data(), block.size(), palette, 0, 0, 3);
    if (font.isValid() != ok)
        std::abort();
    std::string text(reinterpret_cast<const char*>(data) + (size > 64 ? size - 64 : 0), size > 64 ? 64 : size);
    Printer p;
    p.setRect({int(size % 300) - 20, 10, int(size % 97) - 5, 200});
    p.setFont(&font);
    p.print(text.c_str());
    (void)p.countLines(text.c_str(), int(size % 50));
    (void)p.fitText(text.c_str());
    if (font.fillCount() > TextureFont::kFrameVertices || font.fillCount() % 6 != 0)
        std::abort();
    for (int i = 0; i < font.fillCount(); ++i)
    {
        float u, v;
        std::memcpy(&u, &font.texcoords(font.side())[2 * i], 4);
        std::memcpy(&v, &font.texcoords(font.side())[2 * i + 1], 4);
        if (!(u > 0 && u < 1 && v > 0 && v < 1))
            std::abort();
    }
    if (ok)
    {
        const FontAtlas atlas = FontAtlas::build(font, size % 2 == 0);
        if (atlas.side < FontAtlas::kMinSide || atlas.u.size() != size_t(font.getGlyphCount()))
            std::abort();
    }
    font.releasePrintedUse();
    return 0;
}
