#include "engine/core/catalogue/kqExternalDirectoryInfoMetaField.h"

#include <cstddef>

#include "engine/core/object/kqFieldRegistrar.h"

namespace Vyx::Core
{

void kqExternalDirectoryInfoMetaField::initKind()
{
    kqCompoundMetaField::initKind();
    if (_fieldList.count != 0)
        return;
    addMember(kqNewMetaField<kqStringMetaField>(getMemoryPool()), "_name",
              int32_t(offsetof(kqExternalDirectoryInfo, _name)));
    addMember(kqNewMetaField<kqStringMetaField>(getMemoryPool()), "_path",
              int32_t(offsetof(kqExternalDirectoryInfo, _path)));
}

void kqExternalDirectoryInfoMetaField::userInstantiate(bool fromFile)
{
    kqCompoundMetaField::userInstantiate(fromFile);
    initKind();
}

void kqExternalDirectoryInfoArrayMetaField::initKind()
{
    kqExternalDirectoryInfoMetaField::initKind();
    _num = 1;
}

uint32_t kqExternalDirectoryInfoArrayMetaField::getSize() const
{
    return uint32_t((uint64_t(_num > 0 ? _num : 0) * sizeof(kqExternalDirectoryInfo)) & 0xffff);
}

// Registered under the names object files know them by.
KQ_IMPLEMENT_NAMED_FIELD_KIND(kqExternalDirectoryInfoMetaField, "ExternalDirectoryInfoMetaField")
KQ_NO_FIELDS(kqExternalDirectoryInfoMetaField)

KQ_IMPLEMENT_NAMED_FIELD_KIND(kqExternalDirectoryInfoArrayMetaField, "ExternalDirectoryInfoArrayMetaField")
KQ_FIELDS(kqExternalDirectoryInfoArrayMetaField)
{
    KQ_FIELD(_num).setDefault(1);
}

} // namespace Vyx::Core
