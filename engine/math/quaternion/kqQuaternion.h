#pragma once
// Quaternions (x, y, z, w; w the scalar part, last) and the keyed-data interpolation modes.
#include "engine/math/linear/kqMatrix44.h"

namespace Vyx::Math
{

enum KQ_MATH_INTERPOLATION : int32_t
{
    KQ_MATH_INTERPOLATION_NONE = 0,
    KQ_MATH_INTERPOLATION_LINEAR = 1,
    KQ_MATH_INTERPOLATION_BEZIER = 2,
    KQ_MATH_INTERPOLATION_SLERP = 3,
};

template <typename T> struct kqQuaternion
{
    T x, y, z, w;

    void set(T ax, T ay, T az, T aw) { x = ax; y = ay; z = az; w = aw; }
    T dot(const kqQuaternion& b) const { return x * b.x + y * b.y + z * b.z + w * b.w; }

    // Float: the polynomial slerp with its linear cut-over; double: the true slerp.
    kqQuaternion& slerp(T t, const kqQuaternion& q0, const kqQuaternion& q1);
    kqQuaternion& lerp(T t, const kqQuaternion& q0, const kqQuaternion& q1);
    kqQuaternion& nlerp(T t, const kqQuaternion& q0, const kqQuaternion& q1);
    kqQuaternion& multiply(const kqQuaternion& a, const kqQuaternion& b);
    kqQuaternion& invert(const kqQuaternion& q);
    kqQuaternion& conjugate(const kqQuaternion& q);
    kqQuaternion& setFromMatrix(const kqMatrix44<T>& m);
    kqQuaternion& setFromEuler(T ax, T ay, T az);
    void getEuler(T& ax, T& ay, T& az) const;
    void getMatrix(kqMatrix44<T>& out) const;

    // The largest 1 - dot at which the float slerp blends linearly (initially 0.08).
    static float getSlerpThreshold();
    static void setSlerpThreshold(float threshold);
    // Reads "Math/@quaternionSlerpThreshold" from the engine configuration into the cut-over;
    // a missing or unreadable setting keeps the current value. Run once, when the quaternion
    // field kind registers.
    static void readSlerpThreshold();
};

using kqQuaternionf = kqQuaternion<float>;
using kqQuaterniond = kqQuaternion<double>;
static_assert(sizeof(kqQuaternionf) == 16 && sizeof(kqQuaterniond) == 32);

inline constexpr float kqDefaultSlerpThreshold = 0.08f;

// Defined with the quaternion field kind, which reads the engine configuration.
template <> void kqQuaternion<float>::readSlerpThreshold();

} // namespace Vyx::Math
