#pragma once
// 2D points, rectangles, triangles and quads of the 320 x 480 portrait screen. The same
// types carry plain pixels or 12-bit fixed values; the caller knows which.
#include <cstdint>

#include "game/ui2d/FixedPoint.h"

namespace Vyx::Game {

struct Position
{
    int x = 0;
    int y = 0;

    constexpr Position() = default;
    constexpr Position(int px, int py) : x(px), y(py) {}

    void set(int px, int py) { x = px, y = py; }
    Position toFixed() const { return {intToFixed(x), intToFixed(y)}; }
    Position toInt() const { return {fixedToInt(x), fixedToInt(y)}; }
    int& operator[](int i) { return i == 0 ? x : y; }
    int operator[](int i) const { return i == 0 ? x : y; }

    // Plain 32-bit wrap-around arithmetic, as the 2D layer always had.
    Position operator+(Position o) const { return {int(uint32_t(x) + uint32_t(o.x)), int(uint32_t(y) + uint32_t(o.y))}; }
    Position operator-(Position o) const { return {int(uint32_t(x) - uint32_t(o.x)), int(uint32_t(y) - uint32_t(o.y))}; }
    Position& operator+=(Position o) { return *this = *this + o; }
    Position& operator-=(Position o) { return *this = *this - o; }
    bool operator==(const Position&) const = default;

    Position scaled(int s) const { return {fixedMul(x, s), fixedMul(y, s)}; }
    Position& scale(int s) { return *this = scaled(s); }
    Position divided(int s) const { return {fixedDiv(x, s), fixedDiv(y, s)}; }
    Position& divide(int s) { return *this = divided(s); }

    int dot(Position o) const { return int(uint32_t(fixedMul(x, o.x)) + uint32_t(fixedMul(y, o.y))); }
    int lengthSquared() const;
    int length() const;
    // Both answer the length before normalising, 0 for a zero or unit vector.
    int normalize();
    int getNormalized(Position& out) const;
    // Cosine of the angle to o (4096 = 1.0); 0 when either vector is too short to divide by.
    int cosAngle(Position o) const;
    // Mirrors the vector across the line perpendicular to the normal.
    Position& reflect(Position normal);
    Position& clamp(Position lo, Position hi);
};

struct ScreenRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool operator==(const ScreenRect&) const = default;

    // All four edges count as inside.
    bool contains(Position p) const { return x <= p.x && p.x <= right() && y <= p.y && p.y <= bottom(); }
    bool containsRect(const ScreenRect& o) const
    {
        return o.x >= x && o.right() <= right() && o.y >= y && o.bottom() <= bottom();
    }
    // Open spans: rectangles that only share an edge do not overlap.
    bool overlapsX(const ScreenRect& o) const { return o.x < right() && x < o.right(); }
    bool overlapsY(const ScreenRect& o) const { return o.y < bottom() && y < o.bottom(); }
    bool intersects(const ScreenRect& o) const { return overlapsX(o) && overlapsY(o); }
    // Writes the common part and answers true; leaves out alone when they do not intersect.
    bool intersection(const ScreenRect& o, ScreenRect& out) const;
    // No overlap test: the width or height may come out zero or negative.
    ScreenRect& intersect(const ScreenRect& o);
    Position overlapCenter(const ScreenRect& o) const;
    Position center() const { return {x + width / 2, y + height / 2}; }
    ScreenRect& grow(Position d);
};

struct ScreenTriangle
{
    Position p0, p1, p2;
    // Edges count as inside; a triangle of zero area contains nothing.
    bool contains(Position p) const;
};

struct ScreenQuad
{
    Position p0, p1, p2, p3;
    bool contains(Position p) const { return ScreenTriangle{p0, p1, p2}.contains(p) || ScreenTriangle{p2, p3, p0}.contains(p); }
};

} // namespace Vyx::Game
