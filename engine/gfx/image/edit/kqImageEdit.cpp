/*
 * Edits, builds and compares images by whole-pixel byte copies between locked blocks. The scale,
 * canvas, rotate and flip edits each hand a shape and an inverse pixel map to rebuild, which takes
 * a working source from prepareSource, reshapes and zeroes dst, fills it level by level, and lets
 * finish carry the palette over and convert back to the source's format. The remaining calls skip
 * that path and check their images themselves before touching pixels. Levels are reached through
 * Locked, whose scope must close before an image is converted, reshaped or released.
 */
#include "engine/gfx/image/edit/kqImageEdit.h"
#include "engine/core/memory/kqMemoryContext.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqImageFamily.h"
#include "engine/gfx/image/kqMetaImage.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Vyx::Gfx
{

using Core::kFailure;
using Core::kqResult;
using Core::kSuccess;

namespace
{

// Null counts as 0 bits, so wholePixels can read the size before it has tested f.
uint32_t bitsOf(const kqMetaImage* f)
{
    return f ? f->getBitsPerPixel() : 0;
}

// Whole bytes a pixel, uncompressed, untiled.
bool wholePixels(const kqMetaImage* f)
{
    uint32_t bits = bitsOf(f);
    // The lower bound matters for a size of 0, which would pass the remainder test alone: 0 % 8 is
    // 0.
    return f && !f->isCompressed() && !f->_isTile && bits >= 8 && bits % 8 == 0;
}

// Worked on as r8g8b8a8: below 8 bits a pixel (dxt1, p4 and the like) or tiled.
bool needsWorkingForm(const kqMetaImage* f)
{
    // Block formats of 8 bits a pixel answer false here and are turned down later by wholePixels.
    return f && (bitsOf(f) < 8 || f->_isTile);
}

// The image locked for the length of a scope.
class Locked
{
public:
    // Takes no reference: the image must outlive this object, and must not be released while it is
    // in scope.
    explicit Locked(kqImage2* image) : _image(image)
    {
        // A null image leaves _ok false without a lock being tried; compareImages passes null on
        // purpose to get that.
        _ok = image && image->lock(&_first, nullptr, true) == kSuccess;
    }
    ~Locked()
    {
        // Unlocks only after a lock that succeeded, so lock and unlock stay paired on early
        // returns too.
        if (_ok)
            _image->unlock();
    }
    // A copied object would unlock the same image a second time.
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    bool ok() const { return _ok; }
    uint8_t* block() const { return _first._data; }
    // Gives a view of one level by changing the index in a copy of the first level's description.
    // The caller keeps image and mip within the image's counts; nothing is checked here.
    kqImageLevel level(uint32_t image, uint32_t mip) const
    {
        kqImageLevel l = _first;
        // Levels are numbered image by image: with 4 levels an image, mip 2 of image 1 is index 6.
        l._index = image * _first._levelCount + mip;
        return l;
    }
    // Offsets in 64 bits: a level's rows can pass 4 GiB of index arithmetic in 32.
    uint8_t* pixel(const kqImageLevel& l, uint32_t x, uint32_t y, uint32_t z, uint32_t bytes) const
    {
        // Slices lie one after another, each getLevelHeight() rows long. With a height of 4, a row
        // pitch of 16 and 4-byte pixels, (1, 2, 3) lies at (3 * 4 + 2) * 16 + 4 = 228 bytes.
        return l.getLevelData() + (uint64_t(z) * l.getLevelHeight() + y) * l.getRowPitch() + uint64_t(x) * bytes;
    }

private:
    kqImage2* _image;
    kqImageLevel _first{};
    bool _ok = false;
};

// A copy of an image (shape, format, bytes) in the working pool, or null.
kqImage2* copyOf(kqImage2* image)
{
    // The caller owns the result and has to release it.
    kqImage2* copy = kqImage2::instantiateFromPool(Core::kqGetMemoryPool(Core::kPoolTemporary));
    if (!copy)
        return nullptr;
    uint32_t size = copy->configure(image->_width, image->_height, image->_depth, image->_levelCount,
                                    image->_imageCount, image->_format);
    // The size worked out for the copy may not exceed what the source holds, or the memcpy below
    // would read past its end. The tests run left to right, so nothing is allocated for a refused
    // size.
    bool made = size && size <= image->getPixelDataSize() && copy->allocatePixelData(size) == kSuccess;
    if (made)
    {
        // Both locks end with this block, before a failed copy is released below.
        Locked from(image), to(copy);
        made = from.ok() && to.ok();
        if (made)
            memcpy(to.block(), from.block(), size);
    }
    if (!made)
    {
        copy->release();
        return nullptr;
    }
    return copy;
}

// Shapes dst and gives it zeroed memory.
bool configure(kqImage2* dst, uint32_t w, uint32_t h, uint32_t d, uint32_t levels, uint32_t images, kqMetaImage* f)
{
    // The sizes are narrowed to 16 bits below: without the upper bound 65536 would turn into 0.
    // Zero sizes are refused here, which scale and resizeCanvas rely on.
    if (!w || !h || !d || w > 65535 || h > 65535 || d > 65535)
        return false;
    uint32_t size = dst->configure(uint16_t(w), uint16_t(h), uint16_t(d), uint16_t(levels), uint16_t(images), f);
    // A size of 0 means the shape or format was not accepted.
    if (!size || dst->allocatePixelData(size) != kSuccess)
        return false;
    Locked l(dst);
    if (!l.ok())
        return false;
    // Pixels that a map declines keep this zero, which is how resizeCanvas gets its new border.
    // The palette bytes at the front are cleared as well, until finish or the caller fills them.
    memset(l.block(), 0, dst->getPixelDataSize());
    return true;
}

// The working image's palette into dst, then dst back to the source's format.
kqResult finish(kqImage2* dst, kqImage2* work, kqMetaImage* sourceFormat)
{
    // For a paletted format the map moves palette indexes, so the result needs the same palette to
    // show the same colours. It sits once at the front of the block, ahead of the levels, and
    // rebuild's pixel loop does not touch it.
    uint32_t overhead = work->_format->_overheadSize;
    if (overhead && dst->_format == work->_format)
    {
        // This block closes both locks before dst is converted below.
        Locked from(work), to(dst);
        if (!from.ok() || !to.ok())
            return kFailure;
        memcpy(to.block(), from.block(), overhead);
    }
    // Without a working form the formats are already equal and no conversion runs. Otherwise the
    // outcome of the conversion becomes the outcome of the whole edit.
    return dst->_format == sourceFormat ? kSuccess : dst->convert(sourceFormat);
}

// dst made again as original was: shape, format and bytes.
void restore(kqImage2* dst, kqImage2* original)
{
    // Goes through configure again because dst may by now have another size, format and allocation
    // than the original.
    if (!configure(dst, original->_width, original->_height, original->_depth, original->_levelCount,
                   original->_imageCount, original->_format))
        return;
    Locked from(original), to(dst);
    if (from.ok() && to.ok())
        memcpy(to.block(), from.block(), std::min(dst->getPixelDataSize(), original->getPixelDataSize()));
}

// Builds dst from the working form of src, one destination pixel at a time: map gives the
// source pixel of (x, y, z) of a level, or false for a pixel left zero.
template <class Shape, class Map>
kqResult rebuild(kqImage2* dst, kqImage2* src, Shape shape, Map map)
{
    if (!dst || !src || !src->isComplete())
        return kFailure;
    // Read before dst is reshaped: in place dst is src, and src->_format changes with it.
    kqMetaImage* sourceFormat = src->_format;
    kqMetaImage* format = nullptr;
    // work carries a reference of its own in every case, so each path below releases it once. In
    // place it is a private copy, so reading it is not disturbed by writes to dst.
    kqImage2* work = kqImageEdit::prepareSource(dst, src, &format);
    if (!work)
        return kFailure;
    // In place through the r8g8b8a8 working form, the way back can fail (no converter into
    // p4_r8g8b8a8): the image is then given back as it was, not left rebuilt in r8g8b8a8.
    kqImage2* original = dst == src && format != sourceFormat ? copyOf(src) : nullptr;
    // Without a backup the edit stops here, while dst is still untouched.
    if (dst == src && format != sourceFormat && !original)
    {
        work->release();
        return kFailure;
    }
    uint32_t w = 0, h = 0, d = 0;
    // The shape gives the size of level 0 alone; the number of levels and images is taken from
    // work below.
    shape(*work, w, h, d);
    kqResult result = kFailure;
    if (configure(dst, w, h, d, work->_levelCount, work->_imageCount, format))
    {
        // The locks have to end before finish, which locks both images again or converts dst.
        Locked from(work), to(dst);
        // work and dst share this format here, so one pixel size serves both sides of the copy.
        uint32_t bytes = bitsOf(format) / 8;
        if (from.ok() && to.ok())
        {
            for (uint32_t image = 0; image < work->_imageCount; ++image)
                for (uint32_t mip = 0; mip < work->_levelCount; ++mip)
                {
                    // Both levels report their own sizes: the loops run over the destination's,
                    // the map works from the source's. Scaling 4 x 4 to 8 x 8, mip 1 reads a 2 x 2
                    // level and fills a 4 x 4 one.
                    kqImageLevel s = from.level(image, mip), t = to.level(image, mip);
                    for (uint32_t z = 0; z < t.getLevelDepth(); ++z)
                        for (uint32_t y = 0; y < t.getLevelHeight(); ++y)
                            for (uint32_t x = 0; x < t.getLevelWidth(); ++x)
                            {
                                uint32_t sx = 0, sy = 0, sz = 0;
                                // sx, sy and sz must lie inside the source level whenever the map
                                // answers true; nothing checks them after this.
                                if (map(s, x, y, z, sx, sy, sz))
                                    memcpy(to.pixel(t, x, y, z, bytes), from.pixel(s, sx, sy, sz, bytes), bytes);
                            }
                }
            result = kSuccess;
        }
    }
    // Runs before work is released, since the palette is read from it.
    if (result == kSuccess)
        result = finish(dst, work, sourceFormat);
    work->release();
    if (original)
    {
        // Covers a failure at any step after the backup was made: reshaping, locking or converting
        // back.
        if (result != kSuccess)
            restore(dst, original);
        original->release();
    }
    return result;
}

} // namespace

// Decides which formats the rebuilding edits accept. On success the caller owns one reference to
// the result, whichever of the three ways it was made, and must release it.
kqImage2* kqImageEdit::prepareSource(kqImage2* dst, kqImage2* src, kqMetaImage** format)
{
    if (!src || !src->isComplete() || !format)
        return nullptr;
    if (needsWorkingForm(src->_format))
    {
        kqMetaImage* rgba = kqMetaImage::findByName("r8g8b8a8");
        kqImage2* copy = rgba ? copyOf(src) : nullptr;
        // The conversion is done on a copy, so src keeps its format even when it fails.
        if (copy && copy->convert(rgba) != kSuccess)
        {
            copy->release();
            copy = nullptr;
        }
        *format = rgba;
        // May be null although *format has been written, so callers test the returned image and
        // not the format.
        return copy;
    }
    // dxt3, dxt5 and dxn are 8 bits a pixel but no pixel is a byte of its own.
    if (!wholePixels(src->_format))
        return nullptr;
    *format = src->_format;
    // In place, dst is about to be reshaped and zeroed, so its pixels have to be read from
    // somewhere else.
    if (dst == src)
        return copyOf(src);
    // The added reference lets the caller release the source just as it would release a copy.
    src->addRef();
    return src;
}

// Copies a box between single-level images of one format. A box that reaches past an edge is
// clipped to fit both images, while an origin outside either image is refused.
kqResult kqImageEdit::copyRegion(kqImage2* dst, kqImage2* src, uint32_t dstX, uint32_t dstY, uint32_t dstZ,
                                 uint32_t srcX, uint32_t srcY, uint32_t srcZ, uint32_t width, uint32_t height,
                                 uint32_t depth)
{
    if (!dst || !src || !dst->isComplete() || !src->isComplete() || dst->_format != src->_format ||
        dst->_levelCount != 1 || src->_levelCount != 1)
        return kFailure;
    // Sub-byte and block formats have no whole pixel to copy.
    if (!wholePixels(src->_format))
        return kFailure;
    // Besides refusing outside origins, this keeps the subtractions in fit from wrapping below
    // zero.
    if (dstX >= dst->_width || dstY >= dst->_height || dstZ >= dst->_depth || srcX >= src->_width ||
        srcY >= src->_height || srcZ >= src->_depth)
        return kFailure;
    auto fit = [](uint32_t want, uint32_t a, uint32_t sizeA, uint32_t b, uint32_t sizeB) {
        // The box gets the smaller room of the two sides. Asking for 9 rows from row 1 of 3 into
        // row 0 of 3 leaves min(3, 2) = 2.
        uint32_t room = sizeA - a < sizeB - b ? sizeA - a : sizeB - b;
        return want < room ? want : room;
    };
    width = fit(width, dstX, dst->_width, srcX, src->_width);
    height = fit(height, dstY, dst->_height, srcY, src->_height);
    depth = fit(depth, dstZ, dst->_depth, srcZ, src->_depth);
    uint32_t bytes = bitsOf(src->_format) / 8;
    Locked to(dst);
    if (!to.ok())
        return kFailure;
    // Handled under the single lock already held, before src would be locked as a second image.
    // The palette needs no copy, being the same one.
    if (dst == src)
    {
        // Within one image the rows are copied in the order that never reads a row already
        // written: backwards when the box moves to later memory; memmove keeps each row whole.
        kqImageLevel l = to.level(0, 0);
        bool backwards = to.pixel(l, dstX, dstY, dstZ, bytes) > to.pixel(l, srcX, srcY, srcZ, bytes);
        // A height or depth of 0 gives no rounds at all, so the division by height below is not
        // reached.
        for (uint32_t k = 0; k < depth * height; ++k)
        {
            // Backwards with 2 rows, k = 0 gives r = 1: the last row moves first, out of the way
            // of the one before it.
            uint32_t r = backwards ? depth * height - 1 - k : k;
            // r numbers the rows through all slices: with a height of 3, r = 5 is row 2 of slice
            // 1.
            uint32_t z = r / height, y = r % height;
            memmove(to.pixel(l, dstX, dstY + y, dstZ + z, bytes), to.pixel(l, srcX, srcY + y, srcZ + z, bytes),
                    size_t(width) * bytes);
        }
        return kSuccess;
    }
    Locked from(src);
    if (!from.ok())
        return kFailure;
    kqImageLevel s = from.level(0, 0), t = to.level(0, 0);
    for (uint32_t z = 0; z < depth; ++z)
        for (uint32_t y = 0; y < height; ++y)
            memcpy(to.pixel(t, dstX, dstY + y, dstZ + z, bytes), from.pixel(s, srcX, srcY + y, srcZ + z, bytes),
                   size_t(width) * bytes);
    // The copied indexes refer to src's palette, so it replaces dst's whole palette along with
    // them.
    if (uint32_t overhead = src->_format->_overheadSize)
        memcpy(to.block(), from.block(), overhead);
    return kSuccess;
}

// Nearest-neighbour scaling: each destination coordinate is multiplied by the size ratio and
// rounded to one source pixel, with no blending.
kqResult kqImageEdit::scale(kqImage2* dst, kqImage2* src, uint32_t width, uint32_t height, uint32_t depth)
{
    // Checked ahead of rebuild because the ratios below read the sizes of src. A null dst is left
    // for rebuild to refuse.
    if (!src || !src->isComplete())
        return kFailure;
    // Ratios of the full (level 0) sizes, in single precision.
    const float rx = float(src->_width) / float(width ? width : 1);
    const float ry = float(src->_height) / float(height ? height : 1);
    const float rz = float(src->_depth) / float(depth ? depth : 1);
    auto pick = [](float ratio, uint32_t c, uint32_t size) {
        // Going from 2 to 4 the ratio is 0.5: coordinates 0 to 3 give 0.5, 1.0, 1.5 and 2.0 before
        // the floor, so 0, 1, 1 and 2.
        uint32_t v = uint32_t(std::floor(ratio * float(c) + 0.5f));
        // Rounding up can step past the end, as the 2 above does in a source of 2; it is held at
        // the last pixel.
        return v < size ? v : size - 1;
    };
    // The lambdas hold references to this function's locals, which is fine as rebuild finishes
    // with them before it returns.
    return rebuild(
        dst, src,
        [&](const kqImage2&, uint32_t& w, uint32_t& h, uint32_t& d) {
            w = width;
            h = height;
            d = depth;
        },
        [&](const kqImageLevel& s, uint32_t x, uint32_t y, uint32_t z, uint32_t& sx, uint32_t& sy, uint32_t& sz) {
            // Smaller mips use the level 0 ratio as well, but are clamped to their own size.
            sx = pick(rx, x, s.getLevelWidth());
            sy = pick(ry, y, s.getLevelHeight());
            sz = pick(rz, z, s.getLevelDepth());
            return true;
        });
}

// Keeps the corner at (0, 0, 0) fixed: shrinking drops the far columns, rows and slices, growing
// adds zero ones. In a paletted image a zero pixel is palette index 0.
kqResult kqImageEdit::resizeCanvas(kqImage2* dst, kqImage2* src, uint32_t width, uint32_t height, uint32_t depth)
{
    return rebuild(
        dst, src,
        [&](const kqImage2&, uint32_t& w, uint32_t& h, uint32_t& d) {
            w = width;
            h = height;
            d = depth;
        },
        [](const kqImageLevel& s, uint32_t x, uint32_t y, uint32_t z, uint32_t& sx, uint32_t& sy, uint32_t& sz) {
            sx = x;
            sy = y;
            sz = z;
            // The coordinates above are set even when they fall outside, but rebuild does not use
            // them once this is false.
            return x < s.getLevelWidth() && y < s.getLevelHeight() && z < s.getLevelDepth();
        });
}

// Rotates by whole quarter turns, on every level of every image. Images with depth, and those a
// single row high, are refused.
kqResult kqImageEdit::rotate(kqImage2* dst, kqImage2* src, uint32_t degrees)
{
    if (!dst || !src || !src->isComplete() || src->_depth != 1 || src->_height == 1)
        return kFailure;
    // Full turns are dropped and the rest is rounded down: 450 gives 1, 89 gives 0.
    uint32_t q = (degrees % 360) / 90;
    if (q == 0)
    {
        // Nothing has to move, so this succeeds without looking at the format.
        if (dst == src)
            return kSuccess;
        // Into another image a turn of 0 is a plain copy, still made by rebuild so that dst gets
        // its shape and the same formats are refused.
        return rebuild(
            dst, src,
            [](const kqImage2& w, uint32_t& x, uint32_t& y, uint32_t& z) {
                x = w._width;
                y = w._height;
                z = 1;
            },
            [](const kqImageLevel&, uint32_t x, uint32_t y, uint32_t, uint32_t& sx, uint32_t& sy, uint32_t& sz) {
                sx = x;
                sy = y;
                sz = 0;
                return true;
            });
    }
    return rebuild(
        dst, src,
        [q](const kqImage2& w, uint32_t& x, uint32_t& y, uint32_t& z) {
            // Odd quarter turns swap the sides: 4 x 2 becomes 2 x 4.
            x = q % 2 ? w._height : w._width;
            y = q % 2 ? w._width : w._height;
            z = 1;
        },
        // The inverse of: q 1 (x, y) -> (y, W-1-x); q 2 -> (W-1-x, H-1-y); q 3 -> (H-1-y, x).
        [q](const kqImageLevel& s, uint32_t x, uint32_t y, uint32_t, uint32_t& sx, uint32_t& sy, uint32_t& sz) {
            // Taken from the level at hand, so smaller mips turn about their own sizes.
            uint32_t W = s.getLevelWidth(), H = s.getLevelHeight();
            sz = 0;
            if (q == 1)
            {
                // For a 4 x 2 source, destination (0, 3) reads (4 - 1 - 3, 0) = (0, 0). y stays
                // below W because the sides were swapped.
                sx = W - 1 - y;
                sy = x;
            }
            else if (q == 2)
            {
                sx = W - 1 - x;
                sy = H - 1 - y;
            }
            else
            {
                // For a 4 x 2 source, destination (0, 0) reads (0, 2 - 1 - 0) = (0, 1), the start
                // of the last row.
                sx = y;
                sy = H - 1 - x;
            }
            return true;
        });
}

namespace
{
// A flip keeps the image's size; only the source of each pixel is mirrored.
template <bool Horizontal> kqResult flip(kqImage2* dst, kqImage2* src)
{
    // src is tested here because its depth is read; dst and completeness are left to rebuild.
    if (!src || src->_depth != 1)
        return kFailure;
    return rebuild(
        dst, src,
        [](const kqImage2& w, uint32_t& x, uint32_t& y, uint32_t& z) {
            x = w._width;
            y = w._height;
            z = 1;
        },
        [](const kqImageLevel& s, uint32_t x, uint32_t y, uint32_t, uint32_t& sx, uint32_t& sy, uint32_t& sz) {
            // In a row of 3, x = 0 reads 2, x = 1 reads itself and x = 2 reads 0.
            sx = Horizontal ? s.getLevelWidth() - 1 - x : x;
            sy = Horizontal ? y : s.getLevelHeight() - 1 - y;
            sz = 0;
            return true;
        });
}
} // namespace

kqResult kqImageEdit::flipHorizontal(kqImage2* dst, kqImage2* src)
{
    return flip<true>(dst, src);
}

kqResult kqImageEdit::flipVertical(kqImage2* dst, kqImage2* src)
{
    return flip<false>(dst, src);
}

// Codes 13 and 14 both give dxt1, so a format cannot be turned back into one code. Codes with no
// row, such as 4, give null, which the callers below treat as a refusal.
kqMetaImage* kqImageEdit::findByTextureFormat(int32_t textureFormat)
{
    static const struct
    {
        int32_t value;
        const char* name;
    } kTable[] = {{0, "l8"},        {1, "a8"},          {2, "l4a4"},        {3, "l8a8"},       {5, "r8g8b8"},
                  {7, "r8g8b8a8"},  {8, "r5g5b5a1"},    {9, "r4g4b4a4"},    {10, "r5g6b5"},    {12, "r4g4b4a3x1"},
                  {13, "dxt1"},     {14, "dxt1"},       {15, "dxt3"},       {16, "dxt5"},      {38, "r32_float"},
                  {44, "dxn"},      {65536, "p8_r8g8b8a8"}, {65537, "p4_r8g8b8a8"}};
    for (const auto& row : kTable)
        if (row.value == textureFormat)
            return kqMetaImage::findByName(row.name);
    return nullptr;
}

kqResult kqImageEdit::configureWithTextureFormat(kqImage2* image, int32_t textureFormat, uint16_t width,
                                                 uint16_t height, uint16_t mipCount)
{
    kqMetaImage* format = findByTextureFormat(textureFormat);
    // A mip count of 0 has to be stopped here, since configure tests the width, height and depth
    // alone.
    if (!image || !mipCount || !format)
        return kFailure;
    return configure(image, width, height, 1, mipCount, 1, format) ? kSuccess : kFailure;
}

kqResult kqImageEdit::copyFromLegacyImage(kqImage2* image, const kqImage* legacy, uint32_t levelAndImage, bool convert)
{
    // image->_format is known to be set by the time the formats are compared, so an unknown code,
    // which gives null, cannot match it.
    if (!image || !legacy || !image->_format || findByTextureFormat(int32_t(legacy->_pfmt)) != image->_format)
        return kFailure;
    // The index, the older pixels and its palette are checked against what is copied: an older
    // image read from a file may hold less than its format says.
    if (uint64_t(levelAndImage) >= uint64_t(image->_levelCount) * image->_imageCount)
        return kFailure;
    {
        // The lock covers this block alone, so that the image is unlocked again before it is
        // converted.
        Locked l(image);
        if (!l.ok())
            return kFailure;
        // With 3 levels an image, index 4 is image 1, mip 1. A level count of 0 was refused by the
        // range check, so the division holds.
        kqImageLevel level = l.level(levelAndImage / image->_levelCount, levelAndImage % image->_levelCount);
        const uint64_t size = level.getLevelSize();
        const kqMetaImage* format = image->_format;
        // All levels and images share one palette, which comes along with index 0; other indexes
        // leave it as it is.
        const bool palette = levelAndImage == 0 && format->_bitsIndex;
        // Stays null when a palette is wanted but absent, and the test below refuses that.
        const Core::kqMemoryRefValue* clut = palette && legacy->_pClut ? &legacy->_pClut->_pData : nullptr;
        if (!legacy->_pImage._block || legacy->_pImage._size < size ||
            (palette && (!clut || !clut->_block || clut->_size < format->_overheadSize)))
            return kFailure;
        // Every refusal lies above this line, so a refused call leaves the image's bytes
        // unchanged.
        memcpy(level.getLevelData(), legacy->_pImage._block, size_t(size));
        if (palette)
            memcpy(l.block(), clut->_block, format->_overheadSize);
    }
    // Converting can change image->_format, after which another level from the same older image
    // would fail the format check; ask for it with the last level.
    if (convert)
        image->convertToCurrentPlatform();
    return kSuccess;
}

// Neither buffer comes with a size: pixels must hold a full level and overhead, where it is used,
// _overheadSize bytes.
kqResult kqImageEdit::createFromPixels(kqImage2* image, const void* pixels, const void* overhead, kqMetaImage* format,
                                       uint16_t width, uint16_t height)
{
    if (!image || !pixels || !format || !configure(image, width, height, 1, 1, 1, format))
        return kFailure;
    Locked l(image);
    if (!l.ok())
        return kFailure;
    kqImageLevel level = l.level(0, 0);
    memcpy(level.getLevelData(), pixels, size_t(level.getLevelSize()));
    // Without overhead a paletted image keeps the zeroed palette from configure.
    if (overhead && format->_bitsIndex)
        memcpy(l.block(), overhead, format->_overheadSize);
    return kSuccess;
}

// Compares level 0 of the first image and paints a picture of the result into output: A in dimmed
// grey, with pixels over the threshold tinted through channels 0 and 2.
int32_t kqImageEdit::compareImages(kqImageDifference* record, kqImage2* output, kqImage2* a, kqImage2* b,
                                   int32_t threshold)
{
    if (!record)
        return -1;
    *record = kqImageDifference{};
    // A and B alike in shape and pixel size, at least three byte channels; the output the
    // same shape, in a format of whole pixels it can hold three bytes of.
    bool comparable = a && b && output && a->isComplete() && b->isComplete() && output->isComplete() &&
                      wholePixels(a->_format) && wholePixels(b->_format) && wholePixels(output->_format) &&
                      bitsOf(a->_format) == bitsOf(b->_format) && bitsOf(a->_format) >= 24 &&
                      bitsOf(output->_format) >= 24 && a->getDataSize(a->_format) == b->getDataSize(b->_format) &&
                      a->_width == b->_width && a->_height == b->_height && a->_depth == b->_depth &&
                      output->_width == a->_width && output->_height == a->_height && output->_depth == a->_depth;
    // Null for all three when the images do not match, so none of them is locked.
    Locked la(comparable ? a : nullptr), lb(comparable ? b : nullptr), lo(comparable ? output : nullptr);
    if (!comparable || !la.ok() || !lb.ok() || !lo.ok())
    {
        // The other fields stay 0, so -1 here tells a refused comparison from one that found
        // nothing.
        record->colourSum = -1;
        return -1;
    }
    uint32_t ba = bitsOf(a->_format) / 8, bo = bitsOf(output->_format) / 8;
    // With 3-byte pixels there is no fourth byte to read, and the alpha fields end up 0.
    bool alpha = ba == 4;
    int64_t colourSum = 0, alphaSum = 0, colourCount = 0, alphaCount = 0;
    // Channel differences reach 255 at most, so the first one counted replaces 5000. When none is
    // counted the record gets 0 instead.
    int32_t colourMin = 5000, colourMax = 0, alphaMin = 5000, alphaMax = 0;
    kqImageLevel A = la.level(0, 0), B = lb.level(0, 0), O = lo.level(0, 0);
    for (uint32_t z = 0; z < a->_depth; ++z)
        for (uint32_t y = 0; y < a->_height; ++y)
            for (uint32_t x = 0; x < a->_width; ++x)
            {
                const uint8_t* pa = la.pixel(A, x, y, z, ba);
                const uint8_t* pb = lb.pixel(B, x, y, z, ba);
                uint8_t* po = lo.pixel(O, x, y, z, bo);
                // Half the mean of the three channels, at most 765 / 6 = 127, which leaves room
                // for the marks added below.
                int32_t g = (pa[0] + pa[1] + pa[2]) / 6;
                po[0] = po[1] = po[2] = uint8_t(g);
                int32_t diff = abs(pa[0] - pb[0]) + abs(pa[1] - pb[1]) + abs(pa[2] - pb[2]);
                // The mean channel difference, rounded down: a total of 2 counts as 0.
                int32_t d = diff / 3;
                if (d > threshold)
                {
                    ++colourCount;
                    colourSum += d;
                    colourMin = d < colourMin ? d : colourMin;
                    colourMax = d > colourMax ? d : colourMax;
                    // A at 100 and B at 160 give g = 50 and diff = 180, so channel 0 becomes 50 -
                    // 30 + 128 = 148 and channel 2 becomes 80.
                    po[0] = uint8_t(g - diff / 6 + 128);
                    po[2] = uint8_t(g + diff / 6);
                }
                // Judged apart from colour: a pixel can count in both halves of the record, and
                // its alpha mark goes on top of the colour mark.
                if (alpha)
                {
                    int32_t e = abs(pa[3] - pb[3]);
                    if (e > threshold)
                    {
                        ++alphaCount;
                        alphaSum += e;
                        alphaMin = e < alphaMin ? e : alphaMin;
                        alphaMax = e > alphaMax ? e : alphaMax;
                        po[0] = uint8_t(po[0] - e / 2 + 128);
                        po[2] = uint8_t(po[2] + e / 2);
                    }
                }
            }
    *record = kqImageDifference{kqSaturateToInt32(colourSum),  colourCount ? colourMin : 0,
                                colourMax,                     kqSaturateToInt32(colourCount),
                                kqSaturateToInt32(alphaSum),   alphaCount ? alphaMin : 0,
                                alphaMax,                      kqSaturateToInt32(alphaCount)};
    // 0 when no pixel passed the threshold, even if smaller differences exist.
    return colourMax;
}

// Sums the mean colour differences above the threshold and forgives small, rare ones. Alpha is not
// compared, so a 3-byte image can be set against a 4-byte one.
int32_t kqImageEdit::differenceScore(kqImage2* a, kqImage2* b, int32_t threshold, uint32_t channelMask)
{
    auto usable = [](kqImage2* i) {
        uint32_t bits = i ? bitsOf(i->_format) : 0;
        return i && i->isComplete() && bits >= 24 && bits <= 32 && wholePixels(i->_format) && i->_format->isCanonical();
    };
    // B is walked over A's shape: its depth must match too.
    if (!usable(a) || !usable(b) || a->_width != b->_width || a->_height != b->_height || a->_depth != b->_depth)
        return INT32_MAX;
    Locked la(a), lb(b);
    if (!la.ok() || !lb.ok())
        return INT32_MAX;
    uint32_t ba = bitsOf(a->_format) / 8, bb = bitsOf(b->_format) / 8;
    kqImageLevel A = la.level(0, 0), B = lb.level(0, 0);
    int64_t sum = 0, count = 0;
    int32_t maximum = 0;
    for (uint32_t z = 0; z < a->_depth; ++z)
        for (uint32_t y = 0; y < a->_height; ++y)
            for (uint32_t x = 0; x < a->_width; ++x)
            {
                const uint8_t* pa = la.pixel(A, x, y, z, ba);
                const uint8_t* pb = lb.pixel(B, x, y, z, bb);
                int32_t total = 0;
                // Bits 0 to 2 of the mask pick the channels; higher bits have no effect.
                for (uint32_t c = 0; c < 3; ++c)
                    if (channelMask & (1u << c))
                        total += abs(pa[c] - pb[c]);
                // Divides by 3 whatever the mask holds: with one channel chosen, a difference of
                // 60 counts as 20 against the threshold.
                int32_t d = total / 3;
                if (d > threshold)
                {
                    sum += d;
                    ++count;
                    maximum = d > maximum ? d : maximum;
                }
            }
    // Widened first, so the product is worked out in 64 bits.
    int64_t pixels = int64_t(a->_width) * a->_height * a->_depth;
    // Small differences, at most 31 with a mean under 16, score 0 when they touch fewer than a
    // hundredth of the pixels. In 20000 pixels 199 are forgiven and 200 are not. Testing count
    // first avoids dividing by 0.
    if (maximum <= 31 && (count == 0 || float(sum) / float(count) < 16.0f))
        return count < pixels / 100 ? 0 : kqSaturateToInt32(sum);
    return kqSaturateToInt32(sum);
}

} // namespace Vyx::Gfx
