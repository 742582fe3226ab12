/*
 * Takes the eight corners of a box to homogeneous clip space and gathers a six-bit code for each
 * one. The AND of the codes tells a box wholly inside, and the OR tells one that has some plane
 * with every corner outside it. A box that crosses a plane gets a second try against a volume
 * widened by the guard-band factor, which is one atomic shared by the whole process.
 */
#include "engine/sg/common/kqClipTest.h"

#include <atomic>
#include <cmath>

namespace Vyx::Sg
{

namespace
{
std::atomic<float> gGuardBand{1.0f};
}

void kqSetGuardBand(float s)
{
    if (s >= 1.0f && s < 2.0f)
        gGuardBand.store(1.0f / s);
}

float kqGetGuardBand()
{
    return gGuardBand.load();
}

kqClipResult kqClassifyBox(const Math::kqVec3f& min, const Math::kqVec3f& max, const Math::kqMatrix44f& m)
{
    float clip[8][4];
    bool allBehind = true;
    uint32_t orCodes = 0, andCodes = 63;
    for (int c = 0; c < 8; ++c)
    {
        const float x = (c & 1) ? max.x : min.x;
        const float y = (c & 2) ? max.y : min.y;
        const float z = (c & 4) ? max.z : min.z;
        for (int k = 0; k < 4; ++k)
            clip[c][k] = x * m[k] + y * m[4 + k] + z * m[8 + k] + m[12 + k];
        const float cx = clip[c][0], cy = clip[c][1], cz = clip[c][2], w = clip[c][3];
        if (!(w < 0.0f))
            allBehind = false;
        // A set bit means strictly inside that plane: with w = 2, cx = 3 passes cx > -w but fails
        // cx < w, so bit 0 is set and bit 1 stays clear.
        const uint32_t code = uint32_t(cx > -w) | uint32_t(cx < w) << 1 | uint32_t(cy > -w) << 2 |
                              uint32_t(cy < w) << 3 | uint32_t(cz > -w) << 4 | uint32_t(cz < w) << 5;
        orCodes |= code;
        andCodes &= code;
    }
    if (allBehind || orCodes != 63)
        return kClipOutside;
    if (andCodes == 63)
        return kClipInside;
    const float g = gGuardBand.load();
    if (std::fabs(g - 1.0f) <= 5e-7f)
        return kClipIntersects;
    for (int c = 0; c < 8; ++c)
    {
        const float w = clip[c][3];
        for (int k = 0; k < 3; ++k)
        {
            const float v = g * clip[c][k];
            if (!(-w < v && v < w))
                return kClipIntersects;
        }
    }
    return kClipInsideGuard;
}

} // namespace Vyx::Sg
