/*
 * Colours avatar textures from a palette and hands the results to the render system. An 8-bit
 * index image says which palette slot tints each texel of a 32-bit colour image; blend layers,
 * tinted the same way, are then pasted on top by their alpha. compositePiece drives this: it loads
 * the images by name, lets compositeImage change the base image in place, updates the texture and
 * unloads the files. The slots used come back as a bit mask stored with the piece, so that a later
 * call can skip a piece whose colours did not change.
 */
#include "game/presentation/AvatarCompositing.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"
#include "game/core/FileSystem.h"
#include "game/core/GameServices.h"
#include "game/core/MemorySystem.h"
#include "game/presentation/AvatarSystem.h"
#include "game/presentation/RenderSystem.h"
#include "game/ui2d/SpriteData.h"

namespace Vyx::Game {

namespace {

constexpr const char* kTextureEnding = "_texture";
// Must equal the length of kTextureEnding. The path helpers cut this many characters off a name
// without comparing them.
constexpr size_t kEndingLength = 8;

// Copied byte by byte because a row pointer need not be aligned for a 32-bit read.
uint32_t readPixel(const uint8_t* p)
{
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

void writePixel(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }

// One locked image's levels.
class LockedImage
{
public:
    // Holds the lock for the object's lifetime, so an early return in compositeImage still
    // unlocks. A null image is accepted and simply stays unlocked: test ok() before asking for
    // levels.
    explicit LockedImage(Gfx::kqImage2* image) : _image(image)
    {
        _locked = image && image->lock(&_first, &_end, true) == Core::kSuccess;
    }
    ~LockedImage()
    {
        if (_locked)
            _image->unlock();
    }
    LockedImage(const LockedImage&) = delete;
    LockedImage& operator=(const LockedImage&) = delete;
    bool ok() const { return _locked; }
    // The end level is one past the last, so its index is the count.
    uint32_t levelCount() const { return _end._index; }
    Gfx::kqImageLevel level(uint32_t i) const
    {
        Gfx::kqImageLevel l = _first;
        l._index = i;
        return l;
    }

private:
    Gfx::kqImage2* _image;
    Gfx::kqImageLevel _first{}, _end{};
    bool _locked = false;
};

bool isColourImage(const Gfx::kqImage2* image)
{
    const Gfx::kqMetaImage* f = image ? image->_format : nullptr;
    // Red's width is used for all three colours, with alpha above them: 8 and 8 bits fill 32, as
    // do 10 and 2. Widths that add up to more than 32 are refused, because pack would shift bits
    // out.
    return f && !f->isCompressed() && f->getBitsPerPixel() == 32 && f->_bitsRed > 0 && f->_bitsRed <= 10 &&
           3 * f->_bitsRed + f->_bitsAlpha <= 32 && image->isComplete();
}

bool sameShape(const Gfx::kqImage2* a, const Gfx::kqImage2* b)
{
    // Formats are compared by pointer, so two images match only when they share the same format
    // object.
    return a->_width == b->_width && a->_height == b->_height && a->_depth == b->_depth &&
           a->_levelCount == b->_levelCount && a->_imageCount == b->_imageCount && a->_format == b->_format;
}

// How often the quotient can be halved while it stays at least 2.
int32_t shiftOf(uint32_t big, uint32_t small)
{
    // 1024 over 256 gives 4 and a shift of 2. 768 over 256 gives 3 and a shift of 1, which
    // compositeImage rejects because 256 << 1 is not 768. A quotient of 0 gives shift 0 and fails
    // the same check.
    uint32_t q = small ? big / small : 0;
    int32_t s = 0;
    while (q >= 2)
    {
        q >>= 1;
        ++s;
    }
    return s;
}

// Each byte the mean of the 2 x 2 block of the level before (one pixel wide or high: the
// edge is read again).
void rebuildLevel(const Gfx::kqImageLevel& previous, const Gfx::kqImageLevel& level)
{
    const uint32_t pw = previous.getLevelWidth(), ph = previous.getLevelHeight();
    const uint32_t w = level.getLevelWidth(), h = level.getLevelHeight();
    const uint8_t* src = previous.getLevelData();
    uint8_t* dst = level.getLevelData();
    const uint64_t sp = previous.getRowPitch(), dp = level.getRowPitch();
    for (uint32_t y = 0; y < h; ++y)
    {
        const uint32_t y0 = std::min(2 * y, ph - 1), y1 = std::min(2 * y + 1, ph - 1);
        for (uint32_t x = 0; x < w; ++x)
        {
            const uint32_t x0 = std::min(2 * x, pw - 1), x1 = std::min(2 * x + 1, pw - 1);
            const uint8_t* a = src + y0 * sp + x0 * 4;
            const uint8_t* b = src + y0 * sp + x1 * 4;
            const uint8_t* c = src + y1 * sp + x0 * 4;
            const uint8_t* d = src + y1 * sp + x1 * 4;
            uint8_t* o = dst + y * dp + x * 4;
            // Adding 2 before the shift rounds to nearest: 10, 10, 11 and 11 sum to 42, and 44 >>
            // 2 is 11.
            for (int32_t k = 0; k < 4; ++k)
                o[k] = uint8_t((a[k] + b[k] + c[k] + d[k] + 2) >> 2);
        }
    }
}

} // namespace

// A cubic Hermite curve from 0 at s = 0 to p1 at s = 255, with slopes m0 and m1 at its ends; the
// term for the start value is missing because that value is 0. The palette component v bends the
// curve. For channel 0 and v = 0, p1 is 0.9, so s = 255 gives 229.5, cut to 229.
int32_t TexelTint::skin(int32_t channel, int32_t s, float v)
{
    static const float kP1[3][2] = {{0.9f, 0.1f}, {0.92f, 0.08f}, {0.95f, 0.05f}};
    static const float kM0[3][2] = {{8.0f, -6.5f}, {6.0f, -4.5f}, {5.0f, -2.9f}};
    const float p1 = kP1[channel][0] + kP1[channel][1] * v;
    const float m0 = kM0[channel][0] * v + kM0[channel][1];
    const float m1 = channel == 0 ? 0.5f : 0.5f - 0.5f * v;
    const float t = float(s) / 255.0f;
    const float t2 = t * t, t3 = t2 * t;
    const float h01 = -2.0f * t3 + 3.0f * t2;
    const float h10 = t3 - 2.0f * t2 + t;
    const float h11 = t3 - t2;
    const float value = h01 * p1 + h10 * m0 + h11 * m1;
    // The curve can leave the range between its ends: with channel 0 and v = 0 the start slope is
    // -6.5, so dark values dip below 0 and are held there.
    return value < 0.0f ? 0 : value > 1.0f ? 255 : int32_t(value * 255.0f);
}

std::string makeTexturePath(const std::string& name, int32_t variant)
{
    // The paths went into 64-character buffers: a longer name loaded another file.
    if (variant == 0)
        return "Textures/" + name + ".kqz";
    if (name.size() < kEndingLength)
        return {};
    // "hat_texture" becomes "Textures/hat_index_texture.kqz". A name too short to cut gives an
    // empty path, which loadTextureImage takes as no texture.
    return "Textures/" + name.substr(0, name.size() - kEndingLength) + "_index" + kTextureEnding + ".kqz";
}

std::string blendLayerName(const std::string& name)
{
    if (name.size() < kEndingLength)
        return {};
    // Gives a name, not a path, so makeTexturePath can be applied to it again: "hat_texture"
    // becomes "hat_blend_texture", whose index image is then "hat_blend_index_texture".
    return name.substr(0, name.size() - kEndingLength) + "_blend" + kTextureEnding;
}

// Works in one of three ways. With an index alone, dest is tinted in place; with a blend alone,
// the blend is pasted onto dest; with both, the blend's texels are tinted and then pasted onto
// dest. The result has bit k set for each palette slot k used; 0 also stands for refused input and
// for a plain paste.
uint32_t compositeImage(Gfx::kqImage2* index, Gfx::kqImage2* dest, const Math::kqVec4f* palette, int32_t count,
                        Gfx::kqImage2* blend)
{
    // A blend image was walked over dest's shape unchecked, and alpha went back at 2n + a:
    // another shape or format is refused, alpha stays above the three channels.
    if (!isColourImage(dest) || (blend && (!isColourImage(blend) || !sameShape(blend, dest))))
        return 0;
    if (!index && !blend)
        return 0;
    const int32_t n = dest->_format->_bitsRed;
    const uint32_t max = (1u << n) - 1, half = max / 2;
    const uint32_t alphaMask = dest->_format->_bitsAlpha ? (1u << dest->_format->_bitsAlpha) - 1 : 0;
    const TexelTint tint{int32_t(max), int32_t(half)};
    LockedImage d(dest);
    LockedImage s(blend);
    if (!d.ok() || (blend && !s.ok()))
        return 0;

    // Channel c starts at bit c x n: with 8 bits, channel 1 is bits 8 to 15.
    auto channel = [n, max](uint32_t p, int32_t c) { return int32_t((p >> (c * n)) & max); };
    auto alphaOf = [n, alphaMask](uint32_t p) { return (p >> (3 * n)) & alphaMask; };
    auto pack = [n](const int32_t o[3], uint32_t alpha) {
        return uint32_t(o[0]) | uint32_t(o[1]) << n | uint32_t(o[2]) << (2 * n) | alpha << (3 * n);
    };

    if (!index)
    {
        // Here each level, mips included, is pasted from the blend's level of the same number.
        // sameShape has made sure that the sizes agree, so one pair of coordinates serves both
        // images.
        for (uint32_t i = 0; i < d.levelCount(); ++i)
        {
            const Gfx::kqImageLevel dl = d.level(i), sl = s.level(i);
            const uint32_t w = dl.getLevelWidth(), h = dl.getLevelHeight();
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                {
                    uint8_t* dp = dl.getLevelData() + y * dl.getRowPitch() + x * 4;
                    const uint32_t dv = readPixel(dp);
                    const uint32_t sv = readPixel(sl.getLevelData() + y * sl.getRowPitch() + x * 4);
                    const int32_t a = int32_t(alphaOf(sv));
                    int32_t o[3];
                    for (int32_t c = 0; c < 3; ++c)
                        o[c] = tint.paste(channel(dv, c), channel(sv, c), a);
                    writePixel(dp, pack(o, alphaOf(dv)));
                }
        }
        return 0;
    }

    const Gfx::kqMetaImage* indexFormat = index->_format;
    // One byte per texel is required because the rows below are indexed by byte.
    if (!indexFormat || indexFormat->isCompressed() || indexFormat->getBitsPerPixel() != 8 || !index->isComplete())
        return 0;
    const uint32_t wi = index->_width, hi = index->_height;
    const int32_t sx = shiftOf(dest->_width, wi), sy = shiftOf(dest->_height, hi);
    // Accepts dest only when each side is the index's side times a power of two, so that shifting
    // x and y right always lands inside the index image.
    if (uint32_t(dest->_width) != (wi << sx) || uint32_t(dest->_height) != (hi << sy))
        return 0;
    LockedImage ix(index);
    if (!ix.ok())
        return 0;
    // Just the first level of the index is read, and it serves the top level of each image in
    // dest.
    const Gfx::kqImageLevel il = ix.level(0);
    const uint8_t* indexData = il.getLevelData();
    const uint64_t indexPitch = il.getRowPitch();

    uint32_t used = 0;
    for (uint32_t i = 0; i < d.levelCount(); ++i)
    {
        const Gfx::kqImageLevel dl = d.level(i);
        // Mips are averaged from the level before, which this loop has already tinted, so the
        // levels must be walked upwards. What the smaller levels held before is overwritten.
        if (dl.getMip() > 0)
        {
            rebuildLevel(d.level(i - 1), dl);
            continue;
        }
        const uint32_t w = dl.getLevelWidth(), h = dl.getLevelHeight();
        // Without a blend the source is dest itself, and tinting reads and writes the same texel.
        const Gfx::kqImageLevel sl = blend ? s.level(i) : dl;
        for (uint32_t y = 0; y < h; ++y)
        {
            const uint8_t* krow = indexData + (y >> sy) * indexPitch;
            uint8_t* drow = dl.getLevelData() + y * dl.getRowPitch();
            const uint8_t* srow = sl.getLevelData() + y * sl.getRowPitch();
            for (uint32_t x = 0; x < w; ++x)
            {
                const uint32_t dv = readPixel(drow + x * 4);
                const uint32_t sv = blend ? readPixel(srow + x * 4) : dv;
                const uint32_t k = krow[x >> sx];
                int32_t o[3];
                // Index 0 means untinted: the colour passes through and bit 0 of the mask is never
                // set.
                if (k == 0)
                    for (int32_t c = 0; c < 3; ++c)
                        o[c] = channel(sv, c);
                else
                {
                    // Checked before the palette is read and the bit is set: a k from count up
                    // would read past the palette, and a 32-bit value cannot be shifted by 32 or
                    // more.
                    if (int32_t(k) >= count || k >= 32)
                        return 0;
                    used |= 1u << k;
                    const float rgb[3] = {palette[k].x, palette[k].y, palette[k].z};
                    // The skin slot goes through its own curve, the other slots through the
                    // overlay, which takes the palette colour scaled to the channel's range: 0.5
                    // at 8 bits becomes 127.
                    for (int32_t c = 0; c < 3; ++c)
                        o[c] = k == uint32_t(AvatarSystem::kSkinSlot)
                                   ? TexelTint::skin(c, channel(sv, c), rgb[c])
                                   : tint.overlay(channel(sv, c), int32_t(rgb[c] * float(max)));
                }
                if (blend)
                {
                    // The layer's alpha sets how strongly it covers dest, while the alpha written
                    // back is dest's own.
                    const int32_t a = int32_t(alphaOf(sv));
                    for (int32_t c = 0; c < 3; ++c)
                        o[c] = tint.paste(channel(dv, c), o[c], a);
                }
                writePixel(drow + x * 4, pack(o, alphaOf(dv)));
            }
        }
    }
    return used;
}

// ---- the avatar system's part -------------------------------------------------------------

namespace {

// The image belongs to the loaded file and is valid until unloadTextureImage, which needs the path
// for that. A default one stands for nothing loaded and may be unloaded without effect.
struct LoadedTexture
{
    Gfx::kqImage2* image = nullptr;
    std::string path;
};

LoadedTexture loadTextureImage(const std::string& name, int32_t variant)
{
    LoadedTexture t;
    t.path = makeTexturePath(name, variant);
    FileSystem& files = FileSystem::getInstance();
    if (t.path.empty() || !FileSystem::isSafePath(t.path) || !files.fileExists(t.path))
        return {};
    Core::kqObjectDirectory* d = files.loadFile(t.path, MemorySystem::getInstance().getPool(MP_TEMPORARY), FileSystem::kPlain);
    if (!d)
        return {};
    t.image = static_cast<Gfx::kqImage2*>(d->getObjectOfType(Gfx::kqImage2::getClassMetaSafe(), 0));
    // The directory is let go at once, but the file stays loaded, which keeps the image usable for
    // the caller.
    d->release();
    // Unloaded here because the caller gets an empty result, for which unloadTextureImage does
    // nothing.
    if (!t.image)
    {
        files.unloadFile(t.path);
        return {};
    }
    return t;
}

void unloadTextureImage(const LoadedTexture& t)
{
    if (t.image)
        FileSystem::getInstance().unloadFile(t.path);
}

uint32_t compositeLayer(Gfx::kqImage2* dest, const Math::kqVec4f* palette, int32_t count, const std::string& name)
{
    const LoadedTexture colour = loadTextureImage(name, 0);
    if (!colour.image)
        return 0;
    // The index is optional: without one compositeImage pastes the layer in its own colours and
    // reports no slots.
    const LoadedTexture index = loadTextureImage(name, 1);
    const uint32_t used = compositeImage(index.image, dest, palette, count, colour.image);
    unloadTextureImage(index);
    unloadTextureImage(colour);
    return used;
}

} // namespace

void AvatarSystem::compositePiece(Data::Avatar* avatar, Data::AvatarPiece* piece, const Math::kqVec4f* palette,
                                  int32_t paletteCount, uint32_t changed)
{
    if (!avatar || !piece || !palette)
        return;
    // A blend piece has no texture to update here: it is painted into the worn piece of its base
    // type, so that piece is composited instead.
    if (piece->isBlendPiece())
    {
        const Data::AvatarPieceType* base = piece->_type->_blendImageType;
        for (int32_t i = 0; i < avatar->getPieceCount(); ++i)
            // The base is a piece of its own image: never another blend piece (two blend pieces
            // naming each other's types would recomposite each other for good).
            if (Data::AvatarPiece* worn = avatar->getEntry(i)->_piece; worn && worn->_type == base && !worn->isBlendPiece())
            {
                // The base's mask may lack the blend piece's colours, for instance when that piece
                // was just put on. Setting all bits lets any nonzero change through the test
                // below; the real mask is written back at the end.
                if (worn->_imageInfo)
                    worn->_imageInfo->_colorPaletteMask = 0xffffffffu;
                compositePiece(avatar, worn, palette, paletteCount, changed);
                return;
            }
        return;
    }
    Data::AvatarPieceImageInfo* info = piece->_imageInfo;
    // With slots 1 and 2 in use the mask is 6: a change of slot 3 (8) is skipped, a change of slot
    // 2 (4) composites the piece again.
    if (!info || !(changed & info->_colorPaletteMask))
        return;
    uint32_t used = 0;
    // Null when there is no render system or it is of another type; the compositing and the mask
    // then still go ahead, without a texture update.
    auto* render = dynamic_cast<GameRenderSystem*>(gameServices().render);
    for (int32_t i = 0; i < info->getImageCount(); ++i)
    {
        ExternalImageInfo* external = info->getImage(i);
        const char* path = external ? external->_imagePath.c_str() : nullptr;
        if (!path || !*path)
            continue;
        const LoadedTexture base = loadTextureImage(path, 0);
        if (!base.image)
            continue;
        const LoadedTexture index = loadTextureImage(path, 1);
        // A base without an index keeps its own colours but still receives the layers below.
        if (index.image)
            used |= compositeImage(index.image, base.image, palette, paletteCount, nullptr);
        unloadTextureImage(index);
        if (const std::string own = blendLayerName(path); !own.empty())
            used |= compositeLayer(base.image, palette, paletteCount, own);
        // Layers of other pieces that name this piece's type as their base go on last, in the
        // avatar's entry order, so a later one covers an earlier one. Their slots join this
        // piece's mask, and a change of a paint's colour therefore composites the base again.
        for (int32_t k = 0; k < avatar->getPieceCount(); ++k)
        {
            const Data::AvatarPiece* paint = avatar->getEntry(k)->_piece;
            if (paint && paint->_type && paint->_type->_blendImageType == piece->_type && paint->_blendTextureFile.c_str() &&
                *paint->_blendTextureFile.c_str())
                used |= compositeLayer(base.image, palette, paletteCount,
                                       std::string(paint->_blendTextureFile.c_str()) + kTextureEnding);
        }
        // A handle of -1 means there is no texture to update yet.
        if (render && external->_image && external->_image->_texHandle != -1)
            render->updateTextureImage(external->_image, base.image);
        // Must follow the texture update, which takes its pixels from this image.
        unloadTextureImage(base);
    }
    // The union over all images of the piece. A piece that used no slot gets 0 and is passed over
    // from then on, unless a blend piece sets its mask again.
    info->_colorPaletteMask = used;
}

} // namespace Vyx::Game
