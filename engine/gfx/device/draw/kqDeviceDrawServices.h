#pragma once
// The draw's services over the device's own parts: the shader records' program selection
// and constant upload (with the program's inputs), the texture records' binding, the
// device's matrix stack and the fixed-function shader objects.
#include "engine/gfx/device/draw/kqDrawPath.h"

namespace Vyx::Gfx
{

// The services for devices whose shader and texture records are open (their _textureSide).
const kqDrawServices* kqGetDeviceDrawServices();

} // namespace Vyx::Gfx
