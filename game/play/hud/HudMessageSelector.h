#pragma once
// Chooses the banner's message by priority (messages 16 and 18).
#include <cstdint>

#include "game/core/Object.h"
#include "game/play/PlayerState.h"

namespace Vyx::Game {

// Chooses the banner's message (messages 16 and 18).
class HudMessageSelector : public Object
{
public:
    explicit HudMessageSelector(PlayerState* state);
    ~HudMessageSelector() override;
    void receive(const ObjectMessage& m) override;
    int32_t startTimeMs() const { return _start; }

private:
    PlayerState* _state;
    int32_t _start = 0;
};

} // namespace Vyx::Game
