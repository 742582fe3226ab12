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
    KQ_COMPOUND_KIND_OF(kqExternalDirectoryInfo)
};

KQ_DECLARE_COMPOUND_ARRAY_KIND(kqExternalDirectoryInfoArrayMetaField, kqExternalDirectoryInfoMetaField, kqExternalDirectoryInfo)

} // namespace Vyx::Core
