#pragma once
// Start-up and shut-down of the object-file services, for the Core's start-up: the
// loaders and savers of every format, the external reference system, the directory
// registry and the global resource with its "system" directory.
namespace Vyx::Core
{

class kqRegistry;

// Registers the loader and saver classes and makes their instances; creates the external
// reference system with its built-in resolvers. registry (may be null) supplies the
// object files' settings.
void kqObjectFilesStartUp(kqRegistry* registry);
// Lets go of everything kqObjectFilesStartUp and later loads made (before the memory
// context stops).
void kqObjectFilesShutDown();

} // namespace Vyx::Core
