#include "game/ui2d/Sprite.h"

#include <cmath>
#include <cstring>

#include "engine/gfx/image/kqImage2.h"
#include "game/data/TextData.h"
#include "game/ui2d/SpriteData.h"
#include "game/ui2d/SpriteRenderer.h"

namespace Vyx::Game
{

namespace
{

SpriteClockSource& clockSource()
{
    static SpriteClockSource source;
    return source;
}

} // namespace

SpriteClockSource setSpriteClockSource(SpriteClockSource source)
{
    SpriteClockSource old = std::move(clockSource());
    clockSource() = std::move(source);
    return old;
}

int32_t spriteClockMs()
{
    if (clockSource())
        return clockSource()();
    const Data::GameTime* clocks = Data::GameTime::getInstance();
    return clocks ? clocks->getGameTimeMs() : 0;
}

// ---- Sprite ---------------------------------------------------------------------------

Sprite::~Sprite()
{
    if (_animation)
        _animation->release();
    if (_spriteData)
        _spriteData->release();
}

void Sprite::setAnimationSlot(SpriteAnimation* animation)
{
    if (animation == _animation)
        return;
    if (animation)
        animation->addRef();
    if (_animation)
        _animation->release();
    _animation = animation;
}

SpriteBox Sprite::getBoundingCellBox() const
{
    if (!_spriteData || !_spriteData->_boundingBox)
        return {};
    const ZorvaSpriteBoundingBox& b = *_spriteData->_boundingBox;
    return {b._x, b._y, b._width, b._height};
}

void Sprite::setSpriteData(ZorvaSprite* data)
{
    if (data == _spriteData)
        return;
    if (data)
        data->addRef();
    if (_spriteData)
        _spriteData->release();
    _spriteData = data;
}

void Sprite::setAnimation(SpriteAnimation* animation, int32_t playMode)
{
    setAnimationSlot(animation);
    _playMode = playMode;
    _frame = playMode == kBackward ? getCellCount() - 1 : 0;
    _finished = false;
    _nextFrameTime = spriteClockMs() + kFrameMs;
}

void Sprite::advance()
{
    const int32_t now = spriteClockMs();
    if (now - _nextFrameTime < 0)
        return;
    const int32_t cells = getCellCount();
    const bool loops = isLooping();
    do
    {
        if (_playMode == kForward)
        {
            if (_frame + 1 != cells)
                ++_frame;
            else if (loops)
                _frame = 0;
            else
                _finished = true;
        }
        else if (_playMode == kBackward)
        {
            if (_frame > 0)
                --_frame;
            else if (loops)
                _frame = cells - 1;
            else
                _finished = true;
        }
        _nextFrameTime += kFrameMs;
    } while (now - _nextFrameTime >= 0);
}

int32_t Sprite::stepBack()
{
    if (_frame == 0)
    {
        if (!isLooping())
        {
            _finished = true;
            return 1;
        }
        _frame = getCellCount() - 1;
        return _frame;
    }
    return --_frame;
}

int32_t Sprite::stepForward()
{
    if (_frame + 1 == getCellCount())
    {
        if (!isLooping())
        {
            _finished = true;
            return 1;
        }
        _frame = 0;
        return _frame;
    }
    return ++_frame;
}

bool Sprite::isFrameDue() const { return _nextFrameTime - spriteClockMs() < 1; }

bool Sprite::isLoopingByOverride() const
{
    if (_loopOverride == 0)
        return isLooping();
    return _loopOverride == 1;
}

// ---- TextureSprite --------------------------------------------------------------------

TextureSprite::TextureSprite(SpriteAnimation* animation, bool quarterTurn, int32_t flip)
    : _quarterTurn(quarterTurn), _flip(flip)
{
    Sprite::setAnimation(animation, kForward);
}

bool TextureSprite::isLooping() const { return _spriteData && _spriteData->_loops; }

int32_t TextureSprite::getCellCount() const { return _spriteData ? _spriteData->_cellCount : 1; }

void TextureSprite::setAnimationSlot(SpriteAnimation* animation)
{
    ZorvaSprite* found = nullptr;
    SpriteRenderer* renderer = getSpriteBucketList();
    if (animation && animation->_animationFile && renderer)
    {
        if (const ZorvaSpriteList* list = renderer->loadSheet(animation->_animationFile))
        {
            const char* name = animation->_animationName.c_str();
            for (ZorvaSprite* s : *list)
                if (s && name && std::strcmp(s->_animName.c_str(), name) == 0)
                {
                    found = s;
                    break;
                }
        }
    }
    setSpriteData(found);
    if (_frame > getCellCount() - 1)
        _frame = getCellCount() - 1;
    Sprite::setAnimationSlot(animation);
}

const ZorvaSpriteCell* TextureSprite::currentCell() const
{
    return _spriteData ? _spriteData->getCell(_frame) : nullptr;
}

SpriteBox TextureSprite::getCellBox() const
{
    const ZorvaSpriteCell* cell = currentCell();
    if (!cell)
        return {};
    SpriteBox box{cell->_offsetX, cell->_offsetY, cell->_width, cell->_height};
    if (_flip == kFlipLeftRight)
        box.x = int16_t(-cell->_offsetX - cell->_width);
    else if (_flip == kFlipTopBottom)
        box.y = int16_t(-cell->_offsetY - cell->_height);
    return box;
}

int32_t TextureSprite::getRollover() const { return _spriteData ? _spriteData->_rollover : 0; }

SpriteBox TextureSprite::getBoundingCellBox() const { return Sprite::getBoundingCellBox(); }

void TextureSprite::setDataLooping(bool loops)
{
    if (_spriteData)
        _spriteData->_loops = loops;
}

namespace
{

// The far sheet edge of a turned or recomputed cell: half a texel in from start + size. The
// cell comes from a sheet file: its 16-bit sizes over a small picture reach ±2^32 in 16.16,
// past int32 (a conversion that is undefined there), so the truncation is 64-bit.
float insetEdge(int32_t start, int32_t size, uint32_t imageSize)
{
    if (imageSize == 0)
        return 0.0f;
    return float(int64_t((float(start + size) - 0.5f) * 65536.0f / float(imageSize))) / 65536.0f;
}

struct SheetEdges
{
    float left, right, top, bottom;
};

// u, v of the four screen corners LT, RT, LB, RB.
struct CornerUV
{
    float u[4], v[4];
};

void assign(CornerUV& c, int corner, float u, float v) { c.u[corner] = u, c.v[corner] = v; }

enum Corner
{
    kLT = 0,
    kRT = 1,
    kLB = 2,
    kRB = 3,
};

// The vertices of the two triangles: LT, RB, RT and LT, LB, RB.
constexpr int kTriangleCorners[6] = {kLT, kRB, kRT, kLT, kLB, kRB};

void storeTexcoords(const CornerUV& c, float out[12])
{
    for (int k = 0; k < 6; ++k)
    {
        out[2 * k] = c.u[kTriangleCorners[k]];
        out[2 * k + 1] = c.v[kTriangleCorners[k]];
    }
}

} // namespace

void TextureSprite::draw(const Position& position, float scaleX, float scaleY, int32_t rotation,
                         const SpriteColour& colour)
{
    const ZorvaSpriteCell* cell = currentCell();
    SpriteRenderer* renderer = getSpriteBucketList();
    if (!cell || !renderer || _layer < 0 || _layer >= kLayerCount)
        return;
    Gfx::kqImage2* image = cell->getImage();
    if (!image)
        return;

    float left = scaleX * float(cell->_offsetX), top = scaleY * float(cell->_offsetY);
    const float width = scaleX * float(cell->_width), height = scaleY * float(cell->_height);
    if (_flip == kFlipTopBottom)
        top = -top - height;
    if (_flip == kFlipLeftRight)
        left = -left - width;
    // The corners LT, RT, LB, RB about the position, kept in scalars (no arrays on the stack:
    // the loops through them cost more than the arithmetic).
    const float right = left + width, bottom = top + height;
    float ltx = left, lty = top, rtx = right, rty = top, lbx = left, lby = bottom, rbx = right, rby = bottom;
    if (rotation != 0)
    {
        // Sprites drawn in a row mostly share their turn: the last one's sine and cosine.
        thread_local int32_t lastRotation = 0;
        thread_local float lastCos = 1.0f, lastSin = 0.0f;
        if (rotation != lastRotation)
        {
            const float r = float(rotation) * 0.017453292f;
            lastCos = std::cos(r), lastSin = std::sin(r), lastRotation = rotation;
        }
        const float c = lastCos, s = lastSin;
        ltx = left * c - top * s, lty = left * s + top * c;
        rtx = right * c - top * s, rty = right * s + top * c;
        lbx = left * c - bottom * s, lby = left * s + bottom * c;
        rbx = right * c - bottom * s, rby = right * s + bottom * c;
    }

    SheetEdges e{cell->_textureLeft, cell->_textureRight, cell->_textureTop, cell->_textureBottom};
    if (cell->_rotated)
    {
        e.right = insetEdge(cell->_x, cell->_height, image->_width);
        e.bottom = insetEdge(cell->_y, cell->_width, image->_height);
    }
    // Which screen corner shows which sheet corner: mirrored left to right by flip 1 or the
    // texture swap, top to bottom by flip 2 unless the texture is swapped.
    const bool mirrorX = _flip == kFlipLeftRight || _textureSwap;
    const bool mirrorY = _flip == kFlipTopBottom && !_textureSwap;
    const float l = mirrorX ? e.right : e.left, r = mirrorX ? e.left : e.right;
    const float tp = mirrorY ? e.bottom : e.top, bt = mirrorY ? e.top : e.bottom;
    CornerUV uv;
    if (!cell->_rotated)
    {
        // Not turned: LT (l, tp), RT (r, tp), LB (l, bt), RB (r, bt).
        uv = {{l, r, l, r}, {tp, tp, bt, bt}};
    }
    else
    {
        // Turned: LT takes (left, bottom), RT (left, top), LB (right, bottom), RB (right, top);
        // a mirror exchanges the screen corners, as above.
        float u[4] = {e.left, e.left, e.right, e.right}, v[4] = {e.bottom, e.top, e.bottom, e.top};
        if (mirrorX)
            std::swap(u[kLT], u[kRT]), std::swap(v[kLT], v[kRT]), std::swap(u[kLB], u[kRB]), std::swap(v[kLB], v[kRB]);
        if (mirrorY)
            std::swap(u[kLT], u[kLB]), std::swap(v[kLT], v[kLB]), std::swap(u[kRT], u[kRB]), std::swap(v[kRT], v[kRB]);
        uv = {{u[0], u[1], u[2], u[3]}, {v[0], v[1], v[2], v[3]}};
    }

    SpriteRenderer::QuadSlot slot;
    if (!renderer->reserveQuad(*cell, image, _layer, slot))
        return;
    // Screen corners first, then the six vertices straight into the layer's record.
    const float px = float(position.x), py = float(position.y);
    float sx[4], sy[4];
    if (_quarterTurn)
    {
        sx[kLT] = px - lty, sy[kLT] = py + ltx, sx[kRT] = px - rty, sy[kRT] = py + rtx;
        sx[kLB] = px - lby, sy[kLB] = py + lbx, sx[kRB] = px - rby, sy[kRB] = py + rbx;
    }
    else
    {
        sx[kLT] = px + ltx, sy[kLT] = py + lty, sx[kRT] = px + rtx, sy[kRT] = py + rty;
        sx[kLB] = px + lbx, sy[kLB] = py + lby, sx[kRB] = px + rbx, sy[kRB] = py + rby;
    }
    const float z = float(_layer);
    // LT, RB, RT, LT, LB, RB.
    const float p[18] = {sx[kLT], sy[kLT], z, sx[kRB], sy[kRB], z, sx[kRT], sy[kRT], z,
                         sx[kLT], sy[kLT], z, sx[kLB], sy[kLB], z, sx[kRB], sy[kRB], z};
    const float t[12] = {uv.u[kLT], uv.v[kLT], uv.u[kRB], uv.v[kRB], uv.u[kRT], uv.v[kRT],
                         uv.u[kLT], uv.v[kLT], uv.u[kLB], uv.v[kLB], uv.u[kRB], uv.v[kRB]};
    std::memcpy(slot.positions, p, sizeof p);
    std::memcpy(slot.texcoords, t, sizeof t);
    *slot.colour = {colour.r, colour.g, colour.b, colour.a};
}

void TextureSprite::drawQuad3D(const float corners[12], const SpriteColour& colour)
{
    const ZorvaSpriteCell* cell = currentCell();
    SpriteRenderer* renderer = getSpriteBucketList();
    if (!cell || !corners || !renderer || _layer < 0 || _layer >= kLayerCount)
        return;
    Gfx::kqImage2* image = cell->getImage();
    if (!image)
        return;
    SheetEdges e{cell->_textureLeft, 0.0f, cell->_textureTop, 0.0f};
    const int32_t w = cell->_rotated ? cell->_height : cell->_width;
    const int32_t h = cell->_rotated ? cell->_width : cell->_height;
    e.right = insetEdge(cell->_x, w, image->_width);
    e.bottom = insetEdge(cell->_y, h, image->_height);
    CornerUV uv{};
    if (!cell->_rotated)
    {
        assign(uv, kLT, e.left, e.top);
        assign(uv, kRT, e.right, e.top);
        assign(uv, kLB, e.left, e.bottom);
        assign(uv, kRB, e.right, e.bottom);
    }
    else
    {
        // Corner 1 takes the sheet's left-top, 3 its right-top, 0 its left-bottom, 2 its
        // right-bottom.
        assign(uv, kRT, e.left, e.top);
        assign(uv, kRB, e.right, e.top);
        assign(uv, kLT, e.left, e.bottom);
        assign(uv, kLB, e.right, e.bottom);
    }
    float positions[18], texcoords[12];
    for (int k = 0; k < 6; ++k)
        std::memcpy(&positions[3 * k], &corners[3 * kTriangleCorners[k]], 3 * sizeof(float));
    storeTexcoords(uv, texcoords);
    renderer->appendQuad(*cell, _layer, positions, texcoords, {colour.r, colour.g, colour.b, colour.a});
}

} // namespace Vyx::Game
