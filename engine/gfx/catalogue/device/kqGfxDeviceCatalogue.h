#pragma once
// The render-device, shader, texture, surface, vertex and index classes of the graphics
// library, for the library's register-all: each declares getClassMetaSafe.
#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/gfx/device/kqGfxVertexClasses.h"
#include "engine/gfx/device/kqVertexTypes.h"
