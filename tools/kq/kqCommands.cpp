#include "tools/kq/kqCommands.h"

#include <cstring>

namespace Vyx::Tools {

namespace {

const char kUsage[] =
    "usage: kq <command> [options]\n"
    "commands:\n"
    "  info    start the engine Core, print what it has and shut it down\n";

// The Core's own version banner text is shared with start-up once it exists.
const char kBanner[] = "Quorin v6.2.0 (linux-x86_64, c++20)";

int usage(FILE* err)
{
    fputs(kUsage, err);
    return kExitUsage;
}

int commandInfo(int argc, const char* const* argv, FILE* out, FILE* err)
{
    if (argc != 0)
    {
        fprintf(err, "kq info: unexpected argument '%s'\n", argv[0]);
        return usage(err);
    }
    fprintf(out, "%s\n", kBanner);
    return kExitOk;
}

} // namespace

int runKq(int argc, const char* const* argv, FILE* out, FILE* err)
{
    if (argc < 2)
        return usage(err);
    const char* command = argv[1];
    if (strcmp(command, "info") == 0)
        return commandInfo(argc - 2, argv + 2, out, err);
    if (strcmp(command, "--help") == 0 || strcmp(command, "-h") == 0)
    {
        fputs(kUsage, out);
        return kExitOk;
    }
    fprintf(err, "kq: unknown command '%s'\n", command);
    return usage(err);
}

} // namespace Vyx::Tools
