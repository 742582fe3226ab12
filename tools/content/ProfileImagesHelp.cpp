#include "tools/content/ProfileImagesHelp.h"

namespace Vyx::Game::Content
{

namespace
{

struct HelpShape
{
    const char* name;
    uint32_t width, height;
};

// As the screens draw them: the paragraph's background under its wrapped text, the indicator
// background beside the page dots (its middle stretched by the slideshow).
const HelpShape kHelpShapes[] = {
    {"Artists_Details_BioText_BG.png", 320, 120},
    {"Tutorial_PageIndicator_Left.png", 8, 14},
    {"Tutorial_PageIndicator_Mid.png", 4, 14},
    {"Tutorial_PageIndicator_Right.png", 8, 14},
};

constexpr const char* kTutorialFolder = "Tutorials/";

} // namespace

bool isTutorialPage(const std::string& name) { return name.rfind(kTutorialFolder, 0) == 0; }

bool profileHelpImageSize(const std::string& name, uint32_t& width, uint32_t& height)
{
    if (isTutorialPage(name))
    {
        width = 320, height = 396; // a whole page above the indicator
        return true;
    }
    const std::string leaf = name.substr(name.find_last_of('/') + 1);
    for (const HelpShape& s : kHelpShapes)
        if (leaf == s.name)
        {
            width = s.width, height = s.height;
            return true;
        }
    return false;
}

} // namespace Vyx::Game::Content
