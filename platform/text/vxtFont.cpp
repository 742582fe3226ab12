// Fonts: the table's names resolved through fontconfig to files, FreeType faces at a size, and
// HarfBuzz shaping over them.
#include <fontconfig/fontconfig.h>
#include <hb-ft.h>
#include <hb-ot.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/text/vxtInternal.h"

namespace vxt
{

namespace
{

// The result is a view into the caller's text. Dropping '\r' lets files with CRLF line ends parse.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// Fixed 26.6 to pixels.
float pixels(FT_Pos v)
{
    // 832 gives 13 pixels. HarfBuzz's positions pass through here as well, since its font takes
    // its scale from the FreeType face.
    return float(v) / 64.0f;
}

} // namespace

FontTable FontTable::defaults()
{
    FontTable t;
    t.patterns = {
        {"Brevant-Black", "DejaVu Sans:bold"},
        {"HelveticaNeue", "DejaVu Sans"},
        {"HelveticaNeue-Bold", "DejaVu Sans:bold"},
        {kSystemFont, "DejaVu Sans"},
        {kBoldSystemFont, "DejaVu Sans:bold"},
    };
    return t;
}

bool FontTable::parse(std::string_view text, std::string* error)
{
    // Entries collect here and reach the table after the last line has passed, which is what keeps
    // it unchanged on failure.
    std::map<std::string, std::string, std::less<>> added;
    int lineNumber = 0;
    size_t at = 0;
    while (at < text.size())
    {
        size_t end = text.find('\n', at);
        // A last line without a line feed ends at the text's end; `at` then moves past the size
        // and the loop stops.
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = trimmed(text.substr(at, end - at));
        at = end + 1;
        ++lineNumber;
        if (line.empty() || line.front() == '#')
            continue;
        auto fail = [&](const char* what) {
            if (error)
                *error = "line " + std::to_string(lineNumber) + ": " + what;
            return false;
        };
        // The first '=' splits the line, so a pattern may hold more of them: "A = DejaVu
        // Sans:size=12" gives the name "A" and the pattern "DejaVu Sans:size=12".
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            return fail("no '=' between a name and its pattern");
        const std::string_view name = trimmed(line.substr(0, eq)), pattern = trimmed(line.substr(eq + 1));
        if (name.empty())
            return fail("no font name before '='");
        if (pattern.empty())
            return fail("no fontconfig pattern after '='");
        if (!isValidUtf8(line))
            return fail("the line is not UTF-8");
        added[std::string(name)] = std::string(pattern);
    }
    for (auto& [name, pattern] : added)
        patterns[name] = pattern;
    return true;
}

// Members may be null, because font() drops a half-built Impl when a file fails to open or to take
// its size. The HarfBuzz font holds its own reference to the face, and FT_Done_Face gives up ours.
Font::Impl::~Impl()
{
    if (buffer)
        hb_buffer_destroy(buffer);
    if (hb)
        hb_font_destroy(hb);
    if (face)
        FT_Done_Face(face);
}

// Defined here, where Impl is complete, as the unique_ptr needs that to delete it.
Font::~Font() = default;

struct FontLibrary::State
{
    FT_Library ft = nullptr;
    bool fontconfig = false;
};

// A failed start does not throw. Without FreeType font() gives null, while hasFont() and fileOf()
// still work; without fontconfig no name gets a file.
FontLibrary::FontLibrary(FontTable table) : _state(std::make_unique<State>()), _table(std::move(table))
{
    if (FT_Init_FreeType(&_state->ft) != 0)
    {
        _state->ft = nullptr;
        log("FreeType would not start: no fonts");
    }
    _state->fontconfig = FcInit() == FcTrue;
    if (!_state->fontconfig)
        log("fontconfig would not start: no font names resolve");
}

FontLibrary::~FontLibrary()
{
    // Members are destroyed after this body, which would be too late: FT_Done_FreeType frees the
    // faces still open, and each Impl would then release its face a second time.
    _fonts.clear(); // the faces before their library
    if (_state->ft)
        FT_Done_FreeType(_state->ft);
}

// The file may be set while familyFound is false: that is fontconfig's nearest substitute.
// resolve() discards it for a table name but accepts it for the system font.
FontLibrary::Resolved FontLibrary::match(const std::string& pattern, bool* familyFound)
{
    Resolved r;
    *familyFound = false;
    if (!_state->fontconfig)
        return r;
    FcPattern* p = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
    if (!p)
        return r;
    // FcFontMatch expects both substitutions to have been applied to the pattern; without them the
    // user's configuration and the default values would not count.
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult result = FcResultNoMatch;
    FcPattern* m = FcFontMatch(nullptr, p, &result);
    if (m)
    {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch && file)
        {
            // The string belongs to the match, so it is copied before the match is destroyed.
            r.file = reinterpret_cast<const char*>(file);
            if (FcPatternGetInteger(m, FC_INDEX, 0, &index) == FcResultMatch)
                r.index = index;
        }
        // fontconfig always finds something; the name is found only when the family asked
        // for (the first of the pattern) is among the match's.
        FcChar8* wanted = nullptr;
        if (FcPatternGetString(p, FC_FAMILY, 0, &wanted) == FcResultMatch && wanted)
        {
            FcChar8* family = nullptr;
            // A font can carry several family names, such as localized ones, so the loop tries
            // them until the index runs out.
            for (int i = 0; FcPatternGetString(m, FC_FAMILY, i, &family) == FcResultMatch; ++i)
                if (FcStrCmpIgnoreCase(family, wanted) == 0)
                    *familyFound = true;
        }
        FcPatternDestroy(m);
    }
    FcPatternDestroy(p);
    *familyFound = *familyFound && !r.file.empty();
    return r;
}

// Results, fallbacks included, are kept for the library's life: hence one warning a name, and a
// font installed later goes unnoticed for names already asked. The reference stays good because
// map nodes do not move.
const FontLibrary::Resolved& FontLibrary::resolve(std::string_view name)
{
    if (auto it = _resolved.find(name); it != _resolved.end())
        return it->second;
    Resolved r;
    bool found = false;
    auto entry = _table.patterns.find(name);
    if (entry != _table.patterns.end())
    {
        r = match(entry->second, &found);
        r.exact = found;
    }
    if (!found)
    {
        const std::string shown = sanitizeUtf8(name);
        // Boldness is read from the pattern, not the name. A missing "DejaVu Sans:bold" falls back
        // to the bold system font, but a name absent from the table gets the plain one even if it
        // says bold.
        const bool bold = entry != _table.patterns.end() && entry->second.find("bold") != std::string::npos;
        auto system = _table.patterns.find(bold ? kBoldSystemFont : kSystemFont);
        bool systemFound = false;
        // Here any file will do, whether or not its family matched; "sans-serif" is tried when
        // there was no file at all.
        Resolved fallback = match(system != _table.patterns.end() ? system->second : "DejaVu Sans", &systemFound);
        if (fallback.file.empty())
            fallback = match("sans-serif", &systemFound);
        if (entry == _table.patterns.end())
            log("no font \"%s\" in the font table: %s stands in", shown.c_str(),
                fallback.file.empty() ? "nothing" : fallback.file.c_str());
        else
            log("font \"%s\" (\"%s\") is not installed: %s stands in", shown.c_str(), entry->second.c_str(),
                fallback.file.empty() ? "nothing" : fallback.file.c_str());
        r = fallback;
        r.exact = false;
    }
    return _resolved.emplace(std::string(name), r).first->second;
}

// The first question about a name may log its fallback, since it goes through resolve().
bool FontLibrary::hasFont(std::string_view name)
{
    return resolve(name).exact;
}

std::string FontLibrary::fileOf(std::string_view name)
{
    return resolve(name).file;
}

Font* FontLibrary::font(std::string_view name, float pixelSize)
{
    if (!_state->ft)
        return nullptr;
    if (!(pixelSize > 0.0f)) // NaN too
        pixelSize = 1.0f;
    pixelSize = std::min(pixelSize, 1000.0f);
    // Sizes are kept in 1/64 pixel, so 13.004 rounds to 832 and shares the font made for 13. The
    // lower bound keeps a tiny size from rounding to 0.
    const FT_F26Dot6 size26 = std::max<FT_F26Dot6>(1, FT_F26Dot6(std::lround(pixelSize * 64.0f)));
    const Resolved& r = resolve(name);
    if (r.file.empty())
        return nullptr;
    // Keyed by file, not name: two names that resolve to the same face share one Font and its id,
    // and so their atlas glyphs.
    const std::string key = r.file + "#" + std::to_string(r.index) + "@" + std::to_string(size26);
    if (auto it = _fonts.find(key); it != _fonts.end())
        return it->second.get();

    std::unique_ptr<Font> font(new Font);
    font->_impl = std::make_unique<Font::Impl>();
    Font::Impl& impl = *font->_impl;
    // Failures are not cached; each later call tries the file again and logs again.
    if (FT_New_Face(_state->ft, r.file.c_str(), r.index, &impl.face) != 0)
    {
        impl.face = nullptr;
        log("font file %s would not open", r.file.c_str());
        return nullptr;
    }
    // At 72 dpi a point is a pixel, so the size goes in as pixels. It must be set before the
    // HarfBuzz font is created, which takes its scale from the face at that moment.
    if (FT_Set_Char_Size(impl.face, 0, size26, 72, 72) != 0)
    {
        log("font file %s has no size %.2f", r.file.c_str(), double(size26) / 64.0);
        return nullptr;
    }
    impl.hb = hb_ft_font_create_referenced(impl.face);
    // HarfBuzz's own tables for advances and kerning (unhinted, as the glyphs are rasterised):
    // several times faster than asking FreeType glyph by glyph.
    hb_ot_font_set_funcs(impl.hb);
    impl.buffer = hb_buffer_create();
    font->_file = r.file;
    font->_size = float(size26) / 64.0f;
    const FT_Size_Metrics& m = impl.face->size->metrics;
    font->_ascent = pixels(m.ascender);
    font->_descent = -pixels(m.descender);
    // FreeType's descender is negative below the baseline, hence the sign change above. Line
    // height is never less than ascent plus descent: 12 and 3 with a height of 14 give 15, so
    // stacked lines do not overlap.
    font->_lineHeight = std::max(pixels(m.height), font->_ascent + font->_descent);
    font->_id = _nextId++;
    return _fonts.emplace(key, std::move(font)).first->second.get();
}

// Uses the font's one buffer, so a font cannot shape two runs at once. The glyph count may differ
// from the character count, as ligatures join and marks split; clusters lead back to the text. In
// "éa" they are 0 and 2, because é takes two bytes.
void shapeRun(Font& font, std::string_view text, std::vector<ShapedGlyph>* out)
{
    out->clear();
    if (text.empty())
        return;
    Font::Impl& impl = *font.impl();
    ++impl.shapings;
    hb_buffer_t* b = impl.buffer;
    // Drops the previous run's text together with its script, language and direction, which the
    // guess below would otherwise leave as they were.
    hb_buffer_reset(b);
    hb_buffer_add_utf8(b, text.data(), int(text.size()), 0, int(text.size()));
    hb_buffer_guess_segment_properties(b);
    // Must follow the guess, which would pick right to left for Hebrew or Arabic.
    hb_buffer_set_direction(b, HB_DIRECTION_LTR); // lines run left to right (decision 952)
    hb_shape(impl.hb, b, nullptr, 0);
    unsigned int count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(b, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(b, &count);
    out->resize(count);
    for (unsigned int i = 0; i < count; ++i)
    {
        ShapedGlyph& g = (*out)[i];
        g.index = info[i].codepoint;
        g.cluster = info[i].cluster;
        g.advance = pixels(pos[i].x_advance);
        g.dx = pixels(pos[i].x_offset);
        g.dy = -pixels(pos[i].y_offset); // y down
    }
}

} // namespace vxt
