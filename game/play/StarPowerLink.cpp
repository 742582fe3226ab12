/*
 * Holds one borrowed pointer to the installed link and answers false while it is null.
 */
#include "game/play/StarPowerLink.h"

namespace Vyx::Game {

namespace {
const StarPowerLink* gLink = nullptr;
}

void setStarPowerLink(const StarPowerLink* link) { gLink = link; }
bool isStarPowerActive() { return gLink && gLink->isStarPowerActive(); }

} // namespace Vyx::Game
