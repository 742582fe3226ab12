// tunelark savestore dump DIR: the save store as JSON lines, for tests and review.
#include <cstdio>
#include <string>

#include "app/CommandLine.h"
#include "app/Programs.h"
#include "interface/shell/save/SaveDump.h"

namespace Vyx::App {

int saveStore(int argc, char** argv)
{
    if (argc < 3 || std::string(argv[2]) != "dump")
        return usageError(Command::kSaveStore, argc < 3 ? "a subcommand is needed" : "unknown subcommand '" +
                                                                                         std::string(argv[2]) + "'");
    if (argc != 4 || !*argv[3])
        return usageError(Command::kSaveStore, argc < 4 ? "dump needs DIR" : "dump takes one DIR");
    std::string out, error;
    if (!Shell::Save::dumpStore(argv[3], out, error))
    {
        fprintf(stderr, "tunelark savestore: %s\n", error.c_str());
        return 1;
    }
    fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

} // namespace Vyx::App
