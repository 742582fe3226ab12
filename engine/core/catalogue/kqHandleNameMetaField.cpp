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

void kqHandleNameMetaField::userInstantiate(bool fromFile)
{
    kqCompoundMetaField::userInstantiate(fromFile);
    initKind();
}

void kqHandleNameArrayMetaField::initKind()
{
    kqHandleNameMetaField::initKind();
    _num = 1;
}

uint32_t kqHandleNameArrayMetaField::getSize() const
{
    return uint32_t((uint64_t(_num > 0 ? _num : 0) * sizeof(kqHandleName)) & 0xffff);
}

KQ_IMPLEMENT_FIELD_KIND(kqHandleNameMetaField)
KQ_NO_FIELDS(kqHandleNameMetaField)

KQ_IMPLEMENT_FIELD_KIND(kqHandleNameArrayMetaField)
KQ_FIELDS(kqHandleNameArrayMetaField)
{
    KQ_FIELD(_num).setDefault(1);
}

} // namespace Vyx::Core
