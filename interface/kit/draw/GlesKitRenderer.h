#pragma once
// The kit's layer in plain OpenGL ES 2, for the main thread before the render device exists
// (the window shows the start-up screen while the game's world comes up, decision 454): the
// same draws as KitRenderer (KitBatcher), blended and clipped the same way, with a program,
// a vertex buffer and textures of its own. Each draw leaves GL's bindings and switches as a
// fresh context has them, so the render device that later opens on the same context finds no
// state of it. The context must be current on the calling thread for every call, the
// destructor too.
#include <cstdint>
#include <map>
#include <memory>

#include "interface/kit/draw/KitBatches.h"

namespace Vyx::Kit
{

class GlesKitRenderer
{
public:
    GlesKitRenderer() = default;
    ~GlesKitRenderer();
    GlesKitRenderer(const GlesKitRenderer&) = delete;
    GlesKitRenderer& operator=(const GlesKitRenderer&) = delete;

    // Over the bound framebuffer (viewport set by the caller); false when the program could
    // not be built (reported once on standard error; nothing is drawn).
    bool draw(const DisplayList& list, int32_t width, int32_t height, float scale = 1);
    size_t textureCount() const { return _textures.size(); }
    size_t drawCalls() const { return _drawCalls; }

private:
    struct Texture
    {
        uint32_t name;
        std::weak_ptr<const void> owner;
    };
    bool ready();
    uint32_t textureFor(const KitImage& image);
    void dropUnusedTextures();

    uint32_t _program = 0, _buffer = 0;
    int32_t _texturedAt = -1, _pictureAt = -1;
    bool _failed = false;
    std::map<const void*, Texture> _textures;
    KitBatcher _batcher;
    size_t _drawCalls = 0;
};

} // namespace Vyx::Kit
