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
    void initKind() override;
    void userInstantiate(bool fromFile) override;
    uint32_t getSize() const override { return sizeof(kqHandleName); }
};

class kqHandleNameArrayMetaField : public kqHandleNameMetaField
{
    KQ_DECLARE_FIELD_KIND(kqHandleNameArrayMetaField, kqHandleNameMetaField)
public:
    int32_t _num;
    void initKind() override;
    uint32_t getSize() const override;
    uint32_t computeTypeSize() const override { return sizeof(kqHandleName); }
};

} // namespace Vyx::Core
