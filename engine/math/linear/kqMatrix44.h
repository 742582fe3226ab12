#pragma once
// 4x4 matrices, row-major, row vectors (p' = p x M), translation in elements 12 to 14.
// A x B applies A first; pre... multiplies on the left, post... on the right.
#include "engine/math/linear/kqVector.h"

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

} // namespace Vyx::Math
