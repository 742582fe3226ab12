#pragma once
// An object that carries a name: the base of the Core's named services (threads,
// semaphores, signals, libraries). The name is an interned string; subclasses give it
// their own default.
#include "engine/core/object/kqRegistration.h"
#include "engine/core/strings/kqStringRef.h"

namespace Vyx::Core
{

class kqNamedObject : public kqObject
{
    KQ_DECLARE_CLASS(kqNamedObject, kqObject)
public:
    kqNamedObject() = default;

    void setName(const char* name) { _name = name; }
    // Null until named.
    const char* getNameOrNull() const { return _name.c_str(); }

    kqStringRef _name;
};

} // namespace Vyx::Core
