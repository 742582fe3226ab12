#pragma once
// A kit image: straight RGBA8 pixels (top row first) of a size in points (pixels / scale), and
// for a stretchable image its caps: the left and top columns and rows kept whole, the single
// column and row after them stretched, the rest kept whole. The render thread makes the
// image's texture on first draw; the main thread never touches it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interface/kit/base/KitGeometry.h"

namespace Vyx::Kit
{

class Bundle;

class KitImage
{
public:
    KitImage(int32_t pixelWidth, int32_t pixelHeight, std::vector<uint8_t> rgba, float scale = 1);

    // A PNG file through the engine's readers (they allocate from the engine's pools: the Core
    // is registered); null with `error` set, naming the file, when it cannot be read.
    static std::shared_ptr<KitImage> loadPng(const std::string& path, std::string& error, float scale = 1);
    // PNG bytes already in memory (a fetched page image); `error` then names no file.
    static std::shared_ptr<KitImage> decodePng(const std::vector<uint8_t>& bytes, std::string& error, float scale = 1);
    // A picture of the bundle's folder by file name, decoded once and shared (its pixels, so
    // its texture too) by every load and screen that names it until bundles' files change
    // (BundleCache). Null with `error` empty when the bundle has no such file, else with why
    // it does not read. Any thread; the Core is held while a file is read.
    static std::shared_ptr<const KitImage> bundled(const Bundle& bundle, const std::string& name, std::string& error);
    // A copy sharing the pixels that stretches with the given caps (points).
    std::shared_ptr<KitImage> stretchable(int32_t leftCap, int32_t topCap) const;

    int32_t pixelWidth() const { return _width; }
    int32_t pixelHeight() const { return _height; }
    float scale() const { return _scale; }
    Size size() const { return {float(_width) / _scale, float(_height) / _scale}; }
    int32_t leftCap() const { return _leftCap; }
    int32_t topCap() const { return _topCap; }
    bool isStretchable() const { return _leftCap > 0 || _topCap > 0; }
    // Every pixel's alpha is 255: drawn untinted-alpha, it needs no blending.
    bool isOpaque() const { return _opaque; }
    const std::vector<uint8_t>& pixels() const { return *_pixels; }
    // The identity the render thread keys its texture by: images sharing pixels share it.
    const void* textureKey() const { return _pixels.get(); }
    // Alive while any image shares these pixels: the render thread's texture lives as long.
    std::weak_ptr<const void> textureOwner() const { return _pixels; }

private:
    int32_t _width, _height;
    float _scale;
    std::shared_ptr<const std::vector<uint8_t>> _pixels;
    int32_t _leftCap = 0, _topCap = 0;
    bool _opaque = false;
};

} // namespace Vyx::Kit
