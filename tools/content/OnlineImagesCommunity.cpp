#include "tools/content/OnlineImagesCommunity.h"

namespace Vyx::Game::Content
{

namespace
{

struct CommunityShape
{
    const char* name;
    uint32_t width, height;
};

// As the nibs lay them out: the hub's and forms' buttons, the header bar, the check mark
// beside a field and the networks' square icons.
const CommunityShape kCommunityShapes[] = {
    {"Community_Btn.png", 240, 38},        {"Community_Btn_ON.png", 240, 38},
    {"Account_Btn.png", 200, 44},          {"Account_Btn_ON.png", 200, 44},
    {"Account_Publish.png", 280, 28},      {"Account_Publish_ON.png", 280, 28},
    {"Account_Header_BG.png", 320, 40},    {"Account_Check.png", 30, 30},
    {"Account_VELT_Icon.png", 56, 56},     {"Account_VELT_Icon_ON.png", 56, 56},
    {"Account_Facebook_Icon.png", 56, 56}, {"Account_Facebook_Icon_ON.png", 56, 56},
    {"Account_Twitter_Icon.png", 56, 56},  {"Account_Twitter_Icon_ON.png", 56, 56},
    {"Community_Temp_Icon.png", 56, 56},
};

} // namespace

void communityImageSize(const std::string& leaf, uint32_t& width, uint32_t& height)
{
    for (const CommunityShape& s : kCommunityShapes)
        if (leaf == s.name)
        {
            width = s.width, height = s.height;
            return;
        }
}

} // namespace Vyx::Game::Content
