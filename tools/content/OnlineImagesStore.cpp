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
// to the page count), the artist, browser and help buttons and the "new" marker; a pack
// card's background, preview button and its progress frames, and its action button's states.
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
    {"SongPack_Card_BG.png", 320, 96},
    {"Artist_Detail_PreviewBtn.png", 32, 32},
    {"Artist_Detail_PreviewBtn_HIT.png", 32, 32},
    {"PreviewCounter0.png", 24, 24},
    {"PreviewCounter1.png", 24, 24},
    {"PreviewCounter2.png", 24, 24},
    {"PreviewCounter3.png", 24, 24},
    {"Artist_Detail_BuyButton.png", 84, 32},
    {"Artist_Detail_BuyButton_HIT.png", 84, 32},
    {"Artist_Detail_BuyButton_SOLD.png", 84, 32},
    {"Content_Mgr_DownloadButton.png", 84, 32},
    {"Content_Mgr_DownloadButton_HIT.png", 84, 32},
    {"Content_Mgr_DeleteButton.png", 84, 32},
    {"Content_Mgr_DeleteButton_HIT.png", 84, 32},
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
