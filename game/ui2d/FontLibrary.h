#pragma once
// The game's fonts: the HUD font read from the data folder when the 2D layer is set up, the
// render side installed while a render system runs, and the once-a-frame font flush that the
// sprite service's flushFonts calls. Game thread only.
namespace Vyx::Game {

class Font;
class TextureFont;

class FontLibrary
{
public:
    static constexpr int kHudFontNumber = 1;

    // Reads the HUD font (a missing or bad file is reported; texts then print nothing) and
    // installs the render side when a render system is up. Answers whether the font is there.
    static bool setUp();
    // Drops the printers' uses, the fonts and their files, and the render side.
    static void release();
    // Hands every font's filled half to layer 12 and switches halves.
    static void flush();
    // The HUD font, or null before setUp or when it could not be read.
    static Font* hudFont();
};

} // namespace Vyx::Game
