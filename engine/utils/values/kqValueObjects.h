#pragma once
// Objects that hold one Math value each, so values can live in object lists, be referred
// to and be written to object files; with their counted and non-counting lists.
#include "engine/core/containers/kqObjectList.h"
#include "engine/core/object/kqRegistration.h"
#include "engine/math/linear/kqMatrix44.h"

namespace Vyx::Utils
{

class kqVec4fObject : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqVec4fObject, Core::kqObject)
public:
    Math::kqVec4f _value;
};

class kqVec3fObject : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqVec3fObject, Core::kqObject)
public:
    Math::kqVec3f _value;
};

class kqMatrixObject : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqMatrixObject, Core::kqObject)
public:
    Math::kqMatrix44f _m;
};

KQ_DECLARE_OBJECT_LIST(kqVec4fObjectList, kqVec4fObject)
KQ_DECLARE_NON_REF_COUNTED_OBJECT_LIST(kqNonRefCountedVec4fObjectList, kqVec4fObject)
KQ_DECLARE_OBJECT_LIST(kqVec3fObjectList, kqVec3fObject)
KQ_DECLARE_NON_REF_COUNTED_OBJECT_LIST(kqNonRefCountedVec3fObjectList, kqVec3fObject)
KQ_DECLARE_OBJECT_LIST(kqMatrixObjectList, kqMatrixObject)
KQ_DECLARE_NON_REF_COUNTED_OBJECT_LIST(kqNonRefCountedMatrixObjectList, kqMatrixObject)

} // namespace Vyx::Utils
