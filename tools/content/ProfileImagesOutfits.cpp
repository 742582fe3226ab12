/*
 * Looks up the profile hub's, outfits screens' and photo booth's picture sizes by name, and paints
 * the photo booth's crop frame. The crop frame has no row in kShapes: profileOutfitsImageSize
 * returns false for it, and its size comes from kCropSide instead. isProfileOutfitsShape is what
 * recognises it, and writeProfileOutfitsShape paints it into an RGBA buffer for writeRgbaPng.
 */
#include "tools/content/ProfileImagesOutfits.h"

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
    // The profile hub.
    {"AvatarHome_Btn.png", 240, 34},
    {"AvatarHome_Btn_ON.png", 240, 34},
    // The outfits screen: the touch markers' frames and the shape button.
    {"TouchPulse0.png", 32, 32},
    {"TouchPulse1.png", 32, 32},
    {"TouchPulse2.png", 32, 32},
    {"TouchPulse3.png", 32, 32},
    {"TouchPulse4.png", 32, 32},
    {"TouchPulse5.png", 32, 32},
    {"Outfits_ShapeBtn.png", 90, 34},
    {"Outfits_ShapeBtn_ON.png", 90, 34},
    // The part-type rows.
    {"Category_CellBG.png", 320, 47},
    {"Category_CellBG_Hit.png", 320, 47},
    // The photo booth.
    {"PhotoBooth_EmptySnapshot.png", 98, 98},
    {"PhotoBooth_Frame.png", 176, 414},
    {"PhotoBooth_ArrowLeft.png", 30, 30},
    {"PhotoBooth_ArrowLeft_ON.png", 30, 30},
    {"PhotoBooth_ArrowRight.png", 30, 30},
    {"PhotoBooth_ArrowRight_ON.png", 30, 30},
    {"PhotoBooth_Btn.png", 120, 30},
    {"PhotoBooth_Btn_ON.png", 120, 30},
    {"PhotoBooth_SmallBtn.png", 58, 30},
    {"PhotoBooth_SmallBtn_ON.png", 58, 30},
};

} // namespace

bool profileOutfitsImageSize(const std::string& leaf, uint32_t& width, uint32_t& height)
{
    for (const Shape& s : kShapes)
        if (leaf == s.name)
        {
            width = s.width, height = s.height;
            return true;
        }
    return false;
}

constexpr const char* kCropFrame = "PhotoBooth_CropFrame.png";
// The side less a rim on both edges is the clear window, 110 - 2 * 6 = 98, so changing either
// constant resizes it.
constexpr uint32_t kCropSide = 110, kRim = 6;

bool isProfileOutfitsShape(const std::string& leaf) { return leaf == kCropFrame; }

bool writeProfileOutfitsShape(const std::string& path, const std::string& leaf, std::string* error)
{
    if (leaf != kCropFrame)
        return false;
    // The frame's inner 98 x 98 stays clear: it is the headshot the finger places.
    std::vector<uint8_t> px(size_t(kCropSide) * kCropSide * 4, 0);
    for (uint32_t y = 0; y < kCropSide; ++y)
        for (uint32_t x = 0; x < kCropSide; ++x)
        {
            const bool rim = x < kRim || y < kRim || x >= kCropSide - kRim || y >= kCropSide - kRim;
            // Tests a 20 x 20 square at each corner, but only its rim pixels get painted, which
            // leaves L-shaped brackets: (10, 3) is white, (50, 3) is the rim's yellow, and (10,
            // 10) stays clear.
            const bool corner = (x < 20 || x >= kCropSide - 20) && (y < 20 || y >= kCropSide - 20);
            if (!rim)
                continue;
            uint8_t* p = &px[(size_t(y) * kCropSide + x) * 4];
            // The brackets are opaque, while the rest of the rim has alpha 200 and lets a little
            // of the picture through.
            p[0] = 255, p[1] = corner ? 255 : 204, p[2] = corner ? 255 : 0, p[3] = corner ? 255 : 200;
        }
    if (const char* problem = writeRgbaPng(path, kCropSide, kCropSide, px))
    {
        if (error)
            *error = path + ": " + problem;
        return false;
    }
    return true;
}

} // namespace Vyx::Game::Content
