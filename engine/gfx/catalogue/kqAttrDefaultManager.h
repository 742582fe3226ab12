#pragma once
// The attribute default manager's registration: an abstract class under kqObject with no
// fields of its own and no registration hook. It sits beside the Gfx catalogue until the
// attribute library has a target of its own.
#include "engine/core/object/kqObject.h"
#include "engine/core/object/kqRegistration.h"

namespace Vyx::Attrs
{

class kqAttrDefaultManager : public Core::kqObject
{
    KQ_DECLARE_CLASS(kqAttrDefaultManager, Core::kqObject)
};

} // namespace Vyx::Attrs
