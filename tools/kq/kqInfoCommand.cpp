// kq info: start the engine Core, print what it has and shut it down.
#include "tools/kq/kqCommandTable.h"
#include "tools/kq/kqCommands.h"

namespace Vyx::Tools {

namespace {

// The Core's own version banner text is shared with start-up once it exists.
const char kBanner[] = "Quorin v6.2.0 (linux-x86_64, c++20)";

int commandInfo(int argc, const char* const* argv, FILE* out, FILE* err)
{
    if (argc != 0)
    {
        fprintf(err, "kq info: unexpected argument '%s'\n", argv[0]);
        return kqUsage(err);
    }
    fprintf(out, "%s\n", kBanner);
    return kExitOk;
}

} // namespace

} // namespace Vyx::Tools

KQ_TOOL_COMMAND(info, "info", "info", "start the engine Core, print what it has and shut it down",
                &Vyx::Tools::commandInfo)
