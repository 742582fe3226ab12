#include "tools/content/ChallengeImagesB.h"

#include "tools/content/Images.h"

namespace Vyx::Game::Content
{

namespace
{

// The sizes the challenge lists, the viewer's song list and the friend list draw these at
// (rows 57 high, the small medals three in a row from x 210, the friend rows 45).
const PictureSize kListShapes[] = {
    {"ChallengeList_Header.png", 320, 40},
    {"Bronze_Sm.png", 24, 24},
    {"Silver_Sm.png", 24, 24},
    {"Gold_Sm.png", 24, 24},
    {"MedalCheckHolder_Sm.png", 24, 24},
    {"ProgressBarSml_LeftEnd.png", 3, 8},
    {"ProgressBarSml_RightEnd.png", 3, 8},
    {"ProgressBarSml_Mid.png", 2, 8},
    {"ChallengeViewer_BarTrough.png", 84, 12},
    {"ChallengeViewer_Arrow.png", 12, 17},
    {"ChallengeDetails_FriendsCell_Header.png", 320, 40},
    {"ChallengeDetails_FriendsCell_BG.png", 320, 45},
    {"ChallengeDetails_FriendsCell_Footer.png", 320, 12},
};

} // namespace

bool challengeListImageSize(const std::string& leaf, uint32_t& width, uint32_t& height)
{
    return sizeFromTable(kListShapes, leaf, width, height);
}

} // namespace Vyx::Game::Content
