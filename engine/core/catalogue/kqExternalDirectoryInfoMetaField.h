#pragma once
// The field kinds of an object directory's external-directory records: a compound of two
// strings, the directory's name "_name" and its path "_path"; the array kind holds _num of
// them. Registered as "ExternalDirectoryInfoMetaField" and "ExternalDirectoryInfoArrayMetaField".
#include "engine/core/object/kqMetaFieldKinds.h"

namespace Vyx::Core
{

struct kqExternalDirectoryInfo
{
    kqStringRef _name;
    kqStringRef _path;
};

class kqExternalDirectoryInfoMetaField : public kqCompoundMetaField
{
    KQ_DECLARE_FIELD_KIND(kqExternalDirectoryInfoMetaField, kqCompoundMetaField)
public:
    void initKind() override;
    void userInstantiate(bool fromFile) override;
    uint32_t getSize() const override { return sizeof(kqExternalDirectoryInfo); }
};

class kqExternalDirectoryInfoArrayMetaField : public kqExternalDirectoryInfoMetaField
{
    KQ_DECLARE_FIELD_KIND(kqExternalDirectoryInfoArrayMetaField, kqExternalDirectoryInfoMetaField)
public:
    int32_t _num;
    void initKind() override;
    uint32_t getSize() const override;
    uint32_t computeTypeSize() const override { return sizeof(kqExternalDirectoryInfo); }
};

} // namespace Vyx::Core
