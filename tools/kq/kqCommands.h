#pragma once
// The kq tool's commands, callable in-process so tests can check their output and exits.
#include <cstdio>

namespace Vyx::Tools {

// Exit codes: 0 success, 1 a failure (one line naming the file and the problem), 2 bad arguments.
enum ExitCode : int
{
    kExitOk = 0,
    kExitFailure = 1,
    kExitUsage = 2,
};

int runKq(int argc, const char* const* argv, FILE* out, FILE* err);

} // namespace Vyx::Tools
