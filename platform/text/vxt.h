#pragma once
// vxt: text on this host. Fonts by name through a font table (a name is a fontconfig pattern,
// resolved to a file; a name missing from the table, or whose family is not installed, falls
// back to the system font, logged once), FreeType faces at a pixel size, HarfBuzz shaping of
// UTF-8, line layout into a width (alignment, line-break modes, a line count) and measuring,
// and a glyph atlas: A8 glyphs packed into a texture-sized bitmap with their UV rectangles.
// No GL here: the kit uploads the atlas through the render device.
//
// Text is UTF-8; bytes that are not (a bad lead, a cut or overlong sequence, a surrogate)
// are each replaced by U+FFFD before anything else sees them. Lines run left to right.
// A FontLibrary, its fonts and the atlases filled from them belong to one thread at a time.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vxt
{

// Where warnings go (a name that fell back, a file that would not open). The default writes
// "vxt: TEXT" to stderr; null restores it.
using LogFunction = void (*)(const char* text);
void setLogFunction(LogFunction fn);

// ---- UTF-8 -----------------------------------------------------------------------------
inline constexpr char32_t kReplacement = 0xFFFD;
bool isValidUtf8(std::string_view text);
// The text with every ill-formed subsequence (as the Unicode standard's "maximal subpart")
// replaced by U+FFFD; valid text comes back unchanged.
std::string sanitizeUtf8(std::string_view text);
// The code point at `pos` of valid UTF-8, advancing `pos` past it.
char32_t nextCodePoint(std::string_view text, size_t& pos);
void appendUtf8(std::string& out, char32_t cp);
// A letter, mark or number of any script (Unicode general categories L*, M* and N*).
bool isAlphanumeric(char32_t cp);
// Bytes as an error message quotes them: printable ASCII as it is, every other byte as \xNN,
// cut after `most` characters with "...".
std::string printableExcerpt(std::string_view bytes, size_t most = 32);

// ---- fonts -----------------------------------------------------------------------------
// Font names and their fontconfig patterns ("DejaVu Sans:bold"). The text form is a line a
// name: `NAME = PATTERN`; `#` starts a comment line; blank lines are skipped.
struct FontTable
{
    std::map<std::string, std::string, std::less<>> patterns;
    // The game's names over DejaVu: "Brevant-Black", "HelveticaNeue", "HelveticaNeue-Bold",
    // "system", "system-bold".
    static FontTable defaults();
    // Adds the text's entries (a later line wins). False with "line N: problem" in error;
    // the table is then unchanged.
    bool parse(std::string_view text, std::string* error);
};

inline constexpr const char* kSystemFont = "system";
inline constexpr const char* kBoldSystemFont = "system-bold";

class FontLibrary;

// One face at one size. Metrics in pixels (the kit's points on this host), y down from the
// top of a line: the baseline lies `ascent` below it, a line is `lineHeight` high.
class Font
{
public:
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    float size() const { return _size; }
    float ascent() const { return _ascent; }
    float descent() const { return _descent; } // positive: below the baseline
    float lineHeight() const { return _lineHeight; }
    const std::string& file() const { return _file; }
    uint32_t id() const { return _id; } // unique within the library: atlas keys

    struct Impl;
    Impl* impl() const { return _impl.get(); }

private:
    friend class FontLibrary;
    Font() = default;
    std::unique_ptr<Impl> _impl;
    std::string _file;
    float _size = 0, _ascent = 0, _descent = 0, _lineHeight = 0;
    uint32_t _id = 0;
};

class FontLibrary
{
public:
    explicit FontLibrary(FontTable table = FontTable::defaults());
    ~FontLibrary();
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    // The named font at a pixel size (above 0, at most 1000; others are clamped into that).
    // Never null while some font file can be opened: a name that is not in the table, or
    // whose pattern's family is not installed, gives the system font (logged once a name).
    Font* font(std::string_view name, float pixelSize);
    // Whether the name is in the table and its family is installed (no fallback).
    bool hasFont(std::string_view name);
    // The file a name resolves to, after any fallback ("" when none).
    std::string fileOf(std::string_view name);

private:
    struct Resolved
    {
        std::string file;
        int index = 0;
        bool exact = false;
    };
    const Resolved& resolve(std::string_view name);
    Resolved match(const std::string& pattern, bool* familyFound);

    struct State;
    std::unique_ptr<State> _state;
    FontTable _table;
    std::map<std::string, Resolved, std::less<>> _resolved;
    std::map<std::string, std::unique_ptr<Font>> _fonts; // by file, index and size
    uint32_t _nextId = 1;
};

// ---- shaping and layout ----------------------------------------------------------------
enum class Align
{
    Left,
    Center,
    Right
};

// Word and character wrap break lines between words (a word wider than the width between its
// characters) or between any characters; text past the line count is dropped. Clip and the
// truncations wrap by word as well, and the last line the count allows, when text follows it,
// holds the rest of its paragraph on one line: cut at the width (clip: the glyphs that begin
// past it are dropped, the kit clips the last one) or shortened with "…" at its start, end
// or middle. A character is a code point with the combining marks that follow it.
enum class LineBreak
{
    WordWrap,
    CharWrap,
    Clip,
    TruncateHead,
    TruncateTail,
    TruncateMiddle
};

struct LayoutParams
{
    float width = 0;  // 0 or less: no limit (lines break only at line feeds)
    float height = 0; // 0 or less: no limit; otherwise as many lines as fit (at least one)
    int maxLines = 0; // 0: any number
    Align align = Align::Left;
    LineBreak mode = LineBreak::TruncateTail;
};

struct Glyph
{
    uint32_t index = 0; // the font's glyph index
    float x = 0, y = 0; // the pen position (on the baseline) in the layout's box
};

struct Line
{
    std::string text;   // what the line shows (with an inserted "…")
    size_t begin = 0;   // the byte range of the (sanitized) source text it came from
    size_t end = 0;
    float x = 0;        // left edge in the layout's box (after alignment)
    float width = 0;    // advance width, trailing blanks not counted
    float baseline = 0; // from the box's top
    uint32_t firstGlyph = 0, glyphCount = 0;
    bool cut = false; // clipped or truncated
};

struct Size
{
    float width = 0, height = 0;
};

struct Layout
{
    Font* font = nullptr;
    std::vector<Glyph> glyphs;
    std::vector<Line> lines;
    Size size;             // the laid-out text: widest line by the lines' height
    float boxWidth = 0;    // the width lines were aligned in (the limit, else size.width)
    bool truncated = false; // some text is not shown (lines dropped, clipped or shortened)
};

// The advance width of the text on one line (line feeds measured as blanks).
float advanceWidth(Font& font, std::string_view text);
Layout layoutText(Font& font, std::string_view text, const LayoutParams& params);
// The size the text takes on one line, and laid out into a width.
Size measure(Font& font, std::string_view text);
Size sizeForWidth(Font& font, std::string_view text, float width, LineBreak mode = LineBreak::WordWrap,
                  int maxLines = 0);
// The text when it fits the width; otherwise the longest start of it, cut at a code point
// and followed by "...", that does: the shell's truncation, measured after each code point
// dropped. "..." alone when nothing else fits.
std::string truncateToWidth(Font& font, std::string_view text, int width);

// ---- glyph atlas -----------------------------------------------------------------------
struct AtlasGlyph
{
    int x = 0, y = 0, width = 0, height = 0; // the bitmap's place in the atlas (0 x 0: blank)
    int left = 0, top = 0;                   // bitmap offset from the pen: right, and up
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;    // the place as texture coordinates
};

struct AtlasRect
{
    int x = 0, y = 0, width = 0, height = 0;
};

// A8 glyphs on shelves in a width x height bitmap, a blank pixel around each. Full is full:
// a glyph that does not fit is refused (counted); the caller clears the atlas and lays its
// glyphs in again, which bumps the generation.
class GlyphAtlas
{
public:
    GlyphAtlas(int width, int height); // each 1 to 8192
    // The glyph's place, rasterised on first use; null when it does not fit.
    const AtlasGlyph* glyph(Font& font, uint32_t index);
    void clear();

    int width() const { return _width; }
    int height() const { return _height; }
    const uint8_t* pixels() const { return _pixels.data(); }
    uint64_t generation() const { return _generation; }
    int overflows() const { return _overflows; }
    size_t glyphCount() const { return _glyphs.size(); }
    // The area written since the last call (false when none): what the kit uploads.
    bool takeDirty(AtlasRect* rect);

private:
    struct Shelf
    {
        int y = 0, height = 0, used = 0;
    };
    int _width, _height;
    std::vector<uint8_t> _pixels;
    std::vector<Shelf> _shelves;
    std::map<uint64_t, AtlasGlyph> _glyphs;
    uint64_t _generation = 0;
    int _overflows = 0;
    bool _dirty = false;
    AtlasRect _dirtyRect;
};

// A glyph's quad: a rectangle in the target's pixels and its atlas UV rectangle.
struct GlyphQuad
{
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

// The quads of a layout drawn with its box's top-left at (x, y); pen positions are rounded to
// whole pixels. False when the atlas refused a glyph (the quads then stop there).
bool glyphQuads(const Layout& layout, GlyphAtlas& atlas, float x, float y, std::vector<GlyphQuad>* out);
// Draws a layout into an A8 image on the CPU (coverage, source over) with its box's top-left
// at (x, y), through the atlas; what falls outside the image is cut. False as glyphQuads.
bool drawLayout(const Layout& layout, GlyphAtlas& atlas, uint8_t* pixels, int width, int height, int stride,
                float x, float y);

} // namespace vxt
