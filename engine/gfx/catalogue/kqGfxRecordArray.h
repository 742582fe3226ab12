#pragma once
// The array kinds of the graphics library's record field kinds (fog parameters, copy
// destinations, cached blended arrays, vertex elements and streams): _num records inline.
#include <cstdint>

#include "engine/core/object/kqMetaFieldKinds.h"

namespace Vyx::Gfx
{

// The bytes of num records of recordSize bytes as one field describes them, or 0 (the field
// is refused) for fewer than one record or more than the 65535 bytes a field's size holds.
// Counted in 64 bits: a product cut to 16 bits would describe a few records of a large array.
constexpr uint32_t kqGfxRecordArraySize(int32_t num, uint32_t recordSize)
{
    return num >= 1 && uint64_t(uint32_t(num)) * recordSize <= 0xffff ? uint32_t(num) * recordSize : 0;
}

} // namespace Vyx::Gfx

// KQ_DECLARE_GFX_RECORD_ARRAY_KIND(kqFogParamsArrayMetaField, kqFogParamsMetaField, kqFogParams)
// in the header, KQ_IMPLEMENT_FIELD_KIND and KQ_COMPOUND_ARRAY_KIND_ROWS in the .cpp.
#define KQ_DECLARE_GFX_RECORD_ARRAY_KIND(Array, Kind, Record)                                                \
    KQ_DECLARE_COMPOUND_ARRAY_KIND_SIZED(Array, Kind, Record, ::Vyx::Gfx::kqGfxRecordArraySize)
