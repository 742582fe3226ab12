#pragma once
// The menu mode: the venue behind the front-end screens, on the song clock, with no HUD.
#include "game/core/ThreeDeeMode.h"

namespace Vyx::Game {

class MenuMode : public ThreeDeeMode
{
public:
    MenuMode(const ModeLoadRequest& request, const Data::SongDefinition* song);
    bool setUp() override;
    const int32_t* hudWidgetTypes() const override;
};

} // namespace Vyx::Game
