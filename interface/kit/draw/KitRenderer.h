#pragma once
// The render thread's side of the kit: it draws a snapshot's display list over what the
// surface already holds (after the game's layers) through the engine's render device, as
// triangles of position, colour and texture coordinates, blended by alpha, clipped by the
// scissor. It makes each image's texture on first use and deletes it once no image holds its
// pixels any more. Render thread only (it needs the device's GL context).
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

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
    size_t textureCount() const { return _textures.size(); }
    // The draw calls the last draw made.
    size_t drawCalls() const { return _drawCalls; }

private:
    struct Texture
    {
        int32_t handle;
        std::weak_ptr<const void> owner;
    };
    int32_t textureFor(const KitImage& image);
    void dropUnusedTextures();

    Gfx::kqVisualContext& _device;
    Gfx::kqVertexFormat* _plain = nullptr;    // position, colour
    Gfx::kqVertexFormat* _textured = nullptr; // position, colour, texture coordinates
    std::map<const void*, Texture> _textures;
    size_t _drawCalls = 0;
};

} // namespace Vyx::Kit
