// kq content check DIR: the game data folder's check as a command of the engine tool. This
// file lives with the game's data and registers itself in the tool's command table, so the
// tool offers it only when a build links the game's data check into it.
#include <cstring>

#include "tools/content/ContentCheck.h"
#include "tools/kq/kqCommandTable.h"
#include "tools/kq/kqCommands.h"
#include "tools/kq/kqObjectFileCommands.h"

namespace Vyx::Tools
{

namespace
{

int contentCommand(int argc, const char* const* argv, FILE* out, FILE* err)
{
    if (argc < 1 || strcmp(argv[0], "check") != 0)
    {
        if (argc < 1)
            fprintf(err, "kq content: a subcommand is needed (check)\n");
        else
            fprintf(err, "kq content: unknown subcommand '%s'\n", kqEscaped(argv[0]).c_str());
        return kqUsage(err);
    }
    if (argc != 2)
    {
        fprintf(err, argc < 2 ? "kq content check: a data folder is needed\n"
                              : "kq content check: one data folder only\n");
        return kqUsage(err);
    }
    return Vyx::Game::Content::checkDataFolder(argv[1], out, err, "kq content check");
}

} // namespace

KQ_TOOL_COMMAND(content, "content", "content check DIR",
                "load every file of the game data folder DIR/Data (and the content packs in DIR/Documents), "
                "follow the file names and handles its records hold and list what is missing or malformed",
                &contentCommand)

} // namespace Vyx::Tools
