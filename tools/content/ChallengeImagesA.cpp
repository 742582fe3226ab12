/*
 * Paints a fixed set of pictures pixel by pixel into RGBA buffers. Two constant tables, one of
 * panels and one of discs, tie a file name to a size and a base colour, and the public functions
 * all look the name up there, so a name that gets a size can also be drawn. Buffers start fully
 * transparent, and pixels outside the shape are skipped and stay so.
 */
#include "tools/content/ChallengeImagesA.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/content/Images.h"

namespace Vyx::Game::Content
{

namespace
{

// Plain panels with a light edge and no lettering: texts are drawn over them.
struct Panel
{
    const char* name;
    uint32_t width, height;
    uint8_t r, g, b;
};

const Panel kPanels[] = {
    {"ChallengeDetails_Header.png", 320, 84, 44, 40, 64},
    {"ChallengeDetails_SectionHeader.png", 320, 26, 40, 96, 60},
    {"ChallengeDetails_PlayBtn.png", 200, 50, 60, 120, 200},
    {"ChallengeDetails_PlayBtn_ON.png", 200, 50, 110, 170, 240},
    {"ChallengeDetails_PlayBtn_OFF.png", 200, 50, 70, 70, 78},
};

// Matches the whole file name, extension and case included. The result points into the constant
// table and is null for an unknown name.
const Panel* panelOf(const std::string& leaf)
{
    for (const Panel& p : kPanels)
        if (leaf == p.name)
            return &p;
    return nullptr;
}

struct Disc
{
    const char* name;
    uint32_t side;
    uint8_t r, g, b;
    bool tick;
};

const Disc kDiscs[] = {
    {"Challenge_MedalBronze.png", 24, 205, 127, 50, false},
    {"Challenge_MedalSilver.png", 24, 200, 200, 212, false},
    {"Challenge_MedalGold.png", 24, 255, 200, 40, false},
    {"Challenge_TierBronze_Sm.png", 24, 205, 127, 50, false},
    {"Challenge_TierBronze_Lrg.png", 48, 205, 127, 50, false},
    {"Challenge_TierSilver_Sm.png", 24, 200, 200, 212, false},
    {"Challenge_TierSilver_Lrg.png", 48, 200, 200, 212, false},
    {"Challenge_TierGold_Sm.png", 24, 255, 200, 40, false},
    {"Challenge_TierGold_Lrg.png", 48, 255, 200, 40, false},
    {"CheckMark_Lrg.png", 48, 60, 190, 80, true},
    {"CheckMark_Lrg_Off.png", 48, 90, 90, 96, true},
    {"Challenge_BonusIcon_Lrg.png", 48, 150, 90, 200, false},
};

const Disc* discOf(const std::string& leaf)
{
    for (const Disc& d : kDiscs)
        if (leaf == d.name)
            return &d;
    return nullptr;
}

// Distance from the point to the segment.
double segmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    // Projects the point onto the line: t is 0 at a and 1 at b. The two ends must differ, or this
    // divides by zero.
    double t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
    // Beyond an end the nearest point is that end, which gives strokes drawn from this distance
    // round caps.
    t = std::fmax(0, std::fmin(1, t));
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

} // namespace

// On false, width and height keep what the caller had in them.
bool challengeImageSizeA(const std::string& leaf, uint32_t& width, uint32_t& height)
{
    if (const Disc* d = discOf(leaf))
    {
        width = height = d->side;
        return true;
    }
    if (const Panel* p = panelOf(leaf))
    {
        width = p->width, height = p->height;
        return true;
    }
    return false;
}

bool isChallengeShapeA(const std::string& leaf) { return discOf(leaf) || panelOf(leaf); }

bool writeChallengeShapeA(const std::string& path, const std::string& leaf, std::string* error)
{
    auto written = [&](uint32_t w, uint32_t h, const std::vector<uint8_t>& px) { return writePicture(path, w, h, px, error); };
    if (const Panel* p = panelOf(leaf))
    {
        // The corner radius is a sixth of the shorter side in whole pixels: 14 for the 84 high
        // header, 4 for the 26 high section bar.
        const uint32_t w = p->width, h = p->height, radius = std::min(w, h) / 6;
        std::vector<uint8_t> px(size_t(w) * h * 4, 0);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
            {
                // Steps into the corner zone, 0 between the corners. With w 320 and radius 14, x 0
                // and x 319 both give 14 and x 13 and x 306 both give 1, so the sides mirror each
                // other.
                const uint32_t cx = x < radius ? radius - x : x >= w - radius ? x - (w - radius - 1) : 0;
                const uint32_t cy = y < radius ? radius - y : y >= h - radius ? y - (h - radius - 1) : 0;
                if (cx * cx + cy * cy > radius * radius)
                    continue;
                uint8_t* q = &px[(size_t(y) * w + x) * 4];
                const bool edge = x < 2 || y < 2 || x + 2 >= w || y + 2 >= h;
                // A little lighter at the top, darker at the foot.
                const int shade = edge ? 60 : int(20 - 40 * double(y) / h);
                // Clamped before narrowing: the lit Play button's blue 240 plus the edge's 60 is
                // 300, which would wrap to 44 in a byte.
                q[0] = uint8_t(std::clamp(p->r + shade, 0, 255)), q[1] = uint8_t(std::clamp(p->g + shade, 0, 255)),
                q[2] = uint8_t(std::clamp(p->b + shade, 0, 255)), q[3] = 255;
            }
        return written(w, h, px);
    }
    const Disc* d = discOf(leaf);
    if (!d)
    {
        if (error)
            *error = "is not a challenge picture";
        return false;
    }
    const uint32_t side = d->side;
    // At side 48 the disc reaches 22.08 pixels from its centre, the outer 3.84 of them rim.
    const double c = side / 2.0, outer = side * 0.46, rim = side * 0.08;
    std::vector<uint8_t> px(size_t(side) * side * 4, 0);
    for (uint32_t y = 0; y < side; ++y)
        for (uint32_t x = 0; x < side; ++x)
        {
            const double fx = x + 0.5, fy = y + 0.5, r = std::hypot(fx - c, fy - c);
            if (r > outer)
                continue;
            uint8_t* p = &px[(size_t(y) * side + x) * 4];
            // A lighter rim around the face.
            const bool edge = r > outer - rim;
            const int lift = edge ? 40 : 0;
            p[0] = uint8_t(std::min(255, d->r + lift)), p[1] = uint8_t(std::min(255, d->g + lift)),
            p[2] = uint8_t(std::min(255, d->b + lift)), p[3] = 255;
            if (d->tick)
            {
                // Half the stroke's thickness, 4.32 pixels at side 48. The two strokes meet at
                // (0.44, 0.68), the tick's lowest point since y grows downwards.
                const double w = side * 0.09;
                const double a = segmentDistance(fx, fy, side * 0.28, side * 0.52, side * 0.44, side * 0.68);
                const double b = segmentDistance(fx, fy, side * 0.44, side * 0.68, side * 0.74, side * 0.34);
                if (std::fmin(a, b) <= w)
                    p[0] = p[1] = p[2] = 250;
            }
        }
    return written(side, side, px);
}

} // namespace Vyx::Game::Content
