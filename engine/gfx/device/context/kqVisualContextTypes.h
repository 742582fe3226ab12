#pragma once
// The plain records the render device's open and copy operations take.
#include <cstdint>

#include "engine/gfx/device/kqGfxDeviceEnums.h"

namespace Vyx::Gfx
{

class kqImage2;
class kqMetaImage;

// What a surface is configured from.
struct kqSurfaceDescription
{
    kqMetaImage* _format = nullptr;
    int32_t _width = 0, _height = 0;
    KQ_GFX_MULTISAMPLE_TYPE _sampleType = KQ_GFX_MULTISAMPLE_TYPE(0);
    bool _isColorSurface = true;
    const char* _name = nullptr;
};

// What the window hands the device to open it. The three leading fields are those the
// display library's own video format holds (the window reads only them).
struct kqVideoFormat
{
    const char* _windowName = nullptr;
    int32_t _width = -1; // -1: the window's own size
    int32_t _height = -1;
    KQ_GFX_MULTISAMPLE_TYPE _sampleType = KQ_GFX_MULTISAMPLE_TYPE(0);
    bool _secondVariantTable = false; // pick the pixel formats' second variant table
    const char* _colorFormatName = nullptr; // none: "r5g6b5"
    const char* _depthFormatName = nullptr; // none: "d16"
    void* _context = nullptr;               // an existing vxg context to adopt
    uint32_t _colorRenderbuffer = 0, _depthRenderbuffer = 0;
};


// The free physical memory in bytes.
uint64_t kqGetAvailableMemory();

} // namespace Vyx::Gfx
