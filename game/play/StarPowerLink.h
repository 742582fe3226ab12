#pragma once
// What the highway objects ask of star power: whether it is active now. The scoring side
// installs its star-power meter here; without one, star power is never active. The drain
// itself travels as the beat message {13, 1, beats per measure} that the spawner broadcasts.
namespace Vyx::Game {

class StarPowerLink
{
public:
    virtual ~StarPowerLink() = default;
    virtual bool isStarPowerActive() const = 0;
};

// Null: none installed. The caller keeps the object alive while it is installed.
void setStarPowerLink(const StarPowerLink* link);
bool isStarPowerActive();

} // namespace Vyx::Game
