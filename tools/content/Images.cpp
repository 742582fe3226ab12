/*
 * Draws the game's placeholder-style pictures by code and writes them as PNG files, sprite sheets
 * with their descriptions, and engine image files. PNG output goes through writeRgbaPng, which
 * takes RGBA rows top first. writeSpriteContent takes the list from animationSpecs, packs and
 * draws the cells into sheets, then has sheetFile and tableFile describe them; the specs, screen
 * places, members and files are tied together by name alone, so a rename has to be made in all of
 * them. writeTextureContent builds engine images instead and packs the highway texture with the
 * loose textures found under Data, so those must be written before it runs.
 */
#include "tools/content/Images.h"

#include "engine/core/objectfiles/kqKQZFormat.h"
#include "engine/core/objectfiles/kqKQZSaver.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/gfx/image/files/kqPngCodec.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"
#include "tools/content/ContentCheck.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

namespace Vyx::Game::Content {

// An RGBA picture (rows top first) as a PNG file through the engine's writer; null when
// written, else the problem.
const char* writeRgbaPng(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& topFirst)
{
    // The writer takes rows bottom first.
    const size_t row = size_t(width) * 4;
    // topFirst must hold width * height * 4 bytes: the loop below takes its row count from height
    // and not from the vector's size.
    std::vector<uint8_t> bottomFirst(topFirst.size());
    // Turns the picture upside down row by row: with height 3, output row 0 comes from input row
    // 2, row 1 from row 1 and row 2 from row 0. The pixels within a row keep their order.
    for (uint32_t y = 0; y < height; ++y)
        std::copy_n(topFirst.data() + size_t(height - 1 - y) * row, row, bottomFirst.data() + size_t(y) * row);
    Gfx::kqPngPicture picture;
    picture.format = "r8g8b8a8";
    picture.width = width;
    picture.height = height;
    // The picture only points at the rows, so bottomFirst has to live until kqWritePng has
    // returned.
    picture.pixels = bottomFirst.data();
    picture.stride = row;
    // The PNG is encoded into memory first, so a picture that cannot be encoded returns before the
    // output file is opened and leaves an existing file as it was.
    Gfx::kqBufferByteTarget bytes;
    if (const char* problem = Gfx::kqWritePng(picture, bytes, nullptr))
        return problem;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.bytes.data()), std::streamsize(bytes.bytes.size()));
    // Closing flushes what is still buffered, and a failure there sets the stream's state. Testing
    // the stream before the close would miss a disk that fills up on the last block.
    out.close();
    return out ? nullptr : "the file cannot be written";
}

// Wraps writeRgbaPng for callers that want a bool and a message. The message does not carry the
// path, unlike writePng's, so the caller has to name the file. error may be null, and it is left
// alone on success.
bool writePicture(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& topFirst,
                  std::string* error)
{
    if (const char* problem = writeRgbaPng(path, width, height, topFirst))
    {
        if (error)
            *error = std::string("cannot be written as PNG: ") + problem;
        return false;
    }
    return true;
}

// Looks a file name up by exact, case-sensitive comparison; the first matching entry wins. On
// false, width and height keep the values the caller gave them.
bool sizeFromTable(std::span<const PictureSize> table, const std::string& leaf, uint32_t& width, uint32_t& height)
{
    for (const PictureSize& s : table)
        if (leaf == s.name)
        {
            width = s.width, height = s.height;
            return true;
        }
    return false;
}

// The number in a leaf of the form prefix, digits, ".png", or -1 for any other form. With prefix
// "walk", "walk12.png" gives 12, while "walk.png" and "walk1a.png" give -1. Leading zeros are
// dropped, so "walk007.png" and "walk7.png" both give 7.
int32_t numberedFrame(const std::string& leaf, const std::string& prefix)
{
    // rfind with position 0 can match only at the start, which makes it a prefix test. The length
    // test comes before both substr calls, so their unsigned subtractions cannot wrap: a leaf must
    // have at least one character between the prefix and the four of ".png".
    if (leaf.rfind(prefix, 0) != 0 || leaf.size() <= prefix.size() + 4 || leaf.substr(leaf.size() - 4) != ".png")
        return -1;
    const std::string digits = leaf.substr(prefix.size(), leaf.size() - prefix.size() - 4);
    // Testing the characters here keeps signs and spaces, which stoi would accept, from passing as
    // frame numbers: "walk-1.png" gives -1 because of the '-', not because of its value.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return std::stoi(digits);
}

// Writes a 32 x 32 picture whose colour depends on seed alone, so the same seed gives the same
// pixels on every run and neighbouring seeds can be told apart.
bool writeImage(const std::string& path, uint32_t seed, std::string* error)
{
    constexpr uint32_t kSide = 32;
    std::vector<uint8_t> pixels(kSide * kSide * 4);
    // Each channel lands in 64 to 255, so no colour is close to black. Seed 0 gives 64, 64, 64 and
    // seed 1 gives 117, 161, 93. The three factors share no divisor with 192, so a channel runs
    // through all its 192 values before it repeats; seed 192 looks like seed 0 again.
    const uint8_t r = uint8_t(64 + (seed * 53) % 192), g = uint8_t(64 + (seed * 97) % 192), b = uint8_t(64 + (seed * 29) % 192);
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x)
        {
            // A disc on a clear ground, shaded from the top left.
            const int dx = int(x) - 16, dy = int(y) - 16;
            // The radius is 14 about pixel (16, 16), and the comparison is strict: on the middle
            // row x = 3 is inside (169 < 196) and x = 2 is not (196). The disc thus covers columns
            // 3 to 29 and stays clear of the picture's edges.
            const bool inside = dx * dx + dy * dy < 14 * 14;
            uint8_t* p = &pixels[(y * kSide + x) * 4];
            // Falls from 255 at the top left to 131 at the bottom right, where x + y is 62. The
            // arithmetic is unsigned, so a side above 64 would make it wrap below zero and needs a
            // gentler slope.
            const uint32_t shade = 255 - (x + y) * 2;
            p[0] = uint8_t(r * shade / 255);
            p[1] = uint8_t(g * shade / 255);
            p[2] = uint8_t(b * shade / 255);
            // Pixels outside the disc keep their shaded colour and are hidden by alpha alone.
            p[3] = inside ? 255 : 0;
        }
    return writePicture(path, kSide, kSide, pixels, error);
}


// ---- the 2D layer's content ------------------------------------------------------------

namespace {

namespace fs = std::filesystem;

// Selects the coverage and alpha rule in drawCell; the colour comes from the spec. A new shape
// needs a case there, otherwise its cells stay empty.
enum class Shape
{
    Disc,      // a flat disc (gems)
    Ring,      // a ring that grows and fades over the cells (explosions, effects)
    Bar,       // a flat rectangle (holds, lines, pads, holders)
    Fill,      // a bar filled left to right by cell (meters)
    Arrow,     // a flat triangle (strum arrows, meter arrow)
    Frame,     // an outlined rectangle (buttons, backgrounds)
    Shade,     // a flat rectangle brightening by cell (the multiplier's segments)
};

// The recipe for one animation: cells of one common size, how to draw them and where they are
// anchored. animationSpecs fills it by position, so the order of the fields up to loops must match
// its add helper.
struct AnimSpec
{
    std::string name;  // the animation's name and refname
    std::string sheet; // the sheet file's stem
    int cells, w, h;
    Shape shape;
    uint8_t r, g, b;
    bool loops;
    // Screen-laid sprites (drawn from the screen's origin) carry their place in the cells'
    // offsets; the others are centred on the point they are drawn at.
    bool placed = false;
    // Used only when placed is true. Otherwise the offsets are minus half the size, rounded toward
    // zero: the beat line of 260 x 3 gets -130 and -1.
    int placeX = 0, placeY = 0;
    int offsetX() const { return placed ? placeX : -w / 2; }
    int offsetY() const { return placed ? placeY : -h / 2; }
};

// A point in pixels, from the top left: a cell's corner within its sheet, or a HUD piece's place
// on the screen.
struct Placed
{
    int x, y;
};

// One sheet while it is being filled. Cells are laid left to right in rows; the cursor is where
// the next cell goes, and rowHeight is the tallest cell of the current row, which decides how far
// down the next row starts.
struct Sheet
{
    std::string stem;
    // writeSpriteContent replaces this when it creates a sheet. pixels must hold side * side * 4
    // bytes before anything is plotted.
    int side = 512;
    std::vector<uint8_t> pixels;
    int cursorX = 0, cursorY = 0, rowHeight = 0;
    // The animations on this sheet, each with one corner per cell in cell order. The pointers lead
    // into the caller's list of specs, which must neither move nor end before sheetFile has read
    // them.
    std::vector<std::pair<const AnimSpec*, std::vector<Placed>>> sprites;
};

// Replaces the pixel, alpha included, without blending, so what is plotted last is what shows.
// Points outside the sheet are dropped.
void plot(Sheet& s, int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    if (x < 0 || y < 0 || x >= s.side || y >= s.side)
        return;
    uint8_t* p = &s.pixels[size_t(y * s.side + x) * 4];
    p[0] = r, p[1] = g, p[2] = b, p[3] = a;
}

// Draws one cell of an animation with its top left corner at (x0, y0) of the sheet. The cell
// number matters only to the shapes that use t; the others come out the same in every cell.
void drawCell(Sheet& s, const AnimSpec& a, int cell, int x0, int y0)
{
    // Progress through the animation, 0 in the first cell and 1 in the last: cell 3 of 11 gives
    // 0.3. A single cell counts as finished, which also avoids dividing by zero.
    const float t = a.cells > 1 ? float(cell) / float(a.cells - 1) : 1.0f;
    const float cx = float(a.w) / 2.0f, cy = float(a.h) / 2.0f;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x)
        {
            // Measures from the cell's middle to the pixel's centre, scaled so that the cell's
            // edges are at -1 and 1. In a cell 32 wide, x runs from -0.96875 to 0.96875. The axes
            // are scaled apart, so a disc in a 32 x 24 cell becomes an ellipse that fits it.
            const float dx = (float(x) + 0.5f - cx) / cx, dy = (float(y) + 0.5f - cy) / cy;
            const float d2 = dx * dx + dy * dy;
            bool in = false;
            uint8_t alpha = 255;
            switch (a.shape)
            {
            // 0.81 is 0.9 squared, so the disc ends at nine tenths of the way to the cell's edges.
            case Shape::Disc: in = d2 < 0.81f; break;
            case Shape::Ring:
            {
                // The outer radius grows from 0.3 to 0.95 and the band stays 0.3 thick. In the
                // first cell the inner radius is 0, so it starts as a filled spot. Alpha falls
                // meanwhile from 255 to 76.
                const float radius = 0.3f + 0.65f * t;
                in = d2 < radius * radius && d2 > (radius - 0.3f) * (radius - 0.3f);
                alpha = uint8_t(255.0f * (1.0f - 0.7f * t));
                break;
            }
            case Shape::Bar: in = true; break;
            // The two-pixel border is drawn whatever t is, so an empty meter still shows its
            // outline. In a 12-pixel cell at t = 0.5, columns 0 to 5 are filled inside it.
            case Shape::Fill: in = x < 2 || x >= a.w - 2 || y < 2 || y >= a.h - 2 || float(x) < t * float(a.w); break;
            // The allowed half-width is 1 at the top edge and 0 at the bottom, so the triangle
            // points down. The rule knows no other direction: specs named left and right are drawn
            // alike.
            case Shape::Arrow: in = std::abs(dx) < (1.0f - (dy + 1.0f) / 2.0f); break;
            case Shape::Frame: in = x < 3 || x >= a.w - 3 || y < 3 || y >= a.h - 3; alpha = 255; break;
            // Varies alpha and not the colour: four cells get 110, 158, 206 and 255.
            case Shape::Shade: in = true, alpha = uint8_t(110.0f + 145.0f * t); break;
            }
            // Uncovered pixels are not touched and stay transparent, since the sheet starts out
            // zeroed.
            if (in)
                plot(s, x0 + x, y0 + y, a.r, a.g, a.b, alpha);
        }
}

// Where the HUD's pieces lie on the 320 x 480 screen when drawn from its origin (their
// cells' offsets). The song meter runs across the top between the pause button and the
// screen's right edge, its two texts below its ends; the score and stars above its right
// part; the multiplier's column under the accuracy beside its streak text, the star meter
// under the time left. The strum pad and its lights lie across the foot of the screen, the
// pad's pieces centred so that the mirrored halves of their pairs land on the same place;
// a lane's light sits under the lane's catcher point. The two meter fills and the stars are
// placed by their widgets from these points.
struct ScreenPlace
{
    // Compared as a whole with an animation's name. A name that matches nothing here leaves its
    // animation centred on the point it is drawn at, with no error.
    const char* name;
    int x, y;
};

constexpr int kStrumLightWidth = 44;
// 424: the lights are 8 high and end exactly where the pad begins, at 432. The 8 here has to
// follow the height given to the lights in animationSpecs.
constexpr int kStrumLightY = 480 - 48 - 8;

// Top left corners, so a piece centred on the screen has half its size taken off: the 48 x 48
// countdown is at 160 - 24 = 136 and 240 - 24 = 216. Changing such a piece's size in
// animationSpecs means changing its entry here.
const ScreenPlace kScreenPlaces[] = {
    {"pause_button", 4, 2},
    {"hud_meter_overlay", 38, 22},
    {"hud_meter_arrow", 42, 16},
    {"hud_meter_progress_tail", 40, 23},
    {"hud_meter_progress_fill", 0, -3},
    {"hud_meter_progress_head", 48, 23},
    {"hud_meter_progress_glow", 46, 22},
    {"hud_meter_time_left_fill", 0, 3},
    {"hud_score_meter_bg", 146, 0},
    {"hud_star_rating", 150, 4},
    {"hud_mult_m_bg02", 2, 52},
    {"hud_mult_m_bg_fill", 6, 132},
    {"hud_mult_m_bg01", 6, 142},
    {"hud_mult_m_bg_streak_counter", 44, 54},
    {"star_meter_bg", 252, 52},
    {"star_meter_fill", 254, 54},
    {"star_meter_ready", 252, 52},
    {"star_power_button", 252, 68},
    {"hud_text_holder", 0, 26},
    {"hud_icon_holder", 162, 54},
    {"hud_complete_medal", 164, 56},
    {"hud_bronze_medal", 164, 56},
    {"hud_silver_medal", 164, 56},
    {"hud_gold_medal", 164, 56},
    {"resume_background", 80, 192},
    {"countdown", 136, 216},
    {"strum_pad", 32, 480 - 48},
    {"strum_pad_star_power", 32, 480 - 48},
    {"strum_pad_darken", 32, 480 - 48},
    {"strum_pad_white_pulse", 32, 480 - 48},
    {"strum_light_mute", 32, kStrumLightY},
    {"strum_light_mute_star_power", 32, kStrumLightY},
};

// A lane's light centred under the lane: lanes 73 points apart about the screen's middle,
// where the default tuning's highway puts them at the catcher.
int strumLightX(int lane) { return 160 + (2 * lane - 3) * 73 / 2 - kStrumLightWidth / 2; }

// The screen place of a HUD piece; false for a piece centred on the point it is drawn at.
bool screenPlaceOf(const std::string& name, Placed& at)
{
    // at is written only on a match, so a false answer leaves the caller's value as it was.
    for (const ScreenPlace& p : kScreenPlaces)
        if (name == p.name)
            return at = {p.x, p.y}, true;
    // The lanes' lights are computed and not listed. Their left edges come to 29, 102, 174 and
    // 247: halving an odd multiple of 73 rounds toward zero, which makes the middle step 72 and
    // keeps the row symmetrical about 160.
    for (int lane = 0; lane < 4; ++lane)
        if (name == "strum_light_" + std::to_string(lane) || name == "strum_light_star_" + std::to_string(lane))
            return at = {strumLightX(lane), kStrumLightY}, true;
    return false;
}

// The full list of animations, in the order they are packed and written. Names must be unique,
// because they become refnames, and they must cover the names used by memberSpecs and laneRecord,
// which refer to them without a check.
std::vector<AnimSpec> animationSpecs()
{
    std::vector<AnimSpec> v;
    // Leaves placed at its default of false; the loop near the end sets it for the screen-laid
    // pieces.
    auto add = [&](std::string name, std::string sheet, int cells, int w, int h, Shape shape, uint8_t r, uint8_t g,
                   uint8_t b, bool loops) { v.push_back({std::move(name), std::move(sheet), cells, w, h, shape, r, g, b, loops}); };
    // The sheet names become file stems, and tableFile compares against "hud_sprites" to choose
    // the precache group, so a rename has to reach that test too.
    const char* hw = "highway_sprites";
    const char* hud = "hud_sprites";
    for (int lane = 0; lane < 4; ++lane)
    {
        const uint8_t* c = kLaneColours[lane];
        const std::string l = std::to_string(lane);
        add("gem_" + l, hw, 1, 32, 24, Shape::Disc, c[0], c[1], c[2], true);
        // A star phrase's gem: the star-power colour, so the phrase shows before it is played.
        add("gem_star_" + l, hw, 1, 32, 24, Shape::Disc, 120, 220, 255, true);
        // Effects keep 10 cells at 33 ms: an explosion lasts a third of a second.
        add("explosion_" + l, hw, 10, 40, 40, Shape::Ring, c[0], c[1], c[2], false);
        add("left_explosion_" + l, hw, 10, 40, 40, Shape::Ring, c[0], c[1], c[2], false);
    }
    add("gem_mute", hw, 1, 32, 12, Shape::Bar, 200, 200, 200, true);
    add("gem_mute_star", hw, 1, 32, 12, Shape::Bar, 120, 220, 255, true);
    add("gem_star_mute", hw, 1, 32, 12, Shape::Bar, 160, 160, 160, true);
    add("gem_star_mute_star", hw, 1, 32, 12, Shape::Bar, 140, 230, 255, true);
    // A bar ignores the cell number, so these ten cells look the same; the count only sets how
    // many frames the sprite has.
    add("hammer_on_line", hw, 10, 64, 4, Shape::Bar, 255, 255, 255, false);
    add("hammer_on_line_star", hw, 10, 64, 4, Shape::Bar, 120, 220, 255, false);
    for (const char* n : {"arrow2_right", "arrow2_left", "arrow2_star", "arrow3_right", "arrow3_left", "arrow3_star"})
        add(n, hw, 1, 16, 16, Shape::Arrow, 255, 255, 255, true);
    for (const char* n : {"holds_strum_left", "hold_caps_strum_left", "holds_strum_right", "hold_caps_strum_right",
                          "holds_disabled", "hold_caps_disabled", "holds_star_power", "hold_caps_star_power",
                          "holds_vibration", "holds_vibration_wiggle", "hold_caps_vibration"})
        add(n, hw, 1, 8, 16, Shape::Bar, 230, 230, 230, true);
    // A lane's own tail and cap: the lane's colour, paler.
    for (int lane = 0; lane < 4; ++lane)
    {
        const uint8_t* c = kLaneColours[lane];
        // Halfway to white: 0 becomes 127, 100 becomes 177 and 255 stays 255.
        auto pale = [](uint8_t v) { return uint8_t((v + 255) / 2); };
        for (const char* n : {"holds_", "hold_caps_"})
            add(n + std::to_string(lane), hw, 1, 8, 16, Shape::Bar, pale(c[0]), pale(c[1]), pale(c[2]), true);
    }
    add("whammy_effect_star_power", hw, 10, 24, 24, Shape::Ring, 120, 220, 255, true);
    // A beat line: a thin bar across the highway's 260 units (drawn at the highway's scale).
    add("fret", hw, 4, 260, 3, Shape::Bar, 200, 200, 200, false);
    add("fret_star_power", hw, 4, 260, 3, Shape::Bar, 120, 220, 255, false);
    add("explosion_star_power", hw, 10, 40, 40, Shape::Ring, 120, 220, 255, false);
    add("left_explosion_star_power", hw, 10, 40, 40, Shape::Ring, 120, 220, 255, false);
    add("mute_explosion", hw, 10, 40, 40, Shape::Ring, 230, 230, 230, false);
    add("mute_explosion_star_power", hw, 10, 40, 40, Shape::Ring, 120, 220, 255, false);
    add("intro_strum_explosion", hw, 10, 64, 64, Shape::Ring, 255, 240, 200, false);
    for (const char* n : {"star_power_stars", "star_power_wave", "star_power_pulse", "star_power_rail", "star_power_glow"})
        add(n, hw, 10, 32, 32, Shape::Ring, 120, 220, 255, false);
    add("tracer", hw, 10, 16, 16, Shape::Ring, 255, 255, 255, false);
    add("gem_spark_highway", hw, 10, 24, 24, Shape::Ring, 255, 220, 120, false);
    add("gem_spark_highway_star_power", hw, 10, 24, 24, Shape::Ring, 120, 220, 255, false);
    // The resume countdown's two, which the spawner draws with the highway's sprites.
    add("resume_background", hw, 1, 160, 96, Shape::Frame, 60, 60, 80, false);
    // As a four-cell fill it runs from outline only through one third and two thirds to full.
    add("countdown", hw, 4, 48, 48, Shape::Fill, 255, 255, 255, false);
    // The HUD's pieces and the countdown's. Each is drawn from the screen's origin (or the
    // place its widget gives), so its cells' offsets hold its place on the screen
    // (kScreenPlaces).
    add("pause_button", hud, 2, 30, 30, Shape::Fill, 200, 200, 210, false);
    add("hud_icon_holder", hud, 1, 24, 24, Shape::Frame, 200, 200, 210, false);
    add("hud_text_holder", hud, 1, 320, 28, Shape::Bar, 40, 40, 60, false);
    add("hud_meter_overlay", hud, 1, 244, 12, Shape::Frame, 200, 200, 210, false);
    add("hud_score_meter_bg", hud, 1, 170, 22, Shape::Frame, 200, 200, 210, false);
    add("hud_mult_m_bg01", hud, 6, 40, 20, Shape::Fill, 255, 200, 80, false);
    add("hud_mult_m_bg02", hud, 1, 50, 114, Shape::Frame, 200, 200, 210, false);
    add("star_meter_bg", hud, 1, 64, 14, Shape::Frame, 200, 200, 210, false);
    add("star_power_button", hud, 10, 64, 26, Shape::Fill, 120, 220, 255, false);
    for (const char* n : {"hud_complete_medal", "hud_bronze_medal", "hud_silver_medal", "hud_gold_medal"})
        add(n, hud, 1, 20, 20, Shape::Disc, 220, 170, 60, false);
    add("hud_meter_arrow", hud, 1, 8, 6, Shape::Arrow, 255, 255, 255, false);
    add("hud_meter_progress_tail", hud, 1, 8, 10, Shape::Bar, 120, 240, 120, false);
    add("hud_meter_progress_head", hud, 1, 3, 10, Shape::Bar, 120, 240, 120, false);
    add("hud_meter_progress_glow", hud, 1, 6, 12, Shape::Bar, 230, 255, 230, false);
    // The two fills are one point wide: the meter scales them by its pixel counts.
    add("hud_meter_progress_fill", hud, 1, 1, 6, Shape::Bar, 120, 240, 120, false);
    add("hud_meter_time_left_fill", hud, 1, 1, 2, Shape::Bar, 160, 160, 170, false);
    add("hud_mult_m_bg_fill", hud, 4, 18, 6, Shape::Shade, 120, 200, 255, false);
    add("star_meter_fill", hud, 10, 60, 10, Shape::Fill, 120, 200, 255, false);
    // Stars from empty (cell 0) by tenths to full (cell 10).
    add("hud_star_rating", hud, 11, 12, 12, Shape::Fill, 255, 220, 60, false);
    add("hud_mult_m_bg_streak_counter", hud, 5, 36, 18, Shape::Fill, 255, 255, 255, false);
    add("star_meter_ready", hud, 10, 64, 14, Shape::Ring, 120, 220, 255, true);
    add("strum_pad", hud, 1, 256, 48, Shape::Bar, 70, 70, 90, false);
    add("strum_pad_star_power", hud, 1, 256, 48, Shape::Bar, 60, 110, 160, false);
    add("strum_light_mute", hud, 1, 256, 8, Shape::Bar, 230, 230, 230, false);
    add("strum_light_mute_star_power", hud, 1, 256, 8, Shape::Bar, 120, 220, 255, false);
    add("strum_pad_darken", hud, 1, 256, 48, Shape::Bar, 0, 0, 0, false);
    add("strum_pad_white_pulse", hud, 10, 256, 48, Shape::Frame, 255, 255, 255, false);
    // Each lane's strum light, in the lane's colour and in star power's.
    for (int lane = 0; lane < 4; ++lane)
    {
        const uint8_t* c = kLaneColours[lane];
        add("strum_light_" + std::to_string(lane), hud, 1, kStrumLightWidth, 8, Shape::Bar, c[0], c[1], c[2], false);
        add("strum_light_star_" + std::to_string(lane), hud, 1, kStrumLightWidth, 8, Shape::Bar, 120, 220, 255, false);
    }
    // Has to follow the adds, as a spec added later would keep its centred offsets. The strum pad,
    // 256 x 48, goes from (-128, -24) to (32, 432) here. The lookup is by name and not by sheet,
    // so the countdown's pieces on the highway sheet are placed as well.
    for (AnimSpec& a : v)
        if (Placed at{}; screenPlaceOf(a.name, at))
            a.placed = true, a.placeX = at.x, a.placeY = at.y;
    // The highway's surface: a lane-striped board the highway model draws as one quad.
    add("highway", "highway_surface", 1, 128, 256, Shape::Bar, 30, 30, 38, true);
    return v;
}

// The SpriteAnimations member each animation fills: single members, then vectors and arrays.
struct MemberSpec
{
    // Written into the table as it stands, so it must match the member's name in SpriteAnimations
    // exactly.
    const char* member;
    std::vector<std::string> animations; // one: a reference; more: a vector or array
    // True writes a counted vector. False writes a plain reference for one animation and an array
    // for more.
    bool list;
};

// Connects members to animations for tableFile. The order inside an entry is the index order of
// the array: where there are two, the normal look comes before the star one, and the strum arrows
// go right, left, star.
std::vector<MemberSpec> memberSpecs()
{
    // Appends the lane number to the stem, so the position in the vector is the lane: "explosion_"
    // gives explosion_0 to explosion_3.
    auto lanes = [](const char* stem) {
        std::vector<std::string> v;
        for (int i = 0; i < 4; ++i)
            v.push_back(std::string(stem) + std::to_string(i));
        return v;
    };
    return {
        {"_muteGems", {"gem_mute", "gem_mute_star"}, false},
        {"_muteStarGems", {"gem_star_mute", "gem_star_mute_star"}, false},
        {"_hammerOnLine", {"hammer_on_line", "hammer_on_line_star"}, false},
        {"_strumArrow2", {"arrow2_right", "arrow2_left", "arrow2_star"}, false},
        {"_strumArrow3", {"arrow3_right", "arrow3_left", "arrow3_star"}, false},
        {"_holdsStrumLeft", {"holds_strum_left"}, false},
        {"_holdCapsStrumLeft", {"hold_caps_strum_left"}, false},
        {"_holdsStrumRight", {"holds_strum_right"}, false},
        {"_holdCapsStrumRight", {"hold_caps_strum_right"}, false},
        {"_holdsDisabled", {"holds_disabled"}, false},
        {"_holdCapsDisabled", {"hold_caps_disabled"}, false},
        {"_holdsStarPower", {"holds_star_power"}, false},
        {"_holdCapsStarPower", {"hold_caps_star_power"}, false},
        {"_holdsVibration", {"holds_vibration"}, false},
        {"_holdsVibrationWiggle", {"holds_vibration_wiggle"}, false},
        {"_holdCapsVibration", {"hold_caps_vibration"}, false},
        {"_whammyEffectStarPower", {"whammy_effect_star_power"}, false},
        {"_fret", {"fret"}, false},
        {"_fretStarPower", {"fret_star_power"}, false},
        {"_explosions", lanes("explosion_"), true},
        {"_explosionStarPower", {"explosion_star_power"}, false},
        {"_leftExplosions", lanes("left_explosion_"), true},
        {"_leftExplosionStarPower", {"left_explosion_star_power"}, false},
        {"_muteExplosion", {"mute_explosion"}, false},
        {"_muteExplosionStarPower", {"mute_explosion_star_power"}, false},
        {"_introStrumExplosion", {"intro_strum_explosion"}, false},
        {"_resumeBackground", {"resume_background"}, false},
        {"_countdown", {"countdown"}, false},
        {"_starPowerStars", {"star_power_stars"}, false},
        {"_starPowerWave", {"star_power_wave"}, false},
        {"_starPowerPulse", {"star_power_pulse"}, false},
        {"_starPowerRail", {"star_power_rail"}, false},
        {"_starPowerGlow", {"star_power_glow"}, false},
        {"_hudIconHolder", {"hud_icon_holder"}, false},
        {"_hudTextHolder", {"hud_text_holder"}, false},
        {"_hudCompleteMedal", {"hud_complete_medal"}, false},
        {"_hudBronzeMedal", {"hud_bronze_medal"}, false},
        {"_hudSilverMedal", {"hud_silver_medal"}, false},
        {"_hudGoldMedal", {"hud_gold_medal"}, false},
        {"_hudMeterOverlay", {"hud_meter_overlay"}, false},
        {"_hudMeterArrow", {"hud_meter_arrow"}, false},
        {"_hudMeterProgressTail", {"hud_meter_progress_tail"}, false},
        {"_hudMeterProgressFill", {"hud_meter_progress_fill"}, false},
        {"_hudMeterProgressHead", {"hud_meter_progress_head"}, false},
        {"_hudMeterProgressGlow", {"hud_meter_progress_glow"}, false},
        {"_hudMeterTimeLeftFill", {"hud_meter_time_left_fill"}, false},
        {"_hudScoreMeterBg", {"hud_score_meter_bg"}, false},
        {"_hudStarRating", {"hud_star_rating"}, false},
        {"_hudMultMBg01", {"hud_mult_m_bg01"}, false},
        {"_hudMultMBg02", {"hud_mult_m_bg02"}, false},
        {"_hudMultMBgFill", {"hud_mult_m_bg_fill"}, false},
        {"_hudMultMBgStreakCounter", {"hud_mult_m_bg_streak_counter"}, false},
        {"_strumPad", {"strum_pad"}, false},
        {"_strumPadStarPower", {"strum_pad_star_power"}, false},
        {"_strumLightMute", {"strum_light_mute"}, false},
        {"_strumLightMuteStarPower", {"strum_light_mute_star_power"}, false},
        {"_strumPadDarken", {"strum_pad_darken"}, false},
        {"_strumPadWhitePulse", {"strum_pad_white_pulse"}, false},
        {"_pauseButton", {"pause_button"}, false},
        {"_starMeterBg", {"star_meter_bg"}, false},
        {"_starMeterFill", {"star_meter_fill"}, false},
        {"_starPowerButton", {"star_power_button"}, false},
        {"_starMeterReady", {"star_meter_ready"}, false},
        {"_tracer", {"tracer"}, false},
        {"_gemSparkHighway", {"gem_spark_highway"}, false},
        {"_gemSparkHighwayStarPower", {"gem_spark_highway_star_power"}, false},
    };
}

// Writes a square picture; pixels must hold side * side * 4 bytes, top row first. The message
// starts with the path, since writeSpriteContent writes several files and passes it on unchanged.
bool writePng(const fs::path& path, int side, const std::vector<uint8_t>& pixels, std::string* error)
{
    if (const char* problem = writeRgbaPng(path.string(), uint32_t(side), uint32_t(side), pixels))
    {
        if (error)
            *error = path.string() + ": cannot be written as PNG: " + problem;
        return false;
    }
    return true;
}

bool writeText(const fs::path& path, const std::string& text, std::string* error)
{
    // Binary mode keeps the line ends as a bare newline on every platform, so the files come out
    // the same wherever they are built. An existing file is replaced.
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out)
    {
        if (error)
            *error = path.string() + ": cannot be written";
        return false;
    }
    return true;
}

// Describes a filled sheet as text. An animation becomes a sprite object, its box, its cell list
// and one object per cell, linked by refnames made from its name: countdown gives countdown_box,
// countdown_cells and countdown_cell0 to countdown_cell3. Names go in without escaping, so they
// must hold no markup characters.
std::string sheetFile(const Sheet& s)
{
    std::ostringstream x;
    x << "<kqx>\n\t<!-- Sprite sheet " << s.stem << ": drawn by vqcontent; the cells show " << s.stem
      << ".png. -->\n";
    for (const auto& [spec, cells] : s.sprites)
    {
        const AnimSpec& a = *spec;
        x << "\t<object refname=\"" << a.name << "\" type=\"ZorvaSprite\" root=\"true\">\n"
          << "\t\t<var name=\"_cellList\" ref=\"this." << a.name << "_cells\"/>\n"
          << "\t\t<var name=\"_cellCount\" value=\"" << a.cells << "\"/>\n"
          << "\t\t<var name=\"_rollover\" value=\"0\"/>\n"
          << "\t\t<var name=\"_loops\" value=\"" << (a.loops ? "true" : "false") << "\"/>\n"
          << "\t\t<var name=\"_boundingBox\" ref=\"this." << a.name << "_box\"/>\n"
          << "\t\t<var name=\"_animName\" value=\"" << a.name << "\"/>\n\t</object>\n";
        // The box takes the same offsets and size as the cells, so it bounds any frame of the
        // animation.
        x << "\t<object refname=\"" << a.name << "_box\" type=\"ZorvaBox\">\n"
          << "\t\t<var name=\"_x\" value=\"" << a.offsetX() << "\"/>\n\t\t<var name=\"_y\" value=\"" << a.offsetY()
          << "\"/>\n\t\t<var name=\"_width\" value=\"" << a.w << "\"/>\n\t\t<var name=\"_height\" value=\"" << a.h
          << "\"/>\n\t</object>\n";
        // The count and the items below both come from a.cells, which keeps them in step; the
        // order of the items is the order of the frames.
        x << "\t<object refname=\"" << a.name << "_cells\" type=\"ZorvaSpriteCellList\" count=\"" << a.cells << "\">\n";
        for (int i = 0; i < a.cells; ++i)
            x << "\t\t<listitem ref=\"this." << a.name << "_cell" << i << "\"/>\n";
        x << "\t</object>\n";
        for (int i = 0; i < a.cells; ++i)
        {
            const Placed& p = cells[size_t(i)];
            // A float, so that the divisions below give fractions of the sheet; with integers they
            // would come to 0 or 1. A cell 32 wide at x = 33 of a 1024 sheet gets left 0.0322266
            // and right 0.0634766. Top is measured from the sheet's first row.
            const float side = float(s.side);
            x << "\t<object refname=\"" << a.name << "_cell" << i << "\" type=\"ZorvaSpriteCell\">\n"
              << "\t\t<var name=\"_cellIndex\" value=\"" << i << "\"/>\n"
              << "\t\t<var name=\"_x\" value=\"" << p.x << "\"/>\n\t\t<var name=\"_y\" value=\"" << p.y << "\"/>\n"
              << "\t\t<var name=\"_width\" value=\"" << a.w << "\"/>\n\t\t<var name=\"_height\" value=\"" << a.h
              << "\"/>\n\t\t<var name=\"_offsetX\" value=\"" << a.offsetX() << "\"/>\n\t\t<var name=\"_offsetY\" value=\""
              << a.offsetY() << "\"/>\n"
              << "\t\t<var name=\"_textureLeft\" value=\"" << float(p.x) / side << "\"/>\n"
              << "\t\t<var name=\"_textureRight\" value=\"" << float(p.x + a.w) / side << "\"/>\n"
              << "\t\t<var name=\"_textureTop\" value=\"" << float(p.y) / side << "\"/>\n"
              << "\t\t<var name=\"_textureBottom\" value=\"" << float(p.y + a.h) / side << "\"/>\n\t</object>\n";
        }
    }
    x << "</kqx>\n";
    return x.str();
}

// Lane k's gem record: its plain gems are its flat disc, its star phrases' gems the star
// disc (both looks); its strum lights, its tail and cap.
void laneRecord(std::ostringstream& x, int lane)
{
    const std::string l = std::to_string(lane);
    // Writes a two-element array, the normal look at index 0 and the star one at index 1.
    auto pair = [&](const char* member, const std::string& normal, const std::string& star) {
        x << "\t\t<var name=\"" << member << "\">\n\t\t\t<arrayitem ref=\"this." << normal
          << "\"/>\n\t\t\t<arrayitem ref=\"this." << star << "\"/>\n\t\t</var>\n";
    };
    x << "\t<object refname=\"lane_" << l << "\" type=\"GemAnimation\">\n";
    // Both elements name the same disc, so these gems look the same in either state; the lights
    // below do differ.
    for (const char* m : {"_normalGems", "_hammerGems", "_strummerLeftGems"})
        pair(m, "gem_" + l, "gem_" + l);
    for (const char* m : {"_normalStarGems", "_hammerStarGems", "_strummerLeftStarGems"})
        pair(m, "gem_star_" + l, "gem_star_" + l);
    pair("_strumLights", "strum_light_" + l, "strum_light_star_" + l);
    x << "\t\t<var name=\"_holds\" ref=\"this.holds_" << l << "\"/>\n"
      << "\t\t<var name=\"_holdCaps\" ref=\"this.hold_caps_" << l << "\"/>\n\t</object>\n";
}

// Builds the table that leads from a member to its animation and on to the sheet file holding it.
// References may precede the objects they name: the animations object comes first, then the lane
// records, the animations and the files.
std::string tableFile(const std::vector<AnimSpec>& specs)
{
    std::ostringstream x;
    x << "<kqx>\n\t<!-- The sprite animations of the highway and the HUD and the sheet files holding them. -->\n";
    x << "\t<object refname=\"animations\" type=\"SpriteAnimations\" root=\"true\">\n";
    // The vectors: the lanes' gem records, then each member's animations.
    const auto vector = [&x](const char* member, const std::vector<std::string>& refnames) {
        x << "\t\t<var name=\"" << member << "\" count=\"" << refnames.size() << "\">\n";
        for (const std::string& r : refnames)
            x << "\t\t\t<vectoritem ref=\"this." << r << "\"/>\n";
        x << "\t\t</var>\n";
    };
    vector("_gems", {"lane_0", "lane_1", "lane_2", "lane_3"});
    for (const MemberSpec& m : memberSpecs())
    {
        if (m.list)
            vector(m.member, m.animations);
        else if (m.animations.size() == 1)
            x << "\t\t<var name=\"" << m.member << "\" ref=\"this." << m.animations[0] << "\"/>\n";
        else
        {
            x << "\t\t<var name=\"" << m.member << "\">\n";
            for (const std::string& a : m.animations)
                x << "\t\t\t<arrayitem ref=\"this." << a << "\"/>\n";
            x << "\t\t</var>\n";
        }
    }
    x << "\t</object>\n";
    for (int lane = 0; lane < 4; ++lane)
        laneRecord(x, lane);
    std::vector<std::string> sheets;
    for (const AnimSpec& a : specs)
    {
        // Keeps a sheet once, at its first use, so several animations share one file object and
        // its refname stays unique.
        if (std::find(sheets.begin(), sheets.end(), a.sheet) == sheets.end())
            sheets.push_back(a.sheet);
        x << "\t<object refname=\"" << a.name << "\" type=\"SpriteAnimation\" root=\"true\">\n"
          << "\t\t<var name=\"_animationName\" value=\"" << a.name << "\"/>\n"
          << "\t\t<var name=\"_animationFile\" ref=\"this.file_" << a.sheet << "\"/>\n\t</object>\n";
    }
    // The sheet named hud_sprites is precached with the Hud group; the highway's sprites and its
    // surface go with Gameplay.
    for (const std::string& s : sheets)
        x << "\t<object refname=\"file_" << s << "\" type=\"SpriteAnimationFile\" root=\"true\">\n"
          << "\t\t<var name=\"_filename\" value=\"" << s << ".kqx\"/>\n"
          << "\t\t<var name=\"_precache\" value=\"" << (s == "hud_sprites" ? "Hud" : "Gameplay") << "\"/>\n\t</object>\n";
    x << "</kqx>\n";
    return x.str();
}

} // namespace

// Packs, draws and writes all sheets, then the two tables. Running out of room on a sheet is found
// before any file is written; a failed write stops at once and leaves the files written so far.
bool writeSpriteContent(const fs::path& dataRoot, std::string* error)
{
    // Must outlive sheets and stay unchanged, because the sheets keep pointers to its elements.
    const std::vector<AnimSpec> specs = animationSpecs();
    std::vector<Sheet> sheets;
    for (const AnimSpec& a : specs)
    {
        auto it = std::find_if(sheets.begin(), sheets.end(), [&](const Sheet& s) { return s.stem == a.sheet; });
        if (it == sheets.end())
        {
            sheets.push_back({});
            // Adding to the vector may move its elements, so the iterator is taken anew.
            it = sheets.end() - 1;
            it->stem = a.sheet;
            it->side = a.sheet == "highway_surface" ? 256 : 1024;
            // All zero is transparent black, which is what the gaps and the uncovered parts of
            // cells keep.
            it->pixels.assign(size_t(it->side * it->side) * 4, 0);
        }
        Sheet& s = *it;
        std::vector<Placed> cells;
        for (int i = 0; i < a.cells; ++i)
        {
            // Starts a new row when the cell and its one-pixel gap no longer fit. From column 0,
            // cells 260 wide go at 0, 261 and 522; at 783 the sum is 1044, past 1024, so the
            // fourth wraps.
            if (s.cursorX + a.w + 1 > s.side)
            {
                s.cursorX = 0;
                s.cursorY += s.rowHeight + 1;
                s.rowHeight = 0;
            }
            // No gap is asked for at the bottom, which is why the highway's 256-high cell fits its
            // 256-pixel sheet exactly.
            if (s.cursorY + a.h > s.side)
            {
                if (error)
                    *error = "sprite sheet " + s.stem + " is too small for " + a.name;
                return false;
            }
            cells.push_back({s.cursorX, s.cursorY});
            drawCell(s, a, i, s.cursorX, s.cursorY);
            // The clear pixel between cells keeps texture filtering at a cell's edge from picking
            // up its neighbour.
            s.cursorX += a.w + 1;
            // Cells of different heights share a row: a gem of 24 beside an explosion of 40 makes
            // the next row start 41 lower.
            s.rowHeight = std::max(s.rowHeight, a.h);
        }
        s.sprites.emplace_back(&a, std::move(cells));
    }
    // The highway surface: four lanes with light dividers on the dark board.
    for (Sheet& s : sheets)
        if (s.stem == "highway_surface")
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 128; ++x)
                    if (x % 32 < 2 || x % 32 > 29)
                        plot(s, x, y, 150, 150, 160, 255);
    const fs::path folder = dataRoot / "Sprites";
    // Output streams do not create folders, so this must come before the first write.
    fs::create_directories(folder);
    // The picture and its description share the sheet's stem, which is how they are found as a
    // pair.
    for (const Sheet& s : sheets)
        if (!writePng(folder / (s.stem + ".png"), s.side, s.pixels, error) ||
            !writeText(folder / (s.stem + ".kqx"), sheetFile(s), error))
            return false;
    // Both table files receive the same text.
    const std::string table = tableFile(specs);
    return writeText(folder / "Animations_3gs.kqx", table, error) && writeText(folder / "Animations_2g.kqx", table, error);
}

// Gives callers outside this unit access to writePng; rgba must hold side * side * 4 bytes, top
// row first.
bool writeSquarePicture(const std::filesystem::path& path, int side, const std::vector<uint8_t>& rgba,
                        std::string* error)
{
    return writePng(path, side, rgba, error);
}

} // namespace Vyx::Game::Content

// ---- platform files of images -----------------------------------------------------------

namespace Vyx::Game::Content {

namespace {

// One RGBA image of side w x h, painted by paint(x, y, pixel), as the only object of a
// platform file at an engine path.
template <class Paint>
bool writeImageKqz(const std::string& enginePath, uint16_t w, uint16_t h, Paint paint, std::string* error)
{
    using namespace Vyx::Core;
    Gfx::kqImage2* image = Gfx::kqImage2::instantiateFromPool(nullptr);
    // Zero bytes stands both for no image and for a size or format that could not be configured,
    // so one test covers them.
    const uint32_t bytes = image ? image->configure(w, h, 1, 1, 1, Gfx::kqMetaImage::findByName("r8g8b8a8")) : 0;
    if (!bytes || image->allocatePixelData(bytes) != kSuccess)
    {
        if (image)
            image->release();
        // The assignment binds tighter than the comma, so the message is set and false is
        // returned. error is written without a null test: callers pass a string of their own.
        return *error = enginePath + ": the image cannot be made", false;
    }
    Gfx::kqImageLevel level{};
    if (image->lock(&level, nullptr, true) == kSuccess)
    {
        uint8_t* p = level.getLevelData();
        // paint is called for every pixel, top row first, and gets a pointer to its four bytes,
        // all of which it should set.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                paint(x, y, p + (size_t(y) * w + size_t(x)) * 4);
        image->unlock();
    }
    kqObjectDirectory* d = kqObjectDirectory::instantiateFromPool();
    d->appendNamedObject(image, kqName("image"));
    // Gives up this function's own reference. The write below still needs the image, so this
    // relies on the directory holding one.
    image->release();
    std::string why;
    // The directory has to live until the file is written; it is then released before the result
    // is looked at, so both outcomes free it.
    const bool ok = kqKQZWriteFile(d, enginePath.c_str(), kqKQZ::kPlatformThis, kqKQZSaveOptions{}, why) == kSuccess;
    d->release();
    if (!ok)
        *error = enginePath + ": " + why;
    return ok;
}

} // namespace

bool writeTextureContent(const std::filesystem::path& dataRoot, const std::filesystem::path& appFolder,
                         std::string* error)
{
    namespace fs = std::filesystem;
    std::string why;
    // Engine paths are relative to the application folder. With dataRoot as its Data folder, the
    // first file becomes "Data/Materials/missing.kqz" and the staged one
    // "textures_staging/Data/Textures/highway.kqz".
    auto engine = [&](const fs::path& p) { return fs::relative(p, appFolder).string(); };
    // The material drawn for one that is missing: a magenta and black board.
    fs::create_directories(dataRoot / "Materials");
    if (!writeImageKqz(engine(dataRoot / "Materials/missing.kqz"), 16, 16,
                       [](int x, int y, uint8_t* p) {
                           // Squares of 4 pixels, four to a side: (0, 0) is magenta, (4, 0) black
                           // and (4, 4) magenta again.
                           const bool on = ((x / 4) + (y / 4)) % 2 == 0;
                           p[0] = on ? 255 : 0, p[1] = 0, p[2] = on ? 255 : 0, p[3] = 255;
                       },
                       &why))
    {
        if (error)
            *error = why;
        return false;
    }
    // The highway texture in the texture archive "Data/Textures.kqa" ("Textures/highway").
    const fs::path staging = dataRoot.parent_path() / "textures_staging";
    // Copies left from an interrupted run must go first: copy_file does not overwrite by default,
    // so an old texture would stay and be packed in place of the new one.
    fs::remove_all(staging);
    fs::create_directories(staging / "Data/Textures");
    if (!writeImageKqz(engine(staging / "Data/Textures/highway.kqz"), 128, 256,
                       [](int x, int, uint8_t* p) {
                           const bool divider = x % 32 < 2 || x % 32 > 29;
                           p[0] = divider ? 150 : 30, p[1] = divider ? 150 : 30, p[2] = divider ? 160 : 38, p[3] = 255;
                       },
                       &why))
    {
        if (error)
            *error = why;
        return false;
    }
    // With it, the loose textures already written (the avatar's), which the image system
    // reads from the archive once it is mounted.
    std::vector<std::string> args{fs::absolute(dataRoot / "Textures.kqa").string(), "Data/Textures/highway.kqz"};
    // With an error code the listing does not throw: when there is no Textures folder the loop has
    // nothing to visit and the archive holds the highway alone.
    std::error_code listing;
    std::vector<std::string> loose;
    // Takes the .kqz files directly in the folder, without its subfolders. highway.kqz is left out
    // because the staged one is already in the arguments and would be named twice.
    for (const auto& entry : fs::directory_iterator(dataRoot / "Textures", listing))
        if (entry.is_regular_file() && entry.path().extension() == ".kqz" && entry.path().filename() != "highway.kqz")
            loose.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so sorting keeps the archive's order the same
    // from run to run.
    std::sort(loose.begin(), loose.end());
    for (const std::string& name : loose)
    {
        fs::copy_file(dataRoot / "Textures" / name, staging / "Data/Textures" / name, listing);
        // Names are relative to the staging folder, where packFiles runs, so they read as data
        // paths. The archive's own path was made absolute because it lies outside that folder.
        args.push_back("Data/Textures/" + name);
    }
    const std::string archive = args.front();
    const int status = packFiles(staging, args);
    // Done before the status is tested, so the staging folder goes whether packing worked or not.
    fs::remove_all(staging);
    if (status != 0)
    {
        if (error)
            *error = archive + ": kq pack failed";
        return false;
    }
    return true;
}

} // namespace Vyx::Game::Content
