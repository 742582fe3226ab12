/*
 * Gives the seed compound its one member when the kind is initialised, and registers the single
 * and array kinds.
 */
#include "engine/utils/random/kqRandomMetaField.h"

#include <cstddef>

#include "engine/core/object/kqFieldRegistrar.h"

namespace Vyx::Utils
{

using namespace Core;

void kqRandomMetaField::initKind()
{
    kqCompoundMetaField::initKind();
    // A list that already has members is left alone, so a repeated call does not add "_seed"
    // twice.
    if (_fieldList.count != 0)
        return;
    _fieldList.reserve(1);
    if (kqMetaField* seed = kqNewMetaField<kqUnsignedIntMetaField>(kqObjectPoolById(kqPoolId::kMetaData)))
    {
        const uint32_t one = 1;
        seed->setDefault(&one);
        addMember(seed, "_seed", int32_t(offsetof(kqRandomSeed, _seed)));
    }
}

KQ_IMPLEMENT_FIELD_KIND(kqRandomMetaField)
KQ_NO_FIELDS(kqRandomMetaField)

KQ_IMPLEMENT_FIELD_KIND(kqRandomArrayMetaField)
KQ_COMPOUND_ARRAY_KIND_ROWS(kqRandomArrayMetaField)

} // namespace Vyx::Utils
