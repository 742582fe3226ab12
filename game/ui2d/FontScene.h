#pragma once
// The render side of texture fonts over the game's render system: each font's atlas becomes a
// texture, and each of its two halves a node (atlas bind, blending, the fill callback naming
// the half, a glyph geometry of 1536 vertices) that the frame's flush adds to layer 12. A
// render system restarted or replaced is a new device: the fonts make their scenes again on it.
#include "game/ui2d/TextureFont.h"

namespace Vyx::Game {

class GameFontRenderHooks : public FontRenderHooks
{
public:
    void* createScene(TextureFont& font, const FontAtlas& atlas) override;
    void releaseScene(TextureFont& font, void* scene) override;
    void submit(TextureFont& font, void* scene, int half) override;
    // The current render system's start-up while it is up (each start-up has its own).
    uint64_t deviceKey() override;
};

// Installs the render system's hooks (and the atlas form of its device: 4-bit indices only
// on a fixed-function device) while it lives; answers whether they are installed.
bool installGameFontHooks();
void removeGameFontHooks();

} // namespace Vyx::Game
