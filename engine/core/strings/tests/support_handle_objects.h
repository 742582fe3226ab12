#pragma once
// Test objects for handles: reference counts, the has-handle and read-only flags and the
// release rule of bound objects, installed as the object hooks.
#include <functional>

#include "engine/core/containers/kqContainerRef.h"
#include "engine/core/strings/kqHandle.h"

namespace VyxTest
{

struct HandleObject : Vyx::Core::kqObject
{
    int refs = 1;
    bool hasHandle = false;
    bool readOnly = false;
    bool onHeap = false;
    std::function<void()> onDestroy;
    ~HandleObject() override
    {
        if (onDestroy)
            onDestroy();
    }
};

inline void installHandleObjectHooks()
{
    using namespace Vyx::Core;
    kqObjectHooks& hooks = kqGetObjectHooks();
    hooks.addRef = [](kqObject* o) { ++static_cast<HandleObject*>(o)->refs; };
    hooks.release = [](kqObject* o)
    {
        auto* h = static_cast<HandleObject*>(o);
        int left = --h->refs;
        // Only the binding's reference would remain: unbind, which drops it.
        if (left == 1 && h->hasHandle)
            kqUnbindObjectHandle(o);
        else if (left == 0 && h->onHeap)
            delete h;
    };
    hooks.setFlag = [](kqObject* o, kqObjectFlag f, bool on)
    {
        auto* h = static_cast<HandleObject*>(o);
        (f == kqObjectFlag::kHasHandle ? h->hasHandle : h->readOnly) = on;
    };
    hooks.getFlag = [](const kqObject* o, kqObjectFlag f)
    {
        auto* h = static_cast<const HandleObject*>(o);
        return f == kqObjectFlag::kHasHandle ? h->hasHandle : h->readOnly;
    };
}

} // namespace VyxTest
