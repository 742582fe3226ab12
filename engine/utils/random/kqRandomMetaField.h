#pragma once
// The field kinds of a random-generator seed: a compound of one unsigned int "_seed"
// (default 1), and its fixed-array form of _num seeds.
#include <cstdint>

#include "engine/core/object/kqFieldRegistrar.h"

namespace Vyx::Utils
{

struct kqRandomSeed
{
    uint32_t _seed;
};

class kqRandomMetaField : public Core::kqCompoundMetaField
{
    KQ_DECLARE_FIELD_KIND(kqRandomMetaField, Core::kqCompoundMetaField)
public:
    KQ_COMPOUND_KIND_OF(kqRandomSeed)
};

KQ_DECLARE_COMPOUND_ARRAY_KIND(kqRandomArrayMetaField, kqRandomMetaField, kqRandomSeed)

} // namespace Vyx::Utils

namespace Vyx::Core
{
template <> struct kqFieldKindOf<Utils::kqRandomSeed>
{
    using type = Utils::kqRandomMetaField;
};
template <> struct kqArrayKindOf<Utils::kqRandomMetaField>
{
    using type = Utils::kqRandomArrayMetaField;
};
} // namespace Vyx::Core
