#pragma once
// A display list cut into draws for the two renderers of the kit's layer (the render
// device's on the render thread, plain GL ES 2 on the main thread before the device exists):
// each draw the quads of commands sharing an image, a blend, opacity and a clip, as triangles
// in clip space (x right, y down on screen). Opaque quads (a fill or a wholly opaque image at
// alpha 1, blended normally) draw with blending off, and a command whose pixels all lie under
// opaque quads drawn after it is left out (decision 934); so is one under a cover (the
// scene's view: decision 936). A batch keeps a few rectangles of its quads, so quads of one
// kind apart from each other join one draw (decision 937).
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "interface/kit/draw/DisplayList.h"

namespace Vyx::Kit
{

struct KitVertex
{
    float x, y, r, g, b, a, u, v;
};

struct KitBatch
{
    const KitImage* image = nullptr;
    BlendMode blend = BlendMode::Normal;
    bool opaque = false; // drawn with blending off: it covers what is under it
    bool clipped = false;
    Rect clip;
    // Rectangles holding its quads: a later quad may join it only when nothing drawn since
    // overlaps one.
    static constexpr size_t kAreas = 6;
    std::array<Rect, kAreas> areas;
    size_t areaCount = 0;
    std::vector<KitVertex> vertices;
};

// GL's scissor box of a clip (rows counted from the bottom of a surface `height` pixels high).
struct ScissorBox
{
    int32_t x, y, width, height;
};
ScissorBox scissorFor(const Rect& clip, float scale, int32_t height);

// Whether a command covers its pixels whole: a cover, or a fill or a wholly opaque image at
// alpha 1, not multiplied.
bool coversWhole(const DrawCommand& c);

class KitBatcher
{
public:
    // The list's draws for a width x height pixel surface, points mapped to pixels by `scale`.
    // Valid until the next build; the batches' storage is kept between builds.
    std::span<const KitBatch> build(const DisplayList& list, int32_t width, int32_t height, float scale);
    // Commands of the last build left out, wholly under opaque quads drawn after them.
    size_t hiddenCommands() const { return _hiddenCount; }

private:
    // Marks in _hidden the commands whose pixels all lie under later opaque quads.
    void findHidden(const DisplayList& list, int32_t width, int32_t height, float scale);

    std::vector<KitBatch> _batches;
    size_t _used = 0;
    std::vector<uint8_t> _hidden; // one a command of the last build
    size_t _hiddenCount = 0;
};

} // namespace Vyx::Kit
