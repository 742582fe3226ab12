#pragma once
// Pixel formats. A format is a class, not a value: one reflected class per format, derived
// from kqCanonicalMetaImage (platform-neutral layouts) or kqPlatformMetaImage (the layout one
// graphics platform wants). The classes differ in the defaults of the fields declared here
// and in a few virtual operations; the registry (kqMetaImageInfo) holds one instance of each,
// and that instance is the format. A format's name is its class name without "kqMetaImage_".
//
// Sizes are 64-bit: a full chain of a large shape passes 32 bits long before any single
// level does.
#include <cstdint>

#include "engine/core/containers/kqDataList.h"
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/core/strings/kqStringRef.h"
#include "engine/gfx/image/kqGfxPlatform.h"

namespace Vyx::Gfx
{

struct kqImageLevel;
class kqImage2;
class kqMetaImage;
class kqCanonicalMetaImage;
class kqPlatformMetaImage;
class kqMetaImageList;

// Converts one level: destination first.
using kqImage2ConvertFunction = Core::kqResult (*)(const kqImageLevel& dst, const kqImageLevel& src);

class kqNonRefCountedMetaImageList;

class kqMetaImage : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqMetaImage, Core::kqObject)
public:
    // The converters of _formats, same index.
    class kqImage2ConvertFunctionList : public Core::kqTDataList<kqImage2ConvertFunction>
    {
        KQ_DECLARE_CLASS_OVER(kqImage2ConvertFunctionList, Core::kqTDataList<kqImage2ConvertFunction>,
                              Core::kqDataList)
        kqImage2ConvertFunctionList() = default;
    };

    // Fields, in order.
    uint16_t _bitsRed;
    uint16_t _bitsGreen;
    uint16_t _bitsBlue;
    uint16_t _bitsAlpha;
    uint16_t _bitsLuminance;
    uint16_t _bitsIndex;
    uint16_t _bitsDepth;
    uint16_t _bitsStencil;
    uint16_t _bitsCompressed; // bits per pixel of a block-compressed format
    uint16_t _bitsOther;      // bits that carry no channel
    uint16_t _tileWidth;
    uint16_t _tileHeight;
    uint16_t _blockWidth;
    uint16_t _blockHeight;
    uint32_t _overheadSize; // bytes before the first level (a palette)
    kqMetaImage* _canonical; // not counted; a canonical format's own is itself
    bool _isTile;
    bool _isFloatingPoint;
    int32_t _remap;
    kqNonRefCountedMetaImageList* _formats;    // direct conversions, not counted
    kqImage2ConvertFunctionList* _functions;   // their converters

    // Virtual operations, in slot order.
    virtual uint32_t getAlignment() const { return 1; }
    virtual uint16_t getPadding(int32_t width) const
    {
        (void)width;
        return 1;
    }
    // Bytes of one row of blocks (the base class has no layout: 0).
    virtual uint64_t getRowSize(int32_t width) const
    {
        (void)width;
        return 0;
    }
    // Byte offset of level (mip, image) from the first level, or with mip = image = -1 the
    // size of all levels.
    virtual uint64_t getImageSize(int32_t width, int32_t height, int32_t depth, int32_t levelCount,
                                  int32_t imageCount, int32_t mip, int32_t image) const
    {
        (void)width, (void)height, (void)depth, (void)levelCount, (void)imageCount, (void)mip, (void)image;
        return 0;
    }
    // Per-platform entries (through _canonical); null for a platform outside 0-7.
    virtual kqMetaImage* getPlatformFormat(KQ_GFX_PLATFORM platform) const;
    virtual kqMetaImage* getPlatformTileFormat(KQ_GFX_PLATFORM platform) const;
    virtual kqMetaImage* getBestPlatformFormat(KQ_GFX_PLATFORM platform, int32_t width, int32_t height) const;
    // Run by every index build, in registry order.
    virtual void setupMetaImage() {}

    // Queries.
    uint32_t getBitsPerPixel() const;
    bool isCanonical() const;
    bool isCompressed() const { return _bitsCompressed != 0; }
    // The format name: the class name without "kqMetaImage_"; null for an unregistered class.
    const char* getName() const;
    // All levels without overhead.
    uint64_t computeImageSize(int32_t width, int32_t height, int32_t depth, int32_t levelCount,
                              int32_t imageCount) const;
    uint64_t computeImageSize(const kqImage2& image) const;
    // All levels plus the overhead.
    uint64_t computeImageSizeWithOverhead(int32_t width, int32_t height, int32_t depth, int32_t levelCount,
                                          int32_t imageCount) const
    {
        return computeImageSize(width, height, depth, levelCount, imageCount) + _overheadSize;
    }

    // Conversion lists.
    bool canConvertTo(const kqMetaImage* format) const;
    kqImage2ConvertFunction getConvertFunction(const kqMetaImage* format) const;
    // Failure (nothing changed) for nulls or a pair already present: the first one stays.
    Core::kqResult addConvertFunction(kqMetaImage* format, kqImage2ConvertFunction function);
    int32_t getConvertCount() const;
    kqMetaImage* getConvertFormat(int32_t index) const;

    // Registry (static). Lookups only read: the index is rebuilt at the end of every
    // registration step that adds a format or a plug-in.
    static kqMetaImage* findByName(const char* name);
    static kqMetaImageList* getMetaImageList();
    static int32_t getMetaImageCount();
    static kqMetaImage* getMetaImage(int32_t index);
    static kqMetaImage* findByPlatformEnum(int32_t value);
    static kqMetaImage* findByPlatformEnum(int32_t value, bool linear);
    // The position in the platform-format list as well (-1 when not found).
    static kqMetaImage* findByPlatformEnum(int32_t value, int32_t* position);
    static kqMetaImage* findByPlatformEnum(int32_t value, bool linear, int32_t* position);
    static int32_t getPlatformMetaImageCount();
    static kqPlatformMetaImage* getPlatformMetaImage(int32_t position);
    static int32_t getPlatformEnumAt(int32_t position);
    // _surfaceEnum, or _platformEnum when that is 0.
    static int32_t getSurfaceOrPlatformEnumAt(int32_t position);
    static kqMetaImage* findBySurfaceEnum(int32_t value);
    // Rebuilds the name index, the per-platform tables and the plug-ins' conversions.
    static void buildIndex();
    // Whether the index is present (it always is once a format registered).
    static bool hasIndex();
    // Drops the index and builds it again (each registration step that adds a format or a
    // plug-in ends with it, or the outermost deferring step, below).
    static void rebuildIndex();
    // setupMetaImage calls made by index builds since the process started.
    static uint64_t getSetupCallCount();

    // While one lives (they nest), a registration step that adds a format or a plug-in only
    // marks the index stale; the outermost one rebuilds it once as it ends. A register-all
    // that adds hundreds of formats then runs one set-up pass, not one per format. Lookups
    // in between answer from the previous index. Start-up thread only.
    class DeferIndexBuild
    {
    public:
        DeferIndexBuild();
        ~DeferIndexBuild();
        DeferIndexBuild(const DeferIndexBuild&) = delete;
        DeferIndexBuild& operator=(const DeferIndexBuild&) = delete;
    };

    static void createRegistry();
    static void onClassRegistered(Core::kqMetaObject* meta);
    static void destroyRegistry();

    // Alignment helpers (powers of two).
    static uint64_t align(uint64_t v, uint64_t a) { return (v + a - 1) & ~(a - 1); }
    static bool isPowerOfTwo16(uint32_t p) { return (p & 0xffffu) != 0 && ((p & 0xffffu) & ((p & 0xffffu) - 1)) == 0; }

    // The canonical row rule with a given padding (shared by canonical and most platform
    // formats).
    uint64_t canonicalRowSize(int32_t width) const;
    // The canonical level walk with a per-level size callback of the format.
    uint64_t canonicalImageSize(int32_t width, int32_t height, int32_t depth, int32_t levelCount,
                                int32_t imageCount, int32_t mip, int32_t image) const;
};

class kqCanonicalMetaImage : public kqMetaImage
{
    KQ_DECLARE_CLASS(kqCanonicalMetaImage, kqMetaImage)
public:
    kqMetaImage* _platformFormats[kqGfxPlatformCount];     // raw
    kqMetaImage* _platformTileFormats[kqGfxPlatformCount]; // raw

    // Empties both tables; _canonical is the format itself.
    void userReset(bool full) override;
    uint64_t getRowSize(int32_t width) const override;
    uint64_t getImageSize(int32_t width, int32_t height, int32_t depth, int32_t levelCount, int32_t imageCount,
                          int32_t mip, int32_t image) const override;
    kqMetaImage* getPlatformFormat(KQ_GFX_PLATFORM platform) const override;
    kqMetaImage* getPlatformTileFormat(KQ_GFX_PLATFORM platform) const override;

    // Stores into the tables; a platform outside 0-7 stores nothing.
    void setPlatformFormat(KQ_GFX_PLATFORM platform, kqMetaImage* format);
    void setPlatformTileFormat(KQ_GFX_PLATFORM platform, kqMetaImage* format);
};

class kqPlatformMetaImage : public kqMetaImage
{
    KQ_DECLARE_CLASS(kqPlatformMetaImage, kqMetaImage)
public:
    KQ_GFX_PLATFORM _supportedPlatform;
    int32_t _platformEnum; // graphics-API description for texture upload
    int32_t _surfaceEnum;  // internal format of a render surface, 0 for none
    uint16_t _alignment;
    uint16_t _padding; // row granule; 65535: the padded width itself
    Core::kqStringRef _canonicalName;

    // The platform's alignment and padding (as setupPlatformAlignment).
    void userReset(bool full) override;
    uint32_t getAlignment() const override { return _alignment; }
    uint16_t getPadding(int32_t width) const override
    {
        return _padding == 65535 ? uint16_t(width) : _padding;
    }
    uint64_t getRowSize(int32_t width) const override;
    uint64_t getImageSize(int32_t width, int32_t height, int32_t depth, int32_t levelCount, int32_t imageCount,
                          int32_t mip, int32_t image) const override;
    // A platform format is its own best format.
    kqMetaImage* getBestPlatformFormat(KQ_GFX_PLATFORM platform, int32_t width, int32_t height) const override;
    // Default registration: resolves _canonicalName and enters this format in its tables.
    void setupMetaImage() override;

    // The base reset, then _alignment and _padding for _supportedPlatform.
    void setupPlatformAlignment(bool full);
    uint64_t getLevelSize(KQ_GFX_PLATFORM platform, int32_t width, int32_t height) const;
    // Enters this format for _supportedPlatform in a canonical format's tables (tiled when
    // _isTile); nothing for a missing or non-canonical target. _canonical is not changed.
    void registerInCanonical(kqMetaImage* canonical);
    void registerInCanonical(const char* canonicalName);
};

KQ_DECLARE_NON_REF_COUNTED_OBJECT_LIST(kqNonRefCountedMetaImageList, kqMetaImage)
KQ_DECLARE_OBJECT_LIST(kqMetaImageList, kqMetaImage)
KQ_DECLARE_OBJECT_LIST(kqPlatformMetaImageList, kqPlatformMetaImage)

// The order the registration hook of kqMetaImage registers the first formats in: by
// default the format-class tables' (the canonical formats, then the Zorva formats); an
// order installed here replaces it (tests of formats of their own), {nullptr, 0} restores it.
struct kqMetaImageClassOrder
{
    const Core::kqMetaGetter* classes;
    int32_t count;
};
void kqSetMetaImageClassOrder(const kqMetaImageClassOrder& order);
kqMetaImageClassOrder kqGetMetaImageClassOrder();

} // namespace Vyx::Gfx
