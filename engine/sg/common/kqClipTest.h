#pragma once
// The box-in-clip-space test of the render traversal's culling: a box's eight corners
// through a matrix (row vectors) into clip space, classified against the six planes.
#include "engine/math/linear/kqMatrix44.h"

namespace Vyx::Sg
{

enum kqClipResult : int32_t
{
    kClipOutside = 0,     // some plane has every corner outside, or every w is negative
    kClipIntersects = 1,  // test the children again
    kClipInside = 2,      // everything below is inside
    kClipInsideGuard = 5, // inside the guard band
};

kqClipResult kqClassifyBox(const Math::kqVec3f& min, const Math::kqVec3f& max, const Math::kqMatrix44f& m);

// The process-wide guard-band factor: 1/s for 1 <= s < 2, other values change nothing.
void kqSetGuardBand(float s);
float kqGetGuardBand();

} // namespace Vyx::Sg
