#include "tools/content/ProfileImagesAvatar.h"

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
    {"PhotoBooth_CropFrame.png", 110, 110},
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

bool profileAvatarImageSize(const std::string& leaf, uint32_t& width, uint32_t& height)
{
    for (const Shape& s : kShapes)
        if (leaf == s.name)
        {
            width = s.width, height = s.height;
            return true;
        }
    return false;
}

} // namespace Vyx::Game::Content
