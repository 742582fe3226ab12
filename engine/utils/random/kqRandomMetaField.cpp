#include "engine/utils/random/kqRandomMetaField.h"

#include <cstddef>

#include "engine/core/object/kqFieldRegistrar.h"

namespace Vyx::Utils
{

using namespace Core;

void kqRandomMetaField::initKind()
{
    kqCompoundMetaField::initKind();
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

void kqRandomMetaField::userInstantiate(bool fromFile)
{
    kqCompoundMetaField::userInstantiate(fromFile);
    initKind();
}

void kqRandomArrayMetaField::initKind()
{
    kqRandomMetaField::initKind();
    _num = 1;
}

uint32_t kqRandomArrayMetaField::getSize() const
{
    // Field sizes are 16-bit.
    return uint32_t((uint64_t(_num > 0 ? _num : 0) * sizeof(kqRandomSeed)) & 0xffff);
}

KQ_IMPLEMENT_FIELD_KIND(kqRandomMetaField)
KQ_NO_FIELDS(kqRandomMetaField)

KQ_IMPLEMENT_FIELD_KIND(kqRandomArrayMetaField)
KQ_FIELDS(kqRandomArrayMetaField)
{
    KQ_FIELD(_num).setDefault(1);
}

} // namespace Vyx::Utils
