#pragma once
// `tunelark scene` run as a child over a data folder (the program the GL tests' build gives in
// VQ_TUNELARK).
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace Vyx::Game::Test
{

// `tunelark scene --data FOLDER ARGUMENTS`: its exit status (-1 when it did not exit), its
// standard output and error together in out.
inline int runSceneCommand(const std::filesystem::path& folder, const std::string& arguments, std::string& out)
{
    const std::string command = std::string(VQ_TUNELARK) + " scene --data " + folder.string() + " " + arguments + " 2>&1";
    out.clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace Vyx::Game::Test
