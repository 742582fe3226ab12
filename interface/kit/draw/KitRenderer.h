#pragma once
// The render thread's side of the kit: it draws a snapshot's display list over what the
// surface already holds (after the game's layers) through the engine's render device, as
// triangles of position, colour and texture coordinates, blended by alpha, clipped by the
// scissor. It makes each image's texture on first use and deletes it once no image holds its
// pixels any more. Its two vertex arrays (fills; image quads) stay from frame to frame, grown
// when a frame needs more, and are written in the device's layout directly. Render thread
// only (it needs the device's GL context).
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "interface/kit/draw/KitBatches.h"

namespace Vyx::Gfx
{
class kqVertexArray;
class kqVertexBuffer;
class kqVertexFormat;
class kqVisualContext;
} // namespace Vyx::Gfx

namespace Vyx::Kit
{

class DisplayList;
class KitImage;

class KitRenderer
{
public:
    explicit KitRenderer(Gfx::kqVisualContext& device);
    ~KitRenderer();
    KitRenderer(const KitRenderer&) = delete;
    KitRenderer& operator=(const KitRenderer&) = delete;

    // Points map to pixels by `scale`; the surface is width x height pixels.
    void draw(const DisplayList& list, int32_t width, int32_t height, float scale = 1);
    // Whether draw() would put any pixel on the surface: false for a list of covers, of
    // commands off the surface and of ones under covers (what the window shows then is what
    // was under the kit).
    bool drawsAnything(const DisplayList& list, int32_t width, int32_t height, float scale = 1);
    size_t textureCount() const { return _textures.size(); }
    // Textures made (pixels uploaded) since the renderer began: a frame of unchanged images
    // makes none.
    size_t texturesMade() const { return _texturesMade; }
    // The draw calls the last draw made.
    size_t drawCalls() const { return _drawCalls; }
    // The commands the last draw left out, wholly under opaque quads drawn after them.
    size_t hiddenCommands() const { return _batcher.hiddenCommands(); }

private:
    struct Texture
    {
        int32_t handle;
        std::weak_ptr<const void> owner;
    };
    // One format's persistent array: its vertices' bytes, written in place each frame.
    struct Stream
    {
        Gfx::kqVertexFormat* format = nullptr;
        Gfx::kqVertexArray* array = nullptr;
        uint32_t capacity = 0; // vertices the array holds
        uint32_t stride = 0, colour = 0, uv = 0; // bytes: the vertex, the elements' offsets
        std::vector<uint8_t> bytes;
        uint32_t used = 0; // this frame's vertices
    };
    int32_t textureFor(const KitImage& image);
    void dropUnusedTextures();
    bool layOut(Stream& stream);
    // Writes this frame's vertices of the batches drawn from it; false when none can be drawn.
    bool fill(Stream& stream, bool textured, std::span<const KitBatch> batches);
    void release(Stream& stream);

    Gfx::kqVisualContext& _device;
    Stream _plain;    // position, colour
    Stream _textured; // position, colour, texture coordinates
    KitBatcher _batcher;
    std::map<const void*, Texture> _textures;
    size_t _drawCalls = 0;
    size_t _texturesMade = 0;
};

} // namespace Vyx::Kit
