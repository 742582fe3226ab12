/*
 * Keeps an image's shape, format and pixel block in agreement and gives access to the pixels
 * through a counted lock. The usual path is configure, which drops the old block and answers the
 * size needed, then allocatePixelData or setPixelData, then lock, the walk over the levels, and
 * unlock. While the lock count is above zero, the methods that would replace or detach the block
 * refuse. Level records hold only an index and the level-0 shape, and work out offsets and sizes
 * on demand through the format.
 */
#include "engine/gfx/image/kqImage2.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/kqMemoryPool.h"
#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/gfx/image/kqMetaImage.h"

namespace Vyx::Gfx
{

using Core::kFailure;
using Core::kqResult;
using Core::kSuccess;

namespace
{
constexpr int kImagePoolId = 18;
std::atomic<kqTextureDeletionHook> gTextureDeletion{nullptr};

bool powerOfTwo(uint32_t v)
{
    // Taking 1 away flips the lowest set bit and those below it: 8 & 7 is 0, but 6 & 5 is 4. Zero
    // would pass that test, so it is excluded first.
    return v != 0 && (v & (v - 1)) == 0;
}

// Every level takes at least one block of the format (one pixel of an uncompressed one), so
// this many bytes are a lower bound of the shape's size, found without walking the levels.
uint64_t levelsLowerBound(const kqMetaImage* format, uint32_t depth, uint32_t levelCount, uint32_t imageCount)
{
    const uint64_t blockBits =
        uint64_t(format->getBitsPerPixel()) * std::max<uint16_t>(1, format->_blockWidth) *
        std::max<uint16_t>(1, format->_blockHeight);
    // Rounded up to whole bytes: a 4-bit format with 4 by 4 blocks gives 64 bits, 8 bytes; a
    // single 4-bit pixel gives 1.
    const uint64_t blockBytes = std::max<uint64_t>(1, (blockBits + 7) >> 3);
    // Widened before the first multiplication: 65535 levels by 65535 images of 8-byte blocks is
    // about 34 billion, which would wrap in 32 bits.
    return uint64_t(std::max<uint32_t>(1, depth)) * levelCount * imageCount * blockBytes;
}
} // namespace

uint32_t kqImageBlockAlignment(const kqMetaImage* format);

// Blocks record alignments of at least 4, as powers of two.
uint32_t kqImageBlockAlignment(const kqMetaImage* format)
{
    uint32_t a = format ? format->getAlignment() : 4;
    uint32_t p = 4;
    while (p < a && p < (1u << 17))
        p <<= 1;
    // Alignment 1 answers 4, 64 answers 64 and 100 answers 128; the doubling stops at 131072
    // whatever the format asks for.
    return p;
}

void kqSetTextureDeletionHook(kqTextureDeletionHook hook)
{
    // Pairs with the acquire load in the getter: a thread that sees the hook also sees what the
    // installing thread wrote before storing it.
    gTextureDeletion.store(hook, std::memory_order_release);
}
kqTextureDeletionHook kqGetTextureDeletionHook()
{
    return gTextureDeletion.load(std::memory_order_acquire);
}

// ---- registration ---------------------------------------------------------------------

KQ_IMPLEMENT_CLASS(kqImage2)
KQ_FIELDS(kqImage2)
{
    KQ_FIELD(_width);
    KQ_FIELD(_height);
    KQ_FIELD(_depth);
    KQ_FIELD(_levelCount);
    KQ_FIELD(_imageCount);
    KQ_FIELD(_format).reset(Core::kResetByReference).copy(Core::kCopyByReference);
    KQ_FIELD(_usageDeprecated);
    KQ_FIELD(_paddingDeprecated);
    KQ_FIELD_AS(_data, Core::kqMemoryRefHandleMetaField);
    KQ_FIELD(_lockCount).mutableField();
    // A device texture belongs to one image. If a copy carried the handle, both images would pass
    // the same texture to the deletion hook.
    KQ_FIELD(_texHandle)
        .setDefault(-1)
        .persistent(false)
        .copy(Core::kCopyByNoCopy)
        .alikeExactly(Core::kIsAlikeCompareNoCompare)
        .alikeDeep(Core::kIsAlikeCompareNoCompare)
        .alikeShallow(Core::kIsAlikeCompareNoCompare);
    KQ_FIELD(_lockedMemory).persistent(false).mutableField();
}

KQ_OBJECT_LIST_ROWS(kqImage2List, kqImage2)

KQ_IMPLEMENT_CLASS(kqImage2HandleList)
KQ_FIELDS(kqImage2HandleList)
{
    r.ensure(&kqImage2::getClassMetaSafe);
}

// ---- life ------------------------------------------------------------------------------

void kqImage2::userRelease()
{
    releaseTexture();
    Core::kqNamedObject::userRelease();
}

void kqImage2::finishRead()
{
    // The count is a stored field, so a file may bring in a non-zero one. Left standing, it would
    // make configure refuse and make lock skip locking the block, handing out a null address.
    _lockCount = 0;
    Core::kqNamedObject::finishRead();
}

void kqImage2::releaseTexture()
{
    kqTextureDeletionHook hook = kqGetTextureDeletionHook();
    if (!hook || _texHandle == -1)
        return;
    int32_t handle = _texHandle;
    // Cleared before the hook runs, so a second call, even from inside the hook, finds -1 and does
    // not delete the texture twice. Without a hook the handle is kept.
    _texHandle = -1;
    hook(handle);
}

// ---- shape -----------------------------------------------------------------------------

int32_t kqImage2::dimensionCount(uint32_t height, uint32_t depth)
{
    if (height == 1 && depth == 1)
        return 1;
    // Depth decides first: height 1 with depth 4 counts as 3 dimensions, height 64 with depth 1 as
    // 2.
    return depth != 1 ? 3 : 2;
}

bool kqImage2::isValidMipShape(uint32_t levelCount, uint32_t width, uint32_t height, uint32_t depth)
{
    // One level may have any sides: 640 by 480 passes alone and is refused with two levels.
    return levelCount == 1 || (powerOfTwo(width) && powerOfTwo(height) && powerOfTwo(depth));
}

bool kqImage2::hasCompleteShape() const
{
    return _width && _height && _depth && _format && _levelCount && _imageCount;
}

uint64_t kqImage2::getDataSize(const kqMetaImage* format) const
{
    if (!format || !hasCompleteShape())
        return 0;
    // Counts from a file could take billions of steps to sum; past any block, the bound does.
    const uint64_t bound = levelsLowerBound(format, _depth, _levelCount, _imageCount);
    if (bound > kqImageMaxBlockSize)
        return bound;
    return format->computeImageSize(*this);
}

uint64_t kqImage2::getDataSizeWithOverhead(const kqMetaImage* format) const
{
    // An incomplete shape still answers the bare overhead here, so callers check hasCompleteShape
    // themselves before trusting the size.
    return format ? getDataSize(format) + format->_overheadSize : 0;
}

uint32_t kqImage2::configure(uint16_t width, uint16_t height, uint16_t depth, uint16_t levelCount,
                             uint16_t imageCount, kqMetaImage* format)
{
    // Every refusal comes before the first field is written, which is what leaves a refused image
    // unchanged.
    if (!width || !height || !depth || !levelCount || !imageCount || !format)
        return 0;
    if (!isValidMipShape(levelCount, width, height, depth))
        return 0;
    // A locked block stays under its holder: dropping it would free the pixels they write.
    if (_lockCount > 0)
        return 0;
    if (levelsLowerBound(format, depth, levelCount, imageCount) > kqImageMaxBlockSize)
        return 0;
    // Summed in 64 bits; a block records 27 bits, so a larger shape is refused, never cut.
    const uint64_t size = format->computeImageSizeWithOverhead(width, height, depth, levelCount, imageCount);
    if (size == 0 || size > kqImageMaxBlockSize)
        return 0;
    _data = Core::kqMemoryHandle();
    _width = width;
    _height = height;
    _depth = depth;
    _levelCount = levelCount;
    _imageCount = imageCount;
    // The new format is counted before the old one is released. When both are the same object, the
    // other order could drop its last reference.
    format->addRef();
    kqMetaImage* old = _format;
    _format = format;
    Core::kqReleaseObject(old);
    return uint32_t(size);
}

kqResult kqImage2::setPixelData(void* data, bool ownsMemory)
{
    if (!hasCompleteShape() || _lockCount > 0)
        return kFailure;
    const uint64_t size = getDataSizeWithOverhead(_format);
    // Refused rather than kept to 27 bits: a cut size would let readers overrun the block.
    if (size == 0 || size > kqImageMaxBlockSize)
        return kFailure;
    const uint32_t alignment = kqImageBlockAlignment(_format);
    // The caller's block is not measured: it must really hold size bytes. Null data is recorded
    // with size 0, which lock then refuses as smaller than the shape.
    Core::kqMemoryBlockRef block = Core::kqMemoryBlockRef::make(data, data ? uint32_t(size) : 0, alignment);
    _data = Core::kqMemoryHandle(block, ownsMemory);
    return kSuccess;
}

kqResult kqImage2::allocatePixelData(uint64_t size)
{
    if (!_data.isEmpty() || size == 0 || !hasCompleteShape())
        return kFailure;
    // A block smaller than the shape would let every level walk past its end.
    if (size < getDataSizeWithOverhead(_format) || size > kqImageMaxBlockSize)
        return kFailure;
    const uint32_t alignment = kqImageBlockAlignment(_format);
    void* block = Core::kqMemoryPool::allocateAligned(Core::kqGetMemoryPool(kImagePoolId), size_t(size), alignment);
    if (!block)
        return kFailure;
    // Zeroed: a short file leaves the same pixels every run.
    std::memset(block, 0, size_t(size));
    _data = Core::kqMemoryHandle(Core::kqMemoryBlockRef::make(block, uint32_t(size), alignment), true);
    return kSuccess;
}

Core::kqMemoryHandle kqImage2::takePixelData()
{
    // Taken while locked, the handle would stay locked for good: the unlock goes to the image.
    if (_lockCount > 0)
        return Core::kqMemoryHandle();
    Core::kqMemoryHandle taken = _data;
    _data = Core::kqMemoryHandle();
    return taken;
}

kqResult kqImage2::lock(kqImageLevel* begin, kqImageLevel* end, bool wait)
{
    // Checked on the first lock only: while the count is above zero, configure, setPixelData and
    // takePixelData leave shape and block alone.
    if (_lockCount == 0 && hasCompleteShape() && _data.getSize() < getDataSizeWithOverhead(_format))
    {
        // A shape (from a file) larger than its block: every level walk would run past it.
        return kFailure;
    }
    // Only the outermost lock reaches the memory handle; nested ones raise the count and reuse
    // _lockedMemory. Each successful lock needs its own unlock.
    if (_lockCount++ == 0)
    {
        Core::kqMemoryBlockRef block;
        if (_data.lock(&block, wait) != kSuccess)
        {
            // Taken back on failure, so a caller whose lock failed must not call unlock.
            --_lockCount;
            return kFailure;
        }
        _lockedMemory = block.pointer;
    }
    const kqImageLevel first{0u,     static_cast<uint8_t*>(_lockedMemory), _format, _width, _height, _depth,
                             _levelCount, _imageCount};
    if (begin)
        *begin = first;
    if (end)
    {
        *end = first;
        // With 3 levels and 2 images the end index is 6. Index 4 is mip 1 of image 1, since 4 % 3
        // and 4 / 3 are both 1.
        end->_index = uint32_t(_levelCount) * _imageCount;
    }
    return kSuccess;
}

void kqImage2::unlock()
{
    // A surplus unlock is ignored, so the count cannot go negative.
    if (_lockCount <= 0)
        return;
    if (--_lockCount == 0)
    {
        _lockedMemory = nullptr;
        _data.unlock();
    }
}

// ---- levels ----------------------------------------------------------------------------

uint64_t kqImageLevel::getLevelOffset() const
{
    if (!_format)
        return 0;
    // The level-0 shape is passed with the mip and image to find. For the end record these are mip
    // 0 and the image count, one image past the last.
    return _format->_overheadSize + _format->getImageSize(int32_t(_width), int32_t(_height), int32_t(_depth),
                                                          int32_t(_levelCount), int32_t(_imageCount),
                                                          int32_t(getMip()), int32_t(getImage()));
}

uint64_t kqImageLevel::getRowPitch() const
{
    return _format ? _format->getRowSize(int32_t(getLevelWidth())) : 0;
}

uint64_t kqImageLevel::getLevelSize() const
{
    if (!_format)
        return 0;
    // The shape here is already this level's own, so it goes in as a single level of a single
    // image, with -1 in place of the mip and image.
    return _format->getImageSize(int32_t(getLevelWidth()), int32_t(getLevelHeight()), int32_t(getLevelDepth()), 1,
                                 1, -1, -1);
}

kqImageLevel::iterator::iterator(const kqImageLevel& level)
    : _pixel(level.getLevelData()), _bit(0), _width(uint16_t(level.getLevelWidth())),
      _height(uint16_t(level.getLevelHeight())), _depth(uint16_t(level.getLevelDepth())), _x(0), _y(0), _z(0),
      _rowFiller(0), _bitsPerPixel(uint8_t(level._format ? level._format->getBitsPerPixel() : 0))
{
    // Five 4-bit pixels take 20 bits, 3 bytes; with a pitch of 16 the filler is 13. A pitch below
    // the used bytes gives 0 instead of wrapping.
    const uint64_t used = (uint64_t(_width) * _bitsPerPixel + 7) >> 3;
    const uint64_t pitch = level.getRowPitch();
    _rowFiller = uint16_t(pitch > used ? pitch - used : 0);
}

kqImageLevel::iterator::iterator(const kqImageLevel& level, bool) : iterator(level)
{
    // Stepping lands exactly here: 3 one-byte pixels and a filler of 13 advance 16 bytes a row, 32
    // for two rows. Equality compares address and nibble, so a wrong filler would make the walk
    // miss its end.
    _pixel += level.getRowPitch() * _height * _depth;
}

kqImageLevel::iterator& kqImageLevel::iterator::operator++()
{
    if (uint32_t(_x) + 1 < _width)
    {
        ++_x;
        // Two pixels share a byte, so the address moves on every second step: pixels 0 to 4 of a
        // row lie in bytes 0, 0, 1, 1, 2.
        if (_bitsPerPixel == 4)
        {
            if (_bit == 0)
                _bit = 1;
            else
            {
                _bit = 0;
                ++_pixel;
            }
        }
        else
            _pixel += _bitsPerPixel >> 3;
        return *this;
    }
    _x = 0;
    if (_bitsPerPixel == 4)
    {
        // Every row starts on a byte, whichever half the last pixel took.
        ++_pixel;
        _bit = 0;
    }
    else
        _pixel += _bitsPerPixel >> 3;
    _pixel += _rowFiller;
    if (++_y == _height)
    {
        _y = 0;
        ++_z;
    }
    return *this;
}

// ---- handle lists ------------------------------------------------------------------------

uint32_t kqRemoveEmptyImageHandles(kqImage2HandleList* list)
{
    if (!list)
        return 0;
    Core::kqHandle* items = list->data();
    const int32_t count = list->getCount();
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        if (items[i].isNull() || !items[i].getObject())
            continue;
        // Survivors slide down over the gaps: from A, empty, B, the handle B moves from slot 2 to
        // slot 1. A handle already in place is not moved onto itself.
        if (i != kept)
            items[kept] = std::move(items[i]);
        ++kept;
    }
    // Cuts off the slots behind the last survivor, which hold moved-from or dropped handles.
    list->setCount(kept);
    return uint32_t(count - kept);
}

} // namespace Vyx::Gfx
