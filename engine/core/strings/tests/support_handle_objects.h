#pragma once
// Test objects for handles: counted through the object header, destroyed on the heap by
// their last release, with a hook that runs on destruction.
#include <functional>

#include "engine/core/containers/kqContainerRef.h"
#include "engine/core/strings/kqHandle.h"

namespace VyxTest
{

struct HandleObject : Vyx::Core::kqObject
{
    bool onHeap = false;
    std::function<void()> onDestroy;

    int refs() const { return int(getRefCount()); }
    bool hasHandle() const { return kqObjectGetFlag(this, Vyx::Core::kqObjectFlag::kHasHandle); }
    bool readOnly() const { return kqObjectGetFlag(this, Vyx::Core::kqObjectFlag::kReadOnly); }

    // A plain C++ object's last release ends here.
    void userRelease() override
    {
        if (onHeap)
            delete this;
    }
    ~HandleObject() override
    {
        if (onDestroy)
            onDestroy();
    }
};

} // namespace VyxTest
