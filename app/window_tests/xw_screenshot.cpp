// What tunelark --window draws, read back from its --screenshot: the chart's gems where the
// highway's projection puts them, in their lane's colour; the highway surface at the
// projection's corners; the strum pad; the score text. Every place and colour the test looks
// for comes from the game's code and the data folder's content (the projection, the sprite
// table and sheets, the HUD font), never from a picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/window_tests/support_window_shot.h"
#include "game/data/ChartData.h"
#include "game/play/NoteHighway.h"
#include "game/play/SongChart.h"
#include "game/play/hud/Hud.h"
#include "game/ui2d/Font.h"
#include "game/ui2d/FontAtlas.h"
#include "game/ui2d/FontHud.h"

using namespace Vyx;
using namespace Vyx::Game;
using namespace Vyx::Game::WindowTest;

namespace
{

// The frame captured: under virtual time every lane then has a gem on the highway, faded in
// and not yet reached by the catcher (the test says so if the chart or the tuning moves it).
constexpr int kShotFrame = 578;
using WindowScreenshot = ScreenshotAt<kShotFrame>;

// A plain gem (the lane's own look: no star, hammer-on, strum, mute or hold) the captured
// frame shows at full alpha, and where the highway puts it.
struct ShownGem
{
    int32_t lane, noteTimeMs;
    float x;
    int32_t y;
};

TEST_F(WindowScreenshot, EveryLanesGemsShowInTheLanesColourWhereTheProjectionPutsThem)
{
    const SongChart* chart = content.chart(run->instrument, run->difficulty);
    ASSERT_NE(chart, nullptr) << "the first song's chart does not load";
    const Data::SystemData& tuning = content.tuning();
    const int32_t lead = highwayLeadTimeMs(projection), ratio = highwayScrollRatio(projection, lead);
    const int32_t t = run->songTimeMs, frame = int32_t(int64_t(t) * 60 / 1000);
    // Two frames' margin on each side: spawned and faded in, and not yet at its time (when
    // autoplay strikes it and it explodes).
    constexpr int32_t kMarginMs = 2 * 1000 / 60 + 1;
    const uint16_t otherLooks = Data::STAR_beat | Data::HAMMER_on | Data::STRUM_left | Data::STRUM_right;
    std::vector<ShownGem> gems;
    for (int32_t i = 0; i < chart->getNoteCount(); ++i)
    {
        const Data::Beat& n = *chart->getNote(i);
        if (n.mTimestamp < 0 || (n.mFlags & otherLooks) || (n.mGems & Data::Beat::kMuteBit) || n.mHoldLength)
            continue;
        if (n.mTimestamp - lead + tuning._gemsFadeInMS + kMarginMs > t || n.mTimestamp - kMarginMs < t)
            continue;
        const float d = highwayDistance(projection, ratio, n.mTimestamp, frame);
        const float s = projection.scale(d);
        for (int32_t lane = 0; lane < 4; ++lane)
            if (n.mGems & (1u << lane))
                gems.push_back({lane, n.mTimestamp,
                                projection.centreX + ((float(lane) + 0.5f) * 0.25f - 0.5f) * 260.0f * s,
                                projection.project(d).y});
    }
    bool lanes[4] = {};
    for (const ShownGem& g : gems)
        lanes[g.lane] = true;
    for (int32_t lane = 0; lane < 4; ++lane)
        ASSERT_TRUE(lanes[lane]) << "lane " << lane << " has no gem on the highway at song time " << t
                                 << " ms (frame " << kShotFrame << "): pick another frame";

    for (const ShownGem& g : gems)
    {
        // The lane's own gem (its record's normal look).
        const std::optional<ContentCell> look = content.cell("_gems", g.lane);
        ASSERT_TRUE(look) << "no gem cell for lane " << g.lane << " in the sprite content";
        const Rgb colour = look->centre();
        // The flat disc drawn centred on its point: its colour there, its middle along its row
        // and its column within the tolerance of the point.
        const int x = int(std::lround(g.x));
        const std::string gem = "lane " + std::to_string(g.lane) + "'s gem of " +
                                std::to_string(g.noteTimeMs) + " ms at (" + std::to_string(x) + ", " +
                                std::to_string(g.y) + ")";
        const std::optional<float> across = picture().runMiddle(x, g.y, colour, 1, 0);
        const std::optional<float> down = picture().runMiddle(x, g.y, colour, 0, 1);
        ASSERT_TRUE(across && down) << gem << ": no " << show(colour) << " within " << kPlaceTolerance
                                    << " px; " << picture().pointColour(x, g.y);
        EXPECT_NEAR(*across, g.x, float(kPlaceTolerance)) << gem << ": the disc's middle along its row";
        EXPECT_NEAR(*down, float(g.y), float(kPlaceTolerance))
            << gem << ": the disc's middle down its column";
    }
}

TEST_F(WindowScreenshot, TheHighwaySurfaceLiesAtTheProjectionsCorners)
{
    const std::optional<ContentCell> surface = content.namedCell(kHighwaySurfaceAnimation);
    ASSERT_TRUE(surface) << "no highway surface cell in the sprite content";
    const HighwayCorners c = HighwayProjection::cornersOf(content.tuning());
    struct Corner
    {
        const char* name;
        float x, y;
        int u, v; // the surface texel it shows, a texel in from the cell's corner
        int out;  // the direction away from the highway along x
    };
    const int w = surface->width, h = surface->height;
    const Corner corners[] = {{"top left", c.topLeftX, c.topLeftY, 0, 0, -1},
                              {"top right", c.topRightX, c.topRightY, w - 1, 0, 1},
                              {"bottom left", c.bottomLeftX, c.bottomLeftY, 0, h - 1, -1},
                              {"bottom right", c.bottomRightX, c.bottomRightY, w - 1, h - 1, 1}};
    for (const Corner& k : corners)
    {
        // A corner on the screen's edge is looked for on its last row or column.
        const int x = std::clamp(int(std::lround(k.x)), 0, picture().width - 1);
        const int y = std::clamp(int(std::lround(k.y)), 0, picture().height - 1);
        const Rgb colour = surface->at(k.u, k.v);
        EXPECT_TRUE(picture().findsNear(x, y, colour))
            << "the highway's " << k.name << " corner: no " << show(colour) << " within " << kPlaceTolerance
            << " px of (" << x << ", " << y << "); " << picture().pointColour(x, y);
    }
    // Nothing of the surface above its top edge or beside its top corners.
    for (const Corner& k : {corners[0], corners[1]})
    {
        const int x = int(std::lround(k.x)) + k.out * 2 * (kPlaceTolerance + 1);
        const int y = int(std::lround(k.y)) - 2 * (kPlaceTolerance + 1);
        for (const Rgb& colour : {surface->at(k.u, k.v), surface->centre()})
            EXPECT_FALSE(picture().findsNear(x, y, colour))
                << "the highway surface's " << show(colour) << " outside its " << k.name << " corner, near ("
                << x << ", " << y << ")";
    }
}

// The surface was one quad: its texture, mapped affinely per triangle, bent each lane line
// at the diagonal by up to 35 px, and the gems sat across the lines. Each line between two
// lanes now lies on the projection's lane edge, row by row, within a pixel.
TEST_F(WindowScreenshot, TheLaneLinesLieOnTheProjectedLaneEdges)
{
    const std::optional<ContentCell> surface = content.namedCell(kHighwaySurfaceAnimation);
    ASSERT_TRUE(surface) << "no highway surface cell in the sprite content";
    // The divider between lanes 0 and 1 on the texture's middle row, about a quarter across.
    const Rgb board = surface->at(surface->width / 8, surface->height / 2); // lane 0's middle
    std::optional<Rgb> found;
    for (int u = surface->width / 4 - 3; u <= surface->width / 4 + 3 && !found; ++u)
        if (!surface->at(u, surface->height / 2).near(board))
            found = surface->at(u, surface->height / 2);
    ASSERT_TRUE(found) << "the surface has no lane line at a quarter of its width";
    const Rgb line = *found;
    const HighwayCorners c = HighwayProjection::cornersOf(content.tuning());
    constexpr int kSearch = 40; // beyond the old kink
    for (int edge = 1; edge <= 3; ++edge)
    {
        int rows = 0, covered = 0;
        for (int y = int(c.topLeftY) + 6; y <= projection.explosionsY - 10; y += 6, ++rows)
        {
            const float s = projection.scale(projection.distanceAt(float(y)));
            const float x = projection.centreX + (float(edge) * 0.25f - 0.5f) * 260.0f * s;
            // The line's pixel nearest the lane edge along the row (none: a gem or a beat
            // line lies over it).
            std::optional<int> nearest;
            for (int dx = 0; dx <= kSearch && !nearest; ++dx)
                for (const int at : {int(std::lround(x)) - dx, int(std::lround(x)) + dx})
                    if (!nearest && picture().inside(at, y) && picture().at(at, y).near(line))
                        nearest = at;
            if (!nearest)
            {
                ++covered;
                continue;
            }
            // The line's run of pixels along the row (pixel k covers k to k + 1 of the quads'
            // coordinates) holds the lane edge, within a pixel.
            int low = *nearest, high = *nearest;
            while (picture().inside(low - 1, y) && picture().at(low - 1, y).near(line))
                --low;
            while (picture().inside(high + 1, y) && picture().at(high + 1, y).near(line))
                ++high;
            EXPECT_TRUE(float(low) - 1.0f <= x && x <= float(high + 1) + 1.0f)
                << "the line between lanes " << edge - 1 << " and " << edge << " on row " << y << " runs from x "
                << low << " to " << high << ", the lane edge is at " << x;
        }
        EXPECT_LE(covered * 4, rows) << "the line between lanes " << edge - 1 << " and " << edge << " shows on "
                                     << rows - covered << " of " << rows << " rows";
    }
}

TEST_F(WindowScreenshot, TheStrumPadLiesWhereItsCellPlacesIt)
{
    const std::optional<ContentCell> pad = content.cell("_strumPad");
    ASSERT_TRUE(pad) << "no strum pad cell in the sprite content";
    // The HUD draws the pad from the screen's origin; its cell carries its place.
    const int left = pad->offsetX, top = pad->offsetY, right = left + pad->width - 1,
              bottom = top + pad->height - 1;
    const Rgb colour = pad->centre();
    // The pad's lower corners and middle: gems, explosions and the strum lights stay above.
    const int inset = kPlaceTolerance + 1;
    const int points[][2] = {{left + inset, bottom - inset},
                             {right - inset, bottom - inset},
                             {(left + right) / 2, bottom - inset},
                             {(left + right) / 2, (top + bottom) / 2 + inset}};
    for (const auto& p : points)
        EXPECT_TRUE(picture().findsNear(p[0], p[1], colour))
            << "the strum pad: no " << show(colour) << " near (" << p[0] << ", " << p[1] << "); "
            << picture().pointColour(p[0], p[1]);
    // Its outline: beside its left and right edges the highway shows, not the pad.
    for (const int x : {left - 2 * inset, right + 2 * inset})
        EXPECT_FALSE(picture().findsNear(x, bottom - inset, colour))
            << "the strum pad's colour outside its cell's place, near (" << x << ", " << bottom - inset
            << ")";
}

TEST_F(WindowScreenshot, TheScoreTextShowsTheRunsScoreInTheHudFont)
{
    ASSERT_GT(run->score, 0) << "the captured frame should follow the first hits";
    // The HUD font as the data folder holds it, its glyph cells expanded as the game draws them.
    const std::string data = readText(fs::path(VQ_SAMPLE_DATA) / "Data" / HudFontFiles::kData);
    const std::string palette = readText(fs::path(VQ_SAMPLE_DATA) / "Data" / HudFontFiles::kPalette);
    ASSERT_EQ(palette.size(), size_t(HudFontFiles::kPaletteBytes));
    const Font font(reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                    reinterpret_cast<const uint8_t*>(palette.data()), HudFontFiles::kLineHeight);
    ASSERT_TRUE(font.isValid());
    const FontAtlas atlas = FontAtlas::build(font, false);
    const std::string text = std::to_string(run->score);
    // Every letter texel of every glyph cell (palette entry 1; the shadow's entry 2 falls partly
    // on the cell's last row, which glyph quads never draw), where the printer's cursor puts it
    // from the score's place.
    const uint32_t letter = fontPaletteRgba(font.paletteEntry(1), 1);
    struct Texel
    {
        int x, y;
        Rgb colour;
    };
    std::vector<Texel> ink;
    int x = ScoreDisplay::kTextAt.x;
    for (const char ch : text)
    {
        const int g = font.glyph(uint8_t(ch));
        ASSERT_GE(g, 0) << "the HUD font has no '" << ch << "'";
        const int u = int(std::lround(atlas.u[size_t(g)] * float(atlas.side) - 0.5f));
        const int v = int(std::lround(atlas.v[size_t(g)] * float(atlas.side) - 0.5f));
        for (int cy = 0; cy < font.getCellHeight(); ++cy)
            for (int cx = 0; cx < font.getCellWidth(); ++cx)
                if (const uint32_t texel = atlas.rgba(u + cx, v + cy); texel == letter)
                    ink.push_back({x + cx,
                                   ScoreDisplay::kTextAt.y + cy,
                                   {int(texel & 255), int((texel >> 8) & 255), int((texel >> 16) & 255)}});
        x += font.advance(uint8_t(ch));
    }
    ASSERT_FALSE(ink.empty());
    // The whole text at one shift within the tolerance: the glyph quads' half-pixel corners are
    // cut to whole pixels by the fill, so where a pixel samples its cell is the driver's choice
    // between two texels.
    int fewest = int(ink.size()), bestX = 0, bestY = 0;
    for (int dy = -kPlaceTolerance; dy <= kPlaceTolerance; ++dy)
        for (int dx = -kPlaceTolerance; dx <= kPlaceTolerance; ++dx)
        {
            int wrong = 0;
            for (const Texel& t : ink)
                if (!picture().inside(t.x + dx, t.y + dy) || !picture().at(t.x + dx, t.y + dy).near(t.colour))
                    ++wrong;
            if (wrong < fewest)
                fewest = wrong, bestX = dx, bestY = dy;
        }
    EXPECT_EQ(fewest, 0) << "\"" << text << "\" in the HUD font from (" << ScoreDisplay::kTextAt.x << ", "
                         << ScoreDisplay::kTextAt.y << "): at best " << fewest << " of its " << ink.size()
                         << " letter pixels differ (shifted by " << bestX << ", " << bestY << ")";
}

} // namespace

namespace
{

// The frame a sustain of the first song comes down the highway in, faded in and not yet
// struck (the test says so if the chart or the tuning moves it). A struck tail fades out
// from its note time as every highway object does (decision 812).
constexpr int kTailFrame = 642;
using TailScreenshot = ScreenshotAt<kTailFrame>;

// A tail was one 8 x 14 cell under its gem, and its cap sat at the screen's origin: nothing
// of it lay along the lane. A tail now runs in its lane from its gem up to its end, the
// tuning's width across.
TEST_F(TailScreenshot, ATailRunsAlongItsLaneFromItsGemToItsEnd)
{
    const SongChart* chart = content.chart(run->instrument, run->difficulty);
    ASSERT_NE(chart, nullptr) << "the first song's chart does not load";
    const Data::SystemData& tuning = content.tuning();
    const int32_t lead = highwayLeadTimeMs(projection), ratio = highwayScrollRatio(projection, lead);
    const int32_t t = run->songTimeMs, frame = int32_t(int64_t(t) * 60 / 1000);
    // The tail's looks: the lane's own, and the star-power one.
    std::vector<Rgb> looks;
    for (const char* member : {"_holdsStarPower", "_holdCapsStarPower"})
        if (const std::optional<ContentCell> c = content.cell(member))
            looks.push_back(c->centre());
    constexpr int32_t kMarginMs = 2 * 1000 / 60 + 1; // faded in, and not yet at its time
    int tails = 0;
    for (int32_t i = 0; i < chart->getNoteCount(); ++i)
    {
        const Data::Beat& n = *chart->getNote(i);
        if (n.mHoldLength <= 0 || n.mTimestamp - lead + tuning._gemsFadeInMS + kMarginMs > t ||
            n.mTimestamp - kMarginMs < t || (n.mFlags & (Data::STRUM_left | Data::STRUM_right)))
            continue;
        const float start = highwayDistance(projection, ratio, n.mTimestamp, frame);
        const float end = start - float(n.mHoldLength * 30 / 1000);
        const int top = std::max(int(std::ceil(projection.screenY(std::max(end, projection.nearDistance)))),
                                 int(std::ceil(projection.screenY(projection.nearDistance)))) +
                        kPlaceTolerance + 1;
        for (int32_t lane = 0; lane < 4; ++lane)
        {
            if (!(n.mGems & (1u << lane)))
                continue;
            ++tails;
            std::vector<Rgb> colours = looks;
            for (const char* member : {"_holds", "_holdCaps"})
                if (const std::optional<ContentCell> c = content.cell(member, lane))
                    colours.push_back(c->centre());
            // Up to the gem's disc over the tail's start.
            const std::optional<ContentCell> gem = content.cell("_gems", lane);
            const int gemHalf = gem ? gem->height / 2 + 1 : 0;
            const int bottom = projection.project(start).y - gemHalf - kPlaceTolerance - 1;
            ASSERT_GT(bottom - top, 40) << "the tail of " << n.mTimestamp << " ms is too short to look along";
            int missing = 0;
            std::string first;
            for (int y = top; y <= bottom; y += 4)
            {
                const float s = projection.scale(projection.distanceAt(float(y)));
                const int x = int(std::lround(projection.centreX + ((float(lane) + 0.5f) * 0.25f - 0.5f) * 260.0f * s));
                const bool found = std::any_of(colours.begin(), colours.end(),
                                               [&](const Rgb& c) { return picture().findsNear(x, y, c); });
                if (!found && missing++ == 0)
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + picture().pointColour(x, y);
            }
            EXPECT_EQ(missing, 0) << "lane " << lane << "'s tail of the note of " << n.mTimestamp
                                  << " ms, from y " << top << " to its gem at " << bottom
                                  << ": no tail colour at " << missing << " points, the first " << first;
        }
    }
    ASSERT_GT(tails, 0) << "no sustain comes down the highway at song time " << t << " ms (frame " << kTailFrame
                        << "): pick another frame";
}

} // namespace
