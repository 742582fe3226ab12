#include "engine/core/catalogue/kqHandleNameMetaField.h"

#include <cstddef>

#include "engine/core/object/kqFieldRegistrar.h"

namespace Vyx::Core
{

void kqHandleNameMetaField::initKind()
{
    kqCompoundMetaField::initKind();
    if (_fieldList.count != 0)
        return;
    _fieldList.reserve(2);
    struct Member
    {
        const char* name;
        int32_t offset;
    };
    for (Member m : {Member{"_ns", int32_t(offsetof(kqHandleName, _ns))},
                     Member{"_name", int32_t(offsetof(kqHandleName, _name))}})
    {
        auto* name = kqNewMetaField<kqNameMetaField>(kqObjectPoolById(kqPoolId::kMetaData));
        if (!name)
            continue;
        // The name's own members move with it.
        name->addToMemberOffsets(_offset + m.offset);
        addMember(name, m.name, m.offset);
    }
}

KQ_IMPLEMENT_FIELD_KIND(kqHandleNameMetaField)
KQ_NO_FIELDS(kqHandleNameMetaField)

KQ_IMPLEMENT_FIELD_KIND(kqHandleNameArrayMetaField)
KQ_COMPOUND_ARRAY_KIND_ROWS(kqHandleNameArrayMetaField)

} // namespace Vyx::Core
