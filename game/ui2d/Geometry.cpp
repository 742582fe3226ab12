/*
 * Vector arithmetic on 12-bit fixed values, and overlap and hit tests on screen shapes. Length,
 * squared length and normalising start from one unsigned 64-bit sum of squares. The two
 * normalising methods share normalizeInto, which also decides what a zero vector yields. Rectangle
 * edits work in place and return the object, so calls chain.
 */
#include "game/ui2d/Geometry.h"

#include <algorithm>

namespace Vyx::Game {

namespace {

// From this sum on, the shifted result would reach 0x7fffffff, so lengthSquared saturates there.
constexpr uint64_t kSquaredLimit = uint64_t(0x7fffffff) * kFixedOne;

// Unsigned: two squares of -2^31 overflow a signed 64-bit sum.
uint64_t sumOfSquares(Position p)
{
    return uint64_t(int64_t(p.x) * p.x) + uint64_t(int64_t(p.y) * p.y);
}

int lengthOfSum(uint64_t s) { return fixedSqrtUnsigned(s); }

// The shift drops the low bits: (4096, 63) still passes, as 63 x 63 = 3969 is below 4096, while
// (4096, 64) fails.
bool isUnit(uint64_t s) { return s < kSquaredLimit && (s >> kFixedShift) == uint64_t(kFixedOne); }

// Normalises into out; answers the length, 0 when the source is zero or already unit length.
int normalizeInto(Position source, Position& out, Position whenZero)
{
    // source is a copy, so out may be the very vector being normalised, as in normalize.
    if (source.x == 0 && source.y == 0)
    {
        out = whenZero;
        return 0;
    }
    uint64_t s = sumOfSquares(source);
    if (isUnit(s))
    {
        out = source;
        return 0;
    }
    int len = lengthOfSum(s);
    if (len == 0)
    {
        out = source;
        return 0;
    }
    out = {fixedDiv(source.x, len), fixedDiv(source.y, len)};
    return len;
}

} // namespace

int Position::lengthSquared() const
{
    uint64_t s = sumOfSquares(*this);
    return s >= kSquaredLimit ? 0x7fffffff : int(s >> kFixedShift);
}

int Position::length() const { return lengthOfSum(sumOfSquares(*this)); }

int Position::normalize() { return normalizeInto(*this, *this, *this); }

int Position::getNormalized(Position& out) const { return normalizeInto(*this, out, Position(0, 1)); }

int Position::cosAngle(Position o) const
{
    int denominator = fixedMul(length(), o.length());
    return denominator == 0 ? 0 : fixedDiv(dot(o), denominator);
}

Position& Position::reflect(Position normal)
{
    normal.normalize();
    // Taken before x and y change, since dot reads both. (4096, -4096) against the normal (0,
    // 4096) gives k = -8192, so y becomes 4096.
    int k = int(uint32_t(dot(normal)) * 2u);
    x = int(uint32_t(x) - uint32_t(fixedMul(k, normal.x)));
    y = int(uint32_t(y) - uint32_t(fixedMul(k, normal.y)));
    return *this;
}

Position& Position::clamp(Position lo, Position hi)
{
    for (int i = 0; i < 2; ++i)
    {
        int& c = (*this)[i];
        // hi is tested last, so it wins when lo exceeds it.
        if (c < lo[i])
            c = lo[i];
        if (c > hi[i])
            c = hi[i];
    }
    return *this;
}

bool ScreenRect::intersection(const ScreenRect& o, ScreenRect& out) const
{
    if (!intersects(o))
        return false;
    ScreenRect common = *this;
    out = common.intersect(o);
    return true;
}

ScreenRect& ScreenRect::intersect(const ScreenRect& o)
{
    // The far edges are read first, because right() and bottom() shift once x and y change.
    int r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    x = std::max(x, o.x);
    y = std::max(y, o.y);
    width = r - x;
    height = b - y;
    return *this;
}

Position ScreenRect::overlapCenter(const ScreenRect& o) const
{
    return {(std::max(x, o.x) + std::min(right(), o.right())) / 2,
            (std::max(y, o.y) + std::min(bottom(), o.bottom())) / 2};
}

ScreenRect& ScreenRect::grow(Position d)
{
    width += d.x;
    height += d.y;
    x -= d.x / 2;
    y -= d.y / 2;
    return *this;
}

bool ScreenTriangle::contains(Position p) const
{
    float e1x = float(p1.x - p0.x), e1y = float(p1.y - p0.y);
    float e2x = float(p2.x - p0.x), e2y = float(p2.y - p0.y);
    float wx = float(p.x - p0.x), wy = float(p.y - p0.y);
    float d11 = e1x * e1x + e1y * e1y, d22 = e2x * e2x + e2y * e2y, d12 = e1x * e2x + e1y * e2y;
    float w1 = e1x * wx + e1y * wy, w2 = e2x * wx + e2y * wy;
    float det = d11 * d22 - d12 * d12;
    if (det == 0.0f)
        return false;
    float inv = 1.0f / det;
    // u is the weight along p0 to p2, v the one along p0 to p1; point (2, 3) in (0, 0), (10, 0),
    // (0, 10) gives 0.3 and 0.2.
    float u = inv * (d11 * w2 - d12 * w1);
    if (u < 0.0f)
        return false;
    float v = inv * (d22 * w1 - d12 * w2);
    if (v < 0.0f)
        return false;
    return u + v <= 1.0f;
}

} // namespace Vyx::Game
