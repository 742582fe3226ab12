/*
 * Paints a display list in software, command after command in list order, so that later ones land
 * on top of earlier ones. Colours stay straight (not premultiplied) floats until the end, so
 * rounding to bytes happens once and not at each layer. renderViewToImage() feeds it a snapshot of
 * a view tree and wraps the pixels in an image of the same scale.
 */
#include "interface/kit/draw/ListRaster.h"

#include <algorithm>
#include <cmath>

#include "interface/kit/draw/DisplayList.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/view/View.h"

namespace Vyx::Kit
{

namespace
{

// At this limit the float buffer of a square image already takes 1 GiB.
constexpr int32_t kMaxSide = 8192;

// The blending loops index r, g and b from the address of r, so their order must stay.
struct Rgba
{
    float r, g, b, a;
};

// Clamping repeats the edge pixels outwards; the image must have at least one pixel a side.
Rgba texel(const KitImage& image, int32_t x, int32_t y)
{
    x = std::clamp(x, 0, image.pixelWidth() - 1);
    y = std::clamp(y, 0, image.pixelHeight() - 1);
    const uint8_t* p = &image.pixels()[(size_t(y) * size_t(image.pixelWidth()) + size_t(x)) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

Rgba sample(const KitImage& image, float u, float v)
{
    // Texel centres lie at half coordinates, hence the 0.5. In an image 2 wide, u = 0.5 gives x =
    // 0.5, an even mix of texels 0 and 1; u = 0 gives -0.5, where both neighbours clamp to texel
    // 0.
    const float x = u * float(image.pixelWidth()) - 0.5f, y = v * float(image.pixelHeight()) - 0.5f;
    const float fx = std::floor(x), fy = std::floor(y);
    const float tx = x - fx, ty = y - fy;
    const int32_t ix = int32_t(fx), iy = int32_t(fy);
    const Rgba a = texel(image, ix, iy), b = texel(image, ix + 1, iy), c = texel(image, ix, iy + 1),
               d = texel(image, ix + 1, iy + 1);
    auto mix = [&](float pa, float pb, float pc, float pd)
    { return (pa * (1 - tx) + pb * tx) * (1 - ty) + (pc * (1 - tx) + pd * tx) * ty; };
    return {mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g), mix(a.b, b.b, c.b, d.b), mix(a.a, b.a, c.a, d.a)};
}

uint8_t toByte(float v) { return uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

} // namespace

std::vector<uint8_t> rasterizeList(const DisplayList& list, int32_t width, int32_t height, float scale)
{
    // Written as !(scale > 0) so that NaN is refused too.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || !(scale > 0))
        return {};
    std::vector<float> px(size_t(width) * size_t(height) * 4, 0.0f);
    for (const DrawCommand& c : list.commands())
    {
        if (c.kind == DrawCommand::Kind::Cover)
            continue; // its pixels are not the kit's
        // Pixels whose centres lie in the quad, cut by the clip rounded out.
        float x0 = c.rect.minX() * scale, x1 = c.rect.maxX() * scale;
        float y0 = c.rect.minY() * scale, y1 = c.rect.maxY() * scale;
        int32_t cx0 = 0, cy0 = 0, cx1 = width, cy1 = height;
        if (c.clipped)
        {
            cx0 = std::max(0, int32_t(std::floor(c.clip.minX() * scale)));
            cy0 = std::max(0, int32_t(std::floor(c.clip.minY() * scale)));
            cx1 = std::min(width, int32_t(std::ceil(c.clip.maxX() * scale)));
            cy1 = std::min(height, int32_t(std::ceil(c.clip.maxY() * scale)));
        }
        // The end is exclusive and rounded like the start, so quads sharing an edge neither
        // overlap nor leave a gap: an edge at 10.25 gives pixel 10, one at 10.75 gives 11.
        const int32_t px0 = std::max(cx0, int32_t(std::ceil(x0 - 0.5f))), px1 = std::min(cx1, int32_t(std::ceil(x1 - 0.5f)));
        const int32_t py0 = std::max(cy0, int32_t(std::ceil(y0 - 0.5f))), py1 = std::min(cy1, int32_t(std::ceil(y1 - 0.5f)));
        for (int32_t y = py0; y < py1; ++y)
            for (int32_t x = px0; x < px1; ++x)
            {
                Rgba s{c.colour.r, c.colour.g, c.colour.b, c.colour.a};
                if (c.image)
                {
                    // Measured from the unrounded edges. A quad of no width or height has no
                    // pixels in the loop, so this never divides by zero.
                    const float fu = (float(x) + 0.5f - x0) / (x1 - x0), fv = (float(y) + 0.5f - y0) / (y1 - y0);
                    const Rgba t = sample(*c.image, c.u0 + (c.u1 - c.u0) * fu, c.v0 + (c.v1 - c.v0) * fv);
                    s = {s.r * t.r, s.g * t.g, s.b * t.b, s.a * t.a};
                }
                float* d = &px[(size_t(y) * size_t(width) + size_t(x)) * 4];
                if (c.blend == BlendMode::Multiply)
                {
                    // The colour multiplies what is there, in proportion to its alpha.
                    for (int k = 0; k < 3; ++k)
                        d[k] *= 1 - s.a + s.a * (&s.r)[k];
                    continue;
                }
                // Dividing by the resulting alpha keeps the colour straight: white at 0.5 over a
                // transparent pixel stays white with alpha 0.5.
                const float outA = s.a + d[3] * (1 - s.a);
                for (int k = 0; k < 3; ++k)
                    d[k] = outA > 0 ? ((&s.r)[k] * s.a + d[k] * d[3] * (1 - s.a)) / outA : 0;
                // Stored last, because the loop above still needs the old alpha.
                d[3] = outA;
            }
    }
    std::vector<uint8_t> out(px.size());
    std::transform(px.begin(), px.end(), out.begin(), toByte);
    return out;
}

std::shared_ptr<KitImage> renderViewToImage(View& view, float scale)
{
    const Rect b = view.bounds();
    // Rounded up so that a partial pixel is kept: 10.5 points at scale 1 make 11 pixels.
    const int32_t w = int32_t(std::ceil(b.size.width * scale)), h = int32_t(std::ceil(b.size.height * scale));
    DisplayList list;
    snapshotViewTree(view, list);
    std::vector<uint8_t> px = rasterizeList(list, w, h, scale);
    // Also empty for a side past the limit or a scale not above 0, so those give null as well.
    if (px.empty())
        return nullptr;
    return std::make_shared<KitImage>(w, h, std::move(px), scale);
}

} // namespace Vyx::Kit
