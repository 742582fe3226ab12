// tunelark: the game program. "--window" plays one song in the game window, "--headless" plays
// it without one, "run" drives the game object's frame loop with its null presentation,
// "online" runs that loop against test servers and "classes" lists the classes it links. Each
// command lives in a file of its own.
#include <cstring>
#include <string>

#include "app/CommandLine.h"
#include "app/Programs.h"
#include "engine/core/system/kqCore.h"

int main(int argc, char** argv)
{
    using namespace Vyx::App;
    if (argc > 0)
        Vyx::Core::kqCoreSetExecutablePath(argv[0]);
    if (argc < 2)
        return usageError(Command::kAll, "a command is needed");
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help")
        return argc == 2 ? usage(stdout, Command::kAll) : usageError(Command::kAll, command + " takes no arguments");
    if (command == "classes")
        return listClasses(argc, argv);
    if (command == "run")
        return runFrames(argc, argv);
    if (command == "online")
        return runOnline(argc, argv);
    if (command == "--headless")
        return playHeadless(argc, argv);
    if (command == "--window" && argc == 3 && strcmp(argv[2], "--check-display") == 0)
        return checkDisplay();
    if (command == "--window")
    {
        for (int i = 2; i < argc; ++i)
            if (strcmp(argv[i], "--shell") == 0)
                return playShell(argc, argv);
        return playWindow(argc, argv);
    }
    if (command == "scene")
        return drawScene(argc, argv);
    if (command == "savestore")
        return saveStore(argc, argv);
    return usageError(Command::kAll, "unknown command '" + command + "'");
}
