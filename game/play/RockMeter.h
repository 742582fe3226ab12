#pragma once
// The rock meter: one value moved up by hits and down by misses, sorted into four zones; only
// zone changes leave it ({14, 0, zone}). It never ends the song.
#include <cstdint>

#include "game/core/Object.h"
#include "game/play/PlayerState.h"

namespace Vyx::Game {

class RockMeter : public Object
{
public:
    struct Change
    {
        int32_t hit;
        int32_t starHit;
        int32_t miss;
    };
    // Per rock-meter difficulty; any other difficulty moves nothing.
    static Change changeFor(int32_t difficulty);
    static int32_t zoneOf(int32_t value);

    RockMeter(RockMeterState* state, const StarPowerState* starPower, const Data::SongDefinition* song);
    ~RockMeter() override;
    void receive(const ObjectMessage& message) override;

    void gain();
    void loss();

private:
    void updateZone();

    RockMeterState* _state;
    const StarPowerState* _starPower;
};

} // namespace Vyx::Game
