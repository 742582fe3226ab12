#pragma once
// The image in memory: a shape (width, height, depth, mip levels, images), one pixel format
// and one movable block of pixel memory. Pixels are reached by locking the image, which
// yields the first and one-past-the-last level records; a level is walked with its
// iterator. Every image is stored bottom row first.
//
// The pixel block holds the format's overhead (a palette) and then the levels: all mips of
// image 0 largest first, then those of image 1, and so on. Sizes are summed in 64 bits; a
// block is never larger than a memory reference records (27 bits), so a shape whose size
// does not fit is refused rather than cut.
#include <cstdint>

#include "engine/core/containers/kqObjectList.h"
#include "engine/core/memory/kqMemoryHandle.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/strings/kqHandle.h"
#include "engine/core/system/kqNamedObject.h"
#include "engine/gfx/image/kqGfxPlatform.h"

namespace Vyx::Core
{
class kqMemoryPool;
}

namespace Vyx::Gfx
{

class kqMetaImage;

// Largest pixel block a memory reference records.
inline constexpr uint64_t kqImageMaxBlockSize = (uint64_t(1) << 27) - 1;

// One level of a locked image: plain record, copied by value. The address is the start of
// the image's whole block, not of the level; the shape is that of mip level 0.
struct kqImageLevel
{
    uint32_t _index;     // image * level count + mip
    uint8_t* _data;      // the locked block
    kqMetaImage* _format; // not reference-counted
    uint32_t _width;
    uint32_t _height;
    uint32_t _depth;
    uint32_t _levelCount;
    uint32_t _imageCount;

    uint32_t getMip() const { return _levelCount ? _index % _levelCount : 0; }
    uint32_t getImage() const { return _levelCount ? _index / _levelCount : 0; }
    // This level's sizes: the level-0 value shifted by the mip, at least 1.
    uint32_t getLevelWidth() const { return shifted(_width); }
    uint32_t getLevelHeight() const { return shifted(_height); }
    uint32_t getLevelDepth() const { return shifted(_depth); }
    // Bytes from the block's start to this level: the overhead, then the earlier levels.
    uint64_t getLevelOffset() const;
    // First byte of this level's pixels.
    uint8_t* getLevelData() const { return _data + getLevelOffset(); }
    // Row pitch of this level in the format (rows of blocks for block formats).
    uint64_t getRowPitch() const;
    // Bytes of this level alone (one image, one mip of this level's size).
    uint64_t getLevelSize() const;

    // Walks one level pixel by pixel, rows bottom first, slices after rows. 4-bit pixels
    // take the low nibble first; every row starts on a byte.
    struct iterator
    {
        uint8_t* _pixel;
        uint32_t _bit; // 0 or 1: which half of the byte a 4-bit pixel takes
        uint16_t _width;
        uint16_t _height;
        uint16_t _depth;
        uint16_t _x;
        uint16_t _y;
        uint16_t _z;
        uint16_t _rowFiller; // row pitch minus the bytes the row's pixels take
        uint8_t _bitsPerPixel;

        // The level's begin.
        explicit iterator(const kqImageLevel& level);
        // The level's end (the bool only chooses this form).
        iterator(const kqImageLevel& level, bool end);

        bool operator==(const iterator& other) const { return _pixel == other._pixel && _bit == other._bit; }
        bool operator!=(const iterator& other) const { return !(*this == other); }
        iterator& operator++();
        uint8_t* operator*() const { return _pixel; }
    };
    iterator begin() const { return iterator(*this); }
    iterator end() const { return iterator(*this, true); }

private:
    uint32_t shifted(uint32_t v) const
    {
        uint32_t m = getMip();
        uint32_t s = m < 32 ? v >> m : 0;
        return s ? s : 1;
    }
};

// The image.
class kqImage2 : public Core::kqNamedObject
{
    KQ_DECLARE_CLASS(kqImage2, Core::kqNamedObject)
public:
    // Fields, in order.
    uint16_t _width;
    uint16_t _height;
    uint16_t _depth;
    uint16_t _levelCount;
    uint16_t _imageCount;
    kqMetaImage* _format;     // counted
    int32_t _usageDeprecated; // kept for stored data
    uint16_t _paddingDeprecated;
    Core::kqMemoryHandle _data;
    int32_t _lockCount;
    int32_t _texHandle; // device texture made from this image, -1 for none
    void* _lockedMemory;

    void userRelease() override;
    void finishRead() override;
    // Brings a complete image to its format's canonical format (nothing without a path).
    virtual void convertToCanonical();
    // Brings a complete image to the best format of the running platform.
    virtual void convertToCurrentPlatform();

    // Sets shape and format and drops the pixel memory; answers the bytes the block needs
    // (overhead included), 0 when refused (zero sizes, no format, non-power-of-two sides
    // with mips, a size beyond what a block records, or the image locked) with the image
    // unchanged.
    uint32_t configure(uint16_t width, uint16_t height, uint16_t depth, uint16_t levelCount, uint16_t imageCount,
                       kqMetaImage* format);
    // Attaches a caller's block that holds the whole shape; refused (nothing changed) for
    // an incomplete shape, a shape too large for one block or the image locked.
    Core::kqResult setPixelData(void* data, bool ownsMemory);
    // Attaches a new block of size bytes from the pool "Image"; refused when the image has
    // memory, the shape is incomplete or size is below the shape plus overhead.
    Core::kqResult allocatePixelData(uint64_t size);
    // Hands the pixel memory to the caller and detaches it; empty while the image is locked.
    Core::kqMemoryHandle takePixelData();
    Core::kqResult lock(kqImageLevel* begin, kqImageLevel* end, bool wait);
    void unlock();

    int32_t getDimensionCount() const { return dimensionCount(_height, _depth); }
    static int32_t dimensionCount(uint32_t height, uint32_t depth);
    static bool isValidMipShape(uint32_t levelCount, uint32_t width, uint32_t height, uint32_t depth);

    // Shape and format present (sizes, counts and format non-zero).
    bool hasCompleteShape() const;
    // Complete shape and pixel memory.
    bool isComplete() const { return hasCompleteShape() && hasPixelData(); }
    bool hasPixelData() const { return !_data.isEmpty() && _data.getSize() != 0; }
    uint32_t getPixelDataSize() const { return _data.getSize(); }
    // All levels of this shape in a format, without overhead; 0 for an incomplete shape.
    // Counts whose levels alone pass kqImageMaxBlockSize (one block each at least) answer
    // that lower bound instead of being summed.
    uint64_t getDataSize(const kqMetaImage* format) const;
    uint64_t getDataSizeWithOverhead(const kqMetaImage* format) const;

    void releaseTexture();

    // Converts in place to target (new memory from pool, null: "Image"); refused while the
    // image is locked (its block would move or shrink under the holder). A block shared with
    // another holder (a shallow copy) is never rewritten: the image takes a new one. On
    // failure the image keeps its format and pixels, except that an earlier step of a path
    // through an intermediate format that succeeded stays done.
    Core::kqResult convert(kqMetaImage* target, Core::kqMemoryPool* pool = nullptr);
    // Converts to the best format of a platform, through the canonical format when needed.
    Core::kqResult convertToPlatformFormat(KQ_GFX_PLATFORM platform);

    // The process-wide switches of the two conversion operations (both on from start).
    static void setCanonicalConversionEnabled(bool on);
    static bool isCanonicalConversionEnabled();
    static void setPlatformConversionEnabled(bool on);
    static bool isPlatformConversionEnabled();
};

// The render device's texture deletion, by texture handle. Nobody installs it while no
// device exists; without it releaseTexture changes nothing.
using kqTextureDeletionHook = void (*)(int32_t texHandle);
void kqSetTextureDeletionHook(kqTextureDeletionHook hook);
kqTextureDeletionHook kqGetTextureDeletionHook();

KQ_DECLARE_OBJECT_LIST(kqImage2List, kqImage2)

// Handles of images (the external-image table keeps one).
class kqImage2HandleList : public Core::kqSmartHandleList
{
    KQ_DECLARE_CLASS(kqImage2HandleList, Core::kqSmartHandleList)
    kqImage2HandleList() = default;
};

// Removes every handle that is empty or whose image is gone; answers how many went. The
// others keep their order.
uint32_t kqRemoveEmptyImageHandles(kqImage2HandleList* list);

} // namespace Vyx::Gfx
