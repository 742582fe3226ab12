/*
 * Builds, combines and applies 4x4 matrices in float and double, and gives the vectors their own
 * transforms and Bezier interpolation. The make functions reset the matrix to identity and then
 * call the matching set function, which writes its own elements and leaves the rest. Single-item
 * transforms forward to the array forms, and the vector members forward to the matrix, so the
 * arithmetic for each kind of transform sits in one place. Inputs are copied to locals before
 * results are stored, which lets a transform write over its own source. Explicit instantiations
 * then emit the code for both types.
 */
#include "engine/math/linear/kqMatrix44.h"

#include <cmath>

namespace Vyx::Math
{

namespace
{
// A negative zero angle also compares equal to 0, so its sine becomes +0.
template <typename T> inline void sinCos(T angle, T& s, T& c)
{
    // An exact zero angle takes 0 and 1, so Euler (0, 0, 0) is exactly the identity.
    if (angle == T(0))
    {
        s = T(0);
        c = T(1);
        return;
    }
    s = std::sin(angle);
    c = std::cos(angle);
}

// Writes the 3x3 block of a turn about a, which must have unit length as it is not normalised
// here. A quarter turn about z gives m[1] = 1 and m[4] = -1, so (1, 0, 0) goes to (0, 1, 0).
template <typename T> inline void axisBlock(T* m, T angle, const kqVec3<T>& a)
{
    const T c = std::cos(angle), s = std::sin(angle), t = T(1) - c;
    const T x = a.x, y = a.y, z = a.z;
    m[0] = t * x * x + c;
    m[1] = t * x * y + z * s;
    m[2] = t * x * z - y * s;
    m[4] = t * x * y - z * s;
    m[5] = t * y * y + c;
    m[6] = t * y * z + x * s;
    m[8] = t * x * z + y * s;
    m[9] = t * y * z - x * s;
    m[10] = t * z * z + c;
}
} // namespace

template <typename T> void kqMatrix44<T>::makeIdentity()
{
    // The diagonal sits at 0, 5, 10 and 15, the multiples of 5.
    for (int k = 0; k < 16; ++k)
        m[k] = (k % 5 == 0) ? T(1) : T(0);
}

// src must be another matrix: in place, m[1] would be overwritten before m[4] reads it.
// transposeInPlace covers that case.
template <typename T> void kqMatrix44<T>::transpose(const kqMatrix44& src)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[4 * r + c] = src.m[4 * c + r];
}

template <typename T> void kqMatrix44<T>::transposeInPlace()
{
    // Starting c past r visits each pair above the diagonal once; a full loop would swap every
    // pair back.
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
        {
            const T t = m[4 * r + c];
            m[4 * r + c] = m[4 * c + r];
            m[4 * c + r] = t;
        }
}

template <typename T> void kqMatrix44<T>::setFromDouble(const kqMatrix44<double>& src)
{
    for (int k = 0; k < 16; ++k)
        m[k] = T(src.m[k]);
}

template <typename T> void kqMatrix44<T>::add(const kqMatrix44& a, const kqMatrix44& b)
{
    for (int k = 0; k < 16; ++k)
        m[k] = a.m[k] + b.m[k];
}

template <typename T> void kqMatrix44<T>::subtract(const kqMatrix44& a, const kqMatrix44& b)
{
    for (int k = 0; k < 16; ++k)
        m[k] = a.m[k] - b.m[k];
}

// Divides element by element and is not a product with an inverse. A zero in b gives an infinity
// or a NaN, so identity divided by itself is NaN off the diagonal.
template <typename T> void kqMatrix44<T>::divide(const kqMatrix44& a, const kqMatrix44& b)
{
    for (int k = 0; k < 16; ++k)
        m[k] = a.m[k] / b.m[k];
}

template <typename T> bool kqMatrix44<T>::isEqual(const kqMatrix44& o) const
{
    // The negated test makes a NaN on either side count as unequal, even when a matrix is compared
    // with itself. Equal infinities also fail, as their difference is NaN.
    for (int k = 0; k < 16; ++k)
        if (!(std::fabs(o.m[k] - m[k]) < kqTolerance<T>))
            return false;
    return true;
}

template <typename T> T kqMatrix44<T>::getMaxAbsElement() const
{
    T best = T(0);
    // A NaN element fails the comparison and is passed over, so a matrix of NaNs gives 0.
    for (int k = 0; k < 16; ++k)
        if (std::fabs(m[k]) > best)
            best = std::fabs(m[k]);
    return best;
}

template <typename T> void kqMatrix44<T>::makeTranslation(const kqVec3<T>& v)
{
    makeIdentity();
    setTranslation(v);
}

// Moves before the matrix applies, so the offset goes through its rows: with a uniform scale of 2,
// (1, 0, 0) adds 2 to m[12]. Only the last row changes, and it is not among the rows read.
template <typename T> void kqMatrix44<T>::preTranslate(const kqVec3<T>& v)
{
    for (int c = 0; c < 4; ++c)
        m[12 + c] += v.x * m[c] + v.y * m[4 + c] + v.z * m[8 + c];
}

// Moves after the matrix applies, weighted by each row's fourth element. An affine matrix has 0,
// 0, 0, 1 there, so just the translation changes, by v itself.
template <typename T> void kqMatrix44<T>::postTranslate(const kqVec3<T>& v)
{
    for (int r = 0; r < 4; ++r)
    {
        const T w = m[4 * r + 3];
        m[4 * r] += w * v.x;
        m[4 * r + 1] += w * v.y;
        m[4 * r + 2] += w * v.z;
    }
}

template <typename T> void kqMatrix44<T>::makeScale(const kqVec3<T>& v)
{
    makeIdentity();
    setScale(v);
}

// Scales the first three rows and leaves the translation alone.
template <typename T> void kqMatrix44<T>::preScale(const kqVec3<T>& v)
{
    const T s[3] = {v.x, v.y, v.z};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            m[4 * r + c] *= s[r];
}

// Scales the columns, translation included: an offset of 3 with a scale of 2 becomes 6.
template <typename T> void kqMatrix44<T>::postScale(const kqVec3<T>& v)
{
    for (int r = 0; r < 4; ++r)
    {
        m[4 * r] *= v.x;
        m[4 * r + 1] *= v.y;
        m[4 * r + 2] *= v.z;
    }
}

// Writes the 3x3 block of the product directly, so points turn about x first, then y, then z.
// Translation and the fourth column keep their values.
template <typename T> void kqMatrix44<T>::setRotation(T x, T y, T z)
{
    T sx, cx, sy, cy, sz, cz;
    sinCos(x, sx, cx);
    sinCos(y, sy, cy);
    sinCos(z, sz, cz);
    m[0] = cy * cz;
    m[1] = cy * sz;
    m[2] = -sy;
    m[4] = (sx * sy) * cz - cx * sz;
    m[5] = (sx * sy) * sz + cx * cz;
    m[6] = sx * cy;
    m[8] = (cx * cz) * sy + sx * sz;
    m[9] = (cx * sz) * sy - sx * cz;
    m[10] = cx * cy;
}

template <typename T> void kqMatrix44<T>::makeRotation(T x, T y, T z)
{
    makeIdentity();
    setRotation(x, y, z);
}

template <typename T> void kqMatrix44<T>::setAxisRotation(T angle, const kqVec3<T>& axis)
{
    axisBlock(m, angle, axis);
}

template <typename T> void kqMatrix44<T>::makeAxisRotation(T angle, const kqVec3<T>& axis)
{
    makeIdentity();
    axisBlock(m, angle, axis);
}

// r has no translation, so the matrix's own translation row stays as it was.
template <typename T> void kqMatrix44<T>::preRotate(T angle, const kqVec3<T>& axis)
{
    kqMatrix44 r;
    r.makeAxisRotation(angle, axis);
    preMultiply(r);
}

// Here the translation row is rotated as well, since the turn comes after the whole matrix.
template <typename T> void kqMatrix44<T>::postRotate(T angle, const kqVec3<T>& axis)
{
    kqMatrix44 r;
    r.makeAxisRotation(angle, axis);
    postMultiply(r);
}

// Expects unit vectors, as the dot product is compared with 1 and -1. Nearly equal directions give
// identity and nearly opposite ones a half turn; in both cases the cross product is too short to
// supply an axis.
template <typename T> void kqMatrix44<T>::makeRotationFromTo(const kqVec3<T>& from, const kqVec3<T>& to)
{
    const T d = from.dot(to);
    if (std::fabs(d - T(1)) <= T(1e-6f))
    {
        makeIdentity();
        return;
    }
    if (std::fabs(d + T(1)) <= T(1e-6f))
    {
        // Opposite: half a turn about any axis normal to `to`.
        kqVec3<T> a;
        a.cross(to, kqVec3<T>{1, 0, 0});
        // When `to` lies along x the first cross product vanishes, so y is tried. From (1, 0, 0)
        // to (-1, 0, 0) this gives an axis along z.
        if (a.lengthSquared() <= T(1e-6f))
            a.cross(to, kqVec3<T>{0, 1, 0});
        if (a.lengthSquared() > kqTolerance<T>)
        {
            const T len = a.length();
            a.set(a.x / len, a.y / len, a.z / len);
        }
        const T x = a.x, y = a.y, z = a.z, s = T(-8.742278e-08f);
        makeIdentity();
        // The axis form used by axisBlock with cosine -1, so 1 - c is 2. For an axis along z the
        // diagonal is -1, -1, 1.
        m[0] = T(2) * x * x - T(1);
        m[1] = T(2) * x * y + z * s;
        m[2] = T(2) * x * z - y * s;
        m[4] = T(2) * x * y - z * s;
        m[5] = T(2) * y * y - T(1);
        m[6] = T(2) * y * z + x * s;
        m[8] = T(2) * x * z + y * s;
        m[9] = T(2) * y * z - x * s;
        m[10] = T(2) * z * z - T(1);
        return;
    }
    kqVec3<T> n;
    n.cross(from, to);
    if (n.lengthSquared() > kqTolerance<T>)
    {
        const T len = n.length();
        n.set(n.x / len, n.y / len, n.z / len);
    }
    kqVec3<T> u;
    u.cross(n, from);
    // The rows from, u and n form an orthonormal basis, so the transpose is its inverse and takes
    // a point into basis coordinates.
    const kqMatrix44 b{{from.x, from.y, from.z, 0, u.x, u.y, u.z, 0, n.x, n.y, n.z, 0, 0, 0, 0, 1}};
    kqMatrix44 bt;
    bt.transpose(b);
    const T ga = to.dot(from), gb = to.dot(u), gc = to.dot(n);
    // Turns within the plane of from and u; its first row holds the coordinates of `to`. From
    // passes through bt as (1, 0, 0), through g as (ga, gb, gc) and through b as `to`. From x to
    // y, ga is 0 and gb is 1.
    const kqMatrix44 g{{ga, gb, gc, 0, -gb, ga, gc, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    kqMatrix44 btg;
    btg.multiply(bt, g);
    multiply(btg, b);
}

template <typename T> void kqMatrix44<T>::transformPoint(const kqVec3<T>& in, kqVec3<T>& out) const
{
    // Going through the array form lets a single float point use the vector-unit specialisation
    // too.
    transformPoints(&in, &out, 1);
}

// This body serves double; the header declares a float specialisation that must give the same
// bits, so the order of operations has to match in both.
template <typename T> void kqMatrix44<T>::transformPoints(const kqVec3<T>* src, kqVec3<T>* dst, uint32_t count) const
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const T x = src[i].x, y = src[i].y, z = src[i].z;
        T ox = ((x * m[0] + y * m[4]) + z * m[8]) + m[12];
        T oy = ((x * m[1] + y * m[5]) + z * m[9]) + m[13];
        T oz = ((x * m[2] + y * m[6]) + z * m[10]) + m[14];
        T w = ((x * m[3] + y * m[7]) + z * m[11]) + m[15];
        // For an affine matrix and finite input w is exactly 1, so the division is skipped and
        // adds no rounding.
        if (w != T(1))
        {
            // Never divide by (nearly) zero: a tiny w of either sign becomes +tolerance.
            if (std::fabs(w) < kqTolerance<T>)
                w = kqTolerance<T>;
            const T r = T(1) / w;
            ox *= r;
            oy *= r;
            oz *= r;
        }
        dst[i].set(ox, oy, oz);
    }
}

// Leaves out the translation row and the division by w, as suits directions and offsets.
template <typename T> void kqMatrix44<T>::transformVectors(const kqVec3<T>* src, kqVec3<T>* dst, uint32_t count) const
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const T x = src[i].x, y = src[i].y, z = src[i].z;
        dst[i].set((x * m[0] + y * m[4]) + z * m[8], (x * m[1] + y * m[5]) + z * m[9],
                   (x * m[2] + y * m[6]) + z * m[10]);
    }
}

template <typename T> void kqMatrix44<T>::transformVec4Direction(const kqVec4<T>& in, kqVec4<T>& out) const
{
    transformVec4Directions(&in, &out, 1);
}

// w is copied through and takes no part in the sums, so even a w of 1 picks up no translation.
template <typename T>
void kqMatrix44<T>::transformVec4Directions(const kqVec4<T>* src, kqVec4<T>* dst, uint32_t count) const
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const T x = src[i].x, y = src[i].y, z = src[i].z, w = src[i].w;
        dst[i].set((x * m[0] + y * m[4]) + z * m[8], (x * m[1] + y * m[5]) + z * m[9],
                   (x * m[2] + y * m[6]) + z * m[10], w);
    }
}

template <typename T> void kqMatrix44<T>::transformVec4(const kqVec4<T>& in, kqVec4<T>& out) const
{
    transformVec4Array(&in, &out, 1);
}

// The full product, with w left undivided: a projected result still needs its perspective
// division.
template <typename T> void kqMatrix44<T>::transformVec4Array(const kqVec4<T>* src, kqVec4<T>* dst, uint32_t count) const
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const T x = src[i].x, y = src[i].y, z = src[i].z, w = src[i].w;
        dst[i].set(((x * m[0] + y * m[4]) + z * m[8]) + w * m[12], ((x * m[1] + y * m[5]) + z * m[9]) + w * m[13],
                   ((x * m[2] + y * m[6]) + z * m[10]) + w * m[14], ((x * m[3] + y * m[7]) + z * m[11]) + w * m[15]);
    }
}

// Finds the box around the transformed box without visiting its eight corners: each matrix element
// adds its smaller product to lo and its larger one to hi. The range 1 to 3 scaled by -2 gives -6
// to -2. Column 3 is not read, so the matrix must be affine.
template <typename T> void kqMatrix44<T>::transformBounds(kqVec3<T>& min, kqVec3<T>& max) const
{
    // min and max are outputs as well, so both are copied before being overwritten.
    const T mn[3] = {min.x, min.y, min.z}, mx[3] = {max.x, max.y, max.z};
    T lo[3], hi[3];
    for (int i = 0; i < 3; ++i)
    {
        lo[i] = hi[i] = m[12 + i];
        for (int k = 0; k < 3; ++k)
        {
            const T e = mn[k] * m[4 * k + i], f = mx[k] * m[4 * k + i];
            lo[i] += (e < f ? e : f);
            hi[i] += (e < f ? f : e);
        }
    }
    min.set(lo[0], lo[1], lo[2]);
    max.set(hi[0], hi[1], hi[2]);
}

// Emits the members defined here or in the header; float transformPoints is left out because its
// specialisation is already declared.
template struct kqMatrix44<float>;
template struct kqMatrix44<double>;

// The vectors' own transforms.
template <typename T> kqVec3<T>& kqVec3<T>::transformPoint(const kqVec3& src, const kqMatrix44<T>& m)
{
    m.transformPoint(src, *this);
    return *this;
}

template <typename T> kqVec3<T>& kqVec3<T>::transformVector(const kqVec3& src, const kqMatrix44<T>& m)
{
    m.transformVectors(&src, this, 1);
    return *this;
}

template <typename T> kqVec4<T>& kqVec4<T>::transform(const kqVec4& src, const kqMatrix44<T>& m)
{
    m.transformVec4(src, *this);
    return *this;
}

template <typename T> kqVec4<T>& kqVec4<T>::transformVector(const kqVec4& src, const kqMatrix44<T>& m)
{
    m.transformVec4Direction(src, *this);
    return *this;
}

// Takes the point with w 1 and keeps the resulting w, where transformPoint would divide by it.
template <typename T> kqVec4<T>& kqVec4<T>::setTransformedPoint(const kqVec3<T>& p, const kqMatrix44<T>& m)
{
    m.transformVec4(kqVec4<T>{p.x, p.y, p.z, T(1)}, *this);
    return *this;
}

namespace
{
// De Casteljau per component over n components of the same type.
template <typename T> void bezier(T* out, int n, T t, const T* c0, const T* c1, const T* c2, const T* c3)
{
    for (int i = 0; i < n; ++i)
    {
        // Three rounds of linear steps reduce four points to one. For 0, 0, 1, 1 at t 0.5: a 0, b
        // 0.5, c 1, then d 0.25, e 0.75, then 0.5. t is not clamped, so values outside [0, 1]
        // extrapolate.
        const T a = c0[i] + t * (c1[i] - c0[i]), b = c1[i] + t * (c2[i] - c1[i]), c = c2[i] + t * (c3[i] - c2[i]);
        const T d = a + t * (b - a), e = b + t * (c - b);
        out[i] = d + t * (e - d);
    }
}
} // namespace

template <typename T>
kqVec3<T>& kqVec3<T>::interpolateBezier(T t, const kqVec3& p0, const kqVec3& p1, const kqVec3& p2, const kqVec3& p3)
{
    T r[3];
    // Passing the address of x treats each vector as an array, so its components must be adjacent.
    // The result lands in r first, so a control point may be this vector.
    bezier(r, 3, t, &p0.x, &p1.x, &p2.x, &p3.x);
    set(r[0], r[1], r[2]);
    return *this;
}

template <typename T>
kqVec4<T>& kqVec4<T>::interpolateBezier(T t, const kqVec4& p0, const kqVec4& p1, const kqVec4& p2, const kqVec4& p3)
{
    T r[4];
    bezier(r, 4, t, &p0.x, &p1.x, &p2.x, &p3.x);
    set(r[0], r[1], r[2], r[3]);
    return *this;
}

// Lists single members, not whole vector types, because the other vector members are not defined
// here.
#define KQ_VEC_INSTANTIATE(T)                                                                        \
    template kqVec3<T>& kqVec3<T>::transformPoint(const kqVec3<T>&, const kqMatrix44<T>&);         \
    template kqVec3<T>& kqVec3<T>::transformVector(const kqVec3<T>&, const kqMatrix44<T>&);        \
    template kqVec4<T>& kqVec4<T>::transform(const kqVec4<T>&, const kqMatrix44<T>&);              \
    template kqVec4<T>& kqVec4<T>::transformVector(const kqVec4<T>&, const kqMatrix44<T>&);        \
    template kqVec4<T>& kqVec4<T>::setTransformedPoint(const kqVec3<T>&, const kqMatrix44<T>&);    \
    template kqVec3<T>& kqVec3<T>::interpolateBezier(T, const kqVec3<T>&, const kqVec3<T>&,        \
                                                     const kqVec3<T>&, const kqVec3<T>&);          \
    template kqVec4<T>& kqVec4<T>::interpolateBezier(T, const kqVec4<T>&, const kqVec4<T>&,        \
                                                     const kqVec4<T>&, const kqVec4<T>&);
KQ_VEC_INSTANTIATE(float)
KQ_VEC_INSTANTIATE(double)
#undef KQ_VEC_INSTANTIATE

} // namespace Vyx::Math
