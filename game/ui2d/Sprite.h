#pragma once
// Sprites: the animated picture a screen object shows, cut from a sprite sheet. A sprite
// steps through its animation's cells every 33 ms of the game clock; a texture sprite draws
// its current cell as one quad into the sprite renderer's bucket for the cell's sheet image.
#include <cstdint>
#include <functional>

#include "game/ui2d/Geometry.h"

namespace Vyx::Game
{

class SpriteAnimation;
class SpriteRenderer;
class ZorvaSprite;
class ZorvaSpriteCell;

// The milliseconds sprites step by: the game clock (GameTime's game seconds × 1000). Empty
// restores it; answers the previous source. Tests drive time with it.
using SpriteClockSource = std::function<int32_t()>;
SpriteClockSource setSpriteClockSource(SpriteClockSource source);
int32_t spriteClockMs();

// A box of a sprite's cell or cells, from the anchor.
struct SpriteBox
{
    int16_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const SpriteBox&) const = default;
};

struct SpriteColour
{
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
};

class Sprite
{
public:
    static constexpr int32_t kFrameMs = 33;
    static constexpr int32_t kLayerCount = 7; // draw layers 0 to 6

    enum PlayMode : int32_t
    {
        kForward = 0,
        kBackward = 1,
        kHold = 2, // the frame never changes by itself
    };

    Sprite() = default;
    virtual ~Sprite();
    Sprite(const Sprite&) = delete;
    Sprite& operator=(const Sprite&) = delete;

    // One quad of the current cell at position (pixels), scaled, turned (degrees, clockwise
    // on the screen) and coloured.
    virtual void draw(const Position& position, float scaleX, float scaleY, int32_t rotation,
                      const SpriteColour& colour) = 0;
    virtual bool isLooping() const = 0;
    virtual int32_t getCellCount() const = 0;
    // The slot only stores the animation (a reference is taken).
    virtual void setAnimationSlot(SpriteAnimation* animation);
    virtual SpriteBox getBoundingCellBox() const;

    // Sets the animation through the slot and the mode: modes 0 and 2 restart at frame 0,
    // mode 1 at the last cell; clears finished; the next frame is due in 33 ms.
    void setAnimation(SpriteAnimation* animation, int32_t playMode = kForward);
    // The per-frame step: whole 33 ms frames since the due time, several when late.
    void advance();
    // One frame back or forward by hand (answers the new frame; 1 when only finished was set).
    int32_t stepBack();
    int32_t stepForward();
    // No range check and no change of the due time.
    void setFrame(int32_t frame) { _frame = frame; }
    int32_t getFrame() const { return _frame; }
    bool isFrameDue() const;
    void mirrorFramePhase(int32_t timeMs) { _nextFrameTime = 2 * timeMs + kFrameMs - _nextFrameTime; }
    // 0 follow the sprite data, 1 always loop, others never loop.
    bool isLoopingByOverride() const;
    void setLoopOverride(int32_t o) { _loopOverride = o; }
    int32_t getLoopOverride() const { return _loopOverride; }

    bool isFinished() const { return _finished; }
    void setFinished(bool f) { _finished = f; }
    int32_t getPlayMode() const { return _playMode; }
    void setPlayMode(int32_t m) { _playMode = m; }
    SpriteAnimation* getAnimation() const { return _animation; }
    int32_t getNextFrameTime() const { return _nextFrameTime; }
    void setNextFrameTime(int32_t t) { _nextFrameTime = t; }
    int32_t getLayer() const { return _layer; }
    void setLayer(int32_t layer) { _layer = layer; }
    ZorvaSprite* getSpriteData() const { return _spriteData; }
    // Takes a reference on data, releases the old one.
    void setSpriteData(ZorvaSprite* data);

protected:
    bool _finished = false;
    int32_t _playMode = kForward;
    int32_t _loopOverride = 0;
    SpriteAnimation* _animation = nullptr; // counted
    int32_t _frame = 0;
    int32_t _nextFrameTime = 0;
    int32_t _layer = 0;
    ZorvaSprite* _spriteData = nullptr; // counted
};

class TextureSprite : public Sprite
{
public:
    enum Flip : int32_t
    {
        kNoFlip = 0,
        kFlipLeftRight = 1,
        kFlipTopBottom = 2,
    };

    // Frame 0, mode 0, layer 0; then the animation in play mode 0 (null: none).
    explicit TextureSprite(SpriteAnimation* animation = nullptr, bool quarterTurn = false, int32_t flip = kNoFlip);

    void draw(const Position& position, float scaleX, float scaleY, int32_t rotation,
              const SpriteColour& colour) override;
    // The sprite data's _loops (false without data) and _cellCount (1 without data).
    bool isLooping() const override;
    int32_t getCellCount() const override;
    // Loads the animation's sheet when needed and picks its sprite by name; the frame is
    // clamped to the last cell.
    void setAnimationSlot(SpriteAnimation* animation) override;
    SpriteBox getBoundingCellBox() const override;

    // The current cell's box, mirrored by the flip; zeros without data or cell.
    virtual SpriteBox getCellBox() const;
    virtual int32_t getRollover() const;
    // One quad at four 3D corners (left-top, right-top, left-bottom, right-bottom as twelve
    // floats), with the checks and the layer limit of draw.
    virtual void drawQuad3D(const float corners[12], const SpriteColour& colour);

    // Writes the shared sprite data's _loops (every sprite showing it).
    void setDataLooping(bool loops);
    // The current cell, or null.
    const ZorvaSpriteCell* currentCell() const;

    bool getQuarterTurn() const { return _quarterTurn; }
    void setQuarterTurn(bool q) { _quarterTurn = q; }
    int32_t getFlip() const { return _flip; }
    void setFlip(int32_t f) { _flip = f; }
    bool getTextureSwap() const { return _textureSwap; }
    void setTextureSwap(bool s) { _textureSwap = s; }

private:
    // draw without the common case's shortcuts: the image by handle, a new turn, another bucket.
    void drawLongWay(const ZorvaSpriteCell& cell, SpriteRenderer& renderer, const Position& position,
                     float scaleX, float scaleY, int32_t rotation, const SpriteColour& colour);

    bool _quarterTurn = false;
    int32_t _flip = kNoFlip;
    bool _textureSwap = false;
};

} // namespace Vyx::Game
