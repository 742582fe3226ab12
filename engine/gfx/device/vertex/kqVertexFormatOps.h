#pragma once
// The vertex module's seams that other device parts fill: the blender registry chooses a
// format's blender when a format is laid out or changes platform.
#include "engine/gfx/device/kqGfxVertexClasses.h"
#include "engine/gfx/device/vertex/kqVertexLock.h"

namespace Vyx::Gfx
{

// Answers the registered blender with the highest score above 0 for the format (the earlier
// registered on equal scores), or null. Until one is installed formats get no blender.
using kqVertexBlenderChooser = kqVertexBlender* (*)(const kqVertexFormat* format);
void kqSetVertexBlenderChooser(kqVertexBlenderChooser chooser);

// The type table's record of an element's type, or null for 44 and values from 52 on.
const kqVertexTypeInfo* kqGetVertexTypeInfo(uint32_t type);

// Installs the default pack rule behind kqVertexFormatPlatform::calculatePackData (done
// when the first format is laid out; callable again after a test replaced it).
void kqInstallDefaultVertexPackData();

} // namespace Vyx::Gfx

namespace Vyx::Gfx
{
// The GL parts' set-up: each packed element's record gets its unpack matrix (scale on the
// diagonal); a pack shift of 32 or more is refused.
kqResult kqSetupGlElementRecords(const kqVertexFormat* format, void* data, unsigned int* counts,
                                 unsigned int runCount, KQ_GFX_DRAW primitive);
} // namespace Vyx::Gfx
