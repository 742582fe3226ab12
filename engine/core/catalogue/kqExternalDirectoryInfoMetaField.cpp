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

// Registered under the names object files know them by.
KQ_IMPLEMENT_NAMED_FIELD_KIND(kqExternalDirectoryInfoMetaField, "ExternalDirectoryInfoMetaField")
KQ_NO_FIELDS(kqExternalDirectoryInfoMetaField)

KQ_IMPLEMENT_NAMED_FIELD_KIND(kqExternalDirectoryInfoArrayMetaField, "ExternalDirectoryInfoArrayMetaField")
KQ_COMPOUND_ARRAY_KIND_ROWS(kqExternalDirectoryInfoArrayMetaField)

} // namespace Vyx::Core
