#include "interface/kit/draw/KitRenderer.h"

#include <algorithm>
#include <cmath>

#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/gfx/device/kqGfxVertexClasses.h"
#include "engine/gfx/device/textures/kqTextures.h"
#include "engine/gfx/device/vertex/kqVertexLock.h"
#include "engine/gfx/image/kqMetaImage.h"
#include "interface/kit/draw/DisplayList.h"
#include "interface/kit/draw/KitImage.h"

namespace Vyx::Kit
{

namespace
{

using Gfx::kqVertexElement;

// Element tables: FLOAT3 position, FLOAT4 colour, FLOAT2 texture coordinates, the end.
const kqVertexElement kPosition{2, 0, 0, 3, 0, 0, 0, 0, 0, 0};
const kqVertexElement kColour{3, 0, 0, 4, 4, 0, 0, 0, 0, 0};
const kqVertexElement kUv{1, 0, 0, 2, 5, 0, 0, 0, 0, 0};
const kqVertexElement kEnd{44, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr auto kTriangles = Gfx::KQ_GFX_DRAW(3);

struct Vertex
{
    float x, y, r, g, b, a, u, v;
};

// One draw: the quads of a run of commands that share a texture and a clip.
struct Batch
{
    const KitImage* image = nullptr;
    BlendMode blend = BlendMode::Normal;
    bool clipped = false;
    Rect clip;
    std::vector<Vertex> vertices;
    Rect bounds; // of its quads
};

bool sameRun(const Batch& b, const DrawCommand& c)
{
    return b.image == c.image && b.blend == c.blend && b.clipped == c.clipped && (!c.clipped || b.clip == c.clip);
}

// Whether two rectangles share any area (touching edges share no pixel centre).
bool overlaps(const Rect& a, const Rect& b)
{
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

Rect spanning(const Rect& a, const Rect& b)
{
    const float x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
    return {x0, y0, std::max(a.maxX(), b.maxX()) - x0, std::max(a.maxY(), b.maxY()) - y0};
}

// The batch a command joins: the latest of its kind that no later batch draws over where
// the command lies (a quad moved under ones it does not touch draws the same pixels);
// null when the command must start a batch of its own (decision 1471).
Batch* batchFor(std::vector<Batch>& batches, const DrawCommand& c)
{
    for (size_t i = batches.size(); i-- > 0;)
    {
        if (sameRun(batches[i], c))
            return &batches[i];
        if (overlaps(batches[i].bounds, c.rect))
            return nullptr;
    }
    return nullptr;
}

} // namespace

KitRenderer::KitRenderer(Gfx::kqVisualContext& device) : _device(device)
{
    const kqVertexElement plain[] = {kPosition, kColour, kEnd};
    const kqVertexElement textured[] = {kPosition, kColour, kUv, kEnd};
    _plain = Gfx::kqVertexFormat::create(plain);
    _textured = Gfx::kqVertexFormat::create(textured);
}

KitRenderer::~KitRenderer()
{
    if (Gfx::Textures::kqTextureDevice* t = _device.getTextureDevice())
        for (auto& [key, tex] : _textures)
            t->deleteTexture(tex.handle);
    if (_plain)
        _plain->release();
    if (_textured)
        _textured->release();
}

int32_t KitRenderer::textureFor(const KitImage& image)
{
    auto it = _textures.find(image.textureKey());
    if (it != _textures.end() && !it->second.owner.expired())
        return it->second.handle;
    Gfx::Textures::kqTextureDevice* t = _device.getTextureDevice();
    if (!t)
        return -1;
    if (it != _textures.end())
    {
        t->deleteTexture(it->second.handle); // a new image took freed pixels' address
        _textures.erase(it);
    }
    const int32_t handle = t->createTexture(image.pixelWidth(), image.pixelHeight(),
                                            Gfx::kqMetaImage::findByName("r8g8b8a8_zorva"), 0, 0, 1, 1);
    if (handle < 0)
        return -1;
    const std::vector<uint8_t>& px = image.pixels();
    if (!t->setTextureSource(handle, px.data(), px.size()))
    {
        t->deleteTexture(handle);
        return -1;
    }
    _textures[image.textureKey()] = {handle, image.textureOwner()};
    return handle;
}

void KitRenderer::dropUnusedTextures()
{
    Gfx::Textures::kqTextureDevice* t = _device.getTextureDevice();
    for (auto it = _textures.begin(); it != _textures.end();)
        if (it->second.owner.expired())
        {
            if (t)
                t->deleteTexture(it->second.handle);
            it = _textures.erase(it);
        }
        else
            ++it;
}

void KitRenderer::draw(const DisplayList& list, int32_t width, int32_t height, float scale)
{
    dropUnusedTextures();
    _drawCalls = 0;
    if (list.size() == 0 || width <= 0 || height <= 0 || !_plain || !_textured)
        return;
    // Points to clip space: x right, y down on screen.
    const float sx = 2.0f * scale / float(width), sy = -2.0f * scale / float(height);
    std::vector<Batch> batches;
    for (const DrawCommand& c : list.commands())
    {
        Batch* batch = batchFor(batches, c);
        if (!batch)
            batch = &batches.emplace_back(Batch{c.image, c.blend, c.clipped, c.clip, {}, c.rect});
        batch->bounds = spanning(batch->bounds, c.rect);
        const Rect& r = c.rect;
        const float x0 = r.minX() * sx - 1, x1 = r.maxX() * sx - 1, y0 = r.minY() * sy + 1, y1 = r.maxY() * sy + 1;
        Colour k = c.colour;
        if (c.blend == BlendMode::Multiply)
        {
            // dst x (colour x alpha) + dst x (1 - alpha): the colour is premultiplied here.
            k.r *= k.a, k.g *= k.a, k.b *= k.a;
        }
        const Vertex tl{x0, y0, k.r, k.g, k.b, k.a, c.u0, c.v0}, tr{x1, y0, k.r, k.g, k.b, k.a, c.u1, c.v0};
        const Vertex bl{x0, y1, k.r, k.g, k.b, k.a, c.u0, c.v1}, br{x1, y1, k.r, k.g, k.b, k.a, c.u1, c.v1};
        batch->vertices.insert(batch->vertices.end(), {tl, bl, tr, tr, bl, br});
    }

    _device.resetRenderState();
    _device.setDepthTestState(false);
    _device.setCullFaceState(false);
    _device.setBlendingState(true);
    _device.setBlendingMode(Gfx::KQ_GFX_BLENDING_FUNCTION_SOURCE_ALPHA, Gfx::KQ_GFX_BLENDING_FUNCTION_ONE_MINUS_SOURCE_ALPHA);
    std::vector<Gfx::kqVertexBuffer*> buffers;
    std::vector<Gfx::kqVertexArray*> arrays;
    bool scissor = false;
    for (const Batch& b : batches)
    {
        const bool textured = b.image != nullptr;
        int32_t handle = textured ? textureFor(*b.image) : -1;
        if (textured && handle < 0)
            continue; // its texture could not be made: the image is left out
        if (b.clipped)
        {
            // GL's scissor counts rows from the bottom.
            const int32_t x = int32_t(std::floor(b.clip.minX() * scale)), top = int32_t(std::floor(b.clip.minY() * scale));
            const int32_t w = int32_t(std::ceil(b.clip.maxX() * scale)) - x;
            const int32_t h = int32_t(std::ceil(b.clip.maxY() * scale)) - top;
            _device.setScissor(x, height - top - h, std::max(0, w), std::max(0, h));
            _device.setScissorState(1);
            scissor = true;
        }
        else if (scissor)
        {
            _device.setScissorState(0);
            scissor = false;
        }
        if (b.blend == BlendMode::Multiply)
            _device.setBlendingMode(Gfx::KQ_GFX_BLENDING_FUNCTION_DESTINATION_COLOR,
                                    Gfx::KQ_GFX_BLENDING_FUNCTION_ONE_MINUS_SOURCE_ALPHA);
        else
            _device.setBlendingMode(Gfx::KQ_GFX_BLENDING_FUNCTION_SOURCE_ALPHA,
                                    Gfx::KQ_GFX_BLENDING_FUNCTION_ONE_MINUS_SOURCE_ALPHA);
        if (textured)
        {
            _device.getTextureDevice()->setTexture(handle, 0);
            _device.setTextureStageState(0, true);
            _device.setTextureWrap(Gfx::KQ_GFX_TEXTURE_WRAP_CLAMP, Gfx::KQ_GFX_TEXTURE_WRAP_CLAMP, 0);
            _device.setTextureFilter(Gfx::KQ_GFX_TEXTURE_FILTER_LINEAR, Gfx::KQ_GFX_TEXTURE_FILTER_LINEAR, 0);
        }
        else
            _device.setTextureStageState(0, false);
        Gfx::kqVertexFormat* format = textured ? _textured : _plain;
        const uint32_t count = uint32_t(b.vertices.size());
        Gfx::kqVertexBuffer* buffer = Gfx::kqVertexBuffer::createStreams(&count, 1, format, kTriangles);
        if (!buffer)
            continue;
        buffers.push_back(buffer);
        Gfx::kqVertexLock lock;
        if (buffer->lock(lock, Gfx::kqVertexLock::kWrite) != Core::kSuccess)
            continue;
        Gfx::kqVertexIterator p = lock.begin(0, 0), k = lock.begin(4, 0), w = lock.begin(5, 0);
        for (const Vertex& v : b.vertices)
        {
            p.write(Math::kqVec4f{v.x, v.y, 0, 1}), p.next();
            k.write(Math::kqVec4f{v.r, v.g, v.b, v.a}), k.next();
            if (textured)
                w.write(Math::kqVec4f{v.u, v.v, 0, 1}), w.next();
        }
        buffer->unlock(lock);
        Gfx::kqVertexArray* array =
            _device.createVertexArrayFromData(buffer->getRunCounts(), buffer->getRunCount(), buffer->_format, kTriangles, 0);
        if (!array)
            continue;
        array->setBuffer(buffer);
        arrays.push_back(array);
        _device.setVertexArray(array);
        _device.draw(kTriangles, int32_t(count / 3), 0);
        ++_drawCalls;
    }
    if (scissor)
        _device.setScissorState(0);
    _device.setTextureStageState(0, false);
    _device.setBlendingState(false);
    _device.resetVertexArray();
    for (Gfx::kqVertexArray* a : arrays)
        _device.deleteVertexArray(a);
    for (Gfx::kqVertexBuffer* b : buffers)
        b->release();
}

} // namespace Vyx::Kit
