/*
 * Inverts 4x4 matrices and splits them into translation, rotation, scale and shear, with the
 * translation held in elements 12 to 14. The general inverse tests the determinant and then scales
 * the adjugate, while the shorter ones rely on the shape of their source. The decomposing methods
 * share one path: copy the upper three rows, orthogonalise them, flip them if they mirror, then
 * read angles, rows or lengths. compose takes the same twelve values that decompose writes. The
 * array inverse handles four float matrices at a time with SSE2 and passes lanes that fail its
 * determinant test to the general inverse.
 */
#include "engine/math/linear/kqMatrix44.h"

#include <cmath>
#include <emmintrin.h>

namespace Vyx::Math
{

namespace
{
// Determinant of a 3x3 block given row by row, expanded along its first row (a, b, c).
template <typename T> inline T det3(T a, T b, T c, T d, T e, T f, T g, T h, T i)
{
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

// The translation row of an affine inverse whose 3x3 block is already in `o`.
template <typename T> inline void inverseTranslation(T* o, const T* s)
{
    // Each element is minus the source translation dotted with column j of the inverted block.
    // With a block of 0.5 on the diagonal and a translation of (4, 0, 0), o[12] becomes -2. o and
    // s must be different arrays, since o[12] is written before s[12] is read again for j = 1.
    for (int j = 0; j < 3; ++j)
        o[12 + j] = -(s[12] * o[j] + s[13] * o[4 + j] + s[14] * o[8 + j]);
    o[3] = o[7] = o[11] = T(0);
    o[15] = T(1);
}

// Working state of the decomposition: the rows, their lengths (sx, sy, sz) and the dot products
// removed from the later rows (d01, d02, d12). orthogonalise fills the lengths and dots from the
// rows, so they mean nothing before it has run.
template <typename T> struct kqRows
{
    kqVec3<T> r0, r1, r2;
    T sx, sy, sz, d01, d02, d12;
};

inline kqVec3<float> scaled(const kqVec3<float>& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
inline kqVec3<double> scaled(const kqVec3<double>& v, double s) { return {v.x * s, v.y * s, v.z * s}; }

// len must be the current length of v. A vector whose squared length does not exceed the tolerance
// keeps its value, which avoids dividing by a length near zero.
template <typename T> inline void normaliseIfLong(kqVec3<T>& v, T len)
{
    if (v.lengthSquared() > kqTolerance<T>)
        v.set(v.x / len, v.y / len, v.z / len);
}

// Gram-Schmidt over rows already divided by w; a reflection flips the rows and scales.
template <typename T> void orthogonalise(kqRows<T>& p, bool normaliseLast)
{
    // The length is stored before the row is normalised, because afterwards it would be 1 and the
    // scale would be lost. The same order holds for sy and sz.
    p.sx = p.r0.length();
    normaliseIfLong(p.r0, p.sx);
    // Removes from r1 its part along r0. For r0 = (1, 0, 0) and r1 = (1, 2, 0), d01 is 1, r1
    // becomes (0, 2, 0) and sy is 2.
    p.d01 = p.r0.dot(p.r1);
    p.r1.set(p.r1.x - p.d01 * p.r0.x, p.r1.y - p.d01 * p.r0.y, p.r1.z - p.d01 * p.r0.z);
    p.sy = p.r1.length();
    normaliseIfLong(p.r1, p.sy);
    p.d02 = p.r0.dot(p.r2);
    p.r2.set(p.r2.x - p.d02 * p.r0.x, p.r2.y - p.d02 * p.r0.y, p.r2.z - p.d02 * p.r0.z);
    // Taken from r2 after its r0 part is gone, so rounding left by the first subtraction is not
    // carried into this one.
    p.d12 = p.r1.dot(p.r2);
    p.r2.set(p.r2.x - p.d12 * p.r1.x, p.r2.y - p.d12 * p.r1.y, p.r2.z - p.d12 * p.r1.z);
    p.sz = p.r2.length();
    if (normaliseLast)
        normaliseIfLong(p.r2, p.sz);
}

// The triple product r0 . (r1 x r2) is the determinant of the three rows; a negative sign means
// they mirror space, which no rotation can express. Only the sign counts, so r2 need not have unit
// length.
template <typename T> bool isReflection(const kqRows<T>& p)
{
    kqVec3<T> c;
    c.cross(p.r1, p.r2);
    return p.r0.dot(c) < T(0);
}

// Negating three rows changes the sign of their determinant, so a mirrored set becomes a proper
// rotation. Negating the scales as well keeps each product of scale and row the same.
template <typename T> void flip(kqRows<T>& p)
{
    p.r0 = scaled(p.r0, T(-1));
    p.r1 = scaled(p.r1, T(-1));
    p.r2 = scaled(p.r2, T(-1));
    p.sx = -p.sx;
    p.sy = -p.sy;
    p.sz = -p.sz;
}

// Rows of m multiplied by 1/w when w is not 1 (the non-decompose readers).
template <typename T> kqRows<T> rowsOf(const kqMatrix44<T>& m, bool skipZeroW)
{
    kqRows<T> p{};
    p.r0.set(m[0], m[1], m[2]);
    p.r1.set(m[4], m[5], m[6]);
    p.r2.set(m[8], m[9], m[10]);
    const T w = m[15];
    // Skipping w = 1 saves the division and leaves the rows bit for bit as stored. With skipZeroW
    // set, a w of 0 also leaves them undivided.
    if (w != T(1) && !(skipZeroW && w == T(0)))
    {
        const T r = T(1) / w;
        p.r0 = scaled(p.r0, r);
        p.r1 = scaled(p.r1, r);
        p.r2 = scaled(p.r2, r);
    }
    return p;
}

template <typename T> void eulerOf(const kqRows<T>& p, T& x, T& y, T& z)
{
    // Rounding can leave an element of a unit row slightly beyond 1 in size, and asin would return
    // NaN for it, hence the clamp.
    T c = -p.r0.z;
    c = c < T(-1) ? T(-1) : (c > T(1) ? T(1) : c);
    y = std::asin(c);
    if (std::cos(y) == T(0))
    {
        x = std::atan2(p.r1.x, p.r1.y);
        z = T(0);
    }
    else
    {
        x = std::atan2(p.r1.z, p.r2.z);
        z = std::atan2(p.r0.y, p.r0.x);
    }
}
} // namespace

template <typename T> T kqMatrix44<T>::determinant() const
{
    // The six 2x2 minors of the lower two rows are computed once and shared by the four cofactors
    // of the expansion along row 0.
    const T t = m[10] * m[15] - m[11] * m[14], u = m[9] * m[15] - m[11] * m[13], v = m[9] * m[14] - m[10] * m[13];
    const T p = m[8] * m[15] - m[11] * m[12], q = m[8] * m[14] - m[10] * m[12], r = m[8] * m[13] - m[9] * m[12];
    return m[0] * (m[5] * t - m[6] * u + m[7] * v) - m[1] * (m[4] * t - m[6] * p + m[7] * q) +
           m[2] * (m[4] * u - m[5] * p + m[7] * r) - m[3] * (m[4] * v - m[5] * q + m[6] * r);
}

template <typename T> void kqMatrix44<T>::adjugate(const kqMatrix44& src, kqMatrix44& out)
{
    const kqMatrix44 s = src; // every element read before out is written
    // Element (r, c) is the signed minor without row c and column r, so the cofactors come out
    // already transposed. For r = 0 and c = 1 the minor uses elements 1, 2, 3, 9, 10, 11, 13, 14
    // and 15 and is negated because r + c is odd.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            // Minor without row c and column r.
            T e[9];
            int n = 0;
            for (int i = 0; i < 4; ++i)
            {
                if (i == c)
                    continue;
                for (int j = 0; j < 4; ++j)
                    if (j != r)
                        e[n++] = s.m[4 * i + j];
            }
            const T d = det3(e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8]);
            out.m[4 * r + c] = ((r + c) & 1) ? -d : d;
        }
}

template <typename T> kqResult kqMatrix44<T>::invert(const kqMatrix44& src)
{
    const T det = src.determinant();
    const T limit = sizeof(T) == 4 ? T(kqSmallestNormalf) : kqTolerance<T>;
    // Written as a negated >= so that a NaN determinant fails too. Nothing has been stored yet, so
    // a failed call leaves this matrix as it was.
    if (!(std::fabs(det) >= limit))
        return kqResultFailure;
    // The determinant is already in a local and adjugate copies its source, so src may be this
    // matrix.
    adjugate(src, *this);
    const T r = T(1) / det;
    for (int k = 0; k < 16; ++k)
        m[k] *= r;
    return kqResultSuccess;
}

template <typename T> kqResult kqMatrix44<T>::invertOrthonormal(const kqMatrix44& src)
{
    // The inverse of an orthonormal block is its transpose. That property is not checked and the
    // result is success in every case. src must be another matrix: m[1] is written from s[4]
    // before s[1] is read for m[4].
    const T* s = src.m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[4 * r + c] = s[4 * c + r];
    inverseTranslation(m, s);
    return kqResultSuccess;
}

template <typename T> kqResult kqMatrix44<T>::invertAffineUniformScale(const kqMatrix44& src)
{
    const T* s = src.m;
    // A rotation times a uniform scale k has the inverse transpose / k², and k² is the squared
    // length of any row. Row 0 alone is measured, so the caller must ensure that the rows are
    // perpendicular and equally long. With a scale of 2, sq is 4 and a diagonal element 2 becomes
    // 2 * 0.25 = 0.5.
    const T sq = s[0] * s[0] + s[1] * s[1] + s[2] * s[2];
    // Too small a scale would make the reciprocal huge, so the general inverse decides whether the
    // matrix can be inverted.
    if (sq < kqTolerance<T>)
        return invert(src);
    const T r = T(1) / sq;
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c)
            m[4 * i + c] = s[4 * c + i] * r;
    inverseTranslation(m, s);
    return kqResultSuccess;
}

template <typename T> void kqMatrix44<T>::getRotation(T& x, T& y, T& z) const
{
    kqRows<T> p = rowsOf(*this, false);
    orthogonalise(p, true);
    if (isReflection(p))
        flip(p);
    eulerOf(p, x, y, z);
}

template <typename T> kqResult kqMatrix44<T>::decompose(T* values) const
{
    // Works on a copy, because the whole matrix, translation included, is divided by w. After that
    // c.m[15] is 1 and rowsOf does not divide a second time.
    kqMatrix44 c = *this;
    if (c.m[15] == T(0))
        return kqResultFailure;
    if (c.m[15] != T(1))
    {
        const T w = c.m[15];
        for (int k = 0; k < 16; ++k)
            c.m[k] /= w;
    }
    // An exact test for zero: a flattened block has no unique rotation and would give a zero
    // divisor for the shears. Blocks that are merely close to singular go on.
    if (det3(c.m[0], c.m[1], c.m[2], c.m[4], c.m[5], c.m[6], c.m[8], c.m[9], c.m[10]) == T(0))
        return kqResultFailure;
    kqRows<T> p = rowsOf(c, false);
    orthogonalise(p, true);
    // Dividing by the row's scale turns the dots into shears independent of that scale: d01 = 1
    // with sy = 2 gives 0.5. This runs before flip, which negates the scales but not the dots and
    // would otherwise reverse the sign of each shear.
    const T shXY = p.d01 / p.sy, shXZ = p.d02 / p.sz, shYZ = p.d12 / p.sz;
    if (isReflection(p))
        flip(p);
    T rx, ry, rz;
    eulerOf(p, rx, ry, rz);
    // Order of the twelve values, shared with compose: translation, angles in radians, scale,
    // shear. values is written on success only.
    const T out[12] = {c.m[12], c.m[13], c.m[14], rx, ry, rz, p.sx, p.sy, p.sz, shXY, shXZ, shYZ};
    for (int k = 0; k < 12; ++k)
        values[k] = out[k];
    return kqResultSuccess;
}

template <typename T> void kqMatrix44<T>::compose(const T* v)
{
    kqMatrix44 ss;
    ss.makeScaleShear(kqVec3<T>{v[6], v[7], v[8]}, kqVec3<T>{v[9], v[10], v[11]});
    makeRotation(v[3], v[4], v[5]);
    preMultiply(ss);
    // The translation goes in last, over whatever the rotation and the product left in this row,
    // so scale and shear do not alter it.
    m[12] = v[0];
    m[13] = v[1];
    m[14] = v[2];
}

template <typename T> void kqMatrix44<T>::composeDegrees(const T* v)
{
    const T k = sizeof(T) == 4 ? T(0.017453292f) : T(0.0174532925199433);
    // The caller's array stays untouched; only the angles at 3 to 5 are converted, so 90 becomes
    // about 1.5708.
    T r[12];
    for (int i = 0; i < 12; ++i)
        r[i] = v[i];
    r[3] *= k;
    r[4] *= k;
    r[5] *= k;
    compose(r);
}

template <typename T> void kqMatrix44<T>::setScaleShear(const kqVec3<T>& scale, const kqVec3<T>& shear)
{
    // Each shear is multiplied by the scale of its row, which undoes the division in decompose:
    // scale.y = 2 and shear.x = 0.5 store 1 in m[4]. The other ten elements keep their values, so
    // a caller that needs a pure scale and shear matrix must reset them first, as makeScaleShear
    // does.
    m[0] = scale.x;
    m[4] = scale.y * shear.x;
    m[5] = scale.y;
    m[8] = scale.z * shear.y;
    m[9] = scale.z * shear.z;
    m[10] = scale.z;
}

template <typename T> void kqMatrix44<T>::makeScaleShear(const kqVec3<T>& scale, const kqVec3<T>& shear)
{
    makeIdentity();
    setScaleShear(scale, shear);
}

template <typename T> void kqMatrix44<T>::getTranslationMatrix(kqMatrix44& out, int identityFirst) const
{
    // Only the value 1 resets out. The reset comes before the copy, so out must then be another
    // matrix, or its own translation is lost. The translation is copied as stored, without a
    // division by m[15].
    if (identityFirst == 1)
        out.makeIdentity();
    out.m[12] = m[12];
    out.m[13] = m[13];
    out.m[14] = m[14];
}

template <typename T> void kqMatrix44<T>::getRotationMatrix(kqMatrix44& out, int identityFirst) const
{
    // All results are held in p before out is written, so out may be this matrix. Without the
    // reset below, column 3 and the translation row of out keep their values.
    kqRows<T> p = rowsOf(*this, false);
    orthogonalise(p, true);
    if (isReflection(p))
        flip(p);
    const kqVec3<T>* rows[3] = {&p.r0, &p.r1, &p.r2};
    for (int r = 0; r < 3; ++r)
    {
        out.m[4 * r] = rows[r]->x;
        out.m[4 * r + 1] = rows[r]->y;
        out.m[4 * r + 2] = rows[r]->z;
    }
    if (identityFirst == 1)
    {
        out.m[3] = out.m[7] = out.m[11] = T(0);
        out.m[12] = out.m[13] = out.m[14] = T(0);
        out.m[15] = T(1);
    }
}

template <typename T> void kqMatrix44<T>::getScaleShearMatrix(kqMatrix44& out, int identityFirst) const
{
    kqRows<T> p = rowsOf(*this, sizeof(T) == 4);
    // r2 may stay unnormalised here, since its length is read from sz and the reflection test
    // needs its direction alone.
    orthogonalise(p, false);
    if (isReflection(p))
        flip(p);
    if (identityFirst != 0)
        out.makeIdentity();
    out.m[0] = p.sx;
    out.m[4] = p.d01;
    out.m[5] = p.sy;
    out.m[8] = p.d02;
    out.m[9] = p.d12;
    out.m[10] = p.sz;
}

// The member templates are defined in a source file, so other translation units can link only to
// the types instantiated here. A new member that they use needs its own line in this list.
#define KQ_INVERSE_INSTANTIATE(T)                                                                    \
    template T kqMatrix44<T>::determinant() const;                                                  \
    template void kqMatrix44<T>::adjugate(const kqMatrix44<T>&, kqMatrix44<T>&);                    \
    template kqResult kqMatrix44<T>::invert(const kqMatrix44<T>&);                                  \
    template kqResult kqMatrix44<T>::invertOrthonormal(const kqMatrix44<T>&);                       \
    template kqResult kqMatrix44<T>::invertAffineUniformScale(const kqMatrix44<T>&);                \
    template void kqMatrix44<T>::getRotation(T&, T&, T&) const;                                     \
    template kqResult kqMatrix44<T>::decompose(T*) const;                                           \
    template void kqMatrix44<T>::compose(const T*);                                                 \
    template void kqMatrix44<T>::composeDegrees(const T*);                                          \
    template void kqMatrix44<T>::setScaleShear(const kqVec3<T>&, const kqVec3<T>&);                 \
    template void kqMatrix44<T>::makeScaleShear(const kqVec3<T>&, const kqVec3<T>&);                \
    template void kqMatrix44<T>::getTranslationMatrix(kqMatrix44<T>&, int) const;                   \
    template void kqMatrix44<T>::getRotationMatrix(kqMatrix44<T>&, int) const;                      \
    template void kqMatrix44<T>::getScaleShearMatrix(kqMatrix44<T>&, int) const;
KQ_INVERSE_INSTANTIATE(float)
KQ_INVERSE_INSTANTIATE(double)
#undef KQ_INVERSE_INSTANTIATE


namespace
{
// Lane k of x, y, z: elements 0, 1, 2 of row k (one row from each of four matrices).
[[gnu::always_inline]] inline void gather3(__m128 a, __m128 b, __m128 c, __m128 d, __m128& x, __m128& y, __m128& z)
{
    // The low unpacks give a0 b0 a1 b1 and c0 d0 c1 d1. movelh joins their low halves into x, and
    // movehl joins the high halves into y, taking its low half from the second argument, which is
    // why cdLo comes first. Element 3 of each row is dropped.
    const __m128 abLo = _mm_unpacklo_ps(a, b), cdLo = _mm_unpacklo_ps(c, d);
    const __m128 abHi = _mm_unpackhi_ps(a, b), cdHi = _mm_unpackhi_ps(c, d);
    x = _mm_movelh_ps(abLo, cdLo);
    y = _mm_movehl_ps(cdLo, abLo);
    z = _mm_movelh_ps(abHi, cdHi);
}

// The reverse: row r of matrices 0 to 3 from lanes 0 to 3 of x, y, z, and w in element 3.
[[gnu::always_inline]] inline void scatter3(__m128 x, __m128 y, __m128 z, __m128 w, kqMatrix44f* o, int r)
{
    const __m128 xyLo = _mm_unpacklo_ps(x, y), zwLo = _mm_unpacklo_ps(z, w);
    const __m128 xyHi = _mm_unpackhi_ps(x, y), zwHi = _mm_unpackhi_ps(z, w);
    _mm_storeu_ps(o[0].m + 4 * r, _mm_movelh_ps(xyLo, zwLo));
    _mm_storeu_ps(o[1].m + 4 * r, _mm_movehl_ps(zwLo, xyLo));
    _mm_storeu_ps(o[2].m + 4 * r, _mm_movelh_ps(xyHi, zwHi));
    _mm_storeu_ps(o[3].m + 4 * r, _mm_movehl_ps(zwHi, xyHi));
}

// Four affine inverses, one per lane, each lane doing exactly the scalar formula's products,
// sums and quotients in its order. Returns the lanes whose relative determinant test passed
// (bit k for matrix k). When all four pass they are written to dst, otherwise to spare; every
// source element is read before the first store, so dst may be s.
[[gnu::always_inline]] inline int invertAffine4(kqMatrix44f* dst, kqMatrix44f* spare, const kqMatrix44f* s)
{
    __m128 s0, s1, s2, s4, s5, s6, s8, s9, s10;
    gather3(_mm_loadu_ps(s[0].m), _mm_loadu_ps(s[1].m), _mm_loadu_ps(s[2].m), _mm_loadu_ps(s[3].m), s0, s1, s2);
    gather3(_mm_loadu_ps(s[0].m + 4), _mm_loadu_ps(s[1].m + 4), _mm_loadu_ps(s[2].m + 4), _mm_loadu_ps(s[3].m + 4),
            s4, s5, s6);
    gather3(_mm_loadu_ps(s[0].m + 8), _mm_loadu_ps(s[1].m + 8), _mm_loadu_ps(s[2].m + 8), _mm_loadu_ps(s[3].m + 8),
            s8, s9, s10);
    // -0.0f has just the sign bit set: xor with it negates a lane, and andnot with it gives the
    // absolute value.
    const __m128 sign = _mm_set1_ps(-0.0f), zero = _mm_setzero_ps();
    const __m128 t0 = _mm_mul_ps(_mm_mul_ps(s0, s5), s10);
    const __m128 t1 = _mm_mul_ps(_mm_mul_ps(s1, s6), s8);
    const __m128 t2 = _mm_mul_ps(_mm_mul_ps(s2, s4), s9);
    const __m128 t3 = _mm_mul_ps(_mm_xor_ps(_mm_mul_ps(s2, s5), sign), s8);
    const __m128 t4 = _mm_mul_ps(_mm_xor_ps(_mm_mul_ps(s1, s4), sign), s10);
    const __m128 t5 = _mm_mul_ps(_mm_xor_ps(_mm_mul_ps(s0, s6), sign), s9);
    // Each term joins its own sum and adds a zero to the other, in term order; max(0, t) and
    // min(0, t) put a NaN on both sides (the scalar form puts it in neg: either way the test
    // fails). The zeros can change only the sign of a zero sum, which changes neither det
    // nor pos - neg.
    __m128 pos = _mm_add_ps(_mm_max_ps(zero, t0), _mm_max_ps(zero, t1));
    // The operand order matters: SSE min and max return the second operand when either is NaN, so
    // with zero in second place a NaN term would vanish.
    __m128 neg = _mm_add_ps(_mm_min_ps(zero, t0), _mm_min_ps(zero, t1));
    pos = _mm_add_ps(pos, _mm_max_ps(zero, t2));
    neg = _mm_add_ps(neg, _mm_min_ps(zero, t2));
    pos = _mm_add_ps(pos, _mm_max_ps(zero, t3));
    neg = _mm_add_ps(neg, _mm_min_ps(zero, t3));
    pos = _mm_add_ps(pos, _mm_max_ps(zero, t4));
    neg = _mm_add_ps(neg, _mm_min_ps(zero, t4));
    pos = _mm_add_ps(pos, _mm_max_ps(zero, t5));
    neg = _mm_add_ps(neg, _mm_min_ps(zero, t5));
    const __m128 det = _mm_add_ps(pos, neg);
    // pos - neg is the sum of the absolute terms, so the ratio measures cancellation and not size.
    // A uniform scale of 0.01 still gives 1, while the rows (1,1,0), (1,1,0), (0,0,1) give terms 1
    // and -1 and a ratio of 0 / 2. An all-zero block gives 0 / 0, a NaN, which the comparison
    // rejects.
    const __m128 ratio = _mm_div_ps(det, _mm_sub_ps(pos, neg));
    const int pass = _mm_movemask_ps(_mm_cmpge_ps(_mm_andnot_ps(sign, ratio), _mm_set1_ps(kqTolerancef)));
    // Neither dst nor spare is written in this case, so the caller must not read spare for lanes
    // whose bit is clear.
    if (pass == 0)
        return 0;
    // A failed lane may hold infinity or NaN from here on; that does not disturb the other lanes,
    // and the caller ignores it.
    const __m128 k = _mm_div_ps(_mm_set1_ps(1.0f), det);
    const auto cof = [k](__m128 a, __m128 b, __m128 c, __m128 d)
    { return _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(a, b), _mm_mul_ps(c, d)), k); };
    const __m128 i0 = cof(s5, s10, s6, s9), i1 = cof(s2, s9, s1, s10), i2 = cof(s1, s6, s2, s5);
    const __m128 i4 = cof(s6, s8, s4, s10), i5 = cof(s0, s10, s2, s8), i6 = cof(s2, s4, s0, s6);
    const __m128 i8 = cof(s4, s9, s5, s8), i9 = cof(s1, s8, s0, s9), i10 = cof(s0, s5, s1, s4);
    // The translations are read only now, when the block's registers are free again.
    __m128 s12, s13, s14;
    gather3(_mm_loadu_ps(s[0].m + 12), _mm_loadu_ps(s[1].m + 12), _mm_loadu_ps(s[2].m + 12),
            _mm_loadu_ps(s[3].m + 12), s12, s13, s14);
    const auto move = [=](__m128 a, __m128 b, __m128 c)
    {
        const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(s12, a), _mm_mul_ps(s13, b)), _mm_mul_ps(s14, c));
        return _mm_xor_ps(sum, sign);
    };
    const __m128 m12 = move(i0, i4, i8), m13 = move(i1, i5, i9), m14 = move(i2, i6, i10);
    kqMatrix44f* o = pass == 0xF ? dst : spare;
    scatter3(i0, i1, i2, zero, o, 0);
    scatter3(i4, i5, i6, zero, o, 1);
    scatter3(i8, i9, i10, zero, o, 2);
    scatter3(m12, m13, m14, _mm_set1_ps(1.0f), o, 3);
    return pass;
}
} // namespace

kqResult invertAffineArray(kqMatrix44f* dst, const kqMatrix44f* src, uint32_t count)
{
    kqResult result = kqResultSuccess;
    uint32_t i = 0;
    // Ranges that overlap other than exactly: a group of four would read sources that the
    // one-after-the-other order has already overwritten, so they go one at a time.
    const auto d = reinterpret_cast<uintptr_t>(dst), s = reinterpret_cast<uintptr_t>(src);
    const uintptr_t bytes = uintptr_t(count) * sizeof(kqMatrix44f);
    const uint32_t grouped = d != s && d < s + bytes && s < d + bytes ? 0 : count;
    // Subtracting cannot wrap, since i never passes grouped, whereas i + 4 could overflow near the
    // top of the range. A count of 10 gives groups at 0 and 4 and leaves two matrices for the loop
    // below; a grouped of 0 leaves them all.
    for (; grouped - i >= 4; i += 4)
    {
        kqMatrix44f spare[4];
        const int pass = invertAffine4(dst + i, spare, src + i);
        if (pass == 0xF)
            continue;
        // The lanes that failed the test take the general inverse, as one matrix would;
        // nothing of these four was written yet, so their sources are intact.
        for (int k = 0; k < 4; ++k)
        {
            // A lane can fail the relative test and still be inverted by invert, which judges the
            // size of the determinant. If that fails too, its dst element is left as it was and
            // the remaining matrices are still processed.
            if (pass & (1 << k))
                dst[i + k] = spare[k];
            else if (dst[i + k].invert(src[i + k]) != kqResultSuccess)
                result = kqResultFailure;
        }
    }
    for (; i < count; ++i)
        if (dst[i].invertAffine(src[i]) != kqResultSuccess)
            result = kqResultFailure;
    return result;
}
} // namespace Vyx::Math
