#pragma once
// A class assembled at run time under a parent, the way a reader builds one for a stored
// class the program does not know; dropped again with dropRuntimeClass.
#include "engine/core/object/kqMetaObject.h"
#include "engine/core/object/kqObjectMemory.h"

namespace Vyx::Core::test
{

inline kqMetaObject* makeRuntimeClass(const char* name, kqMetaObject* parent)
{
    auto* meta = static_cast<kqMetaObject*>(kqMetaObject::createInstance(
        kqMetaObject::getClassMetaSafe(), kqObjectPoolById(kqPoolId::kMetaData)));
    if (!meta)
        return nullptr;
    meta->setName(name);
    meta->setParent(parent);
    meta->completeRegistration();
    return meta;
}

inline void dropRuntimeClass(kqMetaObject* meta)
{
    meta->unregister();
    meta->release();
}

} // namespace Vyx::Core::test
