#pragma once
// Quaternions (x, y, z, w; w the scalar part, last) and the keyed-data interpolation modes.
#include "engine/math/linear/kqMatrix44.h"

#include <atomic>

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

    // Float: a polynomial slerp (exact at t = 0 and 1) with its linear cut-over; double: the
    // true slerp.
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

// The cut-over: written by the setting reader while animation threads read it; atomic,
// relaxed is enough (one float, no other data published with it).
inline std::atomic<float> kqSlerpThresholdValue{kqDefaultSlerpThreshold};

namespace Detail
{
// sin(t theta) / sin(theta) from c = cos(theta) - 1, without trigonometry: the series
// t + sum b_i c^i, b_i = b_(i-1) (t^2 - i^2) / (i (2i + 1)), cut after eight terms, the last
// term scaled to stand for the rest (weights within 2e-5 of the true ones for dot >= 0).
// t = 0 gives 0 and t = 1 gives 1 exactly: every term after the first then carries a factor
// of zero, so the ends are the end quaternions.
inline constexpr int kSlerpTerms = 8;

struct SlerpTerms
{
    float u[kSlerpTerms], v[kSlerpTerms]; // the factor of term i is u_i t^2 - v_i
};

constexpr SlerpTerms makeSlerpTerms()
{
    constexpr double tail = 1.85298109; // the last term's scale
    SlerpTerms s{};
    for (int i = 1; i <= kSlerpTerms; ++i)
    {
        const double scale = i == kSlerpTerms ? tail : 1.0;
        s.u[i - 1] = float(scale / (double(i) * double(2 * i + 1)));
        s.v[i - 1] = float(scale * double(i) / double(2 * i + 1));
    }
    return s;
}
inline constexpr SlerpTerms kSlerp = makeSlerpTerms();
static_assert(kSlerp.u[0] == kSlerp.v[0], "the first factor must vanish at t = 1");
} // namespace Detail

// Inline: called per bone and key on the game thread.
template <> inline kqQuaternionf& kqQuaternionf::slerp(float t, const kqQuaternionf& q0, const kqQuaternionf& in1)
{
    kqQuaternionf q1 = in1;
    float d = q0.dot(q1);
    if (d < 0.0f)
    {
        q1.set(-q1.x, -q1.y, -q1.z, -q1.w);
        d = -d;
    }
    // NaN takes the linear branch too.
    if (!(1.0f - d > kqSlerpThresholdValue.load(std::memory_order_relaxed)))
    {
        set(q0.x + t * (q1.x - q0.x), q0.y + t * (q1.y - q0.y), q0.z + t * (q1.z - q0.z), q0.w + t * (q1.w - q0.w));
        return *this;
    }
    // Both weights at once, one lane each: w1 at t, w0 at 1 - t (the same float operations
    // as two scalar series).
    const __m128 at = _mm_setr_ps(t, 1.0f - t, 0.0f, 0.0f);
    const __m128 at2 = _mm_mul_ps(at, at), c = _mm_set1_ps(d - 1.0f);
    __m128 b = at, w = at;
    for (int i = 0; i < Detail::kSlerpTerms; ++i)
    {
        const __m128 f = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(Detail::kSlerp.u[i]), at2), _mm_set1_ps(Detail::kSlerp.v[i]));
        b = _mm_mul_ps(b, _mm_mul_ps(f, c));
        w = _mm_add_ps(w, b);
    }
    const float w1 = _mm_cvtss_f32(w), w0 = _mm_cvtss_f32(_mm_shuffle_ps(w, w, 0x55));
    const kqQuaternionf a = q0;
    set(w0 * a.x + w1 * q1.x, w0 * a.y + w1 * q1.y, w0 * a.z + w1 * q1.z, w0 * a.w + w1 * q1.w);
    return *this;
}
template <> kqQuaterniond& kqQuaterniond::slerp(double t, const kqQuaterniond& q0, const kqQuaterniond& q1);

} // namespace Vyx::Math
