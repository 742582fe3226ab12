#pragma once
// The vertex type table: per KQ_VERTEX_TYPE value, how its components are encoded and the
// two functions that convert one element between its packed form and a 4-float vector. The
// table is derived from the enumeration's value names and from the functions that
// kqVertexConversion declares by name ("pack_FLOAT3", "unpack_FLOAT3", ...).
#include <cstdint>

#include "engine/core/base/kqBase.h"
#include "engine/math/linear/kqVector.h"

namespace Vyx::Core
{
class kqMetaEnum;
class kqMetaObject;
} // namespace Vyx::Core

namespace Vyx::Gfx
{

using kqVertexUnpackFunction = void (*)(Math::kqVec4f& dst, const void* src);
using kqVertexPackFunction = void (*)(const Math::kqVec4f& src, void* dst);

// The same conversions over count vertices stride bytes apart (one call per run).
using kqVertexUnpackRunFunction = void (*)(Math::kqVec4f* dst, const uint8_t* src, uint32_t stride, uint32_t count);
using kqVertexPackRunFunction = void (*)(const Math::kqVec4f* src, uint8_t* dst, uint32_t stride, uint32_t count);

struct kqVertexTypeInfo
{
    bool isSigned;
    bool isNormalized;
    bool isInteger;
    bool isNativeType;
    bool isColor;
    int32_t componentCount;
    int32_t componentSize; // colour types: the bytes of the whole packed value
    kqVertexPackFunction pack;
    kqVertexUnpackFunction unpack;
};

// The 51 type names without their "KQ_VERTEX_TYPE_" prefix, in the order kqVertexConversion
// declares their functions (all unpack functions, then all pack functions).
inline constexpr int32_t kqVertexConversionTypeCount = 51;
const char* const* kqGetVertexConversionTypeNames();
kqVertexPackFunction kqGetVertexPackFunction(int32_t index);
kqVertexUnpackFunction kqGetVertexUnpackFunction(int32_t index);

// The run form of one of the functions above; null for a function not among them.
kqVertexUnpackRunFunction kqFindVertexUnpackRun(kqVertexUnpackFunction f);
kqVertexPackRunFunction kqFindVertexPackRun(kqVertexPackFunction f);

// Derives the encoding flags, count and size of a type name T (without the enumeration's
// prefix); false, with info untouched, for a name that follows no encoding prefix and digit.
bool kqDeriveVertexType(const char* T, kqVertexTypeInfo& info);

// The device's table of 52 records, indexed by the type's value (44, unused, stays zero).
kqVertexTypeInfo* kqGetVertexTypeTable();
// Fills table from the enumeration's names and the conversion class's meta functions;
// values above 51 and 44 are skipped. A name that cannot be derived or lacks a function is
// reported and its record left as it was; kFailure when any was.
Core::kqResult kqBuildVertexTypeTable(kqVertexTypeInfo* table, const Core::kqMetaEnum* types,
                                      const Core::kqMetaObject* conversion);

} // namespace Vyx::Gfx
