/*
 * Blends, multiplies, inverts and converts quaternions for float and double. Operations that yield
 * a quaternion overwrite the object and return it, so calls can be chained, and they finish
 * reading their inputs before set writes, so the object may also be an operand. The slerp cut-over
 * is the one piece of shared state, reached here by atomic load and store.
 */
#include "engine/math/quaternion/kqQuaternion.h"

#include <cmath>

namespace Vyx::Math
{

template <typename T> float kqQuaternion<T>::getSlerpThreshold() { return kqSlerpThresholdValue.load(std::memory_order_relaxed); }
template <typename T> void kqQuaternion<T>::setSlerpThreshold(float v) { kqSlerpThresholdValue.store(v, std::memory_order_relaxed); }

// Neither flips signs nor normalises: halfway between two orthogonal unit quaternions the result
// has length 0.707.
template <typename T> kqQuaternion<T>& kqQuaternion<T>::lerp(T t, const kqQuaternion& q0, const kqQuaternion& q1)
{
    set(q0.x + t * (q1.x - q0.x), q0.y + t * (q1.y - q0.y), q0.z + t * (q1.z - q0.z), q0.w + t * (q1.w - q0.w));
    return *this;
}

// The double form; the float form is inline in the header.
template <> kqQuaterniond& kqQuaterniond::slerp(double t, const kqQuaterniond& q0, const kqQuaterniond& in1)
{
    using T = double;
    kqQuaternion q1 = in1;
    T d = q0.dot(q1);
    // q and -q are the same rotation, so a negative dot means the other sign of q1 lies on the
    // shorter arc.
    if (d < T(0))
    {
        q1.set(-q1.x, -q1.y, -q1.z, -q1.w);
        d = -d;
    }
    T w0, w1;
    // sin(theta) nears zero as d nears 1, so close inputs use linear weights instead of dividing
    // by it. Further apart, d = 0 and t = 0.5 give theta = pi/2 and both weights 0.7071.
    if (T(1) - d > kqTolerance<T>)
    {
        const T theta = std::acos(d < T(-1) ? T(-1) : (d > T(1) ? T(1) : d));
        const T s = T(1) / std::sin(theta);
        w0 = std::sin((T(1) - t) * theta) * s;
        w1 = std::sin(t * theta) * s;
    }
    else
    {
        w0 = T(1) - t;
        w1 = t;
    }
    const kqQuaternion a = q0;
    set(w0 * a.x + w1 * q1.x, w0 * a.y + w1 * q1.y, w0 * a.z + w1 * q1.z, w0 * a.w + w1 * q1.w);
    return *this;
}

template <typename T> kqQuaternion<T>& kqQuaternion<T>::nlerp(T t, const kqQuaternion& q0, const kqQuaternion& in1)
{
    kqQuaternion q1 = in1;
    if (q0.dot(q1) < T(0))
        q1.set(-q1.x, -q1.y, -q1.z, -q1.w);
    const T u = T(1) - t;
    const kqQuaternion r{u * q0.x + t * q1.x, u * q0.y + t * q1.y, u * q0.z + t * q1.z, u * q0.w + t * q1.w};
    // Brings the straight-line blend back to unit length: (0,0,0,1) and (0,0,1,0) at t = 0.5 give
    // z = w = 0.5 with len 0.7071, hence 0.7071 each.
    const T len = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    set(r.x / len, r.y / len, r.z / len, r.w / len);
    return *this;
}

// Hamilton product, so order matters: a = (1,0,0,0) and b = (0,1,0,0) give z = 1, swapped they
// give z = -1.
template <typename T> kqQuaternion<T>& kqQuaternion<T>::multiply(const kqQuaternion& a, const kqQuaternion& b)
{
    const T nx = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
    const T ny = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x;
    const T nz = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w;
    const T nw = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
    set(nx, ny, nz, nw);
    return *this;
}

template <typename T> kqQuaternion<T>& kqQuaternion<T>::invert(const kqQuaternion& q)
{
    // The squared length makes this a true inverse for non-unit q too: (2,0,0,0) has n = 4 and
    // gives x = -0.5. q must not be zero. Regrouping either sum can change the last bits of the
    // result.
    const T n = sizeof(T) == 4 ? q.w * q.w + (q.z * q.z + (q.x * q.x + q.y * q.y))
                               : q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    set(-q.x / n, -q.y / n, -q.z / n, q.w / n);
    return *this;
}

// Equals invert only for unit q, where it saves the division.
template <typename T> kqQuaternion<T>& kqQuaternion<T>::conjugate(const kqQuaternion& q)
{
    set(-q.x, -q.y, -q.z, q.w);
    return *this;
}

template <typename T> kqQuaternion<T>& kqQuaternion<T>::setFromMatrix(const kqMatrix44<T>& m)
{
    const T a = m.at(0, 0), b = m.at(1, 1), c = m.at(2, 2);
    T S, k;
    // For a rotation matrix a + b + c + 1 is 4w^2, so S is 2w and at least 1 here. With a negative
    // trace w may be near zero, so the other branches divide by the largest of x, y and z.
    if (a + b + c >= T(0))
    {
        S = std::sqrt(a + b + c + T(1));
        k = T(0.5) / S;
        set((m.at(2, 1) - m.at(1, 2)) * k, (m.at(0, 2) - m.at(2, 0)) * k, (m.at(1, 0) - m.at(0, 1)) * k, T(0.5) * S);
        return *this;
    }
    // A half turn about x has the diagonal 1, -1, -1: the trace is -1, c does not exceed h = 1,
    // and the last branch gets S = 2 and x = 1.
    const T h = a < b ? b : a;
    if (c > h)
    {
        S = std::sqrt(c - (a + b) + m.at(3, 3));
        k = T(0.5) / S;
        set((m.at(0, 2) + m.at(2, 0)) * k, (m.at(1, 2) + m.at(2, 1)) * k, T(0.5) * S, (m.at(1, 0) - m.at(0, 1)) * k);
    }
    else if (a < b)
    {
        S = std::sqrt(b - (a + c) + m.at(3, 3));
        k = T(0.5) / S;
        set((m.at(0, 1) + m.at(1, 0)) * k, T(0.5) * S, (m.at(1, 2) + m.at(2, 1)) * k, (m.at(0, 2) - m.at(2, 0)) * k);
    }
    else
    {
        S = std::sqrt(a - (b + c) + m.at(3, 3));
        k = T(0.5) / S;
        set(T(0.5) * S, (m.at(0, 1) + m.at(1, 0)) * k, (m.at(0, 2) + m.at(2, 0)) * k, (m.at(2, 1) - m.at(1, 2)) * k);
    }
    return *this;
}

template <typename T> kqQuaternion<T>& kqQuaternion<T>::setFromEuler(T ax, T ay, T az)
{
    // The half angles are negated: ax = 0.3 alone gives x = sin(-0.15), about -0.149.
    const T hx = -ax / T(2), hy = -ay / T(2), hz = -az / T(2);
    const T sx = std::sin(hx), cx = std::cos(hx), sy = std::sin(hy), cy = std::cos(hy);
    const T sz = std::sin(hz), cz = std::cos(hz);
    if constexpr (sizeof(T) == 4)
        set(sx * cy * cz + cx * sy * sz, cx * sy * cz - sx * cy * sz, cx * cy * sz + sx * sy * cz,
            cx * cy * cz - sx * sy * sz);
    else
        set(sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz + sx * sy * cz,
            cx * cy * cz - sx * sy * sz);
    return *this;
}

template <typename T> void kqQuaternion<T>::getEuler(T& ax, T& ay, T& az) const
{
    kqMatrix44<T> m;
    m.makeQuaternionRotation(*this);
    T c = -m.at(0, 2);
    // NaN would pass both clamp comparisons unchanged, so it is replaced first; ay then becomes
    // -pi/2.
    if (std::isnan(c))
        c = T(-1);
    c = c < T(-1) ? T(-1) : (c > T(1) ? T(1) : c);
    ay = std::asin(c);
    if (std::cos(ay) == T(0))
    {
        ax = std::atan2(m.at(1, 0), m.at(1, 1));
        az = T(0);
    }
    else
    {
        ax = std::atan2(m.at(1, 2), m.at(2, 2));
        az = std::atan2(m.at(0, 1), m.at(0, 0));
    }
}

template <typename T> void kqQuaternion<T>::getMatrix(kqMatrix44<T>& out) const
{
    const T n = x * x + y * y + z * z + w * w;
    // Dividing by n lets non-unit quaternions give a pure rotation: (0,0,2,2) has n = 8 and f =
    // 0.25, so at(1, 0) is 1 and at(0, 0) is 0. A zero quaternion gets f = 0 and yields the
    // identity.
    const T f = n > T(0) ? T(2) / n : T(0);
    out.makeIdentity();
    out.at(0, 0) = T(1) - f * (y * y + z * z);
    out.at(0, 1) = f * (x * y - w * z);
    out.at(0, 2) = f * (x * z + w * y);
    out.at(1, 0) = f * (x * y + w * z);
    out.at(1, 1) = T(1) - f * (x * x + z * z);
    out.at(1, 2) = f * (y * z - w * x);
    out.at(2, 0) = f * (x * z - w * y);
    out.at(2, 1) = f * (y * z + w * x);
    out.at(2, 2) = T(1) - f * (x * x + y * y);
}

// The template bodies above are visible only in this source file, so other files link against
// these two instantiations.
template struct kqQuaternion<float>;
template struct kqQuaternion<double>;

} // namespace Vyx::Math
