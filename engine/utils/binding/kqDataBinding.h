#pragma once
// Data bindings: the value of one reflected field (or an object itself) copied into a field
// of another object, through an optional chain of transforms, with type converters put in
// where a step expects another kind. Every binding joins the binding manager while it lives.
#include "engine/core/object/kqSingleton.h"
#include "engine/core/strings/kqHandle.h"
#include "engine/utils/binding/kqDataTransform.h"

namespace Vyx::Utils
{

// One end of a binding: an object (or the object of a handle) and a field of its class.
class kqDataBindingEntity : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqDataBindingEntity, Core::kqObject)
public:
    // Finds the object and the field named _fieldName in its class (none without a name).
    virtual Core::kqResult resolve();
    // _object, else the object of _objectHandle.
    Core::kqObject* getObject() const;

    Core::kqObject* _object;
    Core::kqHandle _objectHandle;
    Core::kqMetaField* _field; // resolved, not stored
    Core::kqStringRef _fieldName;
};

class kqDataBindingEntityListItem : public kqDataBindingEntity
{
    KQ_DECLARE_CLASS(kqDataBindingEntityListItem, kqDataBindingEntity)
public:
    int32_t _index;
};

class kqDataBinding : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqDataBinding, Core::kqObject)
public:
    void userInstantiate(bool fromFile) override;
    void userRelease() override;
    // Copies the source value into the destination. Failure for a missing or unresolvable
    // destination and for a value that cannot be brought to the destination's kind; success
    // with nothing written when the source cannot be resolved.
    Core::kqResult update();

    kqDataBindingEntity* _destination;
    kqDataBindingEntity* _source;
    kqDataTransformList* _transformList;
};

KQ_DECLARE_OBJECT_LIST(kqDataBindingList, kqDataBinding)
KQ_DECLARE_NON_REF_COUNTED_OBJECT_LIST(kqNonRefCountedDataBindingList, kqDataBinding)

// Every live binding, held without references.
class kqDataBindingManager : public Core::kqSingleton
{
    KQ_DECLARE_CLASS(kqDataBindingManager, Core::kqSingleton)
public:
    void userInstantiate(bool fromFile) override;
    void userRelease() override;
    static kqDataBindingManager* getInstance() { return Core::kqTSingleton<kqDataBindingManager>::getInstance(); }

    // Every binding in list order; results are not collected.
    void update();
    void addBinding(kqDataBinding* binding);
    // The first equal entry goes; true when there was one.
    bool removeBinding(kqDataBinding* binding);

    kqNonRefCountedDataBindingList* _bindingList;
};

} // namespace Vyx::Utils
