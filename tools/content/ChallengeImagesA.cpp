#include "tools/content/ChallengeImagesA.h"

#include <cmath>
#include <vector>

#include "tools/content/Images.h"

namespace Vyx::Game::Content
{

namespace
{

struct Shape
{
    const char* name;
    uint32_t width, height;
};

const Shape kShapes[] = {
    {"ChallengeDetails_Header.png", 320, 84},
    {"ChallengeDetails_SectionHeader.png", 320, 26},
    {"ChallengeDetails_PlayBtn.png", 200, 50},
    {"ChallengeDetails_PlayBtn_ON.png", 200, 50},
    {"ChallengeDetails_PlayBtn_OFF.png", 200, 50},
    {"Challenge_BonusIcon_Lrg.png", 48, 48},
};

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
    double t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
    t = std::fmax(0, std::fmin(1, t));
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

} // namespace

bool challengeImageSizeA(const std::string& leaf, uint32_t& width, uint32_t& height)
{
    for (const Shape& s : kShapes)
        if (leaf == s.name)
        {
            width = s.width, height = s.height;
            return true;
        }
    if (const Disc* d = discOf(leaf))
    {
        width = height = d->side;
        return true;
    }
    return false;
}

bool isChallengeShapeA(const std::string& leaf) { return discOf(leaf) != nullptr; }

bool writeChallengeShapeA(const std::string& path, const std::string& leaf, std::string* error)
{
    const Disc* d = discOf(leaf);
    if (!d)
    {
        if (error)
            *error = "is not a challenge picture";
        return false;
    }
    const uint32_t side = d->side;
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
                const double w = side * 0.09;
                const double a = segmentDistance(fx, fy, side * 0.28, side * 0.52, side * 0.44, side * 0.68);
                const double b = segmentDistance(fx, fy, side * 0.44, side * 0.68, side * 0.74, side * 0.34);
                if (std::fmin(a, b) <= w)
                    p[0] = p[1] = p[2] = 250;
            }
        }
    if (const char* problem = writeRgbaPng(path, side, side, px))
    {
        if (error)
            *error = std::string("cannot be written as PNG: ") + problem;
        return false;
    }
    return true;
}

} // namespace Vyx::Game::Content
