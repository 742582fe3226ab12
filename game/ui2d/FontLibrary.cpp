/*
 * Keeps the HUD font together with the two raw files it reads from. setUp installs the render
 * hooks, loads both files and makes the font over them; a failure at either stage gives the files
 * back and leaves no font. release goes the other way: the font, then its files, then the hooks.
 */
#include "game/ui2d/FontLibrary.h"

#include <cstring>
#include <memory>
#include <string>

#include "game/core/FileSystem.h"
#include "game/core/GameLog.h"
#include "game/ui2d/FontHud.h"
#include "game/ui2d/FontScene.h"
#include "game/ui2d/TextureFont.h"

namespace Vyx::Game {

namespace {

// The font borrows data and palette, so both buffers must outlive it.
struct Loaded
{
    void* data = nullptr;
    int64_t dataSize = 0;
    void* palette = nullptr;
    std::unique_ptr<TextureFont> font;
};

Loaded gHud;

void releaseFiles(Loaded& l)
{
    if (l.data)
        FileSystem::getInstance().releaseRawFile(l.data);
    if (l.palette)
        FileSystem::getInstance().releaseRawFile(l.palette);
    l.data = l.palette = nullptr;
    l.dataSize = 0;
}

} // namespace

bool FontLibrary::setUp()
{
    // Ahead of the early return, so calling setUp again can install the hooks for a render system
    // that came up after the font was read. The font is made even when there is none.
    installGameFontHooks();
    if (gHud.font)
        return true;
    FileSystem& fs = FileSystem::getInstance();
    int64_t paletteSize = 0;
    gHud.data = fs.loadRawFile(HudFontFiles::kData, true, &gHud.dataSize);
    gHud.palette = fs.loadRawFile(HudFontFiles::kPalette, true, &paletteSize);
    if (!gHud.data || !gHud.palette || paletteSize < HudFontFiles::kPaletteBytes)
    {
        VQ_ERROR("Font", "the HUD font '%s' with its palette '%s' could not be read%s; HUD texts print nothing",
                 HudFontFiles::kData, HudFontFiles::kPalette,
                 gHud.palette && paletteSize < HudFontFiles::kPaletteBytes ? " (the palette is short)" : "");
        // One of the two files may have loaded, and the next setUp would overwrite its pointer.
        releaseFiles(gHud);
        return false;
    }
    auto font = std::make_unique<TextureFont>(static_cast<const uint8_t*>(gHud.data), size_t(gHud.dataSize),
                                              static_cast<const uint8_t*>(gHud.palette), 0, 0, kHudFontNumber);
    if (!font->isValid())
    {
        // The font reported what is wrong with its data.
        font.reset();
        releaseFiles(gHud);
        return false;
    }
    gHud.font = std::move(font);
    return true;
}

void FontLibrary::release()
{
    if (gHud.font)
    {
        // The use taken by the first print is ended while the font, its files and the hooks are
        // all still there.
        gHud.font->releasePrintedUse();
        gHud.font.reset();
    }
    releaseFiles(gHud);
    removeGameFontHooks();
}

void FontLibrary::flush()
{
    TextureFont::flushAll();
}

Font* FontLibrary::hudFont()
{
    return gHud.font.get();
}

} // namespace Vyx::Game
