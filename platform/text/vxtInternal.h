#pragma once
// What the text library's files share: the log, a font's FreeType face and HarfBuzz font, and
// shaping a run.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/text/vxt.h"

namespace vxt
{

void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

struct Font::Impl
{
    FT_Face face = nullptr;
    hb_font_t* hb = nullptr;
    hb_buffer_t* buffer = nullptr; // reused between shapings
    float ellipsisWidth = -1.0f;   // of "…", once known
    uint64_t shapings = 0;         // runs shaped, counted for tests of the truncations' cost
    ~Impl();
};

struct ShapedGlyph
{
    uint32_t index = 0;
    uint32_t cluster = 0; // the byte offset in the run of the character it belongs to
    float advance = 0, dx = 0, dy = 0;
};

// Shapes valid UTF-8 on one line, left to right.
void shapeRun(Font& font, std::string_view text, std::vector<ShapedGlyph>* out);

} // namespace vxt
