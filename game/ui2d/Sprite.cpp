#include "game/ui2d/Sprite.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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
    // The stored box is of ints; a box past the cells' 16-bit range keeps to its ends.
    const ZorvaBox& b = *_spriteData->_boundingBox;
    const auto side = [](int32_t v) { return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); };
    return {side(b._x), side(b._y), side(b._width), side(b._height)};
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

using Floats = float __attribute__((vector_size(16)));
using Ints = int32_t __attribute__((vector_size(16)));
using Shorts = int16_t __attribute__((vector_size(16)));
using Longs = int64_t __attribute__((vector_size(16)));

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

namespace
{

// The last turn's sine and cosine: sprites drawn in a row mostly share their turn.
thread_local int32_t tLastRotation = 0;
thread_local float tLastCos = 1.0f, tLastSin = 0.0f;

// What the quad's form depends on besides the cell's sizes and edges.
struct QuadForm
{
    int32_t flip;
    bool textureSwap, quarterTurn;
    bool rotated; // the cell's, read with the sprite's (fewer instructions on the common draw)
    int32_t layer;
};

// A quad as the record takes it, in four-float stores.
struct QuadWords
{
    Floats positions[5]; // the last one's first two floats only
    Floats texcoords[3];
    Floats colour;

    void store(const SpriteRenderer::QuadSlot& slot) const
    {
        char* const out = reinterpret_cast<char*>(slot.positions);
        char* const tex = reinterpret_cast<char*>(slot.texcoords);
        std::memcpy(out, &positions[0], 16);
        std::memcpy(out + 16, &positions[1], 16);
        std::memcpy(out + 32, &positions[2], 16);
        std::memcpy(out + 48, &positions[3], 16);
        std::memcpy(out + 64, &positions[4], 8);
        std::memcpy(tex, &texcoords[0], 16);
        std::memcpy(tex + 16, &texcoords[1], 16);
        std::memcpy(tex + 32, &texcoords[2], 16);
        std::memcpy(slot.colour, &colour, 16);
    }
};

// The quad of a cell; a turn (rotation not 0) is the last one's. Every lane of the vector
// types is the scalar expression it stands for, so the floats are exact.
[[gnu::always_inline]] inline QuadWords makeQuad(const ZorvaSpriteCell& cell, const Gfx::kqImage2& image,
                                                 const QuadForm& form, const Position& position, float scaleX,
                                                 float scaleY, int32_t rotation, const SpriteColour& colour)
{
    // The cell's width, height, offset x and offset y, scaled.
    // One 8-byte load where the four fields lie in a row (the layout's offsets fold to a
    // constant): fewer registers live, so the common draw saves none.
    Ints sizes;
    if (reinterpret_cast<const char*>(&cell._offsetY) - reinterpret_cast<const char*>(&cell._width) == 6)
    {
        // Each 16-bit field doubled into a 32-bit lane, then shifted down with its sign.
        int64_t bits;
        std::memcpy(&bits, &cell._width, sizeof bits);
        const Shorts s16 = reinterpret_cast<Shorts>(Longs{bits, 0});
        sizes = reinterpret_cast<Ints>(__builtin_shufflevector(s16, s16, 0, 0, 1, 1, 2, 2, 3, 3)) >> 16;
    }
    else
        sizes = Ints{cell._width, cell._height, cell._offsetX, cell._offsetY};
    Floats box = __builtin_convertvector(sizes, Floats) * Floats{scaleX, scaleY, scaleX, scaleY};
    if (form.flip == TextureSprite::kFlipTopBottom)
        box[3] = -box[3] - box[1];
    if (form.flip == TextureSprite::kFlipLeftRight)
        box[2] = -box[2] - box[0];
    // The corners LT, RT, LB, RB about the position, one a lane.
    const Floats near = __builtin_shufflevector(box, box, 2, 3, 2, 3);
    const Floats far = near + __builtin_shufflevector(box, box, 0, 1, 0, 1); // right, bottom
    const Floats cornerX = __builtin_shufflevector(near, far, 0, 4, 0, 4);
    const Floats cornerY = __builtin_shufflevector(near, far, 1, 1, 5, 5);
    Floats x = cornerX, y = cornerY;
    if (rotation != 0)
    {
        const Floats c = {tLastCos, tLastCos, tLastCos, tLastCos},
                     s = {tLastSin, tLastSin, tLastSin, tLastSin};
        x = cornerX * c - cornerY * s;
        y = cornerX * s + cornerY * c;
    }

    // The sheet edges left, right, top, bottom.
    Floats edges = {cell._textureLeft, cell._textureRight, cell._textureTop, cell._textureBottom};
    if (form.rotated)
    {
        edges[1] = insetEdge(cell._x, cell._height, image._width);
        edges[3] = insetEdge(cell._y, cell._width, image._height);
    }
    // Which screen corner shows which sheet corner: mirrored left to right by flip 1 or the
    // texture swap, top to bottom by flip 2 unless the texture is swapped.
    const bool mirrorX = form.flip == TextureSprite::kFlipLeftRight || form.textureSwap;
    const bool mirrorY = form.flip == TextureSprite::kFlipTopBottom && !form.textureSwap;
    // (u, v) of LT, RB | RT, LT | LB, RB, made in each branch so that its shuffles fold.
    QuadWords q;
    auto setTexcoords = [&q](Floats u, Floats v) {
        const Floats uvTop = __builtin_shufflevector(u, v, 0, 4, 1, 5),
                     uvBottom = __builtin_shufflevector(u, v, 2, 6, 3, 7);
        q.texcoords[0] = __builtin_shufflevector(uvTop, uvBottom, 0, 1, 6, 7);
        q.texcoords[1] = __builtin_shufflevector(uvTop, uvTop, 2, 3, 0, 1);
        q.texcoords[2] = uvBottom;
    };
    if (!form.rotated)
    {
        // Not turned: LT (l, tp), RT (r, tp), LB (l, bt), RB (r, bt).
        if (mirrorX)
            edges = __builtin_shufflevector(edges, edges, 1, 0, 2, 3);
        if (mirrorY)
            edges = __builtin_shufflevector(edges, edges, 0, 1, 3, 2);
        // From the edges (l, r, tp, bt) at once: (l, tp, r, bt), (r, tp, l, tp), (l, bt, r, bt).
        q.texcoords[0] = __builtin_shufflevector(edges, edges, 0, 2, 1, 3);
        q.texcoords[1] = __builtin_shufflevector(edges, edges, 1, 2, 0, 2);
        q.texcoords[2] = __builtin_shufflevector(edges, edges, 0, 3, 1, 3);
    }
    else
    {
        // Turned: LT takes (left, bottom), RT (left, top), LB (right, bottom), RB (right, top);
        // a mirror exchanges the screen corners, as above.
        Floats u = __builtin_shufflevector(edges, edges, 0, 0, 1, 1);
        Floats v = __builtin_shufflevector(edges, edges, 3, 2, 3, 2);
        if (mirrorX)
            u = __builtin_shufflevector(u, u, 1, 0, 3, 2), v = __builtin_shufflevector(v, v, 1, 0, 3, 2);
        if (mirrorY)
            u = __builtin_shufflevector(u, u, 2, 3, 0, 1), v = __builtin_shufflevector(v, v, 2, 3, 0, 1);
        setTexcoords(u, v);
    }

    // Screen corners, then the six vertices LT, RB, RT, LT, LB, RB of (x, y, z) straight into
    // the layer's record, four floats a store.
    const float px = float(position.x), py = float(position.y);
    const Floats at = {px, px, px, px}, bt = {py, py, py, py};
    const Floats sx = form.quarterTurn ? at - y : at + x, sy = form.quarterTurn ? bt + x : bt + y;
    const float z = float(form.layer);
    const Floats zs = {z, z, z, z};
    const Floats top2 = __builtin_shufflevector(sx, sy, 0, 4, 1, 5);     // x0 y0 x1 y1
    const Floats bottom2 = __builtin_shufflevector(sx, sy, 2, 6, 3, 7);  // x2 y2 x3 y3
    const Floats zRb = __builtin_shufflevector(zs, bottom2, 0, 0, 6, 7); // z z x3 y3
    const Floats ltz = __builtin_shufflevector(top2, zs, 0, 1, 4, 4);    // x0 y0 z z
    // x0 y0 z x3 | y3 z x1 y1 | z x0 y0 z | x2 y2 z x3 | y3 z
    const Floats p0 = __builtin_shufflevector(top2, zRb, 0, 1, 5, 6),
                 p1 = __builtin_shufflevector(zRb, top2, 3, 0, 6, 7);
    const Floats p2 = __builtin_shufflevector(ltz, ltz, 2, 0, 1, 2),
                 p3 = __builtin_shufflevector(bottom2, zRb, 0, 1, 5, 6);
    q.positions[0] = p0, q.positions[1] = p1, q.positions[2] = p2, q.positions[3] = p3, q.positions[4] = p1;
    q.colour = Floats{colour.r, colour.g, colour.b, colour.a};
    return q;
}

} // namespace

// The common draw takes no call: the cell's own image, the turn of the last draw, the bucket
// drawn into last. Anything else goes the long way.
void TextureSprite::draw(const Position& position, float scaleX, float scaleY, int32_t rotation,
                         const SpriteColour& colour)
{
    const ZorvaSpriteCell* cell = currentCell();
    SpriteRenderer* renderer = getSpriteBucketList();
    if (!cell || !renderer || _layer < 0 || _layer >= kLayerCount)
        return;
    Gfx::kqImage2* image = cell->_image;
    if (image && (rotation == 0 || rotation == tLastRotation))
    {
        // The quad first: only the slot's few values are live across the bucket's test.
        const QuadWords quad = makeQuad(*cell, *image, {_flip, _textureSwap, _quarterTurn, cell->_rotated, _layer},
                                        position, scaleX, scaleY, rotation, colour);
        SpriteRenderer::QuadSlot slot;
        switch (renderer->reserveQuadInLast(image, _layer, slot))
        {
        case SpriteRenderer::kReserved:
            quad.store(slot);
            return;
        case SpriteRenderer::kDropped:
            return;
        case SpriteRenderer::kNotLast:
            break;
        }
    }
    drawLongWay(*cell, *renderer, position, scaleX, scaleY, rotation, colour);
}

void TextureSprite::drawLongWay(const ZorvaSpriteCell& cell, SpriteRenderer& renderer,
                                const Position& position, float scaleX, float scaleY, int32_t rotation,
                                const SpriteColour& colour)
{
    Gfx::kqImage2* image = cell.getImage();
    if (!image)
        return;
    if (rotation != 0 && rotation != tLastRotation)
    {
        const float r = float(rotation) * 0.017453292f;
        tLastCos = std::cos(r), tLastSin = std::sin(r), tLastRotation = rotation;
    }
    SpriteRenderer::QuadSlot slot;
    if (renderer.reserveQuad(cell, image, _layer, slot))
        makeQuad(cell, *image, {_flip, _textureSwap, _quarterTurn, cell._rotated, _layer}, position, scaleX,
                 scaleY, rotation, colour)
            .store(slot);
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
