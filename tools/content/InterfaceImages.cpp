// The interface bundle's pictures, drawn by the build as labelled shapes (decision 1306).
#include <algorithm>
#include <cctype>

#include "tools/content/ChallengeImagesA.h"
#include "tools/content/ChallengeImagesB.h"
#include "tools/content/ChallengeImagesC.h"
#include "tools/content/Images.h"
#include "tools/content/InterfaceContent.h"
#include "tools/content/PlayImages.h"
#include "tools/content/PostGameImages.h"
#include "tools/content/ProfileImagesHelp.h"
#include "tools/content/OnlineImagesCommunity.h"
#include "tools/content/ProfileImagesStats.h"
#include "tools/content/ProfileImagesAvatar.h"
#include "tools/content/ProfileImagesOutfits.h"

namespace Vyx::Game::Content
{

namespace
{

// The sizes the screens draw these pictures at; any other picture is a 64 x 32 button.
const PictureSize kShapes[] = {
    {"Corvane_logo.png", 320, 480},
    {"XW_RO_logo.png", 320, 480},
    {"NavBar_BackButton.png", 63, 63},
    {"NavBar_BackButton_ON.png", 63, 63},
    {"BackBtn_Header_BG.png", 320, 44},
    {"NavBar_RtButton_BG.png", 81, 44},
    {"Songlist_TabBar_2buttonShadow.png", 160, 49},
    {"Songlist_TabBar_3buttonShadow.png", 107, 49},
    {"Songlist_TabBar_4buttonShadow.png", 80, 49},
    {"Songlist_TabBar_5buttonShadow.png", 64, 49},
    {"SongSettingHeader.png", 320, 44},
    {"Artist_Detail_TopCellBracketBorder.png", 320, 44},
    {"Songlist_Header.png", 320, 22},
    {"PopUp_Panel.png", 260, 180},
    {"PopUp_Button.png", 100, 40},
    {"PopUp_Button_ON.png", 100, 40},
    // The rock-rank card and header, and the large progress bar.
    {"LevelHolder.png", 230, 30},
    {"LevelHolder_Lit.png", 230, 30},
    {"LevelUpBlink0.png", 230, 30},
    {"LevelUpBlink1.png", 230, 30},
    {"LevelUpBlink2.png", 230, 30},
    {"LevelUpBlink3.png", 230, 30},
    {"LevelUp_ProgressStart.png", 6, 10},
    {"LevelUp_ProgressBar.png", 150, 10},
    {"LevelUp_ProgressPoint.png", 8, 16},
    {"LevelUp_GuitarIcon.png", 40, 40},
    {"LevelUp_BassIcon.png", 40, 40},
    {"ProgressBarLrg_LeftEnd.png", 6, 14},
    {"ProgressBarLrg_RightEnd.png", 6, 14},
    {"ProgressBarLrg_Mid.png", 4, 14},
    // The promotion screen and the web browser.
    {"Promo_CloseButton.png", 40, 40},
    {"Promo_CloseButton_ON.png", 40, 40},
    {"Promo_DontAskBox.png", 200, 40},
    {"Promo_DontAskBox_ON.png", 200, 40},
    {"Web_Toolbar.png", 320, 44},
    {"Web_BackArrow.png", 44, 44},
    {"Web_BackArrow_ON.png", 44, 44},
    {"Web_BackArrow_OFF.png", 44, 44},
    {"Web_ForwardArrow.png", 44, 44},
    {"Web_ForwardArrow_ON.png", 44, 44},
    {"Web_ForwardArrow_OFF.png", 44, 44},
    {"Web_Reload.png", 44, 44},
    {"Web_Reload_ON.png", 44, 44},
    {"Web_Reload_OFF.png", 44, 44},
    {"Web_OpenOutside.png", 44, 44},
    {"Web_OpenOutside_ON.png", 44, 44},
    {"Web_OpenOutside_OFF.png", 44, 44},
    {"MainMenu_Logo.png", 240, 120},
    {"News_TickerStrip.png", 320, 21},
    {"News_MessageDivider.png", 6, 17},
    {"MainMenu_QuickPlay_Btn.png", 240, 34},
    {"MainMenu_QuickPlay_Btn_Press.png", 240, 34},
    {"MainMenu_Challenges_Btn.png", 240, 34},
    {"MainMenu_Challenges_Btn_Press.png", 240, 34},
    {"MainMenu_Avatar_Btn.png", 240, 34},
    {"MainMenu_Avatar_Btn_Press.png", 240, 34},
    {"MainMenu_Community_Btn.png", 240, 34},
    {"MainMenu_Community_Btn_Press.png", 240, 34},
    {"MainMenu_Store_Btn.png", 240, 34},
    {"MainMenu_Store_Btn_Press.png", 240, 34},
    {"MainMenu_Store_Btn_0.png", 240, 34},
    {"MainMenu_Store_Btn_1.png", 240, 34},
    {"MainMenu_Store_Btn_2.png", 240, 34},
    {"MainMenu_Store_Btn_3.png", 240, 34},
};

// 3 x 5 letters, a row a digit of three bits, the top row first.
uint16_t glyph(char c)
{
    // Strings rather than packed numbers, so a row can be read off: "A" is 25755, whose digits are
    // .#. #.# ### #.# #.# from top to bottom.
    static const char* const kLetters[26] = {
        "25755", "65656", "34443", "65556", "74647", "74644", "34553", "55755", "72227", "11152", "55655", "44447",
        "57755", "65555", "25552", "65644", "25563", "65655", "34216", "72222", "55557", "55552", "55775", "55255",
        "55222", "71247"};
    static const char* const kDigits[10] = {"75557", "26227", "61247", "61216", "55711",
                                            "74616", "34757", "71222", "75757", "75716"};
    // An underscore is only the bottom row filled. A character outside A-Z, 0-9 and underscore
    // gets a blank glyph that still takes up a letter's room, and lower case falls there too, so
    // the caller upper-cases the label first.
    const char* rows = c >= 'A' && c <= 'Z' ? kLetters[c - 'A'] : c >= '0' && c <= '9' ? kDigits[c - '0']
                       : c == '_'                                ? "00007"
                                                                 : "00000";
    // Five rows of three bits fill bits 14 to 0, the top left cell in bit 14, so 16 bits are
    // enough; the drawing loop in writeInterfaceImage relies on this order.
    uint16_t bits = 0;
    for (int r = 0; r < 5; ++r)
        bits = uint16_t(bits << 3 | (rows[r] - '0'));
    return bits;
}

} // namespace

// rfind from position 0 can only match at the start, which makes this a prefix test; the slash
// keeps out a folder whose name merely begins the same way.
bool isInterfaceImage(const std::string& name) { return name.rfind(std::string(kInterfaceFolder) + "/", 0) == 0; }

bool writeInterfaceImage(const std::string& path, const std::string& name, uint32_t seed, std::string* error)
{
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is the
    // leaf.
    std::string leaf = name.substr(name.find_last_of('/') + 1);
    // The colour follows the name (FNV-1a), not the picture's place among the bundle's names:
    // a picture added to any nib recoloured every picture after it, and every golden with them.
    seed = 2166136261u;
    // Unsigned bytes keep characters above 127 from being sign-extended into the hash. Only the
    // leaf counts, so the same file name in two folders gets the same colour.
    for (unsigned char c : leaf)
        seed = (seed ^ c) * 16777619u;
    // The fallback size. The lookups below share w and h by reference, so when two of them set a
    // size for one leaf, the later call wins.
    uint32_t w = 64, h = 32;
    sizeFromTable(kShapes, leaf, w, h);
    playImageSize(leaf, w, h);
    challengeListImageSize(leaf, w, h);
    postGameImageSize(leaf, w, h);
    // Takes the full data folder name, where the neighbouring lookups take the leaf.
    profileHelpImageSize(name, w, h);
    statsImageSize(leaf, w, h);
    profileOutfitsImageSize(leaf, w, h);
    communityImageSize(leaf, w, h);
    // From here on size lookups alternate with shape tests, and the first test that matches ends
    // the function. These writers receive no w and h, so the sizes found so far do not reach them.
    if (isProfileOutfitsShape(leaf))
        return writeProfileOutfitsShape(path, leaf, error);
    if (isPostGameFrame(leaf))
        return writePostGameFrame(path, leaf, error);
    challengeImageSizeA(leaf, w, h);
    if (isChallengeShapeA(leaf))
        return writeChallengeShapeA(path, leaf, error);
    viewerImageSize(leaf, w, h);
    if (isViewerShape(leaf))
        return writeViewerShape(path, leaf, error);
    avatarEditorImageSize(leaf, w, h);
    if (isAvatarEditorShape(leaf))
        return writeAvatarEditorShape(path, leaf, error);
    // Only "_ON" directly before a dot counts: "Pause_Btn_ON.png" is lit, "PostGame_RetryON.png"
    // is not.
    const bool on = leaf.find("_ON.") != std::string::npos;
    std::vector<uint8_t> px(size_t(w) * h * 4);
    // Each channel lies between 48 and 175, so with the lift of 80 it reaches 255 at most. Only
    // the hash's low seven bits matter, which limits the panels to 128 base colours.
    const uint8_t r = uint8_t(48 + (seed * 53) % 128), g = uint8_t(48 + (seed * 97) % 128),
                  b = uint8_t(48 + (seed * 29) % 128), lift = on ? 80 : 0;
    // Drops pixels outside the picture, which the lettering below depends on: a label too long for
    // its picture is clipped here instead of writing past the buffer.
    auto put = [&](uint32_t x, uint32_t y, uint8_t cr, uint8_t cg, uint8_t cb, uint8_t a)
    {
        if (x < w && y < h)
        {
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            p[0] = cr, p[1] = cg, p[2] = cb, p[3] = a;
        }
    };
    // A rounded panel with a light edge.
    const uint32_t radius = std::min(w, h) / 6;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            // Distance into the corner zone, 0 between the zones. For 64 x 32 the radius is 5: x =
            // 0 gives 5, x = 4 gives 1, x = 59 gives 1 and x = 63 gives 5. A side under 6 makes
            // the radius 0 and the corners square.
            const uint32_t cx = x < radius ? radius - x : x >= w - radius ? x - (w - radius - 1) : 0;
            const uint32_t cy = y < radius ? radius - y : y >= h - radius ? y - (h - radius - 1) : 0;
            // Skipped corner pixels keep the buffer's zeros, alpha included.
            if (cx * cx + cy * cy > radius * radius)
                continue;
            // Adding 2 on the left instead of subtracting it from w or h avoids unsigned wrap on
            // tiny pictures.
            const bool edge = x < 2 || y < 2 || x + 2 >= w || y + 2 >= h;
            if (edge)
                put(x, y, 230, 230, 230, 255);
            else
                put(x, y, uint8_t(std::min(255, r + lift)), uint8_t(std::min(255, g + lift)),
                    uint8_t(std::min(255, b + lift)), 255);
        }
    // The name (without ".png"), upper-cased, in the largest block letters whose lines fit:
    // letters are 3 x 5 cells, 4 cells apart, lines 7 cells apart.
    std::string label = leaf.substr(0, leaf.rfind('.'));
    for (char& c : label)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    // At least 1, so that an empty label cannot bring perLine to 0 and divide by zero below.
    const uint32_t chars = std::max<uint32_t>(1, uint32_t(label.size()));
    uint32_t scale = 1, perLine = chars;
    // Tries scales from the largest at which one line fits the height. A 100 x 40 picture with the
    // 15 letters POPUP_BUTTON_ON fails at 5, 4 and 3 (two lines need 42) and settles at 2, with 12
    // letters a line and 28 of 40 used.
    for (uint32_t s = std::max<uint32_t>(1, h / 7); s >= 1; --s)
    {
        // Four pixels are held back for the two-pixel edge on either side; the test on w prevents
        // unsigned wrap. A fit of 0 means not even one letter fits at this scale.
        const uint32_t fit = (w > 4 ? w - 4 : 1) / (4 * s);
        const uint32_t lines = fit ? (chars + fit - 1) / fit : chars + 1;
        if (fit && lines * 7 * s <= h)
        {
            scale = s, perLine = std::min(fit, chars);
            break;
        }
        // If no scale fits, the last pass leaves scale 1 and its line length behind, and the
        // surplus lines run off the bottom.
        perLine = std::max<uint32_t>(1, fit);
    }
    const uint32_t lines = (chars + perLine - 1) / perLine;
    // The last line needs no gap of two cells below it, nor the last letter its one-cell gap to
    // the right, hence the - 2 here and the - 1 in lineWidth. In the example above the block is 24
    // high and starts at y = 8.
    const uint32_t blockHeight = (lines * 7 - 2) * scale;
    const uint32_t y0 = h > blockHeight ? (h - blockHeight) / 2 : 0;
    for (uint32_t line = 0; line < lines; ++line)
    {
        const std::string part = label.substr(size_t(line) * perLine, perLine);
        const uint32_t lineWidth = (uint32_t(part.size()) * 4 - 1) * scale;
        // An empty label wraps lineWidth to a huge value; x0 is then 0 and the letter loop draws
        // nothing.
        const uint32_t x0 = lineWidth < w ? (w - lineWidth) / 2 : 0;
        for (size_t i = 0; i < part.size(); ++i)
        {
            const uint16_t bits = glyph(part[i]);
            // Each set bit becomes a square of scale x scale pixels.
            for (uint32_t gy = 0; gy < 5; ++gy)
                for (uint32_t gx = 0; gx < 3; ++gx)
                    if (bits >> ((4 - gy) * 3 + (2 - gx)) & 1)
                        for (uint32_t sy = 0; sy < scale; ++sy)
                            for (uint32_t sx = 0; sx < scale; ++sx)
                                put(x0 + (uint32_t(i) * 4 + gx) * scale + sx, y0 + (line * 7 + gy) * scale + sy,
                                    255, 255, 255, 255);
        }
    }
    return writePicture(path, w, h, px, error);
}

} // namespace Vyx::Game::Content
