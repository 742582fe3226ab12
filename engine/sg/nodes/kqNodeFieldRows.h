#pragma once
// Field-row helpers the node classes' registrations share.
#include "engine/core/object/kqFieldRegistrar.h"

namespace Vyx::Sg
{

// An owned list field whose copies copy the list (shallow: same elements; deep: copies).
template <class Setup> void kqCopiedList(Setup&& setup)
{
    setup.construct(true)
        .reconstruct(true)
        .shallowCopy(Core::kCopyByValueShallow)
        .deepCopy(Core::kCopyByValue);
}

} // namespace Vyx::Sg
