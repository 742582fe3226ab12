#pragma once
// The device's draw: the current vertex array (indexed by the current index array when there
// is one) as runs of GL draw calls, on the programmable path through the program's inputs and
// on the fixed-function path through client arrays, with CPU skinning where the hardware
// cannot and the unpack matrices of packed elements folded in for the time of one draw.
//
// What the draw needs of the device's other parts (programs and constants, textures, the
// matrix stack and its derived constants, the colour state) comes through kqDrawServices, so
// the draw does not depend on how those are built; a part left null is skipped.
#include <cstdint>

#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/math/linear/kqMatrix44.h"

namespace Vyx::Gfx
{

// One input of the current program: a vertex usage and usage index bound at a location.
struct kqDrawProgramInput
{
    uint8_t usage;
    uint8_t usageIndex;
    bool normalized;
    int32_t location;
};

struct kqDrawServices
{
    void* user = nullptr;
    // Programmable path: resolve the variants, set the shaders, select the program and upload
    // the changed constants; the program's inputs (count in *count), null to skip the draw.
    const kqDrawProgramInput* (*prepareProgram)(kqBaseVisualContext* device, int32_t* count, void* user) = nullptr;
    // Fixed-function path: variants resolved, changed constants applied, the fixed-function
    // shader objects applied when dirty.
    void (*prepareFixedFunction)(kqBaseVisualContext* device, void* user) = nullptr;
    void (*bindTextures)(kqBaseVisualContext* device, void* user) = nullptr;
    // The matrix stack (stores and derives its constants); without it the matrix is stored.
    void (*setMatrix)(kqBaseVisualContext* device, uint32_t stack, const Math::kqMatrix44f& m, void* user) = nullptr;
    void (*setHasVertexColor)(kqBaseVisualContext* device, bool on, void* user) = nullptr;
    // The constant colour of kq_color_value, set before the colour array is disabled.
    void (*applyConstantColor)(kqBaseVisualContext* device, void* user) = nullptr;
    bool (*normalizeNormals)(kqBaseVisualContext* device, void* user) = nullptr;
    bool (*texturedMatrixEnabled)(kqBaseVisualContext* device, uint32_t unit, void* user) = nullptr;
};

void kqSetDrawServices(const kqDrawServices* services);
const kqDrawServices& kqGetDrawServices();

// The GL indices and draw calls of count primitives from offset over the runs (pure; the
// device issues them). Index count from the primitive count: POINTS c, LINES 2c, LINE_STRIP
// c + runs, TRIANGLES 3c, strips and fans c + 2 runs.
uint64_t kqDrawIndexCount(KQ_GFX_DRAW primitive, uint32_t count, uint32_t runs);

// The GL mode of a primitive type; false for QUADS and unknown types.
bool kqDrawGlMode(KQ_GFX_DRAW primitive, uint32_t& mode);

} // namespace Vyx::Gfx
