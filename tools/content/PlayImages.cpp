/*
 * Gives the song list's and set-up's pictures their sizes from one constant table, through the
 * width and height references. writeInterfaceImage calls it early in its row of lookups, ignores
 * the returned bool and draws a labelled panel of whatever size stands at the end.
 */
#include "tools/content/PlayImages.h"

#include "tools/content/Images.h"

namespace Vyx::Game::Content
{

namespace
{

// The sizes the song list and the set-up draw these at (the rows are 57 high, the tab bar 49).
const PictureSize kPlayShapes[] = {
    {"NavBar_Randomize.png", 44, 44},
    {"NavBar_Randomize_ON.png", 44, 44},
    {"NavBar_BragBtn.png", 44, 44},
    {"NavBar_BragBtn_ON.png", 44, 44},
    {"Songlist_Banner_Default.png", 320, 57},
    {"SonglistCell_BG.png", 320, 57},
    {"SonglistCell_BG_ON.png", 320, 57},
    {"Songlist_TabBar_BG.png", 320, 49},
    {"Songlist_Tab.png", 80, 49},
    {"Songlist_Tab_ON.png", 80, 49},
    {"Star_Fill.png", 18, 18},
    {"Star_Empty.png", 18, 18},
    {"Star_Fill_Perfect_Small.png", 20, 20},
    {"StarON.png", 20, 20},
    {"StarOFF.png", 20, 20},
    {"SongSetting_Panel.png", 320, 104},
    {"SongSettings_RankLeft_Tab.png", 140, 36},
    {"SongSettings_RankLeft_TabON.png", 140, 36},
    {"SongSettings_RankLeft_TabDisabled.png", 140, 36},
    {"SongSettings_RankRight_Tab.png", 140, 36},
    {"SongSettings_RankRight_TabON.png", 140, 36},
    {"SongSettings_RankRight_TabDisabled.png", 140, 36},
    {"SongSettings_Btn.png", 140, 44},
    {"SongSettings_Btn_ON.png", 140, 44},
    {"SongSettings_Btn_OFF.png", 140, 44},
    {"SongSettings_FocusMode.png", 280, 40},
    {"SongSettings_FocusMode_ON.png", 280, 40},
    {"SongSettings_RockOut.png", 200, 60},
    {"SongSettings_RockOut_ON.png", 200, 60},
    {"SongSettings_RockOut_OFF.png", 200, 60},
};

} // namespace

// The leaf is passed with its extension, as the entries spell it: "Star_Fill.png" is 18 x 18 here,
// while "Star_Fill_Perfect_Medium.png" belongs to the post-game table. An entry has no effect on a
// leaf that one of writeInterfaceImage's shape tests claims.
bool playImageSize(const std::string& leaf, uint32_t& width, uint32_t& height)
{
    return sizeFromTable(kPlayShapes, leaf, width, height);
}

} // namespace Vyx::Game::Content
