#pragma once
// The entity layer's fixed-point values: signed 32-bit with a 12-bit fraction (4096 = 1.0).
// Products and sums that can leave 32 bits are taken in 64 bits.
#include <cstdint>

namespace Vyx::Game {

inline constexpr int32_t kFixedOne = 4096;
inline constexpr int32_t kFixedShift = 12;

// A value stepping toward a goal, with the triple it was made from kept for reset.
class FixedRamp
{
public:
    struct Triple
    {
        int32_t value = 0, step = 0, goal = 0;
    };
    FixedRamp(int32_t value, int32_t step, int32_t goal) : _initial{value, step, goal}, _current{value, step, goal} {}
    explicit FixedRamp(const Triple& t) : _initial(t), _current(t) {}

    // Both triples take the step and goal; the initial value becomes the current one.
    void setGoal(int32_t step, int32_t goal);
    void setValue(int32_t value) { _current.value = value; }
    void setStep(int32_t step) { _current.step = step; }
    void setCurrentGoal(int32_t goal) { _current.goal = goal; }
    // One step toward the goal, never past it.
    void advance();
    void reset() { _current = _initial; }
    const Triple& current() const { return _current; }
    const Triple& initial() const { return _initial; }

private:
    Triple _initial;
    Triple _current;
};

struct FixedVector3
{
    int32_t x = 0, y = 0, z = 0;

    // (a·(4096 - t) + b·t + 2048) >> 12 per component.
    static FixedVector3 lerp(const FixedVector3& a, const FixedVector3& b, int32_t t);
    void zero() { x = y = z = 0; }
    void copy(const FixedVector3& other) { *this = other; }
    // To unit length (4096), rounded; answers the length before (12-bit units, truncated).
    // A zero vector stays zero and answers 0.
    int32_t normalize();
    // Turns this toward target (both unit length): a small step when they are close enough,
    // otherwise it becomes target.
    void turnToward(const FixedVector3& target);
    int64_t dot(const FixedVector3& other) const
    {
        return int64_t(x) * other.x + int64_t(y) * other.y + int64_t(z) * other.z;
    }
};

// A sphere of a radius in whole world units around a fixed-point centre.
class FixedSphere
{
public:
    explicit FixedSphere(int32_t radius) { setRadius(radius); }
    void setRadius(int32_t radius)
    {
        _radius = radius;
        _radiusSquared = int64_t(radius) * radius;
    }
    void setCentre(const FixedVector3& centre) { _centre = centre; }
    int32_t radius() const { return _radius; }
    // The differences in whole units, their squares summed in 64 bits.
    bool contains(const FixedVector3& point) const;

private:
    int32_t _radius = 0;
    int64_t _radiusSquared = 0;
    FixedVector3 _centre;
};

// Three signed bytes scaled by a shared left shift.
struct PackedVector
{
    int8_t x = 0, y = 0, z = 0;
    uint8_t shift = 0;

    FixedVector3 unpack() const;
    static PackedVector lerpPacked(const PackedVector& a, const PackedVector& b, int32_t t);
    static FixedVector3 lerpToVector(const PackedVector& a, const PackedVector& b, int32_t t);
};

// The heading from a to b in 16-bit angle units (65536 a turn).
int32_t headingBetween(const FixedVector3& a, const FixedVector3& b);
// value moved toward goal by at most step (step taken as its size).
float approach(float value, float goal, float step);

} // namespace Vyx::Game
