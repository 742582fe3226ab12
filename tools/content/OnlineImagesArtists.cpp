#include "tools/content/OnlineImagesArtists.h"

#include "tools/content/Images.h"

namespace Vyx::Game::Content
{

namespace
{

// The sizes the screens draw these at (featured rows 137 high, popular rows 57).
const PictureSize kArtistShapes[] = {
    {"Store_ImageLoading_BG.png", 320, 137},
    // A rule between the rows: drawn over the banner, it must not hide it.
    {"Store_FeaturedList_CellBorder.png", 320, 4},
    {"Store_FeaturedList_Cell_HIT.png", 320, 137},
    {"Store_Cell_New.png", 320, 57},
    {"Store_Cell_New_HIT.png", 320, 57},
    {"Store_Cell_Owned.png", 320, 57},
    {"Store_Cell_Owned_HIT.png", 320, 57},
    {"Store_Cell_Dated.png", 320, 57},
    {"Store_Cell_Dated_HIT.png", 320, 57},
    {"Store_Bio_TopBorder.png", 320, 4},
    {"Store_LinkBtn.png", 136, 44},
    {"Store_LinkBtn_ON.png", 136, 44},
    {"Store_SectionHeader.png", 320, 52},
};

} // namespace

bool artistImageSize(const std::string& leaf, uint32_t& width, uint32_t& height)
{
    return sizeFromTable(kArtistShapes, leaf, width, height);
}

} // namespace Vyx::Game::Content
