#pragma once
// Vector lists packed as 16 bits per component: each component mapped linearly from
// [minimum, minimum + range] onto 0..65535 and back. The caller keeps minimum and range
// beside the packed values.
#include <cstdint>

#include "engine/core/object/kqRegistration.h"
#include "engine/math/catalogue/kqMathContainers.h"

namespace Vyx::Utils
{

class kqCompression : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqCompression, Core::kqObject)
public:
    // 3 x count values into out. Values outside the range are not clamped: they keep the
    // low 16 bits of their step count. A range of 0 writes zeros.
    static void quantizeVec3fList(const Math::kqVec3fList& list, float minimum, float range, uint16_t* out);
    // The smallest component and the spread of all components, then the same; an empty
    // list gives minimum 0 and range 0 and writes nothing.
    static void quantizeVec3fListAutoRange(const Math::kqVec3fList& list, uint16_t* out, float& minimum,
                                           float& range);
    static void dequantizeVec3f(const uint16_t* in, float minimum, float range, Math::kqVec3f* out, int count);

    static void quantizeVec4fList(const Math::kqVec4fList& list, float minimum, float range, uint16_t* out);
    static void quantizeVec4fListAutoRange(const Math::kqVec4fList& list, uint16_t* out, float& minimum,
                                           float& range);
    static void dequantizeVec4f(const uint16_t* in, float minimum, float range, Math::kqVec4f* out, int count);
};

} // namespace Vyx::Utils
