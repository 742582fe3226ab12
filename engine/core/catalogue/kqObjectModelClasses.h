#pragma once
// Reflected classes of the object model that only the catalogue declares: dynamic classes,
// and the memory reporter.
#include "engine/core/catalogue/kqCoreLists.h"
#include "engine/core/object/kqSingleton.h"

namespace Vyx::Core
{

// The meta object of classes described at run time.
class kqDynamicMetaObject : public kqMetaObject
{
    KQ_DECLARE_CLASS(kqDynamicMetaObject, kqMetaObject)
    kqDynamicMetaObject() = default;
};

// An object whose class is described at run time: its meta object is its own field. The
// class itself is abstract once registered; instances come from their dynamic meta objects.
class kqDynamicObject : public kqObject
{
    KQ_DECLARE_CLASS_OWN_META(kqDynamicObject, kqObject)
    kqMetaObject* getMeta() const override { return _meta; }
    kqMetaObject* _meta;
};

// Reports the memory pools' use; it keeps no state of its own.
class kqMemoryReporter : public kqObject
{
    KQ_DECLARE_CLASS(kqMemoryReporter, kqObject)
    kqMemoryReporter() = default;
};


} // namespace Vyx::Core
