#pragma once
// The window's bottom view and the in-game touch view. GlView stands for the window's own
// surface: the game's scene is drawn there by the render thread and the kit above it, so the
// view draws nothing itself (its frame is the screen); it covers what lies below it in the
// tree, the window's background among it (decision 936). InputView turns the kit's touches
// over the 3D view into the touch device's five slots; in the shell the game reads touches
// only through it (decision 1344).
#include <array>
#include <functional>
#include <memory>

#include "interface/kit/view/View.h"

namespace Vyx::Shell {

class GlView : public Kit::View
{
public:
    using View::View;
    const char* className() const override { return "EAGLView"; }
    void drawContent(Kit::DisplayList& list) const override;
    // The one instance (the program's), null before open.
    static std::shared_ptr<GlView> open(const Kit::Rect& screen);
    static std::shared_ptr<GlView> instance();
    static void shutdown() {} // the view lives until the process ends
};

class InputView : public Kit::View
{
public:
    static constexpr int32_t kSlots = 5;
    // One slot's write: down, and the place in view points.
    using Writer = std::function<void(int32_t slot, bool down, float x, float y)>;

    using View::View;
    const char* className() const override { return "InputView"; }
    // The game's touch device (EngineInput::writeTouch) unless a writer is given; frees
    // every slot.
    void setInputContext(Writer writer = {});

    void touchesBegan(const Kit::TouchList& touches) override;
    void touchesMoved(const Kit::TouchList& touches) override;
    void touchesEnded(const Kit::TouchList& touches) override;
    void touchesCancelled(const Kit::TouchList& touches) override;
    // Frees every held slot with its value 0 (places kept).
    void clearAllTouches();
    bool slotHeld(int32_t slot) const { return slot >= 0 && slot < kSlots && _held[slot]; }

private:
    int32_t slotOf(int64_t id) const; // -1: holds none
    int32_t freeSlot() const;
    void write(int32_t slot, bool down, Kit::Point at);

    Writer _writer;
    std::array<bool, kSlots> _held{};
    std::array<int64_t, kSlots> _touches{}; // the holder's touch id
    std::array<Kit::Point, kSlots> _places{};
};

} // namespace Vyx::Shell
