#pragma once
// Where the memory context plugs into the object model: while a context is active, objects
// made through meta objects find their pools through its frames and table and carry the
// pool's table index in their header. Before and after, the object model's fallback (the
// allocation helpers) serves them.
#include "engine/core/object/kqObjectMemory.h"

namespace Vyx::Core
{

// A platform-backed pool that is never destroyed and never in a context's table: class
// descriptions (the MetaData ID) live there while a context runs, so they survive it.
kqMemoryPool* kqLastingPool();
// The same, without making it (null until made).
kqMemoryPool* kqLastingPoolIfMade();
// The hooks that answer from the active memory context.
const kqObjectMemoryHooks& kqMemoryContextObjectHooks();
// Installs the context's hooks, keeping the ones in place for the restore (called on activation).
void kqInstallContextObjectHooks();
// Puts back the hooks that were in place before the install (called when the context stops).
void kqRestoreObjectHooks();
// True while the context's hooks are the installed ones.
bool kqContextObjectHooksInstalled();

} // namespace Vyx::Core
