#include "tools/content/OnlineImagesComparison.h"

#include "tools/content/Images.h"

namespace Vyx::Game::Content
{

namespace
{

// Five tab items share the 320-wide bar; the icon sits at the right of a 75-high row.
const PictureSize kComparisonShapes[] = {
    {"Comparison_Tab.png", 64, 49},
    {"Comparison_Tab_ON.png", 64, 49},
    {"GuitarIcon.png", 40, 40},
    {"BassIcon.png", 40, 40},
};

} // namespace

bool onlineComparisonImageSize(const std::string& leaf, uint32_t& width, uint32_t& height)
{
    return sizeFromTable(kComparisonShapes, leaf, width, height);
}

} // namespace Vyx::Game::Content
