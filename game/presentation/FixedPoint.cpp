/*
 * Implements 12-bit fixed-point arithmetic for values that step, blend, turn and test against a
 * sphere. Intermediate results are widened to 64 bits or double, and the vector blends narrow
 * theirs back through one saturating helper. Packed byte vectors are expanded by their shift
 * before they are mixed. Only the ramp and the vector's own normalizing and turning change their
 * object; the rest return new values.
 */
#include "game/presentation/FixedPoint.h"

#include <cmath>
#include <cstdlib>

namespace Vyx::Game {

namespace {
constexpr int64_t kHalf = 2048;
constexpr int32_t kTurnNear = 2048;  // cos 60° in 12 bits: closer than this turns at once
constexpr int32_t kTurnSame = 4080;  // nearly the same direction
constexpr int32_t kTurnSplit = 3315; // the larger step below this
constexpr int32_t kTurnLarge = 1269;
constexpr int32_t kTurnSmall = 655;

int32_t saturate(int64_t v)
{
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

int64_t unpackComponent(int8_t c, uint8_t shift)
{
    // Multiplies instead of shifting so that negative components stay well defined; a shift of 31
    // still fits in 64 bits.
    return shift >= 32 ? 0 : int64_t(c) * (int64_t(1) << shift);
}
} // namespace

void FixedRamp::setGoal(int32_t step, int32_t goal)
{
    _initial.step = _current.step = step;
    _initial.goal = _current.goal = goal;
    // A later reset() returns to the value held at this call, not to the one the ramp was
    // constructed with.
    _initial.value = _current.value;
}

void FixedRamp::advance()
{
    Triple& c = _current;
    if (c.value < c.goal)
        c.value = int64_t(c.value) + c.step >= c.goal ? c.goal : c.value + c.step;
    else if (c.value > c.goal)
        c.value = int64_t(c.value) - c.step <= c.goal ? c.goal : c.value - c.step;
}

FixedVector3 FixedVector3::lerp(const FixedVector3& a, const FixedVector3& b, int32_t t)
{
    // With t = 1024, blending 0 and 10 gives (10240 + 2048) >> 12 = 3, so 2.5 rounds up.
    auto one = [t](int32_t p, int32_t q)
    { return saturate((int64_t(p) * (kFixedOne - int64_t(t)) + int64_t(q) * t + kHalf) >> kFixedShift); };
    return {one(a.x, b.x), one(a.y, b.y), one(a.z, b.z)};
}

int32_t FixedVector3::normalize()
{
    int64_t squares = dot(*this);
    if (squares == 0)
        return 0;
    double length = std::sqrt(double(squares));
    // For (3000, 4000, 0) the length is 5000 and the components become 2458, 3277 and 0.
    auto scale = [length](int32_t c) { return int32_t(std::lround(double(c) * kFixedOne / length)); };
    x = scale(x);
    y = scale(y);
    z = scale(z);
    return saturate(int64_t(length));
}

void FixedVector3::turnToward(const FixedVector3& target)
{
    int64_t d = dot(target) >> kFixedShift;
    if (d >= kTurnNear && d <= kTurnSame)
    {
        // Adds about 0.31 of the target for wider angles and 0.16 for narrower ones; normalizing
        // then restores unit length.
        int64_t k = d < kTurnSplit ? kTurnLarge : kTurnSmall;
        x = saturate(x + ((int64_t(target.x) * k) >> kFixedShift));
        y = saturate(y + ((int64_t(target.y) * k) >> kFixedShift));
        z = saturate(z + ((int64_t(target.z) * k) >> kFixedShift));
        normalize();
    }
    else
        *this = target;
}

bool FixedSphere::contains(const FixedVector3& point) const
{
    int64_t dx = (int64_t(point.x) - _centre.x) >> kFixedShift;
    int64_t dy = (int64_t(point.y) - _centre.y) >> kFixedShift;
    int64_t dz = (int64_t(point.z) - _centre.z) >> kFixedShift;
    // The comparison is strict: a point exactly one radius away is outside, and a zero radius
    // contains nothing.
    return dx * dx + dy * dy + dz * dz < _radiusSquared;
}

FixedVector3 PackedVector::unpack() const
{
    return {saturate(unpackComponent(x, shift)), saturate(unpackComponent(y, shift)),
            saturate(unpackComponent(z, shift))};
}

PackedVector PackedVector::lerpPacked(const PackedVector& a, const PackedVector& b, int32_t t)
{
    // The larger shift keeps the blend within a byte: 100 at shift 2 and 50 at shift 4, halfway,
    // give 600 >> 4 = 37.
    uint8_t s = a.shift > b.shift ? a.shift : b.shift;
    int32_t down = s > 31 ? 31 : s;
    auto one = [&](int8_t p, int8_t q)
    {
        int64_t ua = unpackComponent(p, a.shift), ub = unpackComponent(q, b.shift);
        int64_t v = ((ua * (kFixedOne - int64_t(t)) + kHalf) >> kFixedShift) + ((ub * t + kHalf) >> kFixedShift);
        return int8_t(v >> down);
    };
    return {one(a.x, b.x), one(a.y, b.y), one(a.z, b.z), s};
}

FixedVector3 PackedVector::lerpToVector(const PackedVector& a, const PackedVector& b, int32_t t)
{
    FixedVector3 ua = a.unpack(), ub = b.unpack();
    auto one = [t](int32_t p, int32_t q) { return saturate(p + ((int64_t(q - int64_t(p)) * t + kHalf) >> kFixedShift)); };
    return {one(ua.x, ub.x), one(ua.y, ub.y), one(ua.z, ub.z)};
}

int32_t headingBetween(const FixedVector3& a, const FixedVector3& b)
{
    double dy = (double(b.y) - a.y) / kFixedOne, dx = (double(b.x) - a.x) / kFixedOne;
    // Signed result, z ignored: +x gives 0, +y gives 16384 and -y gives -16384.
    return int32_t(std::atan2(dy, dx) * 65536.0 / (2.0 * M_PI));
}

float approach(float value, float goal, float step)
{
    step = std::fabs(step);
    if (value < goal)
        return value + step >= goal ? goal : value + step;
    if (value > goal)
        return value - step <= goal ? goal : value - step;
    return value;
}

} // namespace Vyx::Game
