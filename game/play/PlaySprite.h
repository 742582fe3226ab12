#pragma once
// The sprite of a highway object: what play reads of a sprite (animation by name, frame,
// place, scale, turn, colour, layer, visibility). Every animation has the same fixed number of
// frames and advances one frame per update, so an explosion or the intro light ends after
// kAnimationFrames updates whatever the display rate: the headless game's rules never depend
// on sprite data. draw shows the frame through a TextureSprite of the animation table's
// animation (the effects have kAnimationFrames cells); without a table or renderer nothing.
#include <cstdint>

namespace Vyx::Game {

struct PlaySprite
{
    static constexpr int32_t kAnimationFrames = 10;

    enum PlayMode : int32_t
    {
        kOnce = 0, // stops on the last frame
        kLoop = 1,
        kHold = 2, // stays on the frame it is given
    };

    const char* animation = nullptr; // the animation's name in the sprite animations
    int32_t entry = 0;               // the entry of an animation table (a lane's, say)
    int32_t look = 0;                // which animation of the pair (0 normal, 1 star power)
    int32_t frame = 0;
    PlayMode mode = kOnce;
    float x = 0.0f, y = 0.0f;
    float scale = 1.0f, rotation = 0.0f;
    float red = 1.0f, green = 1.0f, blue = 1.0f, alpha = 1.0f;
    int32_t layer = 0;
    bool visible = true;
    bool mirrored = false;
    bool landscape = false;

    void setAnimation(const char* name, PlayMode playMode = kOnce, int32_t tableEntry = 0)
    {
        animation = name;
        entry = tableEntry;
        mode = playMode;
        frame = 0;
    }
    void restart() { frame = 0; }
    void showFrame(int32_t f)
    {
        mode = kHold;
        frame = f;
    }
    void update()
    {
        if (mode == kHold)
            return;
        if (frame < kAnimationFrames - 1)
            ++frame;
        else if (mode == kLoop)
            frame = 0;
    }
    bool isAtLastFrame() const { return mode != kLoop && frame >= kAnimationFrames - 1; }
    void setColour(float r, float g, float b, float a) { red = r, green = g, blue = b, alpha = a; }
    // Appends the current frame's quad to the sprite renderer when visible.
    void draw() const;
    // The current frame's picture over four corners (left-top, right-top, left-bottom,
    // right-bottom; x, y, z each) in the sprite's colour, when visible.
    void drawQuad(const float corners[12]) const;
};

} // namespace Vyx::Game
