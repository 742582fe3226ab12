#pragma once
// Views of one image level for the tile layouts and the pixel loops.
#include "engine/gfx/image/converters/kqPixelConverters.h"
#include "engine/gfx/image/kqImage2.h"
#include "engine/gfx/image/kqMetaImage.h"
#include "engine/gfx/image/tiling/kqImageTiling.h"

namespace Vyx::Gfx
{

// The platform a level's format is laid out for (DEFAULT for canonical formats).
inline KQ_GFX_PLATFORM kqLevelPlatform(const kqImageLevel& level)
{
    const kqMetaImage* f = level._format;
    return f && !f->isCanonical() ? static_cast<const kqPlatformMetaImage*>(f)->_supportedPlatform
                                  : KQ_GFX_PLATFORM_DEFAULT;
}

inline uint64_t kqLevelPixelCount(const kqImageLevel& level)
{
    return uint64_t(level.getLevelWidth()) * level.getLevelHeight() * level.getLevelDepth();
}

inline kqTileLevelView kqLinearView(const kqImageLevel& level)
{
    const kqMetaImage* f = level._format;
    kqTileLevelView v;
    v.data = level.getLevelData();
    v.width = level.getLevelWidth();
    v.height = level.getLevelHeight();
    v.depth = level.getLevelDepth();
    v.bitsPerPixel = f->getBitsPerPixel();
    v.blockWidth = f->_blockWidth;
    v.blockHeight = f->_blockHeight;
    return v;
}

// The tiled side also carries its tile geometry and the bytes of one row of a tile.
inline kqTileLevelView kqTiledView(const kqImageLevel& level)
{
    const kqMetaImage* f = level._format;
    kqTileLevelView v = kqLinearView(level);
    v.tileWidth = f->_tileWidth;
    v.tileHeight = f->_tileHeight;
    v.tileRowBytes = uint32_t(f->getRowSize(int32_t(f->_tileWidth)));
    return v;
}

inline kqPixelSpan kqLevelSpan(const kqImageLevel& level)
{
    return {level.getLevelData(), level.getLevelWidth(), level.getLevelHeight(), level.getLevelDepth(),
            level.getRowPitch()};
}

} // namespace Vyx::Gfx
