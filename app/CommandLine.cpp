/*
 * Reads the command-line words that several tunelark commands share and prints the usage and error
 * lines that go with them. The option readers take argv with the index i by reference: i comes in
 * on the option and is left on the last word used, so the caller's own ++i reaches the next
 * argument. parseSongArgument tries the shared options in turn, fetches values through the smaller
 * readers and leaves other words to its caller. A status of 0 means go on, 1 that a file or folder
 * cannot be used, 2 a mistaken command line; the message is already on stderr by then. Nothing is
 * kept between calls.
 */
#include "app/CommandLine.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace Vyx::App {

namespace {

constexpr const char* kHelpUsage = "tunelark --help\n";
constexpr const char* kClassesUsage = "tunelark classes [--all] [NAME...]   list classes with parents and fields\n";
constexpr const char* kRunUsage =
    "tunelark run [--frames N] [--data DIR] [LAUNCH...]\n"
    "                                     run N frames headless (launch options as the game takes);\n"
    "                                     DIR holds the game's Data folder (default: the build's data)\n";
// The 0 to 3 given for --difficulty is plain text here; parseSongArgument does the checking, so a
// new range has to be changed in both places.
constexpr const char* kHeadlessUsage =
    "tunelark --headless [--data DIR] [--autoplay] [--script FILE] [--events]\n"
    "         [--chart FILE] [--difficulty N] [--wav OUT] [--save DIR] [LAUNCH...]\n"
    "                                     play one song on virtual time and print its result as JSON;\n"
    "                                     --script: timed touches (docs/formats/touch-script.md);\n"
    "                                     --chart: a note chart outside the song list, a chart source\n"
    "                                     (.chart, docs/formats/chart.md) or a compiled gems file (.kqz);\n"
    "                                     --difficulty: 0 Easy to 3 Expert (default 3);\n"
    "                                     --events: every note event as one JSON line;\n"
    "                                     --wav: render the song's sound (music and effects) into OUT;\n"
    "                                     --save: read DIR's save store (DIR/Documents) first and keep\n"
    "                                     the song's result in it as a completed song is saved\n";
// One string holds three forms of the command. printLines indents each of its lines alike, so the
// second and third "tunelark" line up under the first.
constexpr const char* kWindowUsage =
    "tunelark --window [--data DIR] [--frames N] [--autoplay] [--mute] [--virtual-time]\n"
    "         [--fps-report] [--screenshot FILE --at-frame K] [--script FILE] [--events]\n"
    "         [--difficulty N] [--hide-scene] [LAUNCH...]\n"
    "                                     play one song in a 320x480 window, the left mouse button\n"
    "                                     touch 0 and fingers touches 1-4, and print its result as JSON;\n"
    "                                     --frames: leave the song after N frames;\n"
    "                                     --mute: no sound device; --virtual-time: 1/60 s of game time\n"
    "                                     a frame, unpaced, the sound mixed as headless (not heard);\n"
    "                                     --fps-report: mean frames per second, triangles a frame;\n"
    "                                     --screenshot: the window at the song's frame K as a PNG;\n"
    "                                     --script: the touches played as mouse and finger events;\n"
    "                                     --hide-scene: the 2D layer only, the 3D scene not drawn\n"
    "tunelark --window --shell [--data DIR] [--mute] [--virtual-time] [--autoplay] [--fps-report]\n"
    "         [--seed N] [--ui-script FILE] [--message-log FILE] [--servers FILE] [LAUNCH...]\n"
    "                                     the program shell in the window: the start-up screen over the\n"
    "                                     game's front end, the mouse as a touch; each song's result line\n"
    "                                     (--headless's JSON) printed as it ends; --virtual-time: the kit's\n"
    "                                     pass and the game's frame step together, 1/60 s each;\n"
    "                                     --autoplay: songs play themselves; --fps-report: a song's frames\n"
    "                                     per second at its end; --seed: the screens' random picks and the\n"
    "                                     challenge suggestions start from N (0 to 4294967295);\n"
    "                                     --ui-script: walk it\n"
    "                                     (docs/formats/ui-script.md), exit 1 naming a failing line;\n"
    "                                     --message-log: each message the screens post to the game as\n"
    "                                     a JSON line (type, subtype, data; a bone name as text);\n"
    "                                     --servers: the online layer active against tunelark\n"
    "                                     online's server file, \"online: NAME\" a connection event\n"
    "tunelark --window --check-display    exit 0 when the game window can open here, else 1\n";
constexpr const char* kOnlineUsage =
    "tunelark online --servers FILE [--frames N] [--data DIR] [--buy PRODUCT]\n"
    "                                     run N frames headless against the servers FILE names\n"
    "                                     (zqserver's \"auth HOST:PORT\" and \"lobby HOST:PORT\" lines,\n"
    "                                     \"discovery HOST:PORT\" for zq-discovery-server),\n"
    "                                     one JSON line per online event (default 2000 frames);\n"
    "                                     --buy: buy PRODUCT at its \"store HOST:PORT\" and install its pack\n";
constexpr const char* kSceneUsage =
    "tunelark scene [--data DIR] --venue NAME [--camera KEY] [--lighting SET] [--at MS] [--avatar] --png OUT\n"
    "                                     the venue as a 3D mode builds it, cut to the camera shot KEY,\n"
    "                                     under its lighting set SET, after MS ms of game time (1/60 s\n"
    "                                     a frame), drawn without a window and written as a 320x480 PNG;\n"
    "                                     --avatar: the player, in the default outfit, stands on the\n"
    "                                     venue's player spawner posed at MS (an error when it cannot)\n"
    "tunelark scene [--data DIR] --menu VIEW [--venue NAME] [--camera KEY] [--lighting SET] [--at MS]\n"
    "               --png OUT             the main-menu venue (or NAME) with the menu avatar after it\n"
    "                                     was shown the avatar editor's view VIEW (0-33)\n"
    "tunelark scene [--data DIR] --song N [--camera KEY] [--lighting SET] [--at MS] --png OUT\n"
    "                                     song N of the song list played by auto-play as --headless\n"
    "                                     plays it, in its venue with its cues and performer, drawn at\n"
    "                                     the first frame of song time MS or later (KEY and SET cut to\n"
    "                                     just before it); prints the performer's layers on that frame\n";
constexpr const char* kSaveStoreUsage =
    "tunelark savestore dump DIR\n"
    "                                     the save store DIR/Documents/VQZorva.sqlite as JSON lines,\n"
    "                                     one row a line (the file is only read)\n"
    "tunelark savestore suggest DIR --seed N\n"
    "                                     the Duro Ruredo's sentence over that store and DIR/Data, the\n"
    "                                     suggestion service started from N as --shell --seed N starts\n"
    "                                     it, and what Go opens (the store is read from a copy)\n";
// These words mirror kWords and kNumbers in launchArgumentProblem. A launch URL is in neither
// table, so that function reports it as unknown and leaves it to its caller.
constexpr const char* kLaunchUsage =
    "LAUNCH: smoke smokeLite songIndex=N venueIndex=N instrument=N fastForward=N profile autoplaypoorly\n"
    "        (--shell: also one launch URL, tunelark://...)\n";

// Both prefixes are seven columns wide, so "a\nb\n" prints as "usage: a" with b exactly below a.
// first belongs to the caller and stays false from one block to the next, which gives a whole
// listing a single "usage: ".
void printLines(FILE* to, const char* lines, bool& first)
{
    // The first line follows "usage: ", the others line up under it.
    for (const char* line = lines; *line;)
    {
        // Each usage text must end in a newline: without one strchr answers null here, and both
        // the length and the next start are taken from end.
        const char* end = strchr(line, '\n');
        fprintf(to, "%s%.*s\n", first ? "usage: " : "       ", int(end - line), line);
        first = false;
        line = end + 1;
    }
}

} // namespace

// The dashes are part of the word for --headless and --window, so a message reads "tunelark
// --headless: ..." just as the command is typed.
const char* commandName(Command command)
{
    // With no default case, a compiler that warns about switches can point out a Command added
    // without its word.
    switch (command)
    {
    case Command::kClasses: return "classes";
    case Command::kRun: return "run";
    case Command::kHeadless: return "--headless";
    case Command::kWindow: return "--window";
    case Command::kOnline: return "online";
    case Command::kScene: return "scene";
    case Command::kSaveStore: return "savestore";
    // kAll is no single command: it falls through to the empty word, which usageError tests for.
    case Command::kAll: break;
    }
    return "";
}

// A new command needs its own block below, and a place in the last condition if it takes no LAUNCH
// words.
int usage(FILE* to, Command command)
{
    bool first = true;
    if (command == Command::kAll)
        printLines(to, kHelpUsage, first);
    if (command == Command::kAll || command == Command::kClasses)
        printLines(to, kClassesUsage, first);
    if (command == Command::kAll || command == Command::kRun)
        printLines(to, kRunUsage, first);
    if (command == Command::kAll || command == Command::kHeadless)
        printLines(to, kHeadlessUsage, first);
    if (command == Command::kAll || command == Command::kWindow)
        printLines(to, kWindowUsage, first);
    if (command == Command::kAll || command == Command::kOnline)
        printLines(to, kOnlineUsage, first);
    if (command == Command::kAll || command == Command::kScene)
        printLines(to, kSceneUsage, first);
    if (command == Command::kAll || command == Command::kSaveStore)
        printLines(to, kSaveStoreUsage, first);
    // LAUNCH is explained just for the commands whose usage mentions it: run, --headless, --window
    // and the full listing.
    if (command != Command::kClasses && command != Command::kOnline && command != Command::kScene &&
        command != Command::kSaveStore)
        fprintf(to, "       %s", kLaunchUsage);
    // The stream decides the status: usage that was asked for goes to stdout and succeeds, while
    // usage after a mistake goes to stderr and gives 2.
    return to == stdout ? 0 : 2;
}

// The status comes from usage(stderr), so a caller can write "return usageError(...)" and end with
// 2.
int usageError(Command command, const std::string& what)
{
    const char* name = commandName(command);
    // An empty name drops the space as well: kAll gives "tunelark: what", kRun gives "tunelark
    // run: what".
    fprintf(stderr, "tunelark%s%s: %s\n", *name ? " " : "", name, what.c_str());
    return usage(stderr, command);
}

// Asks whether folder contains a directory called Data, so the path handed around is the parent of
// Data and not Data itself.
bool holdsData(const std::filesystem::path& folder)
{
    // The error_code form does not throw for a missing or unreadable path; it answers false, which
    // here means no data.
    std::error_code error;
    return std::filesystem::is_directory(folder / "Data", error);
}

// For /b/app/tunelark this tries /b/app/Data first and then /b/data/Data, answering /b/app or
// /b/data.
std::filesystem::path defaultDataFolder(const char* argv0)
{
    std::error_code error;
    // On Linux this link names the running executable itself, so a start through PATH or through a
    // symbolic link still finds the folder the program really lies in.
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        program = std::filesystem::absolute(argv0 ? argv0 : "", error);
    // From here on program may come from either source; without the link it is argv0 taken against
    // the current directory.
    std::filesystem::path folder = program.parent_path();
    if (holdsData(folder))
        return folder;
    if (holdsData(folder.parent_path() / "data"))
        return folder.parent_path() / "data";
    return {};
}

// A folder that is already set is kept and not tested again, since dataFolderOption checked it
// when --data was read.
int findDataFolder(Command command, const char* argv0, std::filesystem::path& folder)
{
    if (folder.empty())
        folder = defaultDataFolder(argv0);
    if (!folder.empty())
        return 0;
    fprintf(stderr, "tunelark %s: no Data folder beside the program or in the build's data (name one with --data DIR)\n",
            commandName(command));
    return 1;
}

// An empty answer has two meanings, so read known first: true with "" is a good launch word, false
// with "" is a word for someone else. Names match without regard to case.
std::string launchArgumentProblem(const char* arg, bool& known)
{
    static const char* const kWords[] = {"smoke", "smokeLite", "profile", "autoplaypoorly"};
    static const char* const kNumbers[] = {"songIndex=", "venueIndex=", "instrument=", "fastForward="};
    known = true;
    for (const char* w : kWords)
        if (strcasecmp(arg, w) == 0)
            return "";
    for (const char* n : kNumbers)
    {
        // The length skips the name to reach the digits and also narrows the checks below:
        // "songIndex=" has 10 characters, while "instrument=" and "venueIndex=" both have 11, so
        // there the name must be compared too.
        const size_t length = strlen(n);
        if (strncasecmp(arg, n, length) != 0)
            continue;
        char* end = nullptr;
        const char* digits = arg + length;
        const long value = strtol(digits, &end, 10);
        // strtol leaves end on the first character it cannot use. "songIndex=" fails the first
        // test, having no digits, and "songIndex=12x" the second, with end on the x.
        if (!*digits || *end)
            return std::string(n) + " needs a whole number";
        // A song plays what these name: a value that names nothing is a usage error.
        if (length == 11 && strncasecmp(n, "instrument=", 11) == 0 && value != 0 && value != 1)
            return "instrument= needs 0 (guitar) or 1 (bass)";
        // The size of the song list is not consulted here: songIndex=-1 is refused, songIndex=0
        // passes.
        if (length == 10 && strncasecmp(n, "songIndex=", 10) == 0 && value < 0)
            return "songIndex= needs a song's place in the song list, from 0";
        return "";
    }
    known = false;
    return "";
}

// The pointer is argv's own, with nothing copied. On null the usage error is already printed and
// its status dropped, so the caller has to return 2 itself.
const char* optionValue(Command command, int argc, char** argv, int& i, const char* what)
{
    // i moves only when a value is taken, and stops on that value rather than after it.
    if (i + 1 < argc && *argv[i + 1])
        return argv[++i];
    usageError(command, what);
    return nullptr;
}

// value is written even when the answer is false, so a default put there beforehand survives only
// if the option is absent.
bool optionCount(Command command, int argc, char** argv, int& i, const char* option, long long low,
                 long long high, long long& value)
{
    char* end = nullptr;
    // With no next word strtoll is not called and end stays null; the test below checks i + 1 <
    // argc before it looks at *end.
    value = i + 1 < argc ? strtoll(argv[i + 1], &end, 10) : -1;
    // An empty word would parse as 0 with nothing left over, hence the separate test for it. For
    // run's --frames, 0 to 1000000, "12x" and "1000001" are both refused.
    if (i + 1 < argc && *argv[i + 1] && !*end && value >= low && value <= high)
    {
        ++i;
        return true;
    }
    usageError(command, std::string(option) + " needs a number from " + std::to_string(low) + " to " +
                            std::to_string(high));
    return false;
}

namespace {

// A touch script named on the command line, read and parsed; a problem is one line naming it.
bool loadScript(Command command, const char* path, Game::TouchScript& script)
{
    std::ifstream in(path, std::ios::binary);
    // Stream-buffer iterators hand over the bytes unchanged, spaces and line ends included. The
    // extra parentheses keep this from being read as a function declaration.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), problem;
    if (!in && !in.eof())
    {
        fprintf(stderr, "tunelark %s: %s: cannot be read\n", commandName(command), path);
        return false;
    }
    // The parser supplies the reason in problem; the command and path are added here.
    if (!script.parse(text, problem))
    {
        fprintf(stderr, "tunelark %s: %s: %s\n", commandName(command), path, problem.c_str());
        return false;
    }
    return true;
}

} // namespace

// A missing value is a usage error with the usage text, while a folder without Data gets one line
// and status 1. folder is already overwritten in that second case, so callers stop on any status
// but 0.
int dataFolderOption(Command command, int argc, char** argv, int& i, std::filesystem::path& folder)
{
    const char* named = optionValue(command, argc, argv, i, "--data needs a folder");
    if (!named)
        return 2;
    folder = named;
    if (holdsData(folder))
        return 0;
    fprintf(stderr, "tunelark %s: '%s' holds no Data folder\n", commandName(command), named);
    return 1;
}

// Handles one argument per call. Launch words are tried after the options, and an argument that is
// neither leaves i where it was, so the caller can test it against its own options.
int parseSongArgument(Command command, int argc, char** argv, int& i, Game::HeadlessOptions& run,
                      Game::TouchScript& script)
{
    const char* arg = argv[i];
    long long value = 0;
    bool known = false;
    if (strcmp(arg, "--data") == 0)
        return dataFolderOption(command, argc, argv, i, run.dataFolder);
    else if (strcmp(arg, "--script") == 0)
    {
        const char* file = optionValue(command, argc, argv, i, "--script needs a file");
        if (!file)
            return 2;
        if (!loadScript(command, file, script))
            return 1;
        // run only points at the caller's script, so script must outlive each use of run.
        run.script = &script;
    }
    else if (strcmp(arg, "--difficulty") == 0)
    {
        char* end = nullptr;
        // Works like optionCount, but with a message that names the levels. A missing word leaves
        // end null, and the test on argc comes first so that it is not followed.
        value = i + 1 < argc ? strtoll(argv[i + 1], &end, 10) : -1;
        if (i + 1 >= argc || !*argv[i + 1] || *end || value < 0 || value > 3)
            return usageError(command, "--difficulty needs 0 (Easy) to 3 (Expert)");
        run.difficulty = int32_t(value);
        ++i;
    }
    else if (strcmp(arg, "--autoplay") == 0)
        run.autoplay = true;
    else if (strcmp(arg, "--events") == 0)
        run.events = true;
    else if (const std::string problem = launchArgumentProblem(arg, known); known)
    {
        // The launch check in the condition above runs first and sets known, which is then tested;
        // problem stays in scope here. songIndex=x ends as "songIndex= needs a whole number, not
        // 'songIndex=x'".
        if (!problem.empty())
            return usageError(command, problem + ", not '" + arg + "'");
        // The word is kept as typed; the number parsed during the check is not passed on.
        run.launch.push_back(arg);
    }
    else
        return kNotShared;
    return 0;
}

} // namespace Vyx::App
