#pragma once
// Screen objects: game objects placed at a screen position (pixels of the 320 x 480 portrait
// screen, origin top left, y down). A sprite object shows one sprite: its update steps the
// animation and finds whether the sprite's box meets the screen, its draw appends the quad.
#include <cstdint>

#include "game/core/GameAlloc.h"
#include "game/core/Object.h"
#include "game/ui2d/Geometry.h"
#include "game/ui2d/Sprite.h"

namespace Vyx::Game
{

// A fixed-point ratio (12 fractional bits, 4096 = 1.0).
struct Ratio
{
    int32_t value = 4096;
};

class ScreenObject : public Object
{
public:
    virtual void setScreenPosition(const Position& position) = 0;
    virtual Position screenPosition() const = 0;
    virtual void setTheta(int32_t) {}
    virtual void setScaleRatioWidth(const Ratio&) {}
    virtual void setScaleRatioHeight(const Ratio&) {}
};

class SpriteObject : public ScreenObject
{
public:
    // Takes the sprite (owned). With a pool the sprite's memory goes back to it at the end
    // (its destructor runs first); without one it is deleted.
    explicit SpriteObject(Sprite* sprite = nullptr, const Position& position = {}, GamePool* spritePool = nullptr);
    ~SpriteObject() override;
    SpriteObject(const SpriteObject&) = delete;
    SpriteObject& operator=(const SpriteObject&) = delete;

    void update() override;
    void draw() const override;
    void setScreenPosition(const Position& position) override { _position = position; }
    Position screenPosition() const override { return _position; }

    // Deletes the old sprite (plain delete) and takes the new one.
    void setSprite(Sprite* sprite);
    void releaseSprite();
    Sprite* getSprite() const { return _sprite; }

    // The rectangle the update tests against the screen (widths made positive).
    ScreenRect screenBox() const;

    SpriteColour getColour() const { return _colour; }
    void setColour(const SpriteColour& c) { _colour = c; }
    void setScale(float x, float y) { _scaleX = x, _scaleY = y; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    void setRotation(int32_t degrees) { _rotation = degrees; }
    int32_t getRotation() const { return _rotation; }
    void setHidden(bool h) { _hidden = h; }
    bool isHidden() const { return _hidden; }
    bool isOnScreen() const { return _onScreen; }

private:
    void destroySprite();

    Position _position;
    float _scaleX = 1.0f, _scaleY = 1.0f;
    int32_t _rotation = 0;
    SpriteColour _colour;
    Sprite* _sprite = nullptr;
    bool _hidden = false;
    bool _onScreen = true;
    GamePool* _spritePool = nullptr;
};

// Keeps an indicator of something outside the 256 x 192 area centred on (128, 96) on that
// area's border: false (the point unchanged) when it lies within 16 of the area, else the
// point moved along its direction from the centre onto the border and true.
bool clampToScreenEdge(Position& point);

} // namespace Vyx::Game
