#pragma once
// A fixed, line-by-line report of every registered class and its fields, for people to
// read and to compare between builds.
#include "engine/core/base/kqBase.h"

namespace Vyx::Utils
{

// Writes the report to path (opened for writing). kFailure when the file cannot be opened or
// written; the engine's own callers ignore it, the tool reports it.
Core::kqResult dumpMetaObjects(const char* path);

} // namespace Vyx::Utils
