#pragma once
// A frame of the game window read back on the render thread at its swap; its PNG through
// FramePng.h.
#include "app/FramePng.h"

namespace vxg {
struct Context;
}

namespace Vyx::App {

// Render thread, the window's context current, the frame still in framebuffer 0. Rows bottom
// first, as GL reads them; RGBA, opaque.
Capture readWindowFrame(vxg::Context* context);

} // namespace Vyx::App
