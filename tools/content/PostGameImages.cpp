/*
 * Sizes the pause and post-game pictures from a table, and draws three numbered animation series
 * pixel by pixel: a star filling up, its gold variant and a widening ring. writeInterfaceImage
 * asks postGameImageSize first, then isPostGameFrame, and calls writePostGameFrame only for a leaf
 * that belongs to a series. The frames are not in the table, because their writer picks the size
 * itself.
 */
#include "tools/content/PostGameImages.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/content/Images.h"

namespace Vyx::Game::Content
{

namespace
{

// InterfaceImages.cpp has a table of the same name; the unnamed namespaces keep the two apart.
const PictureSize kShapes[] = {
    {"Pause_MenuPanel.png", 260, 320},
    {"Pause_Btn.png", 200, 50},
    {"Pause_Btn_ON.png", 200, 50},
    {"Pause_Switch.png", 60, 26},
    {"Pause_Switch_ON.png", 60, 26},
    {"Pause_DebugBtn.png", 200, 30},
    {"Pause_DebugBtn_ON.png", 200, 30},
    {"PostGame_NavBar.png", 320, 50},
    {"PostGame_Retry.png", 76, 42},
    {"PostGame_RetryON.png", 76, 42},
    {"PostGame_SkillPoints.png", 76, 42},
    {"PostGame_SkillPointsON.png", 76, 42},
    {"PostGame_Stats.png", 76, 42},
    {"PostGame_StatsON.png", 76, 42},
    {"PostGame_Next.png", 76, 42},
    {"PostGame_NextON.png", 76, 42},
    {"MainMenu_GameSettings_Btn.png", 76, 42},
    {"MainMenu_GameSettings_Btn_Press.png", 76, 42},
    {"PostGame_StarPanel.png", 260, 60},
    {"PostGame_CounterPanel.png", 280, 44},
    {"PostGame_PerfectStar.png", 28, 28},
    {"PostGame_StatsPanel.png", 300, 370},
    {"PostStats_NewBest.png", 40, 20},
    {"PostStats_Btn.png", 135, 40},
    {"PostStats_BtnON.png", 135, 40},
    {"PostStats_BtnOFF.png", 135, 40},
    {"StarRatingFull.png", 32, 32},
    {"StarRatingEmpty.png", 32, 32},
    {"Star_Fill_Perfect_Medium.png", 32, 32},
    {"LevelUp_LevelUpIcon.png", 40, 40},
    {"PostStats_MacroCell_BG.png", 320, 44},
    {"PostStats_SectionHeader.png", 320, 30},
    {"PostStats_LevelUp.png", 32, 32},
    {"PostStats_SkillPoints.png", 32, 32},
    {"PostStats_Gold.png", 32, 32},
    {"PostStats_Silver.png", 32, 32},
    {"PostStats_Bronze.png", 32, 32},
    {"CheckMark_Sm.png", 32, 32},
    {"CheckMark_Sm_Off.png", 32, 32},
    {"PostStats_Add_Icon.png", 20, 20},
    {"PostStats_Unlocked_Icon.png", 20, 20},
    {"PostStats_NotesHitSP_Icon.png", 20, 20},
    {"PostStats_ChallengesSP_Icon.png", 20, 20},
};

// Frames run from 0 to 5. The code divides by kFrames - 1, so this must stay above 1.
constexpr int32_t kFrames = 6;
constexpr double kPi = 3.14159265358979323846;

// Inside the five-pointed star centred in a square of side s.
bool inStar(double x, double y, double s)
{
    const double cx = s / 2, cy = s / 2, outer = s * 0.48, inner = outer * 0.4;
    double px[10], py[10];
    // Ten corners 36 degrees apart, outer and inner in turn. The first is at -90 degrees, which
    // points up because y grows downwards.
    for (int i = 0; i < 10; ++i)
    {
        const double a = -kPi / 2 + i * kPi / 5, r = i % 2 ? inner : outer;
        px[i] = cx + r * std::cos(a), py[i] = cy + r * std::sin(a);
    }
    bool in = false;
    // Even-odd rule: each side crossed to the right of the point flips the answer. j trails i and
    // starts at 9 to close the outline. The first condition also rules out level sides, so the
    // division never meets a zero.
    for (int i = 0, j = 9; i < 10; j = i++)
        if ((py[i] > y) != (py[j] > y) && x < (px[j] - px[i]) * (y - py[i]) / (py[j] - py[i]) + px[i])
            in = !in;
    return in;
}

} // namespace

bool postGameImageSize(const std::string& leaf, uint32_t& width, uint32_t& height)
{
    return sizeFromTable(kShapes, leaf, width, height);
}

bool isPostGameFrame(const std::string& leaf)
{
    return numberedFrame(leaf, "PostGameStarFill") >= 0 || numberedFrame(leaf, "PostGameStarFillGold_") >= 0 ||
           numberedFrame(leaf, "LevelUpFlash") >= 0;
}

bool writePostGameFrame(const std::string& path, const std::string& leaf, std::string* error)
{
    // Zero or above means the leaf belongs to that series, and the number is its frame.
    const int32_t star = numberedFrame(leaf, "PostGameStarFill");
    const int32_t gold = numberedFrame(leaf, "PostGameStarFillGold_");
    const int32_t flash = numberedFrame(leaf, "LevelUpFlash");
    const uint32_t side = flash >= 0 ? 60 : 44;
    std::vector<uint8_t> px(size_t(side) * side * 4, 0);
    // Has no bounds check; the loops below stay within side.
    auto put = [&](uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        uint8_t* p = &px[(size_t(y) * side + x) * 4];
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    };
    if (flash >= 0)
    {
        // A ring that widens and fades over the frames.
        const double t = double(std::min(flash, kFrames - 1)) / (kFrames - 1);
        // The radius goes from 6 to 28 and the alpha from 255 to 51. Frame 2 has t = 0.4, so
        // radius 14.8 and alpha 173; numbers above 5 repeat the last frame.
        const double radius = 6 + t * 22, width = 5;
        const uint8_t alpha = uint8_t(std::lround(255 * (1 - 0.8 * t)));
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x)
            {
                // Measured from the pixel's centre, hence the 0.5, which keeps the ring
                // symmetrical.
                const double d = std::hypot(x + 0.5 - side / 2.0, y + 0.5 - side / 2.0);
                if (std::fabs(d - radius) <= width / 2)
                    put(x, y, 255, 244, 160, alpha);
            }
    }
    else
    {
        // The star's outline, filled from the bottom up to the frame's share.
        const int32_t k = std::min(star >= 0 ? star : gold, kFrames - 1);
        // The height above which the star is still empty: 44 for frame 0, so no row is filled,
        // 26.4 for frame 2, which fills rows 26 and down, and 0 for frame 5, the full star.
        const double level = side * (1 - double(k) / (kFrames - 1));
        const bool isGold = gold >= 0;
        for (uint32_t y = 0; y < side; ++y)
            for (uint32_t x = 0; x < side; ++x)
            {
                if (!inStar(x + 0.5, y + 0.5, side))
                    continue;
                // An inside pixel is edge when a point two pixels left, right, up or down falls
                // outside the star.
                const bool edge = !inStar(x - 1.5, y + 0.5, side) || !inStar(x + 2.5, y + 0.5, side) ||
                                  !inStar(x + 0.5, y - 1.5, side) || !inStar(x + 0.5, y + 2.5, side);
                // Tested before the edge, so the fill covers the outline and only the empty part
                // shows it.
                if (y + 0.5 >= level)
                    isGold ? put(x, y, 255, 196, 32, 255) : put(x, y, 250, 250, 250, 255);
                else if (edge)
                    put(x, y, 200, 200, 200, 255);
                else
                    put(x, y, 40, 40, 56, 200);
            }
    }
    return writePicture(path, side, side, px, error);
}

} // namespace Vyx::Game::Content
