#pragma once
// The console skinning kernels behind the Wii vertex blenders: per vertex, the sum over its
// weights (the BLENDINDICES element's _count of them, at most 4) of weight x (position x the
// palette matrix of the weight's index), and likewise the normals with the matrices'
// rotation parts. The four index bytes are read last to first: weight 0 takes byte 3.
// Each layout (P position, N normal, W weight, I index bit widths) is one instance; all read
// and write through locks, so the widths only name the data they are meant for.
#include "engine/gfx/device/vertex/kqVertexFormatOps.h"

namespace Vyx::Gfx
{

#define KQ_WII_BLENDER_LAYOUT(X, NORMALS)                                                                    \
    struct X                                                                                                 \
    {                                                                                                        \
        static constexpr bool kNormals = NORMALS;                                                            \
        static kqResult blend(kqVertexLock& dst, const kqVertexLock& src, const Math::kqMatrix44f* palette,  \
                              uint32_t paletteCount);                                                        \
    };
KQ_WII_BLENDER_LAYOUT(BlenderP32N32W32I8, true)
KQ_WII_BLENDER_LAYOUT(BlenderP32W32I8, false)
KQ_WII_BLENDER_LAYOUT(BlenderP32N16W16I8, true)
KQ_WII_BLENDER_LAYOUT(BlenderP32W16I8, false)
KQ_WII_BLENDER_LAYOUT(BlenderP16N16W16I8, true)
KQ_WII_BLENDER_LAYOUT(BlenderP16W16I8, false)
KQ_WII_BLENDER_LAYOUT(BlenderP16N8W8I8, true)
KQ_WII_BLENDER_LAYOUT(BlenderP16W8I8, false)
#undef KQ_WII_BLENDER_LAYOUT

class kqDoubleBufferedBlenderWii
{
public:
    // Failure, with a report and the destination left part-written, for a source without
    // positions, weights or indices, or an index past the palette.
    template <class Layout>
    static kqResult blend(kqVertexLock& dst, const kqVertexLock& src, const Math::kqMatrix44f* palette,
                          uint32_t paletteCount)
    {
        return Layout::blend(dst, src, palette, paletteCount);
    }
};

} // namespace Vyx::Gfx
