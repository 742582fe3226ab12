/*
 * Holds an image's RGBA pixels and makes them from PNG data. The pixels sit behind a shared
 * pointer to const data, so a copy of an image shares them. bundled() looks a resource up through
 * a cache and loads it with loadPng, which reads the file and hands its bytes to decodePng; there
 * the engine's reader fills a sink, and toRgba turns the rows over and widens them to four
 * channels.
 */
#include "interface/kit/draw/KitImage.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/core/system/kqCore.h"
#include "engine/gfx/image/files/kqImageDecode.h"
#include "interface/kit/foundation/BundleCache.h"

namespace Vyx::Kit
{

// A scale that is zero, negative or not a number becomes 1.
KitImage::KitImage(int32_t pixelWidth, int32_t pixelHeight, std::vector<uint8_t> rgba, float scale)
    : _width(pixelWidth), _height(pixelHeight), _scale(scale > 0 ? scale : 1),
      _pixels(std::make_shared<const std::vector<uint8_t>>(std::move(rgba)))
{
    // The pixels never change after this, so the scan is made once (it stops at the first
    // see-through pixel: a glyph atlas stops at once).
    const std::vector<uint8_t>& px = *_pixels;
    // A side of zero or less gives a count of 0, and the image is then not opaque; cast directly,
    // a negative side would become a huge count.
    const size_t count = _width > 0 && _height > 0 ? size_t(_width) * size_t(_height) : 0;
    // Too few bytes for the size also means not opaque, which keeps the scan below inside the
    // buffer.
    _opaque = count > 0 && px.size() >= count * 4;
    for (size_t i = 0; _opaque && i < count; ++i)
        _opaque = px[i * 4 + 3] == 255;
}

std::shared_ptr<KitImage> KitImage::stretchable(int32_t leftCap, int32_t topCap) const
{
    auto copy = std::make_shared<KitImage>(*this);
    // The caps are held within the image's size in points: a left cap of 40 on an image 30 points
    // wide becomes 30.
    copy->_leftCap = std::clamp(leftCap, 0, int32_t(size().width));
    copy->_topCap = std::clamp(topCap, 0, int32_t(size().height));
    return copy;
}

namespace
{

// Straight RGBA8, top row first, from what the PNG reader lays out (rows bottom first).
bool toRgba(const Gfx::kqImageBufferSink& sink, std::vector<uint8_t>& out, std::string& error)
{
    const std::string f = sink.format ? sink.format : "";
    const uint32_t w = sink.width, h = sink.height;
    // at() throws on an empty list, so decodePng checks for data before it calls this.
    const std::vector<uint8_t>& in = sink.data.at(0);
    const size_t stride = size_t(Gfx::kqImageBufferSink::rowBytes(sink.format, w));
    out.assign(size_t(w) * h * 4, 0);
    for (uint32_t y = 0; y < h; ++y)
    {
        // With h = 3, output row 0 reads stored row 2, and output row 2 reads stored row 0.
        const uint8_t* row = in.data() + size_t(h - 1 - y) * stride;
        uint8_t* o = out.data() + size_t(y) * w * 4;
        for (uint32_t x = 0; x < w; ++x, o += 4)
        {
            if (f == "r8g8b8a8")
                std::memcpy(o, row + 4 * x, 4);
            else if (f == "r8g8b8")
                o[0] = row[3 * x], o[1] = row[3 * x + 1], o[2] = row[3 * x + 2], o[3] = 255;
            else if (f == "l8")
                o[0] = o[1] = o[2] = row[x], o[3] = 255;
            else if (f == "l8a8")
                o[0] = o[1] = o[2] = row[2 * x], o[3] = row[2 * x + 1];
            else if (f == "p8_r8g8b8a8" || f == "p4_r8g8b8a8")
            {
                // Four-bit rows hold two pixels a byte, the even one in the low half: 0xA3 gives
                // index 3, then 10.
                uint32_t index = f[1] == '8' ? row[x] : (x & 1 ? row[x / 2] >> 4 : row[x / 2] & 0x0F);
                // An entry is four bytes, so index 5 needs a palette of at least 24.
                if (size_t(index) * 4 + 4 > sink.palette.size())
                {
                    error = "palette index past the palette";
                    return false;
                }
                std::memcpy(o, sink.palette.data() + index * 4, 4);
            }
            else
            {
                error = "PNG pixel format " + f + " not taken by the kit";
                return false;
            }
        }
    }
    return true;
}

} // namespace

std::shared_ptr<KitImage> KitImage::loadPng(const std::string& path, std::string& error, float scale)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        error = path + ": cannot be opened";
        return nullptr;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::shared_ptr<KitImage> image = decodePng(bytes, error, scale);
    // decodePng knows only the bytes, so the path is put in front of its reason here.
    if (!image)
        error = path + ": " + error;
    return image;
}

std::shared_ptr<const KitImage> KitImage::bundled(const Bundle& bundle, const std::string& name, std::string& error)
{
    static BundleCache<KitImage> cache;
    error.clear();
    // The directory is part of the key, so equal names in two bundles stay apart.
    return cache.find(bundle.directory() + '/' + name, [&]() -> std::shared_ptr<const KitImage> {
        const std::string path = bundle.pathForResource(name, "");
        // A resource that is not found answers null with error left empty, unlike one that fails
        // to load.
        if (path.empty())
            return nullptr;
        Core::kqCoreRegister(Core::kqCoreHeaderVersion); // the engine's reader allocates from its pools
        // The result is kept in a variable so that the unregister runs whether or not there is an
        // image.
        std::shared_ptr<const KitImage> image = loadPng(path, error);
        Core::kqCoreUnregister();
        return image;
    });
}

std::shared_ptr<KitImage> KitImage::decodePng(const std::vector<uint8_t>& bytes, std::string& error, float scale)
{
    Gfx::kqMemoryByteSource source(bytes.data(), bytes.size());
    Gfx::kqImageBufferSink sink;
    Gfx::kqImageReadStatus status = Gfx::kqReadPng(source, sink);
    if (!status.ok())
    {
        error = std::string(status.problem) + " (byte " + std::to_string(status.offset) + ")";
        return nullptr;
    }
    std::vector<uint8_t> rgba;
    if (sink.data.empty() || !toRgba(sink, rgba, error))
    {
        // toRgba gives its own reason for a format or palette it refuses; this one is for a sink
        // without data.
        if (error.empty())
            error = "no pixels";
        return nullptr;
    }
    return std::make_shared<KitImage>(int32_t(sink.width), int32_t(sink.height), std::move(rgba), scale);
}

} // namespace Vyx::Kit
