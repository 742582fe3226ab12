#pragma once
// The HUD's shared pieces: a sprite of the animation table, a widget that owns its sprites
// and texts, and the meters' intro slide with the highway's rise.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "game/core/Object.h"
#include "game/play/PlayerState.h"
#include "game/ui2d/ScreenObject.h"
#include "game/ui2d/TextObject.h"

namespace Vyx::Game {

class SpriteAnimation;

// The animation of a SpriteAnimations member's entry (null without the table or the member).
SpriteAnimation* hudAnimationOf(const char* member, int32_t entry);
// The HUD's clock: the sprites' game clock in ms.
int32_t hudNowMs();
// The printer's right-alignment code as a text prefix.
inline constexpr const char* kHudAlignRight = "\x05";

// A tuning value (a float of the data file) as a screen point: a NaN is 0 and a value past
// +-65536 is held there, each reported once per field.
int32_t hudPoint(float value, const char* field);

// A sprite of the HUD: the animation of a SpriteAnimations member (none when the table or the
// member is missing: the object then draws nothing and keeps its state).
class HudSprite : public SpriteObject
{
public:
    HudSprite(const char* member, int32_t entry = 0, int32_t layer = 0);
    // Shows another member's animation (none when the table lacks it).
    void setMember(const char* member, int32_t entry = 0);
    void show(bool on) { setHidden(!on); }
    bool shown() const { return !isHidden(); }
    void setFrameHeld(int32_t frame);
    int32_t frame() const { return getSprite() ? getSprite()->getFrame() : 0; }
    int32_t lastFrame() const;
    // Play direction: 0 forward, 1 backward, 2 hold.
    void play(int32_t direction);
};

// A widget: its sprites and texts as owned children, drawn while the manager is visible.
class HudWidget : public ObjectManager
{
public:
    ~HudWidget() override;
    void draw() const override;

protected:
    HudSprite* sprite(const char* member, int32_t entry = 0, int32_t layer = 0);
    TextObject* text(const Position& at, int width, int height, const char* initial = "",
                     const char* prefix = nullptr);
    void subscribe(std::initializer_list<int32_t> types);

private:
    std::vector<int32_t> _types;
};

// The meters' slide in with the highway's rise: from {22, 8} on, the offset down from the
// base position shrinks to 0 over the rise time (accumulated frame time).
struct HudIntroSlide
{
    bool running = false;
    int32_t elapsedMs = 0;
    // The offset for this frame (0 when not running or done).
    int32_t step(int32_t frameMs);
    void start() { running = true, elapsedMs = 0; }
    static int32_t offsetAt(int32_t elapsedMs, int32_t rise, int32_t riseMs);
};

} // namespace Vyx::Game
