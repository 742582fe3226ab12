/*
 * Runs a four-step loop in which two smoke layers rise and fade half a cycle apart, and plays
 * challenge sounds by name. setLayers must come before start(), as it records the start positions
 * and the rise per step. Each step's animation launches the next from its stop callback, until
 * fadeOut clears the on flag or the State is gone.
 */
#include "interface/play/challenges/CrystalBallSmoke.h"

#include "game/data/SoundData.h"
#include "game/data/SystemData.h"
#include "game/play/SoundManager.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/view/View.h"
#include "interface/play/PostGameSupport.h"

namespace Vyx::Play {

namespace {

Game::Data::Sound* globalSound(const Game::Data::GlobalSounds& global, const std::string& role)
{
// Expanded for each name in VQ_GLOBAL_SOUNDS, so role must equal a member's name exactly. An
// unknown role gives null and playChallengeSound then plays nothing.
#define VQ_CHALLENGE_SOUND(name) \
    if (role == #name)           \
        return global.name;
    VQ_GLOBAL_SOUNDS(VQ_CHALLENGE_SOUND)
#undef VQ_CHALLENGE_SOUND
    return nullptr;
}

void moveUp(Kit::View& view, float by)
{
    Kit::Rect f = view.frame();
    f.origin.y -= by;
    view.setFrame(f);
}

void placeAt(Kit::View& view, float y)
{
    Kit::Rect f = view.frame();
    f.origin.y = y;
    view.setFrame(f);
}

} // namespace

std::function<void(const std::string&)>& challengeSoundHook()
{
    static std::function<void(const std::string&)> hook;
    return hook;
}

void playChallengeSound(const std::string& role)
{
    // A hook that is set replaces playback: the sound manager is not reached.
    if (challengeSoundHook())
        return challengeSoundHook()(role);
    Game::GameSoundManager& sounds = Game::GameSoundManager::getInstance();
    if (const Game::Data::GlobalSounds* global = sounds.getGlobalSounds())
        if (Game::Data::Sound* sound = globalSound(*global, role))
            sounds.playSound(sound);
}

void CrystalBallSmoke::setLayers(std::shared_ptr<Kit::View> first, std::shared_ptr<Kit::View> second)
{
    State& s = *_state;
    s.first = std::move(first);
    s.second = std::move(second);
    s.start1Y = s.first ? s.first->frame().origin.y : 0;
    s.start2Y = s.second ? s.second->frame().origin.y : 0;
    // Both layers rise by this one amount. Call this with the layers at rest, or positions in
    // mid-rise are recorded as the start.
    s.travel = s.first ? kTravelShare * s.first->frame().size.height : 0;
}

void CrystalBallSmoke::start()
{
    _state->intro = true;
    _state->on = true;
    // Makes callbacks left from an earlier start() stale; otherwise two loops would move the same
    // layers.
    ++_state->chain;
    step(1);
}

void CrystalBallSmoke::step(int32_t step) { run(_state, step, _state->chain); }

void CrystalBallSmoke::run(const std::shared_ptr<State>& state, int32_t step, int32_t chain)
{
    State& s = *state;
    Kit::RunLoop* loop = Kit::RunLoop::main();
    if (!s.on || chain != s.chain || !s.first || !s.second || !loop)
        return;
    s.lastStep = step;
    const float d = s.travel;
    // A layer jumps back to its start just before it fades in, at alpha 0, so the jump is not
    // seen. With a start of 100 and a travel of 10, the first layer reaches 90, 80, 70 and 60 in
    // steps 1 to 4; the second does the same from step 3 round to step 2.
    if (step == 1)
    {
        placeAt(*s.first, s.start1Y);
        s.first->setAlpha(0);
    }
    else if (step == 3)
    {
        // Until now steps 1 and 2 left the second layer alone, as it had not been placed.
        s.intro = false;
        placeAt(*s.second, s.start2Y);
        s.second->setAlpha(0);
    }
    const Game::Data::SystemData* system = systemData();
    Kit::AnimationOptions options;
    options.duration = system ? system->_duroRuredoSmokeStepDuration : 0.5;
    options.curve = Kit::AnimationCurve::Linear;
    options.beginFromCurrentState = step == 2 || step == 4;
    options.name = "smokeAnimationStep" + std::to_string(step);
    // The weak pointer lets a pending callback end the loop once the State is gone.
    std::weak_ptr<State> weak = state;
    // Step 3 leads to 4, and 4 wraps round to 1.
    const int32_t next = step % 4 + 1;
    options.didStop = [weak, next, chain](const std::string&, bool, void*) {
        if (std::shared_ptr<State> alive = weak.lock())
            run(alive, next, chain);
    };
    loop->animate(options, [&s, d, step] {
        switch (step)
        {
        case 1:
            moveUp(*s.first, d);
            s.first->setAlpha(1);
            if (!s.intro)
                moveUp(*s.second, d);
            break;
        case 2:
            moveUp(*s.first, d);
            if (!s.intro)
            {
                moveUp(*s.second, d);
                s.second->setAlpha(0);
            }
            break;
        case 3:
            moveUp(*s.second, d);
            s.second->setAlpha(1);
            moveUp(*s.first, d);
            break;
        default:
            moveUp(*s.second, d);
            moveUp(*s.first, d);
            s.first->setAlpha(0);
            break;
        }
    });
}

void CrystalBallSmoke::fadeOut(double seconds)
{
    State& s = *_state;
    Kit::RunLoop* loop = Kit::RunLoop::main();
    if (!s.on)
        return;
    // Cleared before the fade, so the pending stop callback returns early in run() and no further
    // step brings the smoke back.
    s.on = false;
    if (!loop || !s.first || !s.second)
        return;
    Kit::AnimationOptions options;
    options.duration = seconds;
    options.beginFromCurrentState = true;
    std::shared_ptr<Kit::View> first = s.first, second = s.second;
    loop->animate(options, [first, second] {
        first->setAlpha(0);
        second->setAlpha(0);
    });
}

} // namespace Vyx::Play
