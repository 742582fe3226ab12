#pragma once
// Avatar texture compositing: a piece's colour image tinted texel by texel from the avatar's
// palette through its index image (one byte a texel: 0 untinted, k palette slot k, slot 26
// by the skin curve, the others by an overlay blend), blend images (face paint) pasted by
// their alpha, and the mip levels rebuilt by a 2 x 2 box filter. Colour images are 32 bits a
// pixel: three channels of n bits from the low bits up, alpha above them.
#include <cstdint>
#include <string>

#include "engine/math/linear/kqVector.h"

namespace Vyx::Gfx {
class kqImage2;
}

namespace Vyx::Game {

// "Textures/" + name + ".kqz" (variant 0); the index image, "Textures/" + the name without
// its last 8 characters ("_texture") + "_index_texture.kqz" (variant 1). Built whole; empty
// for variant 1 of a name shorter than its ending.
std::string makeTexturePath(const std::string& name, int32_t variant);
// The own blend layer's texture name: the name without "_texture" + "_blend_texture".
std::string blendLayerName(const std::string& name);

// The per-texel pass over dest (index and blend may be null); answers the palette slots
// used. Nothing is written, and 0 answered, for a dest that is not a 32-bit colour image, a
// blend image of another shape or format than dest, an index image that is not one byte a
// texel or whose sides are not dest's shifted down by a power of two. An index value not
// below count stops the pass (levels not reached keep their old content) and answers 0.
uint32_t compositeImage(Gfx::kqImage2* index, Gfx::kqImage2* dest, const Math::kqVec4f* palette, int32_t count,
                        Gfx::kqImage2* blend);

// The arithmetic of one texel: source channels s (and dest channels d with blend alpha a
// when blended), palette slot k of colour rgb; n bits a channel.
struct TexelTint
{
    int32_t max;
    int32_t half;
    int32_t overlay(int32_t s, int32_t c) const
    {
        return s < half ? (half + 2 * s * c) / max : max - ((max - c) * (max - 2 * (s - half)) + half) / max;
    }
    int32_t paste(int32_t d, int32_t o, int32_t a) const { return (d * (max - a) + o * a + half) / max; }
    // Channel 0, 1 or 2 of the skin curve for skin colour component v.
    static int32_t skin(int32_t channel, int32_t s, float v);
};

} // namespace Vyx::Game
