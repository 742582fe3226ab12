#pragma once
// The small fixed-size vectors: stored in component order with no gaps, aligned only as
// their element type, so arrays of them match the stored layouts byte for byte.
#include "engine/math/base/kqMathBase.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace Vyx::Math
{

template <typename T> struct kqMatrix44;

// Quadrant of (x, y): 2 when x is negative, plus 1 when y is negative.
enum KQ_MATH_PLANAR_REGION : int32_t
{
    KQ_MATH_PLANAR_REGION_XP_YP = 0,
    KQ_MATH_PLANAR_REGION_XP_YN = 1,
    KQ_MATH_PLANAR_REGION_XN_YP = 2,
    KQ_MATH_PLANAR_REGION_XN_YN = 3,
};

// Octant of (x, y, z): 4 when x is negative, plus 2 for y, plus 1 for z.
enum KQ_MATH_SPATIAL_REGION : int32_t
{
    KQ_MATH_SPATIAL_REGION_XP_YP_ZP = 0,
    KQ_MATH_SPATIAL_REGION_XP_YP_ZN = 1,
    KQ_MATH_SPATIAL_REGION_XP_YN_ZP = 2,
    KQ_MATH_SPATIAL_REGION_XP_YN_ZN = 3,
    KQ_MATH_SPATIAL_REGION_XN_YP_ZP = 4,
    KQ_MATH_SPATIAL_REGION_XN_YP_ZN = 5,
    KQ_MATH_SPATIAL_REGION_XN_YN_ZP = 6,
    KQ_MATH_SPATIAL_REGION_XN_YN_ZN = 7,
};

// Packed colour byte orders (byte 0 is the least significant byte).
enum KQ_MATH_COLORSPACE_FORMAT : int32_t
{
    KQ_MATH_COLORSPACE_FORMAT_ABGR = 0,
    KQ_MATH_COLORSPACE_FORMAT_RGBA = 1,
    KQ_MATH_COLORSPACE_FORMAT_ARGB = 2,
    KQ_MATH_COLORSPACE_FORMAT_BGR = 3,
    KQ_MATH_COLORSPACE_FORMAT_RGB = 4,
    KQ_MATH_COLORSPACE_FORMAT_HSV = 5,
    KQ_MATH_COLORSPACE_FORMAT_BGRA = 6,
};

namespace detail
{
// The component-wise region rule: -0.0 and NaN are not negative.
template <typename T> inline int isNegative(T v) { return v < T(0) ? 1 : 0; }
// The kqVec4f rule reads the sign bit, so -0.0 counts as negative.
inline int signBit(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return int(bits >> 31);
}
} // namespace detail

template <typename T> struct kqVec2
{
    T x, y;

    void set(T ax, T ay) { x = ax; y = ay; }
    KQ_MATH_PLANAR_REGION getPlanarRegion() const
    {
        return KQ_MATH_PLANAR_REGION(detail::isNegative(x) * 2 + detail::isNegative(y));
    }
};

template <typename T> struct kqVec3
{
    T x, y, z;

    void set(T ax, T ay, T az) { x = ax; y = ay; z = az; }
    T dot(const kqVec3& b) const { return x * b.x + y * b.y + z * b.z; }
    T lengthSquared() const { return dot(*this); }
    T length() const { return std::sqrt(lengthSquared()); }

    KQ_MATH_PLANAR_REGION getPlanarRegion() const
    {
        return KQ_MATH_PLANAR_REGION(detail::isNegative(x) * 2 + detail::isNegative(y));
    }
    KQ_MATH_SPATIAL_REGION getSpatialRegion() const
    {
        return KQ_MATH_SPATIAL_REGION(detail::isNegative(x) * 4 + detail::isNegative(y) * 2 +
                                      detail::isNegative(z));
    }

    kqVec3& cross(const kqVec3& a, const kqVec3& b)
    {
        const T cx = a.y * b.z - a.z * b.y, cy = a.z * b.x - a.x * b.z, cz = a.x * b.y - a.y * b.x;
        set(cx, cy, cz);
        return *this;
    }
    kqVec3& cross(const kqVec3& b) { return cross(*this, b); }

    // Unit normal of p0, p1, p2 (toward the viewer when counter-clockwise); a degenerate
    // triangle keeps its unnormalised (near zero) normal.
    kqVec3& setTriangleNormal(const kqVec3& p0, const kqVec3& p1, const kqVec3& p2)
    {
        const kqVec3 a{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z};
        const kqVec3 b{p0.x - p1.x, p0.y - p1.y, p0.z - p1.z};
        cross(a, b);
        if (lengthSquared() > kqTolerance<T>)
        {
            const T len = length();
            x /= len; y /= len; z /= len;
        }
        return *this;
    }

    kqVec3& transformPoint(const kqVec3& src, const kqMatrix44<T>& m);
    kqVec3& transformVector(const kqVec3& src, const kqMatrix44<T>& m);

    // Velocity v off a surface of normal n with restitution e; moving away: unchanged.
    kqVec3& bounce(const kqVec3& n, const kqVec3& v, T e)
    {
        const T k = n.x * v.x + n.y * v.y + n.z * v.z;
        if (k > T(0))
        {
            *this = v;
            return *this;
        }
        const T f = T(1) + e;
        set(v.x - n.x * k * f, v.y - n.y * k * f, v.z - n.z * k * f);
        return *this;
    }

    // De Casteljau evaluation of the cubic with control points p1, p2.
    kqVec3& interpolateBezier(T t, const kqVec3& p0, const kqVec3& p1, const kqVec3& p2, const kqVec3& p3);

    // Colours (R, G, B): see kqColour.cpp.
    uint32_t packColor(int32_t format, T alpha) const;
    void unpackColor(int32_t format, uint32_t packed);
    void convertColor(int32_t from, int32_t to);
};

template <typename T> struct kqVec4
{
    T x, y, z, w;

    void set(T ax, T ay, T az, T aw) { x = ax; y = ay; z = az; w = aw; }

    KQ_MATH_PLANAR_REGION getPlanarRegion() const
    {
        if constexpr (sizeof(T) == 4 && T(0.5) != T(0))
            return KQ_MATH_PLANAR_REGION(detail::signBit(x) * 2 + detail::signBit(y));
        else
            return KQ_MATH_PLANAR_REGION(detail::isNegative(x) * 2 + detail::isNegative(y));
    }
    KQ_MATH_SPATIAL_REGION getSpatialRegion() const
    {
        if constexpr (sizeof(T) == 4 && T(0.5) != T(0))
            return KQ_MATH_SPATIAL_REGION(detail::signBit(x) * 4 + detail::signBit(y) * 2 + detail::signBit(z));
        else
            return KQ_MATH_SPATIAL_REGION(detail::isNegative(x) * 4 + detail::isNegative(y) * 2 +
                                          detail::isNegative(z));
    }

    // Cross product of the xyz parts; w becomes 1.
    kqVec4& cross(const kqVec4& a, const kqVec4& b)
    {
        const T cx = a.y * b.z - a.z * b.y, cy = a.z * b.x - a.x * b.z, cz = a.x * b.y - a.y * b.x;
        set(cx, cy, cz, T(1));
        return *this;
    }
    kqVec4& cross(const kqVec4& b) { return cross(*this, b); }

    kqVec4& setTriangleNormal(const kqVec3<T>& p0, const kqVec3<T>& p1, const kqVec3<T>& p2)
    {
        kqVec3<T> n;
        n.cross(kqVec3<T>{p2.x - p1.x, p2.y - p1.y, p2.z - p1.z}, kqVec3<T>{p0.x - p1.x, p0.y - p1.y, p0.z - p1.z});
        set(n.x, n.y, n.z, T(1));
        if constexpr (sizeof(T) == 4)
        {
            // The float form scales w too, leaving the reciprocal length there.
            if (n.lengthSquared() > kqTolerance<T>)
            {
                const T r = T(1) / n.length();
                x *= r; y *= r; z *= r; w *= r;
            }
        }
        else
        {
            const T len = n.length();
            if (len > kqTolerance<T>)
            {
                x /= len; y /= len; z /= len;
            }
        }
        return *this;
    }

    kqVec4& transform(const kqVec4& src, const kqMatrix44<T>& m);
    kqVec4& transformVector(const kqVec4& src, const kqMatrix44<T>& m);
    kqVec4& setTransformedPoint(const kqVec3<T>& p, const kqMatrix44<T>& m);

    kqVec4& bounce(const kqVec4& n, const kqVec4& v, T e)
    {
        const T k = n.x * v.x + n.y * v.y + n.z * v.z;
        if (k > T(0))
        {
            *this = v;
            return *this;
        }
        const T f = T(1) + e;
        set(v.x - n.x * k * f, v.y - n.y * k * f, v.z - n.z * k * f, v.w - n.w * k * f);
        return *this;
    }

    kqVec4& interpolateBezier(T t, const kqVec4& p0, const kqVec4& p1, const kqVec4& p2, const kqVec4& p3);

    // Colours (R, G, B, A): see kqColour.cpp.
    uint32_t packColor(int32_t format) const;
    void unpackColor(int32_t format, uint32_t packed);
    void unpackColor(int32_t format, uint32_t packed, T alpha);
    void convertColor(int32_t from, int32_t to);
};

using kqVec2f = kqVec2<float>;
using kqVec3f = kqVec3<float>;
using kqVec4f = kqVec4<float>;
using kqVec2d = kqVec2<double>;
using kqVec3d = kqVec3<double>;
using kqVec4d = kqVec4<double>;
using kqVec4i = kqVec4<int32_t>;
using kqVec2uc = kqVec2<uint8_t>;
using kqVec3uc = kqVec3<uint8_t>;
using kqVec4uc = kqVec4<uint8_t>;

static_assert(sizeof(kqVec2f) == 8 && sizeof(kqVec3f) == 12 && sizeof(kqVec4f) == 16);
static_assert(sizeof(kqVec2d) == 16 && sizeof(kqVec3d) == 24 && sizeof(kqVec4d) == 32);
static_assert(sizeof(kqVec4i) == 16 && sizeof(kqVec2uc) == 2 && sizeof(kqVec3uc) == 3 && sizeof(kqVec4uc) == 4);

// Library constants.
inline constexpr kqVec3f kqVec3fZero{0, 0, 0};
inline constexpr kqVec3f kqVec3fOne{1, 1, 1};
inline constexpr kqVec3f kqVec3fX{1, 0, 0};
inline constexpr kqVec3f kqVec3fY{0, 1, 0};
inline constexpr kqVec3f kqVec3fZ{0, 0, 1};
inline constexpr kqVec4f kqVec4fX{1, 0, 0, 0};
inline constexpr kqVec4f kqVec4fY{0, 1, 0, 0};
inline constexpr kqVec4f kqVec4fZ{0, 0, 1, 0};
inline constexpr kqVec4f kqVec4fW{0, 0, 0, 1};

} // namespace Vyx::Math
