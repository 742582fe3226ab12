// Converting an image between pixel formats, level by level, through the formats'
// registered converters. Direct pairs always involve a canonical format, so a path goes
// through a canonical format and, when no direct pair exists, through r8g8b8a8.
#include <atomic>
#include <cstring>

#include "engine/core/memory/kqMemoryContext.h"
#include "engine/core/memory/kqMemoryPool.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"

namespace Vyx::Gfx
{

using Core::kFailure;
using Core::kqResult;
using Core::kSuccess;

uint32_t kqImageBlockAlignment(const kqMetaImage* format);

namespace
{
constexpr int kImagePoolId = 18;
std::atomic<bool> gCanonicalConversion{true};
std::atomic<bool> gPlatformConversion{true};

bool isPlatformFormatOf(const kqMetaImage* format, KQ_GFX_PLATFORM platform)
{
    Core::kqMetaObject* platformMeta = kqPlatformMetaImage::getClassMetaBase();
    return format && platformMeta && format->getMeta()->isOfType(platformMeta) &&
           static_cast<const kqPlatformMetaImage*>(format)->_supportedPlatform == platform;
}

// Runs the converter over every level of the image.
kqResult convertLevels(const kqImage2& image, kqImage2ConvertFunction function, uint8_t* dst, kqMetaImage* target,
                       uint8_t* src)
{
    const uint32_t levels = uint32_t(image._levelCount) * image._imageCount;
    kqResult result = kSuccess;
    for (uint32_t i = 0; i < levels && result == kSuccess; ++i)
    {
        const kqImageLevel from{i,      src,           image._format,    image._width,
                                image._height, image._depth, image._levelCount, image._imageCount};
        kqImageLevel to = from;
        to._data = dst;
        to._format = target;
        result = function(to, from);
    }
    return result;
}
} // namespace

void kqImage2::setCanonicalConversionEnabled(bool on)
{
    gCanonicalConversion.store(on);
}
bool kqImage2::isCanonicalConversionEnabled()
{
    return gCanonicalConversion.load();
}
void kqImage2::setPlatformConversionEnabled(bool on)
{
    gPlatformConversion.store(on);
}
bool kqImage2::isPlatformConversionEnabled()
{
    return gPlatformConversion.load();
}

kqResult kqImage2::convert(kqMetaImage* target, Core::kqMemoryPool* pool)
{
    if (!isComplete() || !target || !_data.ownsMemory())
        return kFailure;
    // Converters walk the whole shape: a block shorter than it (a shape from a file) is refused.
    if (_data.getSize() < getDataSizeWithOverhead(_format))
        return kFailure;
    if (_format == target)
        return kSuccess;
    // A caller's lock pins the block it was given: converting would move or shrink the
    // block under it, and its unlock would then release a handle it never locked.
    if (_lockCount > 0)
        return kFailure;

    kqMetaImage* const source = _format;
    kqResult result = kFailure;
    if (source->canConvertTo(target))
        result = kSuccess;
    else if (source->isCanonical() && !target->isCanonical())
    {
        kqMetaImage* c = target->_canonical;
        if (c && source->canConvertTo(c) && c->canConvertTo(target))
            result = convert(c);
    }
    else if (!source->isCanonical())
    {
        kqMetaImage* c = source->_canonical;
        if (c && source->canConvertTo(c) && c->canConvertTo(target))
            result = convert(c);
    }
    if (result != kSuccess)
    {
        kqMetaImage* rgba = kqMetaImage::findByName("r8g8b8a8");
        if (rgba && rgba != target && source->canConvertTo(rgba))
        {
            if (target->isCanonical())
            {
                if (rgba->canConvertTo(target))
                    result = convert(rgba);
            }
            else if (kqMetaImage* g = target->_canonical)
            {
                if (g->canConvertTo(target) && rgba->canConvertTo(g))
                {
                    result = convert(rgba);
                    if (result == kSuccess)
                        result = convert(g);
                }
            }
        }
    }
    if (result != kSuccess)
        return kFailure;

    // The final step, from the format reached to the target.
    kqImage2ConvertFunction function = _format->getConvertFunction(target);
    if (!function)
        return kFailure;
    const uint64_t newSize = getDataSizeWithOverhead(target);
    if (newSize == 0 || newSize > kqImageMaxBlockSize)
        return kFailure;
    if (lock(nullptr, nullptr, true) != kSuccess)
        return kFailure;
    if (!pool)
        pool = Core::kqGetMemoryPool(kImagePoolId);
    const uint32_t alignment = kqImageBlockAlignment(target);
    uint8_t* const current = static_cast<uint8_t*>(_lockedMemory);
    const uint32_t currentSize = _data.getSize();
    // A block shared with another holder (a shallow copy of the image) is left as it is: the
    // image takes a new block, so the other keeps its pixels under its own format and size.
    const bool shared = _data.getRecord() && _data.getRecord()->refCount() > 1;
    const bool inPlace =
        !shared && currentSize >= newSize && (reinterpret_cast<uintptr_t>(current) % alignment) == 0;
    uint8_t* block = static_cast<uint8_t*>(
        Core::kqMemoryPool::allocateAligned(pool, inPlace ? currentSize : size_t(newSize), alignment));
    if (!block)
    {
        unlock();
        return kFailure;
    }
    if (inPlace)
    {
        std::memcpy(block, current, currentSize);
        result = convertLevels(*this, function, current, target, block);
        // A converter that failed part-way leaves no converted levels under the old format.
        if (result != kSuccess)
            std::memcpy(current, block, currentSize);
        Core::kqMemoryPool::free(pool, block);
    }
    else
    {
        std::memset(block, 0, size_t(newSize));
        result = convertLevels(*this, function, block, target, current);
        if (result != kSuccess)
            Core::kqMemoryPool::free(pool, block);
    }
    unlock();
    if (result != kSuccess)
        return kFailure;

    target->addRef();
    kqMetaImage* old = _format;
    _format = target;
    Core::kqReleaseObject(old);
    if (inPlace)
    {
        _data.setSize(uint32_t(newSize));
        _data.setAlignment(alignment);
    }
    else
        _data = Core::kqMemoryHandle(Core::kqMemoryBlockRef::make(block, uint32_t(newSize), alignment), true);
    return kSuccess;
}

kqResult kqImage2::convertToPlatformFormat(KQ_GFX_PLATFORM platform)
{
    if (!isComplete() || !kqIsGfxPlatformIndex(platform))
        return kFailure;
    // The canonical step first; when it fails there is no path to the platform.
    if (!_format->isCanonical() && !isPlatformFormatOf(_format, platform))
    {
        if (!_format->_canonical || convert(_format->_canonical) != kSuccess || !_format->isCanonical())
            return kFailure;
    }
    kqMetaImage* best = _format->getBestPlatformFormat(platform, _width, _height);
    return best ? convert(best) : kFailure;
}

void kqImage2::convertToCanonical()
{
    if (!isCanonicalConversionEnabled() || !isComplete() || _format->isCanonical() || !_format->_canonical)
        return;
    convert(_format->_canonical);
}

void kqImage2::convertToCurrentPlatform()
{
    if (!isPlatformConversionEnabled() || !isComplete())
        return;
    const KQ_GFX_PLATFORM platform = kqGetGfxPlatform();
    if (_format->isCanonical())
    {
        convertToPlatformFormat(platform);
        return;
    }
    if (isPlatformFormatOf(_format, platform))
        return;
    convertToCanonical();
    if (_format->isCanonical())
        convertToPlatformFormat(platform);
}

} // namespace Vyx::Gfx
