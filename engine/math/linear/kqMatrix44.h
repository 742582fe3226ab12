#pragma once
// 4x4 matrices, row-major, row vectors (p' = p x M), translation in elements 12 to 14.
// A x B applies A first; pre... multiplies on the left, post... on the right.
#include "engine/math/linear/kqVector.h"

#include <cmath>
#include <emmintrin.h>

namespace Vyx::Math
{

// Indexes of a decomposition (translate, Euler rotate, scale, shear).
enum KQ_MATH_MATRIX_DECOMPOSITION : int32_t
{
    KQ_MATH_MATRIX_DECOMPOSITION_TRANSLATE_X = 0,
    KQ_MATH_MATRIX_DECOMPOSITION_TRANSLATE_Y = 1,
    KQ_MATH_MATRIX_DECOMPOSITION_TRANSLATE_Z = 2,
    KQ_MATH_MATRIX_DECOMPOSITION_ROTATE_X = 3,
    KQ_MATH_MATRIX_DECOMPOSITION_ROTATE_Y = 4,
    KQ_MATH_MATRIX_DECOMPOSITION_ROTATE_Z = 5,
    KQ_MATH_MATRIX_DECOMPOSITION_SCALE_X = 6,
    KQ_MATH_MATRIX_DECOMPOSITION_SCALE_Y = 7,
    KQ_MATH_MATRIX_DECOMPOSITION_SCALE_Z = 8,
    KQ_MATH_MATRIX_DECOMPOSITION_SHEAR_XY = 9,
    KQ_MATH_MATRIX_DECOMPOSITION_SHEAR_XZ = 10,
    KQ_MATH_MATRIX_DECOMPOSITION_SHEAR_YZ = 11,
};

template <typename T> struct kqMatrix44
{
    T m[16];

    T& operator[](int k) { return m[k]; }
    const T& operator[](int k) const { return m[k]; }
    T& at(int r, int c) { return m[4 * r + c]; }
    const T& at(int r, int c) const { return m[4 * r + c]; }

    // Whole-matrix operations.
    void makeIdentity();
    void setFrom(const kqMatrix44& src) { *this = src; }
    void copy(const kqMatrix44& src)
    {
        if (&src != this)
            *this = src;
    }
    void transpose(const kqMatrix44& src);
    void transposeInPlace();
    void setFromDouble(const kqMatrix44<double>& src);
    void copyFromDouble(const kqMatrix44<double>& src) { setFromDouble(src); }
    void add(const kqMatrix44& a, const kqMatrix44& b);
    void subtract(const kqMatrix44& a, const kqMatrix44& b);
    void divide(const kqMatrix44& a, const kqMatrix44& b);
    bool isEqual(const kqMatrix44& o) const;
    T getMaxAbsElement() const;

    // Products (straight-line: every input is read before the first store).
    void multiply(const kqMatrix44& a, const kqMatrix44& b);
    void preMultiply(const kqMatrix44& a) { multiply(a, *this); }
    void postMultiply(const kqMatrix44& b) { multiply(*this, b); }

    // Translation.
    void makeTranslation(const kqVec3<T>& v);
    void setTranslation(const kqVec3<T>& v) { m[12] = v.x; m[13] = v.y; m[14] = v.z; }
    void getTranslation(kqVec3<T>& out) const { out.set(m[12], m[13], m[14]); }
    void preTranslate(const kqVec3<T>& v);
    void postTranslate(const kqVec3<T>& v);

    // Scale.
    void makeScale(const kqVec3<T>& v);
    void makeUniformScale(T s) { makeScale(kqVec3<T>{s, s, s}); }
    void setScale(const kqVec3<T>& v) { m[0] = v.x; m[5] = v.y; m[10] = v.z; }
    void setUniformScale(T s) { m[0] = s; m[5] = s; m[10] = s; }
    void preScale(const kqVec3<T>& v);
    void postScale(const kqVec3<T>& v);

    // Rotation (radians; Euler (x, y, z) = Rx x Ry x Rz).
    void makeRotation(T x, T y, T z);
    void setRotation(T x, T y, T z);
    void makeAxisRotation(T angle, const kqVec3<T>& axis);
    void setAxisRotation(T angle, const kqVec3<T>& axis);
    void preRotate(T angle, const kqVec3<T>& axis);
    void postRotate(T angle, const kqVec3<T>& axis);
    template <typename Q> void setQuaternionRotation(const Q& q);
    template <typename Q> void makeQuaternionRotation(const Q& q);
    void makeRotationFromTo(const kqVec3<T>& from, const kqVec3<T>& to);

    // Applying the matrix; outputs may be the inputs.
    void transformPoint(const kqVec3<T>& in, kqVec3<T>& out) const;
    void transformPoints(const kqVec3<T>* src, kqVec3<T>* dst, uint32_t count) const;
    void transformVectors(const kqVec3<T>* src, kqVec3<T>* dst, uint32_t count) const;
    void transformVec4Direction(const kqVec4<T>& in, kqVec4<T>& out) const;
    void transformVec4Directions(const kqVec4<T>* src, kqVec4<T>* dst, uint32_t count) const;
    void transformVec4(const kqVec4<T>& in, kqVec4<T>& out) const;
    void transformVec4Array(const kqVec4<T>* src, kqVec4<T>* dst, uint32_t count) const;
    void transformBounds(kqVec3<T>& min, kqVec3<T>& max) const;

    // Inversion and decomposition.
    T determinant() const;
    static void adjugate(const kqMatrix44& src, kqMatrix44& out);
    kqResult invert(const kqMatrix44& src);
    kqResult invertAffine(const kqMatrix44& src);
    kqResult invertOrthonormal(const kqMatrix44& src);
    kqResult invertAffineUniformScale(const kqMatrix44& src);
    void getRotation(T& x, T& y, T& z) const;
    kqResult decompose(T* values) const;
    void compose(const T* values);
    void composeDegrees(const T* values);
    void makeScaleShear(const kqVec3<T>& scale, const kqVec3<T>& shear);
    void setScaleShear(const kqVec3<T>& scale, const kqVec3<T>& shear);
    void getTranslationMatrix(kqMatrix44& out, int identityFirst) const;
    void getRotationMatrix(kqMatrix44& out, int identityFirst) const;
    void getScaleShearMatrix(kqMatrix44& out, int identityFirst) const;
};

using kqMatrix44f = kqMatrix44<float>;
using kqMatrix44d = kqMatrix44<double>;
static_assert(sizeof(kqMatrix44f) == 64 && sizeof(kqMatrix44d) == 128);

inline constexpr kqMatrix44f kqMatrix44fIdentity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
inline constexpr kqMatrix44f kqMatrix44fZero{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr kqMatrix44d kqMatrix44dIdentity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
inline constexpr kqMatrix44d kqMatrix44dZero{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};

// The float points go through the vector unit (same operations, same order, same bits).
template <> void kqMatrix44<float>::transformPoints(const kqVec3<float>* src, kqVec3<float>* dst, uint32_t count) const;

// out = a x b, each element ((a0 b0 + a1 b4) + a2 b8) + a3 b12; out may be a or b.
void multiply(kqMatrix44f& out, const kqMatrix44f& a, const kqMatrix44f& b);
// The same product on the 128-bit vector unit, bit-equal to multiply (multiply, then add).
void multiplyNeon(kqMatrix44f& out, const kqMatrix44f& a, const kqMatrix44f& b);

template <typename T>
template <typename Q>
void kqMatrix44<T>::setQuaternionRotation(const Q& q)
{
    T x = q.x, y = q.y, z = q.z, w = q.w;
    const T n = x * x + y * y + z * z + w * w;
    if (std::fabs(n) > kqTolerance<T>)
    {
        const T r = T(1) / std::sqrt(n);
        x *= r; y *= r; z *= r; w *= r;
    }
    m[0] = T(1) - T(2) * (y * y + z * z);
    m[1] = T(2) * (x * y - z * w);
    m[2] = T(2) * (y * w + x * z);
    m[4] = T(2) * (x * y + z * w);
    m[5] = T(1) - T(2) * (x * x + z * z);
    m[6] = T(2) * (y * z - x * w);
    m[8] = T(2) * (x * z - y * w);
    m[9] = T(2) * (x * w + y * z);
    m[10] = T(1) - T(2) * (x * x + y * y);
}

template <typename T>
template <typename Q>
void kqMatrix44<T>::makeQuaternionRotation(const Q& q)
{
    makeIdentity();
    setQuaternionRotation(q);
}

namespace detail
{
// pos = the sum of the terms >= 0, neg = the sum of the others (a NaN among them), each in
// term order. Adding +0 in place of a term of the other sign leaves a sum unchanged, so the
// float form selects with masks: random signs would defeat branch prediction.
template <typename T> inline void splitSigns(T t0, T t1, T t2, T t3, T t4, T t5, T& pos, T& neg)
{
    const T t[6] = {t0, t1, t2, t3, t4, t5};
    pos = T(0);
    neg = T(0);
    for (T v : t)
    {
        if (v >= T(0))
            pos += v;
        else
            neg += v;
    }
}

inline void splitSigns(float t0, float t1, float t2, float t3, float t4, float t5, float& pos, float& neg)
{
    const __m128 zero = _mm_setzero_ps();
    __m128 p = zero, n = zero;
    const auto add = [&](float t)
    {
        const __m128 v = _mm_set_ss(t), mask = _mm_cmpge_ss(v, zero);
        p = _mm_add_ss(p, _mm_and_ps(mask, v));
        n = _mm_add_ss(n, _mm_andnot_ps(mask, v));
    };
    add(t0);
    add(t1);
    add(t2);
    add(t3);
    add(t4);
    add(t5);
    pos = _mm_cvtss_f32(p);
    neg = _mm_cvtss_f32(n);
}

} // namespace detail

// Inline: callers invert many matrices in a row, and the long dependency chain of one
// inverse then overlaps the next.
template <typename T> inline kqResult kqMatrix44<T>::invertAffine(const kqMatrix44& src)
{
    // Read into locals first: the compiler cannot know that this is not src, and would
    // otherwise reload src after every store.
    const T* __restrict in = src.m;
    const T s0 = in[0], s1 = in[1], s2 = in[2], s4 = in[4], s5 = in[5], s6 = in[6];
    const T s8 = in[8], s9 = in[9], s10 = in[10], s12 = in[12], s13 = in[13], s14 = in[14];
    T pos, neg;
    detail::splitSigns(s0 * s5 * s10, s1 * s6 * s8, s2 * s4 * s9, -(s2 * s5) * s8, -(s1 * s4) * s10, -(s0 * s6) * s9, pos, neg);
    const T det = pos + neg;
    T ratio, r;
    if constexpr (sizeof(T) == 4)
    {
        // Both quotients in one division: each lane rounds exactly as a scalar division,
        // and the reciprocal no longer waits for the test.
        float q[4];
        _mm_storeu_ps(q, _mm_div_ps(_mm_setr_ps(det, 1.0f, 1.0f, 1.0f), _mm_setr_ps(pos - neg, det, 1.0f, 1.0f)));
        ratio = q[0];
        r = q[1];
    }
    else
    {
        ratio = det / (pos - neg);
        r = T(1) / det;
    }
    // A block of all-zero terms (0 / 0) goes to the general inverse too, which refuses it,
    // rather than dividing by its zero determinant.
    if (!(std::fabs(ratio) >= kqTolerance<T>))
        return invert(src);
    const T i0 = (s5 * s10 - s6 * s9) * r, i1 = (s2 * s9 - s1 * s10) * r, i2 = (s1 * s6 - s2 * s5) * r;
    const T i4 = (s6 * s8 - s4 * s10) * r, i5 = (s0 * s10 - s2 * s8) * r, i6 = (s2 * s4 - s0 * s6) * r;
    const T i8 = (s4 * s9 - s5 * s8) * r, i9 = (s1 * s8 - s0 * s9) * r, i10 = (s0 * s5 - s1 * s4) * r;
    m[0] = i0; m[1] = i1; m[2] = i2; m[3] = T(0);
    m[4] = i4; m[5] = i5; m[6] = i6; m[7] = T(0);
    m[8] = i8; m[9] = i9; m[10] = i10; m[11] = T(0);
    m[12] = -(s12 * i0 + s13 * i4 + s14 * i8);
    m[13] = -(s12 * i1 + s13 * i5 + s14 * i9);
    m[14] = -(s12 * i2 + s13 * i6 + s14 * i10);
    m[15] = T(1);
    return kqResultSuccess;
}

} // namespace Vyx::Math
