#pragma once
// The kit's plain geometry in points: y grows downwards, a rectangle is its origin (top left)
// and size. Colours are straight (not premultiplied) RGBA floats, 0 to 1.
#include <algorithm>
#include <cmath>

namespace Vyx::Kit
{

struct Point
{
    float x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
    Point operator+(Point o) const { return {x + o.x, y + o.y}; }
    Point operator-(Point o) const { return {x - o.x, y - o.y}; }
};

struct Size
{
    float width = 0, height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect
{
    Point origin;
    Size size;

    Rect() = default;
    Rect(float x, float y, float w, float h) : origin{x, y}, size{w, h} {}
    Rect(Point o, Size s) : origin(o), size(s) {}
    friend bool operator==(const Rect&, const Rect&) = default;

    float minX() const { return origin.x; }
    float minY() const { return origin.y; }
    float maxX() const { return origin.x + size.width; }
    float maxY() const { return origin.y + size.height; }
    float midX() const { return origin.x + size.width * 0.5f; }
    float midY() const { return origin.y + size.height * 0.5f; }
    bool empty() const { return !(size.width > 0) || !(size.height > 0); }
    // Half-open: the right and bottom edges are outside.
    bool contains(Point p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    Rect offset(float dx, float dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }
    Rect inset(float dx, float dy) const { return {origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy}; }
    // The common part; an empty rectangle at the origin when they do not meet.
    Rect intersection(const Rect& o) const
    {
        float x0 = std::max(minX(), o.minX()), y0 = std::max(minY(), o.minY());
        float x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
        if (x1 <= x0 || y1 <= y0)
            return {};
        return {x0, y0, x1 - x0, y1 - y0};
    }
};

struct EdgeInsets
{
    float top = 0, left = 0, bottom = 0, right = 0;
    friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

struct Colour
{
    float r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Colour&, const Colour&) = default;
    static Colour clear() { return {0, 0, 0, 0}; }
    static Colour black() { return {0, 0, 0, 1}; }
    static Colour white() { return {1, 1, 1, 1}; }
    static Colour rgb(float r, float g, float b, float a = 1) { return {r, g, b, a}; }
};

} // namespace Vyx::Kit
