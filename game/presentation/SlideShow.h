#pragma once
// The slide show's state while its looks, transitions and motion are not built: the mode's
// switch itself (layers 1-3 rerouted, the scene-draw request, the view), flags that only
// record, and looks that are never found.
#include <cstdint>

namespace Vyx::Game
{

class GameRenderSystem;

// One slide's motion: the matrices it holds stay as they are.
struct SlideScratch
{
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    void reset() {}
};

class SlideShow
{
public:
    explicit SlideShow(GameRenderSystem& render) : _render(render) {}

    // Steps 1-5 of the mode switch; answers whether the mode changed.
    // force: run the steps though the mode is unchanged (start-up).
    bool setMode(bool on, bool force = false);
    bool isOn() const { return _on; }

    void setSlideUpdateEnabled(bool on) { _updates = on; }
    bool isSlideUpdateEnabled() const { return _updates; }
    void setTransitionsSuppressed(bool on) { _suppressTransitions = on; }
    bool areTransitionsSuppressed() const { return _suppressTransitions; }
    void resetSlideState() { _updates = true; }

    // No looks, transitions or motion yet.
    void updateSlides() {}
    const void* findLook(const char*) const { return nullptr; }

    SlideScratch camera, venue, avatar;

private:
    GameRenderSystem& _render;
    bool _on = false;
    bool _updates = true;
    bool _suppressTransitions = false;
};

} // namespace Vyx::Game
