/*
 * Builds projection, view and planar shadow matrices, and recovers frustum bounds and planes from
 * a projection. All of it assumes row vectors: translation sits in elements 12 to 14, and column 3
 * produces w. Views look down the negative z axis, and the projections map near to -1 and far to 1
 * after the division by w. The perspective builder reduces its angles to symmetric bounds and
 * passes them to the frustum builder, whose layout the frustum reader inverts.
 */
#include <cmath>
#include <limits>

#include "engine/math/linear/kqMatrix44.h"
#include "engine/math/volume/kqVolume.h"

namespace Vyx::Math
{

namespace
{
template <typename T> void zero(T* m)
{
    for (int k = 0; k < 16; ++k)
        m[k] = T(0);
}

template <typename T> kqVec3<T> normalisedIfNormal(kqVec3<T> v)
{
    // Below the smallest normal number the squared length has lost precision or is zero, so such a
    // vector is returned unchanged.
    if (v.lengthSquared() > std::numeric_limits<T>::min())
    {
        const T len = v.length();
        v.set(v.x / len, v.y / len, v.z / len);
    }
    return v;
}

// f points backwards, from the scene towards the eye, and becomes the view's z axis. The axes fill
// the columns, and the last row moves the eye to the origin. For an eye at (0, 0, 5) looking at
// the origin with y up, the axes are x, y and z and the translation is (0, 0, -5).
template <typename T> void lookAlong(T* m, const kqVec3<T>& eye, kqVec3<T> f, kqVec3<T> up)
{
    f = normalisedIfNormal(f);
    up = normalisedIfNormal(up);
    kqVec3<T> s, u;
    // If up is parallel to f, or either is zero, s and u come out as zero and the matrix is
    // singular. u needs no normalising, being the cross product of two perpendicular unit vectors.
    s.cross(up, f);
    s = normalisedIfNormal(s);
    u.cross(f, s);
    const T rows[16] = {s.x, u.x, f.x, 0, s.y, u.y, f.y, 0, s.z, u.z, f.z, 0, -s.dot(eye), -u.dot(eye), -f.dot(eye), 1};
    for (int k = 0; k < 16; ++k)
        m[k] = rows[k];
}
} // namespace

template <typename T> void kqMatrix44<T>::makeOrthographic(T l, T r, T b, T t, T n, T f)
{
    zero(m);
    // Opposite bounds must differ, or these reciprocals divide by zero. With n = 1 and f = 3,
    // m[10] is -1 and m[14] is -2, so z = -1 maps to -1 and z = -3 to 1.
    const T rl = T(1) / (r - l), tb = T(1) / (t - b), nf = T(1) / (n - f);
    m[0] = T(2) * rl;
    m[5] = T(2) * tb;
    m[10] = T(2) * nf;
    m[12] = -((r + l) * rl);
    m[13] = -((t + b) * tb);
    m[14] = (f + n) * nf;
    m[15] = T(1);
}

template <typename T> void kqMatrix44<T>::makeFrustum(T l, T r, T b, T t, T n, T f)
{
    zero(m);
    const T rl = T(1) / (r - l), tb = T(1) / (t - b), fn = T(1) / (f - n);
    m[0] = T(2) * n * rl;
    m[5] = T(2) * n * tb;
    m[8] = (r + l) * rl;
    m[9] = (t + b) * tb;
    m[10] = -((f + n) * fn);
    // Makes w equal to -z, which gives the perspective division; m[15] stays 0 from the clearing
    // above. With n = 1 and f = 3, m[10] is -2 and m[14] is -3: z = -3 gives 3 / 3 = 1.
    m[11] = T(-1);
    m[14] = (f * T(-2)) * n * fn;
}

template <typename T> void kqMatrix44<T>::makePerspective(T fovX, T fovY, T aspect, T n, T f)
{
    // A negative fovX means that it is derived from fovY; otherwise fovY is replaced, whatever was
    // passed. Angles are full angles in radians and aspect is width over height: fovY of 90
    // degrees with aspect 2 gives y = n and x = 2n.
    if (fovX < T(0))
        fovX = T(2) * std::atan(((std::tan(fovY / T(2)) * n) * aspect) / n);
    else
        fovY = T(2) * std::atan(((std::tan(fovX / T(2)) * n) / aspect) / n);
    const T x = n * std::tan(fovX / T(2)), y = n * std::tan(fovY / T(2));
    makeFrustum(-x, x, -y, y, n, f);
    m[8] = (-x - -x) * (T(1) / (x - -x));
    m[9] = (-y - -y) * (T(1) / (y - -y));
}

template <typename T> void kqMatrix44<T>::makeLookAt(const kqVec3<T>& eye, const kqVec3<T>& target, const kqVec3<T>& up)
{
    lookAlong(m, eye, kqVec3<T>{eye.x - target.x, eye.y - target.y, eye.z - target.z}, up);
}

template <typename T>
void kqMatrix44<T>::makeLookDirection(const kqVec3<T>& eye, const kqVec3<T>& direction, const kqVec3<T>& up)
{
    lookAlong(m, eye, kqVec3<T>{-direction.x, -direction.y, -direction.z}, up);
}

template <typename T> void kqMatrix44<T>::makeDirectionalShadow(const kqPlane& plane, const kqVec3<T>& L)
{
    const T nx = plane._norm.x, ny = plane._norm.y, nz = plane._norm.z, d = plane._offset;
    // The last column makes w the constant dot product of normal and L, which is zero when L runs
    // parallel to the plane.
    const T rows[16] = {ny * L.y + nz * L.z, -nx * L.y, -nx * L.z, 0,
                        -ny * L.x, nx * L.x + nz * L.z, -ny * L.z, 0,
                        -nz * L.x, -nz * L.y, nx * L.x + ny * L.y, 0,
                        -d * L.x, -d * L.y, -d * L.z, nx * L.x + ny * L.y + nz * L.z};
    for (int k = 0; k < 16; ++k)
        m[k] = rows[k];
}

template <typename T> void kqMatrix44<T>::makePointShadow(const kqPlane& plane, const kqVec3<T>& L)
{
    const T nx = plane._norm.x, ny = plane._norm.y, nz = plane._norm.z, d = plane._offset;
    const T k = ((L.x * nx + L.y * ny) + L.z * nz) - d;
    // Here w is the normal dotted with L minus the normal dotted with the point. It varies from
    // point to point, so the result needs a division by w.
    const T rows[16] = {k - nx * L.x, -nx * L.y, -nx * L.z, -nx,
                        -ny * L.x, k - ny * L.y, -ny * L.z, -ny,
                        -nz * L.x, -nz * L.y, k - nz * L.z, -nz,
                        d * L.x, d * L.y, d * L.z, k + d};
    for (int i = 0; i < 16; ++i)
        m[i] = rows[i];
}

template <typename T> void kqMatrix44<T>::getFrustum(T& left, T& right, T& bottom, T& top, T& nearZ, T& farZ) const
{
    // These values would divide by zero below. The outputs are then left untouched, so a caller
    // should set them beforehand.
    if (T(1) - m[10] == T(0) || m[10] + T(1) == T(0) || m[0] == T(0))
        return;
    // Solves m[10] and m[14] of makeFrustum for the distances: -2 and -3 give nearZ = 1 and farZ =
    // 3. h is half the width at the near plane.
    nearZ = -(T(0.5) * m[14] * ((m[10] + T(1)) / (T(1) - m[10]) + T(1)));
    farZ = T(0.5) * m[14] * ((T(1) - m[10]) / (m[10] + T(1)) + T(1));
    const T h = nearZ / m[0];
    left = -(h * (T(1) - m[8]));
    right = T(2) * h - h * (T(1) - m[8]);
    const T v = nearZ / m[5];
    bottom = -(v * (T(1) - m[9]));
    top = T(2) * v - v * (T(1) - m[9]);
}

template <typename T>
void kqMatrix44<T>::getFrustumPlanes(kqVec4<T>& left, kqVec4<T>& right, kqVec4<T>& bottom, kqVec4<T>& top,
                                     kqVec4<T>& nearP, kqVec4<T>& farP) const
{
    // A point's clip coordinates are its dot products with the columns, so -w <= x <= w becomes
    // two planes, c3 + c0 and c3 - c0, that are positive inside.
    const auto col = [this](int k) { return kqVec4<T>{m[k], m[4 + k], m[8 + k], m[12 + k]}; };
    const kqVec4<T> c0 = col(0), c1 = col(1), c2 = col(2), c3 = col(3);
    const auto plane = [](const kqVec4<T>& a, const kqVec4<T>& b, T sign) {
        kqVec4<T> p{a.x + sign * b.x, a.y + sign * b.y, a.z + sign * b.z, a.w + sign * b.w};
        const T len2 = p.x * p.x + p.y * p.y + p.z * p.z;
        // Scaling all four components makes the plane's dot product with a point a true distance;
        // a zero normal is left alone. For n = 1 and f = 3 the near plane is (0, 0, -1, -1), which
        // gives 0 at z = -1 and 1 at z = -2.
        if (len2 > T(0))
        {
            const T r = T(1) / std::sqrt(len2);
            p.set(p.x * r, p.y * r, p.z * r, p.w * r);
        }
        return p;
    };
    left = plane(c3, c0, T(1));
    right = plane(c3, c0, T(-1));
    bottom = plane(c3, c1, T(1));
    top = plane(c3, c1, T(-1));
    nearP = plane(c3, c2, T(1));
    farP = plane(c3, c2, T(-1));
}

#define KQ_PROJECTION_INSTANTIATE(T)                                                                          \
    template void kqMatrix44<T>::makeOrthographic(T, T, T, T, T, T);                                          \
    template void kqMatrix44<T>::makeFrustum(T, T, T, T, T, T);                                               \
    template void kqMatrix44<T>::makePerspective(T, T, T, T, T);                                              \
    template void kqMatrix44<T>::makeLookAt(const kqVec3<T>&, const kqVec3<T>&, const kqVec3<T>&);            \
    template void kqMatrix44<T>::makeLookDirection(const kqVec3<T>&, const kqVec3<T>&, const kqVec3<T>&);     \
    template void kqMatrix44<T>::makeDirectionalShadow(const kqPlane&, const kqVec3<T>&);                     \
    template void kqMatrix44<T>::makePointShadow(const kqPlane&, const kqVec3<T>&);                           \
    template void kqMatrix44<T>::getFrustum(T&, T&, T&, T&, T&, T&) const;                                    \
    template void kqMatrix44<T>::getFrustumPlanes(kqVec4<T>&, kqVec4<T>&, kqVec4<T>&, kqVec4<T>&, kqVec4<T>&, \
                                                  kqVec4<T>&) const;
KQ_PROJECTION_INSTANTIATE(float)
KQ_PROJECTION_INSTANTIATE(double)
#undef KQ_PROJECTION_INSTANTIATE

} // namespace Vyx::Math
