#pragma once
// Where the package sort takes its scratch room for runs over 1024 records (the engine's
// default pool); replaceable so that a missing block can be tried.
#include <cstddef>

namespace Vyx::Sg
{

struct kqSortScratchSource
{
    void* (*allocate)(size_t bytes);
    void (*free)(void* block, size_t bytes);
};

// Installs a source (null members: the default one) and answers the one it replaced.
kqSortScratchSource kqSetSortScratchSource(const kqSortScratchSource& source);

} // namespace Vyx::Sg
