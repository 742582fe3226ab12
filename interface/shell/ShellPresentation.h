#pragma once
// The shell's presentation: the game's (the venue catalogue, the animation library, the avatar
// system) with the world's localised texts loaded and unloaded through the shell's calls.
#include "game/presentation/VenueServices.h"
#include "interface/shell/Localization.h"

namespace Vyx::Shell {

class ShellPresentation : public Game::GamePresentation
{
public:
    void loadLocalisedStrings() override { loadLocalizedStrings(); }
    void unloadLocalisedStrings() override { unloadLocalizedStrings(); }
};

} // namespace Vyx::Shell
