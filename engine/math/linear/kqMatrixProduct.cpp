/*
 * Multiplies 4x4 matrices and transforms arrays of float points by one. The products go through a
 * single scalar routine, and points are treated as row vectors, so in a product a * b the effect
 * of a comes first. The point transform works with SSE2 and divides by the resulting w where that
 * is not 1.
 */
#include "engine/math/linear/kqMatrix44.h"

#include <emmintrin.h>

#include <cmath>

namespace Vyx::Math
{

namespace
{
// Shared by the free product and both member products, so every path sums in one order.
template <typename T> inline void productScalar(T* o, const T* a, const T* b)
{
    // Both inputs are loaded in full before o is written, so o may be the same array as a or b.
    const T a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3], a4 = a[4], a5 = a[5], a6 = a[6], a7 = a[7];
    const T a8 = a[8], a9 = a[9], a10 = a[10], a11 = a[11], a12 = a[12], a13 = a[13], a14 = a[14], a15 = a[15];
    const T b0 = b[0], b1 = b[1], b2 = b[2], b3 = b[3], b4 = b[4], b5 = b[5], b6 = b[6], b7 = b[7];
    const T b8 = b[8], b9 = b[9], b10 = b[10], b11 = b[11], b12 = b[12], b13 = b[13], b14 = b[14], b15 = b[15];
// One output row: the four elements of a row of a weight the four rows of b. The brackets fix the
// order of the additions, since another order could round differently.
#define KQ_ROW(r, x0, x1, x2, x3)                                                                   \
    const T o##r##0 = ((x0 * b0 + x1 * b4) + x2 * b8) + x3 * b12;                                  \
    const T o##r##1 = ((x0 * b1 + x1 * b5) + x2 * b9) + x3 * b13;                                  \
    const T o##r##2 = ((x0 * b2 + x1 * b6) + x2 * b10) + x3 * b14;                                 \
    const T o##r##3 = ((x0 * b3 + x1 * b7) + x2 * b11) + x3 * b15;
    KQ_ROW(0, a0, a1, a2, a3)
    KQ_ROW(1, a4, a5, a6, a7)
    KQ_ROW(2, a8, a9, a10, a11)
    KQ_ROW(3, a12, a13, a14, a15)
#undef KQ_ROW
    o[0] = o00; o[1] = o01; o[2] = o02; o[3] = o03;
    o[4] = o10; o[5] = o11; o[6] = o12; o[7] = o13;
    o[8] = o20; o[9] = o21; o[10] = o22; o[11] = o23;
    o[12] = o30; o[13] = o31; o[14] = o32; o[15] = o33;
}

} // namespace

void multiply(kqMatrix44f& out, const kqMatrix44f& a, const kqMatrix44f& b)
{
    productScalar(out.m, a.m, b.m);
}

template <>
void kqMatrix44<float>::transformPoints(const kqVec3<float>* src, kqVec3<float>* dst, uint32_t count) const
{
    // The matrix rows are loaded once, so dst must not overlap this matrix if later points are to
    // match it. dst may equal src, as each point is read before it is written.
    const __m128 r0 = _mm_loadu_ps(m), r1 = _mm_loadu_ps(m + 4), r2 = _mm_loadu_ps(m + 8), r3 = _mm_loadu_ps(m + 12);
    const float tolerance = kqTolerancef;
    for (uint32_t i = 0; i < count; ++i)
    {
        const float x = src[i].x, y = src[i].y, z = src[i].z;
        // ((x m0 + y m4) + z m8) + m12 in every lane: x', y', z', w.
        __m128 acc = _mm_mul_ps(_mm_set1_ps(x), r0);
        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(y), r1));
        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(z), r2));
        acc = _mm_add_ps(acc, r3);
        float w = _mm_cvtss_f32(_mm_shuffle_ps(acc, acc, 0xFF));
        // Affine matrices usually give exactly 1 and skip the division. Otherwise (2, 4, 6) with w
        // = 2 becomes (1, 2, 3).
        if (w != 1.0f)
        {
            // A w near zero of either sign is replaced by the positive tolerance, which bounds the
            // reciprocal.
            if (std::fabs(w) < tolerance)
                w = tolerance;
            acc = _mm_mul_ps(acc, _mm_set1_ps(1.0f / w));
        }
        // Goes through a buffer because the store writes four floats, while a point takes three.
        float out[4];
        _mm_storeu_ps(out, acc);
        dst[i].x = out[0];
        dst[i].y = out[1];
        dst[i].z = out[2];
    }
}

template <typename T> void kqMatrix44<T>::multiply(const kqMatrix44& a, const kqMatrix44& b)
{
    productScalar(m, a.m, b.m);
}

template void kqMatrix44<float>::multiply(const kqMatrix44<float>&, const kqMatrix44<float>&);
template void kqMatrix44<double>::multiply(const kqMatrix44<double>&, const kqMatrix44<double>&);

} // namespace Vyx::Math
