/*
 * Copies the shown score and the star value from the player's score state into a text and five
 * star sprites on each update. Without a state the text stays "0" and the stars stay on frame 0.
 */
#include "game/play/hud/ScoreDisplay.h"

#include <algorithm>
#include <cstdio>

#include "game/play/ScoreMessages.h"
#include "game/ui2d/SpriteData.h"

namespace Vyx::Game {

ScoreDisplay::ScoreDisplay(PlayerState* state) : _scoreState(state ? &state->score : nullptr)
{
    _score = text(kTextAt, 80, 16, "0");
    sprite("_hudScoreMeterBg")->setFrameHeld(0);
    // Side by side from the star's own place, one cell box apart.
    for (int k = 0; k < 5; ++k)
    {
        _stars[size_t(k)] = sprite("_hudStarRating");
        _stars[size_t(k)]->setScreenPosition({k * _stars[size_t(k)]->getSprite()->getBoundingCellBox().width, 0});
        _stars[size_t(k)]->setFrameHeld(0);
    }
    subscribe({SongResultMessage::kType});
}

void ScoreDisplay::update()
{
    if (_scoreState)
    {
        char line[16];
        std::snprintf(line, sizeof line, "%d", int(_scoreState->shownScore));
        _score->setText(line);
        // Stars in tenths, with a small addition so that a product rounded just below a whole
        // tenth is not cut down. A value of 3.4 gives 34: stars one to three show their last
        // frame, the fourth frame 4 and the fifth frame 0.
        const int d = std::clamp(int(_scoreState->stars * 10.0f + 1e-4f), 0, 50);
        for (int k = 1; k <= 5; ++k)
        {
            HudSprite* s = _stars[size_t(k - 1)];
            if (d >= 10 * k)
                s->setFrameHeld(s->lastFrame());
            else if (d >= 10 * (k - 1))
                s->setFrameHeld(d % 10);
            else
                s->setFrameHeld(0);
        }
    }
    ObjectManager::update();
}

} // namespace Vyx::Game
