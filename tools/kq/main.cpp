#include "engine/core/system/kqCore.h"
#include "tools/kq/kqCommands.h"

int main(int argc, char** argv)
{
    // The program's folder is the application folder of the engine's paths.
    if (argc > 0)
        Vyx::Core::kqCoreSetExecutablePath(argv[0]);
    return Vyx::Tools::runKq(argc, argv, stdout, stderr);
}
