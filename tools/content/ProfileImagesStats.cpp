#include "tools/content/ProfileImagesStats.h"

namespace Vyx::Game::Content
{

namespace
{

struct StatsShape
{
    const char* name;
    uint32_t width, height;
};

// The sizes the statistics screens draw these at (their rows are 49 high).
const StatsShape kStatsShapes[] = {
    {"CareerStats_StatList_BG.png", 320, 49},
};

} // namespace

bool statsImageSize(const std::string& leaf, uint32_t& width, uint32_t& height)
{
    for (const StatsShape& s : kStatsShapes)
        if (leaf == s.name)
        {
            width = s.width, height = s.height;
            return true;
        }
    return false;
}

} // namespace Vyx::Game::Content
