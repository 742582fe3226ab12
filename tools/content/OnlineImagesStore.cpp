#include "tools/content/OnlineImagesStore.h"

namespace Vyx::Game::Content
{

namespace
{

struct StoreShape
{
    const char* name;
    uint32_t width, height;
};

// As the store front places them: a banner page, the page dots' frame (its middle stretched
// to the page count), the artist, browser and help buttons and the "new" marker.
const StoreShape kStoreShapes[] = {
    {"Store_Banner_Default.png", 280, 200},
    {"Store_Banner_HIT.png", 280, 200},
    {"Store_PageIndicator_Left.png", 8, 14},
    {"Store_PageIndicator_Mid.png", 4, 14},
    {"Store_PageIndicator_Right.png", 8, 14},
    {"Store_FeaturedArtists_Btn.png", 140, 44},
    {"Store_FeaturedArtists_Btn_HIT.png", 140, 44},
    {"Store_PopularArtists_Btn.png", 140, 44},
    {"Store_PopularArtists_Btn_HIT.png", 140, 44},
    {"Store_ContentPackBrowser_Btn.png", 280, 44},
    {"Store_ContentPackBrowser_Btn_HIT.png", 280, 44},
    {"Store_Help_Btn.png", 280, 40},
    {"Store_Help_Btn_HIT.png", 280, 40},
    {"Store_New_Marker.png", 36, 20},
};

} // namespace

bool onlineStoreImageSize(const std::string& leaf, uint32_t& width, uint32_t& height)
{
    for (const StoreShape& s : kStoreShapes)
        if (leaf == s.name)
        {
            width = s.width, height = s.height;
            return true;
        }
    return false;
}

} // namespace Vyx::Game::Content
