#pragma once
// The help screens' stage: the song list's world (the sample data folder as the game reads it,
// the screens on a navigation controller in a window on a virtual kit clock) with the profile
// screens registered, the null text measure (half a font size a character, lines 1.2 font
// sizes) and the help screens' asks recorded.
#include <memory>
#include <string>
#include <vector>

#include "interface/kit/draw/TextRenderer.h"
#include "interface/play/tests/support_song_world.h"
#include "interface/profile/ProfileScreens.h"
#include "interface/profile/TutorialViewControllers.h"

namespace Vyx::Profile::Test {

struct NullText
{
    NullText() { Kit::TextRenderer::install(&renderer); }
    ~NullText() { Kit::TextRenderer::install(nullptr); }
    NullText(const NullText&) = delete;
    NullText& operator=(const NullText&) = delete;
    Kit::NullTextRenderer renderer;
};

struct HelpWorld
{
    NullText text;
    Play::Test::SongWorld world;
    std::vector<std::string> helpSounds, okPopUps, renderSwitches;
    std::vector<std::function<void()>> okActions;
    std::vector<std::string> picturesAsked;
    int32_t visits = 0, popUpsClosed = 0;

    HelpWorld()
    {
        registerProfileClasses();
        HelpServices& h = helpServices();
        h.playSelectSound = [this] { helpSounds.push_back("select"); };
        h.helpVisits = [this] { return visits; };
        h.setHelpVisits = [this](int32_t v) { visits = v; };
        h.showOkPopUp = [this](const std::string& text, std::function<void()> action) {
            okPopUps.push_back(text);
            okActions.push_back(std::move(action));
        };
        h.closePopUp = [this] { ++popUpsClosed; };
        h.pagePicture = [this](const std::string& name) {
            picturesAsked.push_back(name);
            return loadPagePicture(name);
        };
        Shell::VQViewController::services().setRenderEnabled = [this](bool on) {
            renderSwitches.push_back(on ? "on" : "off");
        };
    }
    ~HelpWorld() { resetHelpServices(); }
    HelpWorld(const HelpWorld&) = delete;
    HelpWorld& operator=(const HelpWorld&) = delete;
};

} // namespace Vyx::Profile::Test
