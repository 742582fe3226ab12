#pragma once
// 4x4 matrices, row-major, row vectors (p' = p x M), translation in elements 12 to 14.
// A x B applies A first; pre... multiplies on the left, post... on the right.
#include "engine/math/linear/kqVector.h"

#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <xmmintrin.h>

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

class kqPlane;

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

    // Projection, view and shadow matrices (OpenGL clip space for row vectors).
    void makeOrthographic(T left, T right, T bottom, T top, T nearZ, T farZ);
    void makeFrustum(T left, T right, T bottom, T top, T nearZ, T farZ);
    void makePerspective(T fovX, T fovY, T aspect, T nearZ, T farZ);
    void makeLookAt(const kqVec3<T>& eye, const kqVec3<T>& target, const kqVec3<T>& up);
    void makeLookDirection(const kqVec3<T>& eye, const kqVec3<T>& direction, const kqVec3<T>& up);
    void makeDirectionalShadow(const kqPlane& plane, const kqVec3<T>& light);
    void makePointShadow(const kqPlane& plane, const kqVec3<T>& light);
    void getFrustum(T& left, T& right, T& bottom, T& top, T& nearZ, T& farZ) const;
    // Unit-normal clip planes (a, b, c, e): inside when a x + b y + c z + e >= 0. A plane with
    // a zero normal (a degenerate matrix) is left unscaled.
    void getFrustumPlanes(kqVec4<T>& left, kqVec4<T>& right, kqVec4<T>& bottom, kqVec4<T>& top, kqVec4<T>& nearP,
                          kqVec4<T>& farP) const;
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

namespace detail
{
// One output row: b.row0 a[r][0], then plus b.row1 a[r][1], ... (multiply, then add: no
// fused step, so the lanes round exactly as the scalar sum does).
inline __m128 productRow(__m128 ar, __m128 b0, __m128 b1, __m128 b2, __m128 b3)
{
    __m128 acc = _mm_mul_ps(b0, _mm_shuffle_ps(ar, ar, 0x00));
    acc = _mm_add_ps(acc, _mm_mul_ps(b1, _mm_shuffle_ps(ar, ar, 0x55)));
    acc = _mm_add_ps(acc, _mm_mul_ps(b2, _mm_shuffle_ps(ar, ar, 0xAA)));
    return _mm_add_ps(acc, _mm_mul_ps(b3, _mm_shuffle_ps(ar, ar, 0xFF)));
}
} // namespace detail

// The same product on the 128-bit vector unit, bit-equal to multiply (multiply, then add);
// inline, since a call costs as much as a sixth of the product.
inline void multiplyNeon(kqMatrix44f& out, const kqMatrix44f& a, const kqMatrix44f& b)
{
    // Matrices are only 4-byte aligned: unaligned loads. Everything is read before any store.
    const __m128 a0 = _mm_loadu_ps(a.m), a1 = _mm_loadu_ps(a.m + 4);
    const __m128 a2 = _mm_loadu_ps(a.m + 8), a3 = _mm_loadu_ps(a.m + 12);
    const __m128 b0 = _mm_loadu_ps(b.m), b1 = _mm_loadu_ps(b.m + 4);
    const __m128 b2 = _mm_loadu_ps(b.m + 8), b3 = _mm_loadu_ps(b.m + 12);
    const __m128 r0 = detail::productRow(a0, b0, b1, b2, b3);
    const __m128 r1 = detail::productRow(a1, b0, b1, b2, b3);
    const __m128 r2 = detail::productRow(a2, b0, b1, b2, b3);
    const __m128 r3 = detail::productRow(a3, b0, b1, b2, b3);
    _mm_storeu_ps(out.m, r0);
    _mm_storeu_ps(out.m + 4, r1);
    _mm_storeu_ps(out.m + 8, r2);
    _mm_storeu_ps(out.m + 12, r3);
}

// dst[i].invertAffine(src[i]) for count matrices, four at a time across the vector lanes:
// the same bits (a NaN element is NaN in both, its sign not kept), fall-back and per-matrix
// result. dst may be src itself; ranges that overlap
// otherwise go one matrix after the other, in order. Failure when any matrix failed; a failed
// matrix's dst keeps what it held.
kqResult invertAffineArray(kqMatrix44f* dst, const kqMatrix44f* src, uint32_t count);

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
// Rotations of the xyz lanes, w kept: (y, z, x, w) and (z, x, y, w).
inline __m128 yzx(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 2, 1)); }
inline __m128 zxy(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 0, 2)); }

// The single-precision affine inverse on the vector unit: the same products, sums and
// quotients as the scalar form below, so the same bits. Returns false, having written
// nothing, when the block is too close to singular for the affine path.
[[gnu::always_inline]] inline bool invertAffineVector(float* out, const float* s)
{
    const __m128 row0 = _mm_loadu_ps(s), row1 = _mm_loadu_ps(s + 4), row2 = _mm_loadu_ps(s + 8);
    const __m128 row3 = _mm_loadu_ps(s + 12);
    const __m128 zero = _mm_setzero_ps();
    const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    // Rotated rows, shared by the six terms and the cross products below.
    const __m128 r0 = yzx(row0), r0z = zxy(row0), r1 = yzx(row1), r1z = zxy(row1), r2 = yzx(row2), r2z = zxy(row2);
    // The six terms (s0 s5) s10, (s1 s6) s8, (s2 s4) s9 | -(s2 s5) s8, -(s0 s6) s9, -(s1 s4) s10
    // from the rotated rows; -(a b) c is formed as (a b)(-c), the same bits.
    const __m128 tp = _mm_mul_ps(_mm_mul_ps(row0, r1), r2z);                                 // T0 T1 T2
    const __m128 tn = _mm_mul_ps(_mm_mul_ps(r0z, r1), _mm_xor_ps(row2, _mm_set1_ps(-0.0f))); // T3 T5 T4
    // (pos, neg) side by side in two lanes: each step adds the pair (p, n) of one term, the
    // term in its own sum and a zero in the other, in term order as the scalar sums do.
    // max(0, t) and min(0, t) split by sign and keep a NaN on both sides; a zero's sign and
    // the scalar sums' start from 0 can change only the sign of a zero pos or neg, which
    // leaves det and pos - neg as they are.
    const __m128 pp = _mm_max_ps(zero, tp), np = _mm_min_ps(zero, tp);
    const __m128 pn = _mm_max_ps(zero, tn), nn = _mm_min_ps(zero, tn);
    const __m128 t01 = _mm_unpacklo_ps(pp, np), t2 = _mm_unpackhi_ps(pp, np);
    const __m128 t35 = _mm_unpacklo_ps(pn, nn), t4 = _mm_unpackhi_ps(pn, nn);
    __m128 acc = _mm_add_ps(t01, _mm_movehl_ps(t01, t01));
    acc = _mm_add_ps(acc, t2);
    acc = _mm_add_ps(acc, t35);
    acc = _mm_add_ps(acc, t4);
    acc = _mm_add_ps(acc, _mm_movehl_ps(t35, t35));
    // Lanes 0 to 2: pos - neg, pos + neg, neg - pos.
    const __m128 swapped = _mm_shuffle_ps(acc, acc, _MM_SHUFFLE(0, 0, 0, 1));
    const __m128 sum = _mm_add_ps(acc, swapped), diff = _mm_sub_ps(acc, swapped);
    // The quotients in one division (each lane rounds as a scalar division would): lane 0
    // det / (pos - neg), lane 1 1 / det, lane 2 -0 / (neg - pos), an exact +0 whenever the
    // test passes (neg - pos is then finite and negative).
    const __m128 q = _mm_div_ps(_mm_move_ss(_mm_setr_ps(1.0f, 1.0f, -0.0f, 1.0f), sum), _mm_unpacklo_ps(diff, sum));
    if (!(std::fabs(_mm_cvtss_f32(q)) >= kqTolerancef))
        return false;
    // Rows of the inverse: the transposed cross products b x c, c x a, a x b of the rows,
    // transposed before the scaling so that the shuffles wait on nothing; 1/det with w 0
    // keeps column 3 an exact +0.
    const __m128 c0 = _mm_sub_ps(_mm_mul_ps(r1, r2z), _mm_mul_ps(r1z, r2));
    const __m128 c1 = _mm_sub_ps(_mm_mul_ps(r2, r0z), _mm_mul_ps(r2z, r0));
    const __m128 c2 = _mm_sub_ps(_mm_mul_ps(r0, r1z), _mm_mul_ps(r0z, r1));
    const __m128 lo01 = _mm_unpacklo_ps(c0, c1), hi01 = _mm_unpackhi_ps(c0, c1);
    const __m128 lo2 = _mm_unpacklo_ps(c2, zero), hi2 = _mm_unpackhi_ps(c2, zero);
    const __m128 r = _mm_shuffle_ps(q, q, _MM_SHUFFLE(2, 1, 1, 1)); // 1/det, w +0
    const __m128 i0 = _mm_mul_ps(_mm_movelh_ps(lo01, lo2), r);
    const __m128 i1 = _mm_mul_ps(_mm_movehl_ps(lo2, lo01), r);
    const __m128 i2 = _mm_mul_ps(_mm_movelh_ps(hi01, hi2), r);
    // -(s12 i[j] + s13 i[4+j] + s14 i[8+j]); with w lanes of 0 throughout the sum's w is +0,
    // and the sign flip writes 1 there.
    const __m128 t3 = _mm_and_ps(row3, xyz);
    const __m128 tx = _mm_shuffle_ps(t3, t3, _MM_SHUFFLE(3, 0, 0, 0));
    const __m128 ty = _mm_shuffle_ps(t3, t3, _MM_SHUFFLE(3, 1, 1, 1));
    const __m128 tz = _mm_shuffle_ps(t3, t3, _MM_SHUFFLE(3, 2, 2, 2));
    const __m128 t = _mm_add_ps(_mm_add_ps(_mm_mul_ps(tx, i0), _mm_mul_ps(ty, i1)), _mm_mul_ps(tz, i2));
    _mm_storeu_ps(out, i0);
    _mm_storeu_ps(out + 4, i1);
    _mm_storeu_ps(out + 8, i2);
    _mm_storeu_ps(out + 12, _mm_xor_ps(t, _mm_setr_ps(-0.0f, -0.0f, -0.0f, 1.0f)));
    return true;
}
} // namespace detail

// Inline: callers invert many matrices in a row, and the long dependency chain of one
// inverse then overlaps the next.
template <typename T> inline kqResult kqMatrix44<T>::invertAffine(const kqMatrix44& src)
{
    if constexpr (sizeof(T) == 4)
    {
        // Nothing is written when the general inverse takes over.
        return detail::invertAffineVector(m, src.m) ? kqResultSuccess : invert(src);
    }
    else
    {
        const T* s = src.m;
        const T s0 = s[0], s1 = s[1], s2 = s[2], s4 = s[4], s5 = s[5], s6 = s[6];
        const T s8 = s[8], s9 = s[9], s10 = s[10], s12 = s[12], s13 = s[13], s14 = s[14];
        const T terms[6] = {s0 * s5 * s10, s1 * s6 * s8, s2 * s4 * s9, -(s2 * s5) * s8, -(s1 * s4) * s10, -(s0 * s6) * s9};
        T pos = T(0), neg = T(0);
        for (T t : terms)
        {
            if (t >= T(0))
                pos += t;
            else
                neg += t;
        }
        const T det = pos + neg;
        // A block of all-zero terms (0 / 0) goes to the general inverse too, which refuses
        // it, rather than dividing by its zero determinant.
        if (!(std::fabs(det / (pos - neg)) >= kqTolerance<T>))
            return invert(src);
        const T r = T(1) / det;
        const T i0 = (s5 * s10 - s6 * s9) * r, i1 = (s9 * s2 - s10 * s1) * r, i2 = (s1 * s6 - s2 * s5) * r;
        const T i4 = (s6 * s8 - s4 * s10) * r, i5 = (s10 * s0 - s8 * s2) * r, i6 = (s2 * s4 - s0 * s6) * r;
        const T i8 = (s4 * s9 - s5 * s8) * r, i9 = (s8 * s1 - s9 * s0) * r, i10 = (s0 * s5 - s1 * s4) * r;
        m[0] = i0; m[1] = i1; m[2] = i2; m[3] = T(0);
        m[4] = i4; m[5] = i5; m[6] = i6; m[7] = T(0);
        m[8] = i8; m[9] = i9; m[10] = i10; m[11] = T(0);
        m[12] = -((s12 * i0 + s13 * i4) + s14 * i8);
        m[13] = -((s12 * i1 + s13 * i5) + s14 * i9);
        m[14] = -((s12 * i2 + s13 * i6) + s14 * i10);
        m[15] = T(1);
        return kqResultSuccess;
    }
}

} // namespace Vyx::Math
