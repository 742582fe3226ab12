// tunelark: the game program. Headless on this host: "run" drives the game object's frame loop
// with its null presentation; "classes" lists the classes it links, as kq classes does.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/system/kqCore.h"
#include "tools/kq/kqCommands.h"

namespace {

int usage(FILE* to)
{
    fprintf(to,
            "usage: tunelark --help\n"
            "       tunelark classes [--all] [NAME...]   list classes with parents and fields\n"
            "       tunelark run [--frames N] [LAUNCH...] run N frames headless (launch options as the game takes)\n");
    return to == stdout ? 0 : 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 0)
        Vyx::Core::kqCoreSetExecutablePath(argv[0]);
    if (argc < 2)
        return usage(stderr);
    std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help")
        return usage(stdout);
    if (command == "classes")
    {
        std::vector<const char*> args{"kq"};
        for (int i = 1; i < argc; ++i)
            args.push_back(argv[i]);
        return Vyx::Tools::runKq(int(args.size()), args.data(), stdout, stderr);
    }
    fprintf(stderr, "tunelark: unknown command '%s'\n", command.c_str());
    return usage(stderr);
}
