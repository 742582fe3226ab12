/*
 * Registers the pixel-format classes and answers questions about their layout, platform variants
 * and direct converters. Size queries run through one shared level walk, which asks a callback for
 * the bytes of a level and lets it step the height, so canonical and platform formats can round
 * differently. Platform lookups go through the canonical format, whose two tables hold the linear
 * and the tiled entries. Those tables are filled when setupMetaImage runs during an index build,
 * so a lookup before that finds nothing. Converters and their target formats sit at equal indices
 * in two parallel lists.
 */
#include "engine/gfx/image/kqMetaImage.h"

#include <algorithm>
#include <cstring>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/object/kqMetaEnum.h"
#include "engine/gfx/catalogue/formats/kqPixelFormats.h"
#include "engine/gfx/catalogue/kqGfxEnums.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImageInfo.h"

namespace Vyx::Gfx
{

using Core::kFailure;
using Core::kqResult;
using Core::kSuccess;

namespace
{
const char kPrefix[] = "kqMetaImage_";
// The terminating zero is not counted, which leaves 12 characters to compare and skip.
constexpr size_t kPrefixLength = sizeof(kPrefix) - 1;

int64_t atLeast1(int64_t v)
{
    return v < 1 ? 1 : v;
}
// With an alignment of 0 the mask in align would turn every size into 0, so 0 is taken as 1. Other
// values must be powers of two: 130 aligned to 128 gives 256.
uint64_t alignNonZero(uint64_t v, uint64_t a)
{
    return kqMetaImage::align(v, a ? a : 1);
}

// Bytes before (image, mip): every slice holds every image, each with its mip chain.
// `level(cw, ch)` gives one level's bytes and steps ch to the next level's height.
template <class LevelFn>
uint64_t bytesBefore(int32_t w, int32_t h, int32_t d, int32_t levels, int32_t images, int32_t mip,
                     int32_t image, LevelFn level)
{
    // The first level starts at offset 0 whatever the shape. The total is asked for with -1, which
    // does not match here.
    if (mip == 0 && image == 0)
        return 0;
    uint64_t total = 0;
    // Depth is not halved along the mip chain: a depth of 4 counts four full sets of images. An
    // offset is found during the first slice, so it refers to that slice.
    for (int64_t slice = 0; slice < atLeast1(d); ++slice)
        for (int32_t j = 0; j < images; ++j)
        {
            // Every image restarts from the full size. With 32-bit pixels, no padding and a 4x4
            // shape of 3 levels, a chain is 64 + 16 + 4 = 84 bytes, so mip 1 of image 1 starts at
            // 84 + 64 = 148.
            int64_t cw = w;
            int64_t ch = atLeast1(h);
            for (int32_t k = 0; k < levels; ++k)
            {
                if (j == image && k == mip)
                    return total;
                total += level(cw, ch);
                // Halving rounds up, so a width of 5 goes 5, 3, 2, 1 and then stays at 1. The
                // height was already stepped by the callback.
                cw = atLeast1((cw + 1) >> 1);
            }
        }
    // Reached for mip = image = -1, and also for a pair outside the chain, which therefore yields
    // the full size. A caller that wants an offset must check its indices first.
    return total;
}

kqMetaImageClassOrder gClassOrder{nullptr, 0};
} // namespace

KQ_GFX_PLATFORM kqGetGfxPlatform()
{
    return KQ_GFX_PLATFORM_ZORVA;
}

void kqSetMetaImageClassOrder(const kqMetaImageClassOrder& order)
{
    gClassOrder = order;
}
kqMetaImageClassOrder kqGetMetaImageClassOrder()
{
    return gClassOrder;
}

// ---- registration ---------------------------------------------------------------------

KQ_OBJECT_LIST_ROWS(kqNonRefCountedMetaImageList, kqMetaImage)
KQ_OBJECT_LIST_ROWS(kqMetaImageList, kqMetaImage)
KQ_OBJECT_LIST_ROWS(kqPlatformMetaImageList, kqPlatformMetaImage)

KQ_IMPLEMENT_CLASS_FULL(kqMetaImage::kqImage2ConvertFunctionList, "kqImage2ConvertFunctionList",
                        &Core::kqRawConstruct<kqMetaImage::kqImage2ConvertFunctionList>, nullptr, nullptr, (void)0)
KQ_FIELDS(kqMetaImage::kqImage2ConvertFunctionList)
{
    // The elements are function pointers, so they are described as raw references, not as counted
    // objects.
    r.inheritedAs<Core::kqMemoryRefMetaField>("_data").elements<Core::kqRawRefMetaField>();
}

void kqMetaImageRegisterFirstFormats();

KQ_IMPLEMENT_ABSTRACT_CLASS_WITH_HOOK(kqMetaImage, &kqMetaImageRegisterFirstFormats)
KQ_FIELDS(kqMetaImage)
{
    KQ_FIELD(_bitsRed);
    KQ_FIELD(_bitsGreen);
    KQ_FIELD(_bitsBlue);
    KQ_FIELD(_bitsAlpha);
    KQ_FIELD(_bitsLuminance);
    KQ_FIELD(_bitsIndex);
    KQ_FIELD(_bitsDepth);
    KQ_FIELD(_bitsStencil);
    KQ_FIELD(_bitsCompressed);
    KQ_FIELD(_bitsOther);
    // Tile and block sizes default to 1, so a plain format is measured pixel by pixel and the size
    // rules have a usable divisor.
    KQ_FIELD(_tileWidth).setDefault(uint16_t(1));
    KQ_FIELD(_tileHeight).setDefault(uint16_t(1));
    KQ_FIELD(_blockWidth).setDefault(uint16_t(1));
    KQ_FIELD(_blockHeight).setDefault(uint16_t(1));
    KQ_FIELD(_overheadSize);
    // A canonical format points to itself here, and a counted reference would then keep it alive
    // for good.
    KQ_FIELD(_canonical).refCounted(false).reset(Core::kResetByReference).copy(Core::kCopyByReference);
    KQ_FIELD(_isTile);
    KQ_FIELD(_isFloatingPoint);
    KQ_FIELD(_remap);
    KQ_FIELD(_formats);
    KQ_FIELD(_functions);
}

KQ_IMPLEMENT_ABSTRACT_CLASS(kqCanonicalMetaImage)
KQ_FIELDS(kqCanonicalMetaImage)
{
    // The entries are uncounted: platform formats point back through _canonical, and neither side
    // owns the other.
    KQ_FIELD_AS(_platformFormats, Core::kqRawRefArrayMetaField);
    KQ_FIELD_AS(_platformTileFormats, Core::kqRawRefArrayMetaField);
}

KQ_IMPLEMENT_ABSTRACT_CLASS(kqPlatformMetaImage)
KQ_FIELDS(kqPlatformMetaImage)
{
    const int32_t platformDefault = KQ_GFX_PLATFORM_DEFAULT;
    KQ_FIELD(_supportedPlatform).enumType(&kqGetGfxPlatformEnum).setDefault(&platformDefault);
    KQ_FIELD(_platformEnum);
    KQ_FIELD(_surfaceEnum);
    KQ_FIELD(_alignment).setDefault(uint16_t(1));
    KQ_FIELD(_padding).setDefault(uint16_t(1));
    KQ_FIELD(_canonicalName);
}

// The registry, then the first formats (canonical, then Zorva) in the fixed order the
// format-class tables give, unless an order of its own was installed.
void kqMetaImageRegisterFirstFormats()
{
    // One index build when the first formats are in, not one per format.
    kqMetaImage::DeferIndexBuild defer;
    kqMetaImageInfo::getClassMetaSafe();
    kqMetaImageClassOrder order = kqGetMetaImageClassOrder();
    // A null class table stands for the default order, and its count is then filled in by the same
    // call.
    if (!order.classes)
        order.classes = kqGetFirstFormatClasses(&order.count);
    // Calling the getter is what registers the class, so the array order is the registration
    // order. Null entries are skipped.
    for (int32_t i = 0; order.classes && i < order.count; ++i)
        if (order.classes[i])
            order.classes[i]();
}

// ---- queries --------------------------------------------------------------------------

uint32_t kqMetaImage::getBitsPerPixel() const
{
    // The first kind present wins. A block-compressed format reports its stored rate, and an
    // indexed one its index bits without the palette's channel bits. Otherwise the channels are
    // summed and cut to 16 bits.
    if (_bitsCompressed)
        return _bitsCompressed;
    if (_bitsIndex)
        return _bitsIndex;
    return uint16_t(_bitsRed + _bitsGreen + _bitsBlue + _bitsAlpha + _bitsLuminance + _bitsDepth + _bitsStencil +
                    _bitsOther);
}

bool kqMetaImage::isCanonical() const
{
    // The class decides, not the _canonical field, so the answer does not depend on an index build
    // having run.
    Core::kqMetaObject* canonical = kqCanonicalMetaImage::getClassMetaBase();
    Core::kqMetaObject* meta = getMeta();
    return canonical && meta && meta->isOfType(canonical);
}

const char* kqMetaImage::getName() const
{
    Core::kqMetaObject* meta = getMeta();
    const char* name = meta ? meta->getName() : nullptr;
    // The result points into the class name, so nothing is allocated: "kqMetaImage_r8g8b8a8" gives
    // "r8g8b8a8". A name without the prefix comes back whole.
    if (name && std::strncmp(name, kPrefix, kPrefixLength) == 0)
        return name + kPrefixLength;
    return name;
}

uint64_t kqMetaImage::computeImageSize(int32_t width, int32_t height, int32_t depth, int32_t levelCount,
                                       int32_t imageCount) const
{
    // The pair -1, -1 matches no level, so the walk runs to its end and returns the sum.
    return getImageSize(width, height, depth, levelCount, imageCount, -1, -1);
}

uint64_t kqMetaImage::computeImageSize(const kqImage2& image) const
{
    return computeImageSize(image._width, image._height, image._depth, image._levelCount, image._imageCount);
}

kqMetaImage* kqMetaImage::getPlatformFormat(KQ_GFX_PLATFORM platform) const
{
    // The checks make this a single hop to the canonical override, which reads its table. Without
    // the test against this, a format naming itself could call this method endlessly.
    if (!kqIsGfxPlatformIndex(platform) || !_canonical || _canonical == this || !_canonical->isCanonical())
        return nullptr;
    return _canonical->getPlatformFormat(platform);
}

kqMetaImage* kqMetaImage::getPlatformTileFormat(KQ_GFX_PLATFORM platform) const
{
    if (!kqIsGfxPlatformIndex(platform) || !_canonical || _canonical == this || !_canonical->isCanonical())
        return nullptr;
    return _canonical->getPlatformTileFormat(platform);
}

kqMetaImage* kqMetaImage::getBestPlatformFormat(KQ_GFX_PLATFORM platform, int32_t width, int32_t height) const
{
    if (platform == KQ_GFX_PLATFORM_XENON || !kqIsGfxPlatformIndex(platform))
        return nullptr;
    // Tiled entries are preferred, but on PS3 both sides must be powers of two: 512x256 may take
    // the tiled entry, while 640x480 goes straight to the linear one. A missing tiled entry also
    // falls back to the linear one.
    auto powerOfTwo = [](int32_t v) { return v > 0 && (v & (v - 1)) == 0; };
    if (platform != KQ_GFX_PLATFORM_PS3 || (powerOfTwo(width) && powerOfTwo(height)))
        if (kqMetaImage* tile = getPlatformTileFormat(platform))
            return tile;
    return getPlatformFormat(platform);
}

uint64_t kqMetaImage::canonicalRowSize(int32_t width) const
{
    const uint64_t bw = _blockWidth ? _blockWidth : 1;
    const uint64_t bh = _blockHeight ? _blockHeight : 1;
    // The width is rounded up to whole blocks, with at least one block even for width 0. At 4 bits
    // per pixel with 4x4 blocks, width 10 becomes 12, or 3 blocks, and a block row takes 4 * 4 * 4
    // * 3 / 8 = 24 bytes.
    const uint64_t aw = align(uint64_t(width > 0 ? width : 0), bw);
    const uint64_t blocks = std::max<uint64_t>(1, aw / bw);
    const uint64_t bytes = (uint64_t(getBitsPerPixel()) * bh * bw * blocks + 7) >> 3;
    // A padding of 0 is refused at registration; taken as 1 here so no rule divides by it.
    uint64_t p = getPadding(int32_t(aw));
    if (p == 0)
        p = 1;
    // The mask in align works for powers of two alone. A padding taken from the width can be any
    // number, so it needs the division: 50 bytes with a padding of 100 become 100.
    if (isPowerOfTwo16(uint32_t(p)))
        return align(bytes, p);
    return (bytes + p - 1) / p * p;
}

uint64_t kqMetaImage::canonicalImageSize(int32_t w, int32_t h, int32_t d, int32_t levels, int32_t images,
                                         int32_t mip, int32_t image) const
{
    const uint64_t bh = _blockHeight ? _blockHeight : 1;
    return bytesBefore(w, h, d, levels, images, mip, image, [&](int64_t cw, int64_t& ch) {
        // The next height is halved from the block-aligned height, not from the real one. With
        // 4-high blocks, height 10 counts as 12, giving 3 rows, and the next level starts from 6,
        // giving 2 rows.
        const uint64_t ah = align(uint64_t(ch), bh);
        const uint64_t bytes = getRowSize(int32_t(cw)) * std::max<uint64_t>(1, ah / bh);
        ch = atLeast1(int64_t((ah + 1) >> 1));
        return bytes;
    });
}

// ---- conversion lists -----------------------------------------------------------------

int32_t kqMetaImage::getConvertCount() const
{
    return _formats ? _formats->getCount() : 0;
}

kqMetaImage* kqMetaImage::getConvertFormat(int32_t index) const
{
    return _formats && index >= 0 && index < _formats->getCount() ? _formats->data()[index] : nullptr;
}

namespace
{
int32_t indexIn(const kqNonRefCountedMetaImageList* list, const kqMetaImage* format)
{
    if (!list || !format)
        return -1;
    for (int32_t i = 0; i < list->getCount(); ++i)
        if (list->data()[i] == format)
            return i;
    return -1;
}
} // namespace

bool kqMetaImage::canConvertTo(const kqMetaImage* format) const
{
    // At least one side must be canonical, even if the pair is listed. getConvertFunction does not
    // repeat this test, so callers ask here first.
    if (!format || (!isCanonical() && !format->isCanonical()))
        return false;
    return indexIn(_formats, format) >= 0;
}

kqImage2ConvertFunction kqMetaImage::getConvertFunction(const kqMetaImage* format) const
{
    int32_t i = indexIn(_formats, format);
    // The index comes from _formats and is checked against _functions before it is used there.
    if (i < 0 || !_functions || i >= _functions->getCount())
        return nullptr;
    return _functions->data()[i];
}

kqResult kqMetaImage::addConvertFunction(kqMetaImage* format, kqImage2ConvertFunction function)
{
    // Duplicates are refused because lookups stop at the first match, so a second converter for
    // the same format could not be reached.
    if (!format || !function || indexIn(_formats, format) >= 0)
        return kFailure;
    Core::kqMemoryPool* pool = getMemoryPool();
    if (!_formats)
        _formats = kqNonRefCountedMetaImageList::instantiateFromPool(pool);
    if (!_functions)
        _functions = kqImage2ConvertFunctionList::instantiateFromPool(pool);
    if (!_formats || !_functions)
        return kFailure;
    if (_formats->append(format) != kSuccess)
        return kFailure;
    if (_functions->append(function) != kSuccess)
    {
        // The format was appended without its converter; taking it off again keeps the two lists
        // at equal length and indices aligned.
        _formats->setCount(_formats->getCount() - 1);
        return kFailure;
    }
    return kSuccess;
}

// ---- canonical formats ----------------------------------------------------------------

void kqCanonicalMetaImage::userReset(bool full)
{
    kqMetaImage::userReset(full);
    for (int32_t i = 0; i < kqGfxPlatformCount; ++i)
        _platformFormats[i] = _platformTileFormats[i] = nullptr;
    // Set after the base reset, as a field default cannot name the instance itself.
    _canonical = this;
}

uint64_t kqCanonicalMetaImage::getRowSize(int32_t width) const
{
    return canonicalRowSize(width);
}

uint64_t kqCanonicalMetaImage::getImageSize(int32_t w, int32_t h, int32_t d, int32_t levels, int32_t images,
                                            int32_t mip, int32_t image) const
{
    return canonicalImageSize(w, h, d, levels, images, mip, image);
}

kqMetaImage* kqCanonicalMetaImage::getPlatformFormat(KQ_GFX_PLATFORM platform) const
{
    return kqIsGfxPlatformIndex(platform) ? _platformFormats[platform] : nullptr;
}

kqMetaImage* kqCanonicalMetaImage::getPlatformTileFormat(KQ_GFX_PLATFORM platform) const
{
    return kqIsGfxPlatformIndex(platform) ? _platformTileFormats[platform] : nullptr;
}

void kqCanonicalMetaImage::setPlatformFormat(KQ_GFX_PLATFORM platform, kqMetaImage* format)
{
    if (kqIsGfxPlatformIndex(platform))
        _platformFormats[platform] = format;
}

void kqCanonicalMetaImage::setPlatformTileFormat(KQ_GFX_PLATFORM platform, kqMetaImage* format)
{
    if (kqIsGfxPlatformIndex(platform))
        _platformTileFormats[platform] = format;
}

// ---- platform formats -----------------------------------------------------------------

void kqPlatformMetaImage::userReset(bool full)
{
    setupPlatformAlignment(full);
}

void kqPlatformMetaImage::setupPlatformAlignment(bool full)
{
    // The base reset comes first so that it cannot overwrite the values chosen below. The switch
    // relies on _supportedPlatform, _isTile and the bit counts already being those of the format.
    kqMetaImage::userReset(full);
    switch (_supportedPlatform)
    {
    case KQ_GFX_PLATFORM_WII:
    {
        _alignment = 32;
        uint32_t bits = getBitsPerPixel();
        // On Wii the padding doubles as the bytes of one tile in getLevelSize, and formats of 32
        // to 39 bits per pixel take 64 instead of 32.
        _padding = bits >= 32 && bits <= 39 ? 64 : 32;
        break;
    }
    case KQ_GFX_PLATFORM_PS3:
        _alignment = 128;
        // 65535 makes getPadding return the width it is given, so the granule follows the image.
        // Tiled formats keep their own padding.
        if (!_isTile)
            _padding = 65535;
        break;
    case KQ_GFX_PLATFORM_XENON:
        _alignment = 4096;
        break;
    default:
        break;
    }
}

uint64_t kqPlatformMetaImage::getRowSize(int32_t width) const
{
    if (_supportedPlatform != KQ_GFX_PLATFORM_WII)
        return canonicalRowSize(width);
    const uint64_t bw = _blockWidth ? _blockWidth : 1;
    const uint64_t blocks = std::max<uint64_t>(1, align(uint64_t(width > 0 ? width : 0), bw) / bw);
    uint64_t t = _tileWidth;
    uint64_t bits = getBitsPerPixel();
    if (_bitsCompressed)
    {
        // Compressed rows are counted in blocks, so the tile width is divided by 4 and the bits
        // are those of 16 pixels. At 4 bits per pixel, with 4-wide blocks and 8-wide tiles, width
        // 20 is 5 blocks, rounded to 6, or 64 * 6 / 8 = 48 bytes. A tile width under 4 gives 0,
        // which alignNonZero takes as 1.
        t = _tileWidth >> 2;
        bits = uint64_t(_bitsCompressed) * 16;
    }
    return bits * alignNonZero(blocks, t) >> 3;
}

uint64_t kqPlatformMetaImage::getLevelSize(KQ_GFX_PLATFORM platform, int32_t width, int32_t height) const
{
    const uint64_t w = uint64_t(width > 0 ? width : 0);
    const uint64_t h = uint64_t(height > 0 ? height : 0);
    if (_isTile && platform == KQ_GFX_PLATFORM_WII)
    {
        const uint64_t tw = _tileWidth ? _tileWidth : 1;
        const uint64_t th = _tileHeight ? _tileHeight : 1;
        // Whole tiles are counted, and a part-filled one costs as much as a full one: 10x6 with
        // 4x4 tiles of 64 bytes is 3 * 2 * 64 = 384 bytes.
        return uint64_t(getPadding(width)) * (align(w, tw) / tw) * (align(h, th) / th);
    }
    const uint64_t bh = _blockHeight ? _blockHeight : 1;
    const uint64_t rows = std::max<uint64_t>(1, align(h, bh) / bh);
    // The level as a whole is aligned, after its rows, so the next level in the walk also starts
    // on an aligned offset.
    return alignNonZero(getRowSize(width) * rows, getAlignment());
}

uint64_t kqPlatformMetaImage::getImageSize(int32_t w, int32_t h, int32_t d, int32_t levels, int32_t images,
                                           int32_t mip, int32_t image) const
{
    return bytesBefore(w, h, d, levels, images, mip, image, [&](int64_t cw, int64_t& ch) {
        const uint64_t bytes = getLevelSize(_supportedPlatform, int32_t(cw), int32_t(ch));
        // Unlike the canonical walk, this halves the real height; rounding to blocks or tiles
        // happens inside getLevelSize and is not carried on to the next level.
        ch = atLeast1((ch + 1) >> 1);
        return bytes;
    });
}

kqMetaImage* kqPlatformMetaImage::getBestPlatformFormat(KQ_GFX_PLATFORM, int32_t, int32_t) const
{
    // The requested platform is ignored, so the result may belong to another platform than the one
    // asked for.
    return const_cast<kqPlatformMetaImage*>(this);
}

void kqPlatformMetaImage::registerInCanonical(kqMetaImage* canonical)
{
    if (!canonical || !canonical->isCanonical() || !kqIsGfxPlatformIndex(_supportedPlatform))
        return;
    // The cast relies on the isCanonical test above. A later format with the same platform and
    // tiling replaces the earlier entry.
    auto* c = static_cast<kqCanonicalMetaImage*>(canonical);
    if (_isTile)
        c->setPlatformTileFormat(_supportedPlatform, this);
    else
        c->setPlatformFormat(_supportedPlatform, this);
}

void kqPlatformMetaImage::registerInCanonical(const char* canonicalName)
{
    registerInCanonical(findByName(canonicalName));
}

void kqPlatformMetaImage::setupMetaImage()
{
    // The name is resolved again on every index build, and an unknown name leaves _canonical null,
    // so nothing is entered. Without a name, the _canonical already set is used.
    if (_canonicalName.c_str())
        _canonical = findByName(_canonicalName.c_str());
    registerInCanonical(_canonical);
}

} // namespace Vyx::Gfx
