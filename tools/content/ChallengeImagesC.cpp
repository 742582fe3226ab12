/*
 * Gives the sizes of one group of pictures from a table and draws another group itself: a rounded
 * panel, glow frames and smoke puffs. The drawn names are not in the table; their sizes are
 * constants. A caller asks isViewerShape first and then writeViewerShape, which picks the drawing
 * from the name, fills a transparent RGBA buffer and hands it to writePicture.
 */
#include "tools/content/ChallengeImagesC.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/content/Images.h"

namespace Vyx::Game::Content
{

namespace
{

const PictureSize kShapes[] = {
    {"ChallengeMain_CellFooter.png", 320, 12},
    {"ChallengeMain_CellArrow.png", 12, 18},
    {"ChallengeMain_CellDivider.png", 320, 1},
    {"ChallengeMain_BarShine.png", 272, 2},
    {"DuroRuredo_Btn.png", 110, 40},
    {"DuroRuredo_Btn_ON.png", 110, 40},
};

// The smoke's discs are placed in pixels, not in shares of the side: the largest reaches 6 + 22 =
// 28 of the 30 from centre to border, so a smaller kSmokeSide would cut it.
constexpr uint32_t kBallSide = 100, kSmokeSide = 60, kPanelWidth = 280, kPanelHeight = 200;
constexpr const char* kPanel = "DuroRuredo_Panel.png";
// The glow's period: the pulse is 0.5 at frame 0, 1 at frame 2 and 0 at frame 6, and frame 8
// repeats frame 0.
constexpr int32_t kGlowFrames = 8;
constexpr double kPi = 3.14159265358979323846;

uint8_t byte(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 255.0))); }

} // namespace

bool viewerImageSize(const std::string& leaf, uint32_t& width, uint32_t& height)
{
    return sizeFromTable(kShapes, leaf, width, height);
}

bool isViewerShape(const std::string& leaf)
{
    return numberedFrame(leaf, "CrystalBallGlow_") >= 0 || numberedFrame(leaf, "ChallengeSmoke_") >= 0 || leaf == kPanel;
}

// The sentence's panel: a dark rounded plate with a light rim, no label over the text.
static std::vector<uint8_t> panel()
{
    const uint32_t w = kPanelWidth, h = kPanelHeight, r = 14;
    std::vector<uint8_t> px(size_t(w) * h * 4, 0);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            // Distance of the pixel's centre into the corner zone: 13.5 at x 0, 0.5 at x 13, and 0
            // between the corners.
            const double cx = x < r ? r - x - 0.5 : x >= w - r ? x + 0.5 - (w - r) : 0;
            const double cy = y < r ? r - y - 0.5 : y >= h - r ? y + 0.5 - (h - r) : 0;
            const double d = std::hypot(cx, cy);
            if (d > r)
                continue;
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            // The rim is two pixels wide on curves and straight sides alike: beside a straight
            // side, x 1 gives d 12.5 and x 2 gives 11.5, either side of r - 2 = 12.
            const bool rim = d > r - 2 || x < 2 || y < 2 || x + 2 >= w || y + 2 >= h;
            if (rim)
                p[0] = 170, p[1] = 140, p[2] = 220, p[3] = 255;
            else
                p[0] = 34, p[1] = 24, p[2] = 56, p[3] = 230;
        }
    return px;
}

// Does not refuse a foreign name: whatever is neither the panel nor a glow frame is drawn as
// smoke. A smoke frame's number does not change its picture.
bool writeViewerShape(const std::string& path, const std::string& leaf, std::string* error)
{
    if (leaf == kPanel)
    {
        return writePicture(path, kPanelWidth, kPanelHeight, panel(), error);
    }
    const int32_t glow = numberedFrame(leaf, "CrystalBallGlow_");
    const uint32_t side = glow >= 0 ? kBallSide : kSmokeSide;
    std::vector<uint8_t> px(size_t(side) * side * 4, 0);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
        {
            uint8_t* p = &px[(size_t(y) * side + x) * 4];
            const double dx = x + 0.5 - side / 2.0, dy = y + 0.5 - side / 2.0, d = std::hypot(dx, dy) / (side / 2.0);
            if (glow >= 0)
            {
                // A violet sphere whose halo swells and shrinks over the frames, lit from the top left.
                const double pulse = 0.5 + 0.5 * std::sin(2 * kPi * (glow % kGlowFrames) / kGlowFrames);
                const double sphere = 0.72;
                if (d <= sphere)
                {
                    const double light = std::max(0.0, 1 - std::hypot(dx + side * 0.14, dy + side * 0.14) / (side * 0.5));
                    p[0] = byte(90 + 120 * light + 40 * pulse), p[1] = byte(50 + 110 * light), p[2] = byte(170 + 85 * light);
                    p[3] = 255;
                }
                else if (d <= 1)
                {
                    // Fades from the sphere's edge to nothing at d 1. At the edge its alpha swings
                    // between 89 and 217 with the pulse.
                    const double halo = (1 - (d - sphere) / (1 - sphere)) * (0.35 + 0.5 * pulse);
                    p[0] = 200, p[1] = 150, p[2] = 255, p[3] = byte(255 * halo);
                }
            }
            else
            {
                // A soft grey puff: three overlapping discs fading at their edges.
                const double a = std::max({1 - std::hypot(dx, dy + 6) / 22.0, 1 - std::hypot(dx - 10, dy - 5) / 16.0,
                                           1 - std::hypot(dx + 10, dy - 5) / 16.0});
                // Full strength, alpha 110, holds while a is at least 0.625, then fades to 0 at a
                // disc's border. Taking the largest of the three keeps overlaps from growing
                // denser.
                if (a > 0)
                    p[0] = 220, p[1] = 215, p[2] = 235, p[3] = byte(110 * std::min(1.0, a * 1.6));
            }
        }
    return writePicture(path, side, side, px, error);
}

} // namespace Vyx::Game::Content
