#pragma once
// The field kinds of handle names: a compound of two names, the namespace "_ns" and the
// name "_name", laid out as a kqHandleName; the array kind holds _num of them.
#include "engine/core/object/kqMetaFieldKinds.h"
#include "engine/core/strings/kqName.h"

namespace Vyx::Core
{

class kqHandleNameMetaField : public kqCompoundMetaField
{
    KQ_DECLARE_FIELD_KIND(kqHandleNameMetaField, kqCompoundMetaField)
public:
    KQ_COMPOUND_KIND_OF(kqHandleName)
};

KQ_DECLARE_COMPOUND_ARRAY_KIND(kqHandleNameArrayMetaField, kqHandleNameMetaField, kqHandleName)

} // namespace Vyx::Core
