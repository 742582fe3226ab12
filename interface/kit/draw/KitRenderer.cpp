/*
 * Draws a display list by turning the batcher's batches into triangle draws through the device.
 * Each frame first frees textures whose pixels are gone, then writes the vertices into one of two
 * streams, by whether their batch has an image, and only then walks the batches and draws ranges
 * of those streams. Writing and walking must go through the batches in the same order, since a
 * batch's range is found by counting the vertices before it. The device must outlive the renderer,
 * whose destructor frees the streams and remaining textures through it.
 */
#include "interface/kit/draw/KitRenderer.h"

#include <algorithm>
#include <cstring>

#include "engine/gfx/device/kqGfxDeviceClasses.h"
#include "engine/gfx/device/kqGfxVertexClasses.h"
#include "engine/gfx/device/textures/kqTextures.h"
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
constexpr uint32_t kFirstCapacity = 1024; // vertices: a screen of about 170 quads

void put(uint8_t* at, const float* values, size_t count) { std::memcpy(at, values, count * sizeof(float)); }

} // namespace

KitRenderer::KitRenderer(Gfx::kqVisualContext& device) : _device(device)
{
    const kqVertexElement plain[] = {kPosition, kColour, kEnd};
    const kqVertexElement textured[] = {kPosition, kColour, kUv, kEnd};
    _plain.format = Gfx::kqVertexFormat::create(plain);
    _textured.format = Gfx::kqVertexFormat::create(textured);
    // When either layout fails both formats go, and draw() takes a null format as the sign to draw
    // nothing.
    if (!layOut(_plain) || !layOut(_textured))
    {
        release(_plain);
        release(_textured);
    }
}

KitRenderer::~KitRenderer()
{
    if (Gfx::Textures::kqTextureDevice* t = _device.getTextureDevice())
        for (auto& [key, tex] : _textures)
            t->deleteTexture(tex.handle);
    release(_plain);
    release(_textured);
}

// The element offsets of the format's one stream, as the device reads them.
bool KitRenderer::layOut(Stream& s)
{
    if (!s.format)
        return false;
    const kqVertexElement* position = s.format->findElement(0, 0);
    const kqVertexElement* colour = s.format->findElement(4, 0);
    const kqVertexElement* uv = s.format->findElement(5, 0);
    // fill() writes a vertex as one run of bytes with the position at its start, so a second
    // stream or a shifted position is refused.
    if (!position || !colour || position->_offset != 0 || s.format->getStreamCount() > 1)
        return false;
    s.stride = s.format->getStreamStride(0);
    s.colour = colour->_offset;
    s.uv = uv ? uv->_offset : 0;
    // The last element must end inside the vertex: two floats of uv take 8 bytes, four of colour
    // 16. Otherwise the last vertex would be written past the buffer.
    return s.stride >= (uv ? s.uv + 8u : s.colour + 16u);
}

void KitRenderer::release(Stream& s)
{
    // The array goes before the format it was created with. Nulling both lets the destructor call
    // this again after the constructor has already done so.
    if (s.array)
        _device.deleteVertexArray(s.array);
    s.array = nullptr;
    s.capacity = 0;
    if (s.format)
        s.format->release();
    s.format = nullptr;
}

bool KitRenderer::fill(Stream& s, bool textured, std::span<const KitBatch> batches)
{
    s.used = 0;
    uint32_t needed = 0;
    for (const KitBatch& b : batches)
        if ((b.image != nullptr) == textured)
            needed += uint32_t(b.vertices.size());
    if (needed == 0 || !s.format)
        return false;
    if (needed > s.capacity || !s.array)
    {
        // Doubling keeps a slowly growing frame from making a new array each time: from 1024, a
        // need of 3000 vertices gives 4096.
        uint32_t capacity = std::max(s.capacity, kFirstCapacity);
        while (capacity < needed)
            capacity *= 2;
        if (s.array)
            _device.deleteVertexArray(s.array);
        s.array = _device.createVertexArrayFromData(&capacity, 1, s.format, kTriangles, 0);
        // A failed creation leaves capacity 0 and no array, so the next frame tries again.
        s.capacity = s.array ? capacity : 0;
        if (!s.array)
            return false;
        // The upload below passes a pointer without a length, so the buffer is sized by the
        // array's own size and not by this frame's vertices.
        s.bytes.assign(s.array->_size, 0);
    }
    uint8_t* at = s.bytes.data();
    for (const KitBatch& b : batches)
        if ((b.image != nullptr) == textured)
            for (const KitVertex& v : b.vertices)
            {
                const float position[3] = {v.x, v.y, 0}, colour[4] = {v.r, v.g, v.b, v.a}, uv[2] = {v.u, v.v};
                put(at, position, 3);
                put(at + s.colour, colour, 4);
                if (textured)
                    put(at + s.uv, uv, 2);
                at += s.stride;
            }
    // Bytes past this point may still hold an earlier frame's vertices; no batch's range reaches
    // them.
    s.used = needed;
    return s.array->setPlatformBuffer(s.bytes.data()) == Core::kSuccess;
}

int32_t KitRenderer::textureFor(const KitImage& image)
{
    auto it = _textures.find(image.textureKey());
    // The key is only an address, which can be used again once the pixels are freed, so a match
    // counts only while its owner lives.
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
        // Nothing has entered the map yet, so the handle would be lost if it were not deleted
        // here. The next draw tries the image again.
        t->deleteTexture(handle);
        return -1;
    }
    _textures[image.textureKey()] = {handle, image.textureOwner()};
    ++_texturesMade;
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
            // erase() gives the next entry, so the loop steps forward itself only when it keeps
            // one.
            it = _textures.erase(it);
        }
        else
            ++it;
}

bool KitRenderer::drawsAnything(const DisplayList& list, int32_t width, int32_t height, float scale)
{
    // This is the build that draw() runs, so both agree on what is covered or off the surface, and
    // the device is not touched. A texture that later cannot be made is not foreseen.
    return !_batcher.build(list, width, height, scale).empty();
}

void KitRenderer::draw(const DisplayList& list, int32_t width, int32_t height, float scale)
{
    // Runs before the early return, so that even an empty list frees the textures of images that
    // are gone.
    dropUnusedTextures();
    _drawCalls = 0;
    if (list.size() == 0 || width <= 0 || height <= 0 || !_plain.format || !_textured.format)
        return;
    const std::span<const KitBatch> batches = _batcher.build(list, width, height, scale);
    // Both streams are written whole before the first draw, and each result is kept: if one fails,
    // the other's batches are still drawn.
    const bool plain = fill(_plain, false, batches), textured = fill(_textured, true, batches);
    if (!plain && !textured)
        return;

    _device.resetRenderState();
    _device.setDepthTestState(false);
    _device.setCullFaceState(false);
    bool scissor = false;
    uint32_t plainAt = 0, texturedAt = 0; // each batch's first vertex in its stream
    for (const KitBatch& b : batches)
    {
        const bool isTextured = b.image != nullptr;
        const uint32_t count = uint32_t(b.vertices.size());
        // The position moves on before any of the skips below, so a batch left out does not shift
        // later ones. Plain batches of 6 and 12 vertices with an image batch between them start at
        // 0 and 6 in the plain stream, the image at 0 in its own.
        const uint32_t first = isTextured ? texturedAt : plainAt;
        (isTextured ? texturedAt : plainAt) += count;
        if (!(isTextured ? textured : plain))
            continue; // its stream could not be written
        const int32_t handle = isTextured ? textureFor(*b.image) : -1;
        if (isTextured && handle < 0)
            continue; // its texture could not be made: the image is left out
        if (b.clipped)
        {
            const ScissorBox box = scissorFor(b.clip, scale, height);
            _device.setScissor(box.x, box.y, box.width, box.height);
            _device.setScissorState(1);
            scissor = true;
        }
        else if (scissor)
        {
            _device.setScissorState(0);
            scissor = false;
        }
        // Opaque quads replace what is under them: the rasteriser reads nothing back.
        _device.setBlendingState(!b.opaque);
        // Multiply gives source x destination + destination x (1 - source alpha): an opaque 0.5
        // over 0.8 leaves 0.4. The other mode weighs straight colours by the source's alpha.
        if (b.blend == BlendMode::Multiply)
            _device.setBlendingMode(Gfx::KQ_GFX_BLENDING_FUNCTION_DESTINATION_COLOR,
                                    Gfx::KQ_GFX_BLENDING_FUNCTION_ONE_MINUS_SOURCE_ALPHA);
        else if (!b.opaque)
            _device.setBlendingMode(Gfx::KQ_GFX_BLENDING_FUNCTION_SOURCE_ALPHA,
                                    Gfx::KQ_GFX_BLENDING_FUNCTION_ONE_MINUS_SOURCE_ALPHA);
        if (isTextured)
        {
            _device.getTextureDevice()->setTexture(handle, 0);
            _device.setTextureStageState(0, true);
            _device.setTextureWrap(Gfx::KQ_GFX_TEXTURE_WRAP_CLAMP, Gfx::KQ_GFX_TEXTURE_WRAP_CLAMP, 0);
            _device.setTextureFilter(Gfx::KQ_GFX_TEXTURE_FILTER_LINEAR, Gfx::KQ_GFX_TEXTURE_FILTER_LINEAR, 0);
        }
        else
            _device.setTextureStageState(0, false);
        _device.setVertexArray(isTextured ? _textured.array : _plain.array);
        // The count is in triangles but the start is in vertices: a quad of 6 vertices is 2
        // triangles.
        _device.draw(kTriangles, int32_t(count / 3), int32_t(first));
        ++_drawCalls;
    }
    // The switches are turned off again so that what draws next on this device does not inherit
    // the kit's clip, texture or blending.
    if (scissor)
        _device.setScissorState(0);
    _device.setTextureStageState(0, false);
    _device.setBlendingState(false);
    _device.resetVertexArray();
}

} // namespace Vyx::Kit
