#pragma once
// What the challenge viewer and the Duro Ruredo share: the two smoke images that rise over the
// crystal ball in four chained animation steps (each step's did-stop begins the next while the
// smoke is on), and the interface sounds they play by their GlobalSounds role. Main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Vyx::Kit {
class View;
}

namespace Vyx::Play {

// The GlobalSounds entry of a role name ("_duroRuredoHum", "_postGameMenuWhoosh" ...), played
// through the sound manager; nothing while the global sounds are not loaded. Tests install a
// hook that takes the names in its place.
void playChallengeSound(const std::string& role);
std::function<void(const std::string& role)>& challengeSoundHook();

class CrystalBallSmoke
{
public:
    // The share of the first image's height one step moves an image.
    static constexpr float kTravelShare = 0.12f;

    // Takes each image's vertical origin as laid out and the step distance.
    void setLayers(std::shared_ptr<Kit::View> first, std::shared_ptr<Kit::View> second);
    // Intro and on, then step 1 at once.
    void start();
    // Only while on: off, both images to alpha 0 over the duration from where they are shown.
    void fadeOut(double seconds);
    // One step (1 to 4); a step that finds the smoke off does nothing.
    void step(int32_t step);

    bool intro() const { return _state->intro; }
    bool on() const { return _state->on; }
    // The step begun last (0 before any).
    int32_t lastStep() const { return _state->lastStep; }
    float start1Y() const { return _state->start1Y; }
    float start2Y() const { return _state->start2Y; }
    float travelDistance() const { return _state->travel; }

private:
    struct State
    {
        std::shared_ptr<Kit::View> first, second;
        float start1Y = 0, start2Y = 0, travel = 0;
        bool intro = false, on = false;
        int32_t lastStep = 0;
        // Each start begins a new chain; an older chain's did-stop ends it.
        int32_t chain = 0;
    };
    static void run(const std::shared_ptr<State>& state, int32_t step, int32_t chain);
    // Held by the animations' did-stop through a weak reference: a screen gone ends the chain.
    std::shared_ptr<State> _state = std::make_shared<State>();
};

} // namespace Vyx::Play
