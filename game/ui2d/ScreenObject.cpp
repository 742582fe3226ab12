/*
 * Holds one owned sprite at a screen position and decides whether it is drawn. The update steps
 * the sprite and stores the visibility that draw reads, so a move counts from the next update
 * while hiding works at once. Replacing or releasing a sprite first destroys the old one through
 * its own pool. A free function pulls far points onto a border around (128, 96).
 */
#include "game/ui2d/ScreenObject.h"

#include <cstdlib>

namespace Vyx::Game
{

SpriteObject::SpriteObject(Sprite* sprite, const Position& position, GamePool* spritePool)
    : _position(position), _sprite(sprite), _spritePool(spritePool)
{
}

SpriteObject::~SpriteObject() { destroySprite(); }

void SpriteObject::destroySprite()
{
    gameDestroy(_sprite, _spritePool);
    _sprite = nullptr;
}

// A sprite from a pool goes back to it: a plain delete of pool memory would corrupt the heap.
void SpriteObject::setSprite(Sprite* sprite)
{
    destroySprite();
    _sprite = sprite;
    _spritePool = nullptr;
}

void SpriteObject::releaseSprite()
{
    destroySprite();
    _spritePool = nullptr;
}

ScreenRect SpriteObject::screenBox() const
{
    SpriteBox box;
    if (auto* texture = dynamic_cast<const TextureSprite*>(_sprite))
        box = texture->getCellBox();
    ScreenRect r;
    r.x = _position.x + int(_scaleX * float(box.x));
    r.y = _position.y + int(_scaleY * float(box.y));
    r.width = int(_scaleX * float(box.width));
    r.height = int(_scaleY * float(box.height));
    // A negative scale mirrors the box: position 100, box x 0 and width 16 at scale -1 become x
    // 84, width 16.
    if (r.width < 0)
    {
        r.x += r.width;
        r.width = -r.width;
    }
    if (r.height < 0)
    {
        r.y += r.height;
        r.height = -r.height;
    }
    return r;
}

void SpriteObject::update()
{
    // Runs before the hidden test, so hiding does not pause the animation.
    if (_sprite)
        _sprite->advance();
    _onScreen = false;
    if (_hidden || !_sprite)
        return;
    _onScreen = screenBox().intersects(ScreenRect{0, 0, 320, 480});
}

void SpriteObject::draw() const
{
    if (_onScreen && _sprite && !_hidden)
        _sprite->draw(_position, _scaleX, _scaleY, _rotation, _colour);
}

bool clampToScreenEdge(Position& point)
{
    if (point.x >= 16 && point.x <= 240 && point.y >= 16 && point.y <= 176)
        return false;
    auto limit = [](int64_t v, int64_t m) { return v > m ? m : (v < -m ? -m : v); };
    const int64_t dx = limit(int64_t(point.x) - 128, 65535);
    const int64_t dy = limit(int64_t(point.y) - 96, 65535);
    // A difference of 32768 or more times 65536 leaves int32: the slopes are 64-bit.
    int64_t ndx, ndy;
    // Point (328, 196) has dx 200, dy 100; 11200 < 16000, so slope 32768 gives (240, 152). Neither
    // divisor is zero, since the centre returned early.
    if (std::llabs(dy * 112) < std::llabs(dx * 80))
    {
        const int64_t slope = (dy * 65536) / dx;
        ndx = limit(dx, 112);
        ndy = (ndx * slope) >> 16;
    }
    else
    {
        const int64_t slope = (dx * 65536) / dy;
        ndy = limit(dy, 80);
        ndx = (ndy * slope) >> 16;
    }
    point.x = int(ndx + 128);
    point.y = int(ndy + 96);
    return true;
}

} // namespace Vyx::Game
