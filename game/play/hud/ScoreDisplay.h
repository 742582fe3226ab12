#pragma once
// The score and its star rating.
#include <array>
#include <cstdint>

#include "game/play/hud/HudWidget.h"

namespace Vyx::Game {

class ScoreDisplay : public HudWidget
{
public:
    // Where the score's text is printed from (its rectangle's top left).
    static constexpr Position kTextAt{214, 5};
    explicit ScoreDisplay(PlayerState* state);
    void update() override;
    const char* scoreText() const { return _score->getText(); }
    int32_t starFrame(int k) const { return _stars[size_t(k)]->frame(); }

private:
    ScoreState* _scoreState;
    TextObject* _score;
    std::array<HudSprite*, 5> _stars{};
};

} // namespace Vyx::Game
