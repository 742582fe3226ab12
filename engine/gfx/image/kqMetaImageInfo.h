#pragma once
// The pixel-format registry: one instance, in the pool "Static", holding every format in
// registration order, the name index, the platform formats and the image plug-ins whose
// conversions each index build registers. The index is rebuilt at the end of every
// registration step that adds a format or a plug-in (once, at its end, for a step that
// defers it: the register-all), so lookups from any thread only read it; registering a
// class while another thread looks formats up is not supported.
#include "engine/core/containers/kqHashTable.h"
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/objectfiles/kqDirectory.h"
#include "engine/gfx/image/kqMetaImage.h"

namespace Vyx::Gfx
{

class kqImagePlugin;

// A plug-in registers a fixed set of conversions into the formats' lists once every format
// is known. The helpers add pairs with the first-registration-wins rule; they and the level
// operations are defined with the plug-ins (engine/gfx/image/plugins), the class's
// registration here beside the registry that holds the plug-ins.
class kqImagePlugin : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqImagePlugin, Core::kqObject)
public:
    // A row of a plug-in's table: both directions between two formats found by name.
    struct Conversion
    {
        const char* source;
        const char* destination;
        kqImage2ConvertFunction forward;  // may be null
        kqImage2ConvertFunction backward; // may be null
    };

    // Run by every index build, in plug-in order; adding a pair that exists changes nothing,
    // so running it again is harmless.
    virtual void registerConversions() {}

    // Rows whose formats are missing are skipped; null converters leave a direction out.
    static void registerConversionTable(const Conversion* rows, int32_t count);
    static Core::kqResult registerConversion(kqMetaImage* from, kqMetaImage* to, kqImage2ConvertFunction function);
    // The generic platform conversion both ways between a platform format and its canonical
    // format; canonical formats and those without one are ignored.
    static void registerPlatformConversions(kqMetaImage* format);
    static Core::kqResult convertPlatformLevel(const kqImageLevel& dst, const kqImageLevel& src);
    static Core::kqResult copyLevel(const kqImageLevel& dst, const kqImageLevel& src);
    static bool isBigEndianFormat(const kqMetaImage* format);
    static Core::kqResult swapLevel(const kqImageLevel& level);
    static Core::kqResult swapElements(void* data, uint64_t count, uint32_t elementSize);
    static Core::kqResult tileLevel(const kqImageLevel& dst, const kqImageLevel& src);
    static Core::kqResult untileLevel(const kqImageLevel& dst, const kqImageLevel& src);
};

KQ_DECLARE_OBJECT_LIST(kqImagePluginList, kqImagePlugin)

class kqMetaImageInfo : public Core::kqInfo
{
    KQ_DECLARE_CLASS(kqMetaImageInfo, Core::kqInfo)
public:
    kqMetaImageList* _metaImages;                 // every format, registration order
    Core::kqStringIntHashTable* _metaImagesTable; // name to index in _metaImages
    kqPlatformMetaImageList* _platformMetaImages; // the non-canonical formats
    kqImagePluginList* _imagePlugins;             // one of each plug-in class

    // The registry, null before kqMetaImageInfo registered and after Core shut-down.
    static kqMetaImageInfo* get();
};

} // namespace Vyx::Gfx
