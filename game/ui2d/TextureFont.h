#pragma once
// The texture font: its glyphs in one atlas texture, every glyph drawn as a textured quad.
// Glyph vertices go into two preallocated halves used in turn: the game thread fills one
// while the render thread draws the other. Only the game thread switches halves, when it
// hands the filled half to render layer 12 (flushAll); the render thread's fill is told which
// half to read and changes nothing of the font.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/gfx/device/draw/kqFill2D.h"
#include "game/ui2d/Font.h"
#include "game/ui2d/FontAtlas.h"

namespace Vyx::Game {

class TextureFont;

// The render side of texture fonts (the presentation installs one; without it fonts lay out
// and fill their halves but nothing is drawn).
class FontRenderHooks
{
public:
    virtual ~FontRenderHooks() = default;
    // The atlas texture and the scene objects that draw the font's two halves; null when they
    // cannot be made (reported by the hooks).
    virtual void* createScene(TextureFont& font, const FontAtlas& atlas) = 0;
    // Unregisters the texture (with the render context taken) and releases the scene objects.
    virtual void releaseScene(TextureFont& font, void* scene) = 0;
    // Hangs half `half` of the font (its vertex count set) into layer 12 for this frame.
    virtual void submit(TextureFont& font, void* scene, int half) = 0;
    // The device scenes are made on now (0: none). A scene made under another key is on a
    // device restarted or replaced since: the font lets it go and makes it again.
    virtual uint64_t deviceKey() { return 0; }
};

FontRenderHooks* setFontRenderHooks(FontRenderHooks* hooks);
FontRenderHooks* fontRenderHooks();

class TextureFont : public Font
{
public:
    static constexpr int kHalfVertices = int(Gfx::kqGlyphGeometryVertices); // 1536
    static constexpr int kFrameVertices = 1530;                              // 255 quads a frame

    TextureFont(const uint8_t* data, size_t size, const uint8_t* palette, int lineHeight = 0, int baseline = 0,
                int fontNumber = 0);
    ~TextureFont() override;

    void printString(const char* text, Position& cursor, int direction) override;
    void printRange(const char* first, const char* end, Position& cursor, int direction) override;
    void printChar(char c, Position& cursor) override;
    bool fillLines(const uint8_t* p, int64_t limit, Position start, Position lineStep, int direction,
                   LineFill& out) override;
    void rewindFill(int fill) override { _fill = fill; }
    // The first use builds the atlas and the scene; the last one releases them.
    void startUse() override;
    void endUse() override;

    // Once a frame, after the screen objects drew: every active font on a device other than
    // the hooks' one now makes its scene again there, and every one with vertices hands its
    // half to layer 12 and switches halves (game thread).
    static void flushAll();
    // Fonts with a use (game thread).
    static const std::vector<TextureFont*>& activeFonts();

    int useCount() const { return _useCount; }
    int side() const { return _side; }
    int fillCount() const { return _fill; }
    const float* positions(int half) const { return _positions[size_t(half & 1)].data(); }
    const uint32_t* texcoords(int half) const { return _texcoords[size_t(half & 1)].data(); }
    // What the render thread's fill reads; the game thread writes a half's counts only when it
    // hands that half over.
    Gfx::kqGlyphListsRecord& glyphRecord() { return _record; }
    int atlasSide() const { return _atlasSide; }
    // The platform's choice: 4-bit indices only on a fixed-function device.
    static void setPalettedAtlas(bool paletted);
    static bool palettedAtlas();

private:
    void releaseScene();
    // The scene let go and, for a device (key not 0), made again on it.
    void remakeScene(uint64_t key);
    template <bool kAcross>
    void fillQuads(const uint8_t* first, const uint8_t* end, Position& cursor);
    template <bool kAcross>
    void fillLinesAs(const uint8_t* p, int64_t limit, Position start, Position lineStep, LineFill& out);
    template <bool kAcross, bool kBudget>
    void fillRun(const uint8_t* first, const uint8_t* end, int32_t (&at)[4], int& bytes);

    int _useCount = 0;
    void* _scene = nullptr;
    uint64_t _sceneKey = 0; // the hooks' device key when the scene was made (or tried)
    std::array<std::vector<float>, 2> _positions;
    std::array<std::vector<uint32_t>, 2> _texcoords;
    int _fill = 0;
    int _side = 0;
    Gfx::kqGlyphListsRecord _record;
    std::vector<float> _u, _v;
    // Each character in one 64-byte row: its six texture coordinates as they go into a half
    // (its glyph's, or '-''s for a missing one; zero for a character that draws no quad) and
    // its cursor step across as a corner pair (a, 0, a, 0); down, the lanes swap.
    struct CharQuad
    {
        uint32_t texcoords[12];
        int32_t step[4];
    };
    alignas(64) CharQuad _charQuads[256] = {};
    // Each character's quad's bytes in the positions (48, or 0 when it draws none).
    uint8_t _quadBytes[256] = {};
    // kTextKinds with kTextBlank on every character whose quad is 0 bytes.
    uint8_t _lineKinds[256] = {};
    int _atlasSide = 0;
    float _cellW = 0, _cellH = 0;        // cell size - 1, pixels
    float _cellWAtlas = 0, _cellHAtlas = 0; // the same in atlas units
};

} // namespace Vyx::Game
