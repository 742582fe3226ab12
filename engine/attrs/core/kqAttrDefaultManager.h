#pragma once
// Default managers make the attribute that stands for an unset state of a class (the bottom
// of each attribute stack).
#include "engine/attrs/core/kqAttr.h"

namespace Vyx::Attrs
{

class kqAttrDefaultManager : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqAttrDefaultManager, Core::kqObject)
public:
    // A new reference to the default instance of attrClass for the given unit, or null.
    virtual kqAttr* createDefaultAttr(Core::kqMetaObject* attrClass, int32_t unit);
};

// Plain instances, made in the memory pool named by a process-wide pool id.
class kqGenericAttrDefaultManager : public kqAttrDefaultManager
{
    KQ_DECLARE_CLASS(kqGenericAttrDefaultManager, kqAttrDefaultManager)
public:
    kqAttr* createDefaultAttr(Core::kqMetaObject* attrClass, int32_t unit) override;
    // The pool id defaults are made in (kqPoolId::kDefault until set).
    static void setAttrPoolId(int32_t poolId);
    static int32_t getAttrPoolId();
};

// Instances that mirror the device's current state (synchronizeDefault), made in the
// manager's own memory pool.
class kqVisualContextAttrDefaultManager : public kqAttrDefaultManager
{
    KQ_DECLARE_CLASS(kqVisualContextAttrDefaultManager, kqAttrDefaultManager)
public:
    Gfx::kqVisualContext* _visualContext;

    kqAttr* createDefaultAttr(Core::kqMetaObject* attrClass, int32_t unit) override;
};

} // namespace Vyx::Attrs
