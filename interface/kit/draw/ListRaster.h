#pragma once
// A display list drawn on the CPU into an image, as the render thread draws it on the screen
// (pixel centres inside a quad, clips rounded out to whole pixels, images sampled bilinear
// with their edges clamped, source over or multiply), onto transparent pixels. What renders
// a view into an image, and a mask's content before the mask is applied (decision 916).
#include <cstdint>
#include <memory>
#include <vector>

namespace Vyx::Kit
{

class DisplayList;
class KitImage;
class View;

// Straight RGBA8 pixels, top row first, of width x height pixels (points x scale); empty for
// a size of 0 or under, or past 8192 a side.
std::vector<uint8_t> rasterizeList(const DisplayList& list, int32_t width, int32_t height, float scale = 1);

// The view and its subviews drawn as though it were the window (its own place at the origin),
// an image of its bounds' size; null for an empty view.
std::shared_ptr<KitImage> renderViewToImage(View& view, float scale = 1);

} // namespace Vyx::Kit
