#pragma once
// Start-up and shut-down of the object-file services, for the Core's start-up: the
// loaders and savers of every format, the external reference system, the directory
// registry and the global resource with its "system" directory.
namespace Vyx::Core
{

class kqRegistry;

// Registers the object-file classes, makes the loader and saver instances, creates the
// external reference system with its built-in resolvers and the global kqResource with its
// "system" directory. registry (may be null) supplies the object files' settings
// ("Core/@blindDependencies", "Core/@useNameObjectHashTable").
void kqObjectFilesStartUp(kqRegistry* registry);
// Lets go of everything kqObjectFilesStartUp and later loads made: the global resource's
// loads and list, the directory registry, the reference system, loaders and savers (before
// the memory context stops).
void kqObjectFilesShutDown();

} // namespace Vyx::Core
