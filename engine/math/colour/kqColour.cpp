// Colour packing, unpacking and conversion of the float, double and byte vectors.
#include "engine/math/linear/kqVector.h"

#include <cmath>
#include <type_traits>

namespace Vyx::Math
{

namespace
{
// Separates the formats that store alpha. The kqVec4 code takes w from the packed value for these
// alone.
constexpr bool isFourByte(int32_t f)
{
    return f == KQ_MATH_COLORSPACE_FORMAT_ABGR || f == KQ_MATH_COLORSPACE_FORMAT_RGBA ||
           f == KQ_MATH_COLORSPACE_FORMAT_ARGB || f == KQ_MATH_COLORSPACE_FORMAT_BGRA;
}
constexpr bool isThreeByte(int32_t f) { return f == KQ_MATH_COLORSPACE_FORMAT_BGR || f == KQ_MATH_COLORSPACE_FORMAT_RGB; }

// Byte positions of R, G, B, A in a packed value (-1: not stored); false for HSV and unknown.
bool layoutOf(int32_t f, int (&pos)[4])
{
    // Indexed directly by the format value, so the rows must stay in the order of the enum's
    // values; the row of -1 keeps BGRA at index 6.
    static const int kLayouts[7][4] = {
        {3, 2, 1, 0},   // ABGR
        {0, 1, 2, 3},   // RGBA
        {1, 2, 3, 0},   // ARGB
        {2, 1, 0, -1},  // BGR
        {0, 1, 2, -1},  // RGB
        {-1, -1, -1, -1},
        {2, 1, 0, 3},   // BGRA
    };
    // The range test guards the table lookup below. On refusal pos stays unset, so callers must
    // check the result before using it.
    if (f < 0 || f > 6 || f == KQ_MATH_COLORSPACE_FORMAT_HSV)
        return false;
    for (int i = 0; i < 4; ++i)
        pos[i] = kLayouts[f][i];
    return true;
}

// Shifts each component to its layout byte and ORs them: R 255, G 128, B 0, A 255 as ABGR gives
// 0xFF8000FF. A format without a layout gives 0, the same as black with zero alpha, so the result
// alone does not show a refusal.
uint32_t packBytes(int32_t f, const uint8_t (&rgba)[4])
{
    int pos[4];
    if (!layoutOf(f, pos))
        return 0;
    uint32_t v = 0;
    // Skipping -1 avoids a negative shift and leaves the top byte 0 in the three-byte formats.
    for (int i = 0; i < 4; ++i)
        if (pos[i] >= 0)
            v |= uint32_t(rgba[i]) << (8 * pos[i]);
    return v;
}

// R, G, B, A of a packed value; false (nothing read) for HSV and unknown formats.
bool unpackBytes(int32_t f, uint32_t v, uint8_t (&rgba)[4])
{
    int pos[4];
    if (!layoutOf(f, pos))
        return false;
    for (int i = 0; i < 4; ++i)
        rgba[i] = pos[i] >= 0 ? uint8_t(v >> (8 * pos[i])) : uint8_t(0);
    return true;
}

// Puts b[0] lowest by shifting, so the result does not depend on the machine's byte order.
// convertColor uses it to read a vector's components as the bytes of a packed value.
uint32_t joined(const uint8_t (&b)[4]) { return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24; }

// Clamps to [0, 1], then adds a half before truncating, which rounds to nearest: 0.5 gives 127.5 +
// 0.5 = 128. Byte components pass through unscaled.
template <typename T> uint8_t quantise(T c)
{
    if constexpr (std::is_integral_v<T>)
        return uint8_t(c);
    else
    {
        // Clamping has to precede the int cast. The operand order matters too: a NaN fails the
        // comparison and so takes the constant.
        c = c < T(1) ? c : T(1); // NaN becomes 1
        c = c > T(0) ? c : T(0);
        return uint8_t(int(c * T(255) + T(0.5)));
    }
}

template <typename T> uint8_t quantiseAlpha(T a)
{
    if constexpr (std::is_integral_v<T>)
        return uint8_t(a);
    else
    {
        a = a > T(0) ? a : T(0); // NaN becomes 0
        return a >= T(1) ? uint8_t(255) : uint8_t(int(a * T(255) + T(0.5)));
    }
}

// Float divides while double multiplies by a reciprocal, so the two may differ in their last bits.
// The tests compare exactly, so either form has to stay as it is.
template <typename T> T expand(uint8_t b)
{
    if constexpr (std::is_integral_v<T>)
        return T(b);
    else if constexpr (sizeof(T) == 4)
        return T(b) / 255.0f;
    else
        return T(b) * 0.00392156862745098;
}

// Takes hue in degrees. h / 60 selects the sector and f is the position inside it: (90, 1, 1)
// gives sector 1 with f 0.5, p 0 and q 0.5, so RGB (0.5, 1, 0).
template <typename T> void hsvToRgb(T* c)
{
    const T h = c[0], s = c[1], v = c[2];
    // Without saturation the result is grey whatever the hue, so even a NaN hue converts here.
    if (s == T(0))
    {
        c[0] = c[1] = c[2] = v;
        return;
    }
    const T fl = std::floor(h / T(60));
    // Only the six sectors convert: a hue that is not finite or past an int's range must not.
    if (!(fl >= T(0) && fl < T(6)))
        return;
    const int i = int(fl);
    const T f = h / T(60) - fl;
    // p is the lowest channel of the sector; q falls from v to p across it and t rises from p to
    // v.
    const T p = v * (T(1) - s), q = v * (T(1) - s * f), t = v * (T(1) - s * (T(1) - f));
    switch (i)
    {
    case 0: c[0] = v; c[1] = t; c[2] = p; break;
    case 1: c[0] = q; c[1] = v; c[2] = p; break;
    case 2: c[0] = p; c[1] = v; c[2] = t; break;
    case 3: c[0] = p; c[1] = q; c[2] = v; break;
    case 4: c[0] = t; c[1] = p; c[2] = v; break;
    case 5: c[0] = v; c[1] = p; c[2] = q; break;
    default: break; // hue outside [0, 360): unchanged
    }
}

// The largest channel sets the base angle: red 0, green 120, blue 240. For (64/255, 128/255, 1) h
// is 4 + (64 - 128) / 191 = 3.665, which is 219.9 degrees.
template <typename T> void rgbToHsv(T* c)
{
    const T r = c[0], g = c[1], b = c[2];
    const T mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
    c[2] = mx;
    // Black would divide by zero below. Its hue of -1 lies outside the range of real hues, so
    // callers can recognise it.
    if (mx == T(0))
    {
        c[0] = T(-1);
        c[1] = T(0);
        return;
    }
    const T mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
    const T delta = mx - mn;
    c[1] = delta / mx;
    T h;
    if (r == mx)
        h = (g - b) / delta;
    else if (g == mx)
        h = T(2) + (b - r) / delta;
    else
        h = T(4) + (r - g) / delta;
    h = T(60) * h;
    // Red largest with blue above green gives a negative angle; -30 wraps to 330.
    if (h < T(0))
        h += T(360);
    c[0] = h;
}
} // namespace

template <typename T> uint32_t kqVec3<T>::packColor(int32_t format, T alpha) const
{
    const uint8_t rgba[4] = {quantise(x), quantise(y), quantise(z), quantiseAlpha(alpha)};
    return packBytes(format, rgba);
}

template <typename T> void kqVec3<T>::unpackColor(int32_t format, uint32_t packed)
{
    uint8_t rgba[4];
    if (unpackBytes(format, packed, rgba))
        set(expand<T>(rgba[0]), expand<T>(rgba[1]), expand<T>(rgba[2]));
}

// Reads x, y, z as the first bytes of a value in the source layout, unpacks them to R, G, B,
// repacks for the target and takes the bytes back in order.
template <typename T> void kqVec3<T>::convertColor(int32_t from, int32_t to)
{
    // The HSV helpers index through c, so x, y and z must lie next to each other in that order.
    T* c = &x;
    if constexpr (std::is_integral_v<T>)
    {
        const uint8_t b[4] = {x, y, z, 255};
        unpackColor(from, joined(b));
        const uint32_t v = packColor(to, T(255));
        set(T(v), T(v >> 8), T(v >> 16));
    }
    else
    {
        // HSV to BGR or RGB bypasses quantise, which would clamp a hue in degrees to 1.
        if (!(from == KQ_MATH_COLORSPACE_FORMAT_HSV && isThreeByte(to)))
        {
            const uint8_t b[4] = {quantise(x), quantise(y), quantise(z), 255};
            unpackColor(from, joined(b));
            // HSV has no packed form, so this returns before packColor, which would give 0. The
            // input is already rounded to bytes here.
            if (isThreeByte(from) && to == KQ_MATH_COLORSPACE_FORMAT_HSV)
            {
                rgbToHsv(c);
                return;
            }
        }
        else
            hsvToRgb(c);
        const uint32_t v = packColor(to, T(1));
        set(expand<T>(uint8_t(v)), expand<T>(uint8_t(v >> 8)), expand<T>(uint8_t(v >> 16)));
    }
}

// w goes through quantise, not quantiseAlpha, so a NaN w packs as 255 where a NaN alpha given to
// kqVec3 packs as 0.
template <typename T> uint32_t kqVec4<T>::packColor(int32_t format) const
{
    const uint8_t rgba[4] = {quantise(x), quantise(y), quantise(z), quantise(w)};
    return packBytes(format, rgba);
}

template <typename T> void kqVec4<T>::unpackColor(int32_t format, uint32_t packed)
{
    uint8_t rgba[4];
    if (isFourByte(format) && unpackBytes(format, packed, rgba))
        set(expand<T>(rgba[0]), expand<T>(rgba[1]), expand<T>(rgba[2]), expand<T>(rgba[3]));
}

// Also accepts the three-byte formats, which take w from alpha; alpha is ignored when the format
// stores its own.
template <typename T> void kqVec4<T>::unpackColor(int32_t format, uint32_t packed, T alpha)
{
    uint8_t rgba[4];
    if (!unpackBytes(format, packed, rgba))
        return;
    set(expand<T>(rgba[0]), expand<T>(rgba[1]), expand<T>(rgba[2]), isFourByte(format) ? expand<T>(rgba[3]) : alpha);
}

// Float and double vectors convert between HSV and the plain layouts in place, unrounded and with
// w kept. Other pairs go through bytes, which rounds and clamps.
template <typename T> void kqVec4<T>::convertColor(int32_t from, int32_t to)
{
    T* c = &x;
    if constexpr (!std::is_integral_v<T>)
    {
        const bool plainFrom = from == KQ_MATH_COLORSPACE_FORMAT_ABGR || from == KQ_MATH_COLORSPACE_FORMAT_RGBA ||
                               from == KQ_MATH_COLORSPACE_FORMAT_RGB;
        const bool plainTo = to == KQ_MATH_COLORSPACE_FORMAT_ABGR || to == KQ_MATH_COLORSPACE_FORMAT_RGBA ||
                             to == KQ_MATH_COLORSPACE_FORMAT_RGB;
        if (from == KQ_MATH_COLORSPACE_FORMAT_HSV && plainTo)
        {
            hsvToRgb(c);
            return;
        }
        if (plainFrom && to == KQ_MATH_COLORSPACE_FORMAT_HSV)
        {
            rgbToHsv(c);
            return;
        }
    }
    const uint8_t b[4] = {quantise(x), quantise(y), quantise(z), quantise(w)};
    if (isFourByte(from))
        unpackColor(from, joined(b));
    const uint32_t v = packColor(to);
    set(expand<T>(uint8_t(v)), expand<T>(uint8_t(v >> 8)), expand<T>(uint8_t(v >> 16)), expand<T>(uint8_t(v >> 24)));
}

// The template bodies live in this source file, so other files link against these instantiations;
// a further component type needs its own line.
#define KQ_COLOUR_INSTANTIATE(T)                                                                     \
    template uint32_t kqVec3<T>::packColor(int32_t, T) const;                                        \
    template void kqVec3<T>::unpackColor(int32_t, uint32_t);                                         \
    template void kqVec3<T>::convertColor(int32_t, int32_t);                                         \
    template uint32_t kqVec4<T>::packColor(int32_t) const;                                           \
    template void kqVec4<T>::unpackColor(int32_t, uint32_t);                                         \
    template void kqVec4<T>::unpackColor(int32_t, uint32_t, T);                                      \
    template void kqVec4<T>::convertColor(int32_t, int32_t);
KQ_COLOUR_INSTANTIATE(float)
KQ_COLOUR_INSTANTIATE(double)
KQ_COLOUR_INSTANTIATE(uint8_t)
#undef KQ_COLOUR_INSTANTIATE

} // namespace Vyx::Math
