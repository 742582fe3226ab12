#pragma once
// Names taken from data files (includes, dependencies, pack entries) that become paths.

namespace Vyx::Core
{

// True for a relative name that stays inside the folder it is joined to: not empty, no
// device ("x:"), not absolute, no ".." part, no control characters.
bool kqIsConfinedRelativePath(const char* name);

} // namespace Vyx::Core
