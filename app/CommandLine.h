#pragma once
// tunelark's command line: the usage of each command, the data folder it reads and the
// options a headless song and a window song share. A mistake is one line naming it and that
// command's usage on stderr, exit 2.
#include <cstdio>
#include <filesystem>
#include <string>

#include "game/play/HeadlessRunner.h"

namespace Vyx::App {

enum class Command
{
    kAll, // --help: every command
    kClasses,
    kRun,
    kHeadless,
    kWindow,
    kOnline,
    kScene,
    kSaveStore,
};

// The usage of one command (kAll: every one); 0 on stdout, else 2.
int usage(FILE* to, Command command);
// "tunelark MODE: what", then the command's usage on stderr; answers 2.
int usageError(Command command, const std::string& what);
// The command's word in messages ("run", "--headless", ...).
const char* commandName(Command command);

bool holdsData(const std::filesystem::path& folder);
// The folder holding "Data": the program's own folder when it has one, else the build's data
// folder beside the program's (<build>/app/tunelark reads <build>/data). Empty when neither.
std::filesystem::path defaultDataFolder(const char* argv0);

// Why a launch argument ("songIndex=1", "smoke", ...) names nothing a run can play; empty when
// it is playable. known is false for a word that is no launch argument at all.
std::string launchArgumentProblem(const char* arg, bool& known);

// The options a headless song and a window song share. Answers kNotShared for any other
// argument, 0 when it was taken (i moved past its value), else the exit status.
constexpr int kNotShared = -1;
int parseSongArgument(Command command, int argc, char** argv, int& i, Game::HeadlessOptions& run,
                      Game::TouchScript& script);

// argv[i + 1] when it is there and not empty, else the usage error named by what (null).
const char* optionValue(Command command, int argc, char** argv, int& i, const char* what);
// argv[i + 1] as a whole number from low to high, else the usage error (false).
bool optionCount(Command command, int argc, char** argv, int& i, const char* option, long long low,
                 long long high, long long& value);

// --data's folder (argv[i + 1]) into folder: 0 when it holds a Data folder, else the exit
// status (2 without a value, 1 with one line naming it).
int dataFolderOption(Command command, int argc, char** argv, int& i, std::filesystem::path& folder);

// The data folder a song reads when none was named, or the error (1) naming none found.
int findDataFolder(Command command, const char* argv0, std::filesystem::path& folder);

} // namespace Vyx::App
