#pragma once
// The kit goldens' drawing: a display list through a KitRenderer onto the golden surface,
// cleared to black first, read back top row first.
#include <GLES2/gl2.h>

#include <cstdint>
#include <vector>

#include "engine/gfx/device/tests/support_golden.h"
#include "interface/kit/draw/DisplayList.h"
#include "interface/kit/draw/KitRenderer.h"

namespace Vyx::Kit::Test
{

inline std::vector<uint8_t> drawGoldenList(Gfx::kqVisualContext& device, KitRenderer& renderer, const DisplayList& list)
{
    device.beginScene();
    glViewport(0, 0, Gfx::Test::kGoldenW, Gfx::Test::kGoldenH);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    renderer.draw(list, Gfx::Test::kGoldenW, Gfx::Test::kGoldenH);
    glFinish();
    std::vector<uint8_t> pixels = Gfx::Test::readGoldenSurface();
    device.endScene();
    return pixels;
}

// The view tree under root, snapshot and drawn as above.
inline std::vector<uint8_t> drawGoldenViewTree(Gfx::kqVisualContext& device, View& root)
{
    DisplayList list;
    snapshotViewTree(root, list);
    KitRenderer renderer(device);
    return drawGoldenList(device, renderer, list);
}

} // namespace Vyx::Kit::Test
