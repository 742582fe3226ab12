/*
 * Packs the components of vector lists into 16-bit steps and unpacks them again. The list is
 * treated as one flat run of floats, so the three- and four-component forms share the same loops
 * and differ only in the component count. The automatic forms first scan for the smallest
 * component and the spread, then pack with those two values, which the caller must hand back
 * unchanged to unpack.
 */
#include "engine/utils/quantize/kqCompression.h"

#include <cmath>

#include "engine/core/object/kqFieldRegistrar.h"

namespace Vyx::Utils
{

using namespace Core;
using Math::kqVec3f;
using Math::kqVec4f;

namespace
{

// The float nearest to 1/65535.
constexpr float kStep = 1.5259022e-5f;

// Truncation toward zero kept to 16 bits. Values the conversion to int cannot hold (NaN, or
// beyond the 32-bit range) are undefined in C++: they give 0 here.
uint16_t packComponent(float v, float minimum, float scale)
{
    float q = (v - minimum) * scale;
    // The comparison is negated so that a NaN, which fails every comparison, also takes this
    // branch.
    if (!(std::fabs(q) < 2147483648.0f))
        return 0;
    // Going through int32_t keeps the low 16 bits of negative counts too: -16383 becomes 49153.
    return uint16_t(uint32_t(int32_t(q)));
}

void quantize(const float* components, int64_t total, float minimum, float range, uint16_t* out)
{
    // A range of 0 would make the division below infinite.
    if (range == 0)
    {
        for (int64_t i = 0; i < total; ++i)
            out[i] = 0;
        return;
    }
    const float scale = 65535.0f / range;
    for (int64_t i = 0; i < total; ++i)
        out[i] = packComponent(components[i], minimum, scale);
}

void findRange(const float* components, int64_t total, float& minimum, float& range)
{
    if (total <= 0)
    {
        minimum = 0;
        range = 0;
        return;
    }
    // Starting from the first component, not from 0, keeps an all-negative list from being
    // stretched up to 0.
    float lo = components[0], hi = components[0];
    for (int64_t i = 1; i < total; ++i)
    {
        lo = components[i] < lo ? components[i] : lo;
        hi = components[i] > hi ? components[i] : hi;
    }
    minimum = lo;
    range = hi - lo;
}

void dequantize(const uint16_t* in, int64_t total, float minimum, float range, float* out)
{
    // With minimum 2 and range 4, the packed value 32767 comes back as about 3.99997.
    const float step = range * kStep;
    for (int64_t i = 0; i < total; ++i)
        out[i] = float(in[i]) * step + minimum;
}

template <class V> const float* componentsOf(const Core::kqTDataList<V>& list)
{
    static_assert(sizeof(V) % sizeof(float) == 0);
    // Element 0 is not touched in an empty list; the loops then run over a total of 0 and never
    // read the null pointer.
    return list.size() > 0 ? &list[0].x : nullptr;
}

constexpr int64_t kVec3Components = sizeof(kqVec3f) / sizeof(float);
constexpr int64_t kVec4Components = sizeof(kqVec4f) / sizeof(float);
static_assert(kVec3Components == 3 && kVec4Components == 4, "vectors are their components, no gaps");

} // namespace

void kqCompression::quantizeVec3fList(const Math::kqVec3fList& list, float minimum, float range, uint16_t* out)
{
    quantize(componentsOf(list), list.size() * kVec3Components, minimum, range, out);
}

void kqCompression::quantizeVec3fListAutoRange(const Math::kqVec3fList& list, uint16_t* out, float& minimum,
                                               float& range)
{
    // The range must be found first, as the packing reads both results.
    findRange(componentsOf(list), list.size() * kVec3Components, minimum, range);
    quantizeVec3fList(list, minimum, range, out);
}

void kqCompression::dequantizeVec3f(const uint16_t* in, float minimum, float range, kqVec3f* out, int count)
{
    // With a count of 0, out may be null, since out[0] is not formed.
    if (count > 0)
        dequantize(in, count * kVec3Components, minimum, range, &out[0].x);
}

void kqCompression::quantizeVec4fList(const Math::kqVec4fList& list, float minimum, float range, uint16_t* out)
{
    quantize(componentsOf(list), list.size() * kVec4Components, minimum, range, out);
}

void kqCompression::quantizeVec4fListAutoRange(const Math::kqVec4fList& list, uint16_t* out, float& minimum,
                                               float& range)
{
    findRange(componentsOf(list), list.size() * kVec4Components, minimum, range);
    quantizeVec4fList(list, minimum, range, out);
}

void kqCompression::dequantizeVec4f(const uint16_t* in, float minimum, float range, kqVec4f* out, int count)
{
    if (count > 0)
        dequantize(in, count * kVec4Components, minimum, range, &out[0].x);
}

KQ_IMPLEMENT_CLASS(kqCompression)
KQ_NO_FIELDS(kqCompression)

} // namespace Vyx::Utils
