/*
 * Turns one row of format data into the defaults, the reset and the set-up of a pixel-format
 * class. kqDescribePixelFormat writes to the class's meta fields, while kqResetPixelFormat and
 * kqSetUpPixelFormat work on a single format object. No state is kept here between calls. A
 * refused alignment or padding is reported and dropped, and the row's other cells still apply.
 */
#include "engine/gfx/image/formats/kqPixelFormatRow.h"

#include <cstring>

#include "engine/core/object/kqFieldRegistrar.h"
#include "engine/core/system/kqReportHandler.h"
#include "engine/gfx/catalogue/kqGfxEnums.h"

namespace Vyx::Gfx
{

namespace
{
// An inherited field given a new default in this class (the parent keeps its own).
template <class T> void specialise(Core::kqMetaObject* meta, const char* name, T value)
{
    // The value is handed over as an untyped address, so T has to match the field's own storage
    // type: uint16_t for bit counts, uint32_t for the overhead, bool for the flags.
    if (Core::kqMetaField* field = Core::kqSpecialiseInherited(meta, name))
        field->setDefault(static_cast<const void*>(&value));
}

void specialiseBits(Core::kqMetaObject* meta, const char* name, uint16_t value, uint16_t inherited)
{
    // A cell equal to the parent's default adds no field of its own: tileW 1 is skipped, tileW 8
    // gives the class its own _tileWidth.
    if (value != inherited)
        specialise(meta, name, value);
}

const char* className(Core::kqMetaObject* meta)
{
    return meta && meta->getName() ? meta->getName() : "?";
}
} // namespace

void kqDescribePixelFormat(Core::kqMetaObject* meta, const kqPixelFormatRow& row, bool platform)
{
    if (!meta)
        return;
    // The third column has to repeat the parent's default. With a wrong number there, a row asking
    // for exactly that number would be skipped and silently get the parent's value.
    const struct
    {
        const char* name;
        uint16_t value;
        uint16_t inherited;
    } bits[] = {
        {"_bitsRed", row.r, 0},         {"_bitsGreen", row.g, 0},      {"_bitsBlue", row.b, 0},
        {"_bitsAlpha", row.a, 0},       {"_bitsLuminance", row.l, 0},  {"_bitsIndex", row.i, 0},
        {"_bitsDepth", row.d, 0},       {"_bitsStencil", row.s, 0},    {"_bitsCompressed", row.c, 0},
        {"_bitsOther", row.x, 0},       {"_tileWidth", row.tileW, 1},  {"_tileHeight", row.tileH, 1},
        {"_blockWidth", row.blockW, 1}, {"_blockHeight", row.blockH, 1},
    };
    for (const auto& b : bits)
        specialiseBits(meta, b.name, b.value, b.inherited);
    if (row.overhead)
        specialise(meta, "_overheadSize", row.overhead);
    // The tiled layouts are exactly the classes named so.
    if (std::strstr(className(meta), "_tile"))
        specialise(meta, "_isTile", true);
    if (row.fp)
        specialise(meta, "_isFloatingPoint", true);
    if (!platform)
        return;

    // Set for every platform row, even when the value is the default platform. The enum lookup
    // goes onto the specialised field, next to its default.
    if (auto* field = static_cast<Core::kqEnumMetaField*>(Core::kqSpecialiseInherited(meta, "_supportedPlatform")))
    {
        const int32_t value = row.platform;
        field->setDefault(&value);
        field->_getMetaEnumFunction = &kqGetGfxPlatformEnum;
    }
    if (row.canonical)
        if (auto* field = static_cast<Core::kqStringMetaField*>(Core::kqSpecialiseInherited(meta, "_canonicalName")))
            field->setDefault(row.canonical);
    // The row rule aligns to these and divides by the padding: a class that would describe
    // an impossible layout keeps the inherited 1 and says so.
    if (row.alignment != 1)
    {
        if (kqMetaImage::isPowerOfTwo16(row.alignment))
            specialise(meta, "_alignment", row.alignment);
        else
            Core::kqReportHandler::reportError(
                "%s->_alignment %u is not a power of two; the format keeps alignment 1", className(meta),
                unsigned(row.alignment));
    }
    if (row.padding != 1)
    {
        if (row.padding >= 1)
            specialise(meta, "_padding", row.padding);
        else
            Core::kqReportHandler::reportError("%s->_padding 0 would divide rows by zero; the format keeps padding 1",
                                               className(meta));
    }
}

void kqResetPixelFormat(kqPlatformMetaImage& format, const kqPixelFormatRow& row, bool full)
{
    format.setupPlatformAlignment(full);
    // Written after the alignment set-up, so a row value replaces whatever that left in the field;
    // 0 leaves it as it is.
    if (row.platformEnum)
        format._platformEnum = int32_t(row.platformEnum);
    if (row.surfaceEnum)
        format._surfaceEnum = int32_t(row.surfaceEnum);
}

void kqSetUpPixelFormat(kqPlatformMetaImage& format, const kqPixelFormatRow& row)
{
    if (row.noSetup)
        return;
    // Null slots are skipped one by one, so a gap does not hide the names after it.
    for (const char* name : row.also)
        if (name)
            format.registerInCanonical(name);
    // The qualified name calls the base version directly, so an override that uses this helper
    // does not end up calling itself.
    format.kqPlatformMetaImage::setupMetaImage();
}

} // namespace Vyx::Gfx
