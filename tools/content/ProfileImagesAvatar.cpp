/*
 * Looks up the avatar editor's picture sizes in a table and paints four of those pictures pixel by
 * pixel. writeAvatarEditorShape takes its canvas size from the same table, fills an RGBA buffer
 * and hands it to writeRgbaPng. A painted picture therefore has to be known in three places:
 * kShapes, isAvatarEditorShape and the branches that paint.
 */
#include "tools/content/ProfileImagesAvatar.h"

#include <algorithm>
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
    {"AvatarList_SlideBoard_BG.png", 320, 250},
    {"AvatarList_SlideBoard_Tab.png", 61, 250},
    {"AvatarList_SlideBoard_Tab_ON.png", 61, 250},
    {"AvatarList_SlidePalette.png", 39, 39},
    {"AvatarList_PaletteReflection.png", 39, 39},
    {"AvatarList_BlackCheckMark.png", 64, 64},
    {"AvatarList_SidePaletteHolderSelected.png", 64, 64},
    {"AvatarList_SidePaletteHolder_Disabled.png", 64, 64},
    {"HeadShape.png", 64, 64},
    {"HeadShape_Hit.png", 64, 64},
    {"AvatarList_Cell.png", 320, 47},
    {"AvatarList_CategoryCell_Hit.png", 320, 47},
    {"AvatarList_ItemSelected.png", 40, 40},
    {"Icon_NewItem.png", 36, 36},
    {"Icon_LockedItem.png", 36, 36},
    {"AvatarList_PaletteButtonBG.png", 320, 70},
    {"Avatar_Gender_Btn.png", 130, 44},
    {"Avatar_Gender_Btn_ON.png", 130, 44},
};

uint8_t byte(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 255.0))); }

// Coverage of a disc of radius r around the centre of a side x side picture at pixel (x, y).
double disc(uint32_t x, uint32_t y, double side, double r)
{
    // The 0.5 measures from the pixel's centre. Coverage falls from 1 to 0 over one pixel at the
    // rim: with r = 28, a distance of 27.5 gives 1, 28 gives 0.5 and 28.5 gives 0.
    const double dx = x + 0.5 - side / 2, dy = y + 0.5 - side / 2;
    return std::clamp(r - std::sqrt(dx * dx + dy * dy) + 0.5, 0.0, 1.0);
}

} // namespace

bool avatarEditorImageSize(const std::string& leaf, uint32_t& width, uint32_t& height)
{
    for (const Shape& s : kShapes)
        if (leaf == s.name)
        {
            width = s.width, height = s.height;
            return true;
        }
    return false;
}

bool isAvatarEditorShape(const std::string& leaf)
{
    return leaf == "AvatarList_SlidePalette.png" || leaf == "AvatarList_PaletteReflection.png" ||
           leaf == "AvatarList_BlackCheckMark.png" || leaf == "AvatarList_SidePaletteHolderSelected.png";
}

// Expects a leaf that isAvatarEditorShape accepts, since the last branch paints the check mark
// without testing the name, and an error that is not null.
bool writeAvatarEditorShape(const std::string& path, const std::string& leaf, std::string* error)
{
    uint32_t w = 0, h = 0;
    avatarEditorImageSize(leaf, w, h);
    std::vector<uint8_t> px(size_t(w) * h * 4, 0);
    // Colours come in as 0 to 255 but alpha as 0 to 1, the range disc returns.
    auto put = [&](uint32_t x, uint32_t y, double r, double g, double b, double a) {
        uint8_t* p = &px[(size_t(y) * w + x) * 4];
        p[0] = byte(r), p[1] = byte(g), p[2] = byte(b), p[3] = byte(a * 255);
    };
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            if (leaf == "AvatarList_SlidePalette.png")
            {
                // Light grey, darker to the rim: the multiplied colour keeps a rounded look.
                const double dx = x + 0.5 - w / 2.0, dy = y + 0.5 - h / 2.0;
                // 250 at the centre, falling evenly to 180 at half the width.
                const double shade = 250 - 70 * std::sqrt(dx * dx + dy * dy) / (w / 2.0);
                put(x, y, shade, shade, shade, disc(x, y, w, w / 2.0 - 1));
            }
            else if (leaf == "AvatarList_PaletteReflection.png")
                put(x, y, 255, 255, 255, y < h / 2 ? 0.35 * disc(x, y, w, w / 2.0 - 4) : 0);
            else if (leaf == "AvatarList_SidePaletteHolderSelected.png")
            {
                // The larger disc less the smaller leaves a soft-edged band between radii 24 and
                // 28: at distance 26 that is 1 - 0 = 1, at 20 it is 1 - 1 = 0.
                const double ring = disc(x, y, w, 28) - disc(x, y, w, 24);
                put(x, y, 250, 220, 40, ring);
            }
            else
            {
                // A check mark: the short stroke down to (26, 44), the long one up to (48, 20).
                const double fx = x + 0.5, fy = y + 0.5;
                auto near = [&](double ax, double ay, double bx, double by) {
                    const double vx = bx - ax, vy = by - ay;
                    // t is the nearest point's place along the stroke; holding it within 0 to 1
                    // measures past the ends from the end point, which rounds them.
                    const double t = std::clamp(((fx - ax) * vx + (fy - ay) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
                    const double ex = ax + t * vx - fx, ey = ay + t * vy - fy;
                    return std::sqrt(ex * ex + ey * ey);
                };
                // The nearer stroke counts, so the two join at (26, 44). Alpha is full up to 3
                // pixels from the line and gone at 4.
                const double d = std::min(near(16, 34, 26, 44), near(26, 44, 48, 20));
                put(x, y, 20, 20, 20, std::clamp(4.0 - d, 0.0, 1.0));
            }
        }
    // writeRgbaPng returns null on success and the reason otherwise.
    if (const char* why = writeRgbaPng(path, w, h, px))
        return *error = path + ": " + why, false;
    return true;
}

} // namespace Vyx::Game::Content
