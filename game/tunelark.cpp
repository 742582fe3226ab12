// tunelark: the game program. Headless on this host: "run" drives the game object's frame loop
// with its null presentation; "classes" lists the classes it links, as kq classes does.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/files/kqPathSeam.h"
#include "engine/core/system/kqCore.h"
#include "game/core/ContentPacks.h"
#include "game/core/GameRegistration.h"
#include "game/play/HeadlessRunner.h"
#include "game/core/VQMain.h"
#include "game/play/EngineInput.h"
#include "game/progress/ProgressServices.h"
#include "game/data/GameEnums.h"
#include "engine/core/object/kqMetaObject.h"
#include "game/ui2d/ServiceObjects.h"
#include "tools/kq/kqCommands.h"

namespace {

int usage(FILE* to)
{
    fprintf(to,
            "usage: tunelark --help\n"
            "       tunelark classes [--all] [NAME...]   list classes with parents and fields\n"
            "       tunelark run [--frames N] [--data DIR] [LAUNCH...]\n"
            "                                            run N frames headless (launch options as the game takes);\n"
            "                                            DIR holds the game's Data folder (default: the build's data)\n"
            "       tunelark --headless [--data DIR] [--autoplay] [--script FILE] [--events]\n"
            "                [--chart FILE] [--difficulty N] [--wav OUT] [LAUNCH...]\n"
            "                                            play one song on virtual time and print its result as JSON;\n"
            "                                            --script: timed touches (docs/formats/touch-script.md);\n"
            "                                            --chart: a note chart outside the song list;\n"
            "                                            --difficulty: 0 Easy to 3 Expert (default 3);\n"
            "                                            --events: every note event as one JSON line;\n"
            "                                            --wav: render the song's sound (music and effects) into OUT\n"
            "       LAUNCH: smoke smokeLite songIndex=N venueIndex=N instrument=N fastForward=N profile autoplaypoorly\n");
    return to == stdout ? 0 : 2;
}

bool holdsData(const std::filesystem::path& folder)
{
    std::error_code error;
    return std::filesystem::is_directory(folder / "Data", error);
}

// The folder holding "Data": the program's own folder when it has one, else the build's data
// folder beside the program's (<build>/game/tunelark reads <build>/data). Empty when neither.
std::filesystem::path defaultDataFolder(const char* argv0)
{
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        program = std::filesystem::absolute(argv0 ? argv0 : "", error);
    std::filesystem::path folder = program.parent_path();
    if (holdsData(folder))
        return folder;
    if (holdsData(folder.parent_path() / "data"))
        return folder.parent_path() / "data";
    return {};
}

// The game thread's loop on this thread, for a number of passes, then shut-down.
int runHeadless(int argc, char** argv)
{
    long frames = 100;
    std::filesystem::path data;
    std::vector<const char*> launch{"tunelark"};
    for (int i = 2; i < argc; ++i)
    {
        if (strcmp(argv[i], "--data") == 0)
        {
            if (i + 1 >= argc || !*argv[i + 1])
            {
                fprintf(stderr, "tunelark run: --data needs a folder\n");
                return 2;
            }
            data = argv[++i];
            if (!holdsData(data))
            {
                fprintf(stderr, "tunelark run: '%s' holds no Data folder\n", data.c_str());
                return 1;
            }
            continue;
        }
        if (strcmp(argv[i], "--frames") == 0)
        {
            char* end = nullptr;
            frames = i + 1 < argc ? strtol(argv[i + 1], &end, 10) : -1;
            if (i + 1 >= argc || *end || frames < 0 || frames > 1000000)
            {
                fprintf(stderr, "tunelark run: --frames needs a count from 0 to 1000000\n");
                return 2;
            }
            ++i;
        }
        else
            launch.push_back(argv[i]);
    }
    if (data.empty())
        data = defaultDataFolder(argv[0]);
    if (data.empty())
        fprintf(stderr, "tunelark run: no Data folder beside the program or in the build's data; "
                        "the tuning defaults stand in (name one with --data DIR)\n");
    else
    {
        std::error_code error;
        std::filesystem::path absolute = std::filesystem::absolute(data, error);
        Vyx::Core::kqSetFileAppFolder((error ? data : absolute).c_str());
    }
    // The packs in the data folder's "Documents" are mounted with the world and go with it.
    Vyx::Game::ArchiveContentPackManager packs;
    Vyx::Game::gameServices().contentPacks = &packs;
    // The engine input is the game's input and touch input; with no window here its context
    // opens without one.
    Vyx::Game::EngineInput input;
    Vyx::Game::gameServices().input = &input;
    Vyx::Game::gameServices().touchInput = &input;
    // The player progress, challenges, rewards and rock ranks the world brings up.
    Vyx::Game::Progress::ProgressServices progress;
    Vyx::Game::GameThreadState thread;
    Vyx::Game::VQMain game(int(launch.size()), launch.data(), nullptr, thread);
    thread.startMode(Vyx::Game::GameThreadState::kLoadFrontEnd);
    int start = Vyx::Game::FrameCounter::getCount();
    for (long i = 0; i < frames; ++i)
        game.runPass();
    // Every pass ran one frame tick, the first one too (it measures from start-up).
    const Vyx::Game::FrameStatistics& s = game.getFrameStatistics();
    int counted = Vyx::Game::FrameCounter::getCount() - start;
    printf("%ld frames (%d updates), %.3f s, %.1f frames per second on average\n", frames, counted,
           double(s.frameTimeSum), s.frameTimeSum > 0 ? double(s.frameRateSum) / double(frames > 0 ? frames : 1) : 0.0);
    if (!data.empty())
        printf("data: %s\n", Vyx::Core::kqGetFileAppFolder());
    std::string names;
    for (const Vyx::Game::ContentPack* pack : packs.getInstalledPacks())
        names += " " + pack->deviceName;
    printf("content packs: %d%s\n", int(packs.getContentPackCount()), names.c_str());
    if (Vyx::Game::Progress::PlayerProgress* p = progress.getProgress())
    {
        Vyx::Game::Progress::ChallengeTracker& t = p->tracker();
        printf("challenges: %d loaded, %d complete\n", t.countChallenges(true) + t.countTieredChallenges(true),
               t.countCompletedChallenges(true));
    }
    else
        printf("challenges: no player progress\n");
    return 0;
}

bool isLaunchArgument(const char* arg)
{
    static const char* const kWords[] = {"smoke", "smokeLite", "profile", "autoplaypoorly"};
    static const char* const kNumbers[] = {"songIndex=", "venueIndex=", "instrument=", "fastForward="};
    for (const char* w : kWords)
        if (strcasecmp(arg, w) == 0)
            return true;
    for (const char* n : kNumbers)
        if (strncasecmp(arg, n, strlen(n)) == 0)
        {
            char* end = nullptr;
            const char* digits = arg + strlen(n);
            strtol(digits, &end, 10);
            return *digits && !*end;
        }
    return false;
}

bool readFile(const char* path, std::string& text)
{
    FILE* file = fopen(path, "rb");
    if (!file)
        return false;
    char buffer[65536];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    bool ok = !ferror(file);
    fclose(file);
    return ok;
}

// One song on virtual time: the interface's start of a song, then frames until its result.
int playHeadless(int argc, char** argv)
{
    Vyx::Game::HeadlessOptions options;
    Vyx::Game::TouchScript script;
    auto needs = [&](int i, const char* what) {
        if (i + 1 < argc && *argv[i + 1])
            return true;
        fprintf(stderr, "tunelark --headless: %s\n", what);
        usage(stderr);
        return false;
    };
    for (int i = 2; i < argc; ++i)
    {
        const char* arg = argv[i];
        if (strcmp(arg, "--data") == 0)
        {
            if (!needs(i, "--data needs a folder"))
                return 2;
            options.dataFolder = argv[++i];
            if (!holdsData(options.dataFolder))
            {
                fprintf(stderr, "tunelark --headless: '%s' holds no Data folder\n", argv[i]);
                return 1;
            }
        }
        else if (strcmp(arg, "--script") == 0)
        {
            if (!needs(i, "--script needs a file"))
                return 2;
            const char* path = argv[++i];
            std::string text, problem;
            if (!readFile(path, text))
            {
                fprintf(stderr, "tunelark --headless: %s: cannot be read\n", path);
                return 1;
            }
            if (!script.parse(text, problem))
            {
                fprintf(stderr, "tunelark --headless: %s: %s\n", path, problem.c_str());
                return 1;
            }
            options.script = &script;
        }
        else if (strcmp(arg, "--chart") == 0)
        {
            if (!needs(i, "--chart needs a note chart file"))
                return 2;
            options.chart = argv[++i];
        }
        else if (strcmp(arg, "--difficulty") == 0)
        {
            char* end = nullptr;
            long d = i + 1 < argc ? strtol(argv[i + 1], &end, 10) : -1;
            if (i + 1 >= argc || !*argv[i + 1] || *end || d < 0 || d > 3)
            {
                fprintf(stderr, "tunelark --headless: --difficulty needs 0 (Easy) to 3 (Expert)\n");
                usage(stderr);
                return 2;
            }
            options.difficulty = int32_t(d);
            ++i;
        }
        else if (strcmp(arg, "--wav") == 0)
        {
            if (!needs(i, "--wav needs an output file"))
                return 2;
            options.wav = argv[++i];
        }
        else if (strcmp(arg, "--autoplay") == 0)
            options.autoplay = true;
        else if (strcmp(arg, "--events") == 0)
            options.events = true;
        else if (isLaunchArgument(arg))
        {
            // A headless run plays what these name: a value that names nothing is a usage error.
            const long value = strchr(arg, '=') ? strtol(strchr(arg, '=') + 1, nullptr, 10) : 0;
            const char* problem = nullptr;
            if (strncasecmp(arg, "instrument=", 11) == 0 && value != 0 && value != 1)
                problem = "instrument= needs 0 (guitar) or 1 (bass)";
            else if (strncasecmp(arg, "songIndex=", 10) == 0 && value < 0)
                problem = "songIndex= needs a song's place in the song list, from 0";
            if (problem)
            {
                fprintf(stderr, "tunelark --headless: %s, not '%s'\n", problem, arg);
                usage(stderr);
                return 2;
            }
            options.launch.push_back(arg);
        }
        else
        {
            fprintf(stderr, "tunelark --headless: unknown argument '%s'\n", arg);
            usage(stderr);
            return 2;
        }
    }
    if (options.dataFolder.empty())
        options.dataFolder = defaultDataFolder(argv[0]);
    if (options.dataFolder.empty())
    {
        fprintf(stderr, "tunelark --headless: no Data folder beside the program or in the build's data "
                        "(name one with --data DIR)\n");
        return 1;
    }
    return Vyx::Game::runHeadlessSong(options, stdout, stderr);
}

// The game's classes in catalogue order (their fields are listed with the tool's other
// registered classes) and its enumerations with their values.
void listGameLibrary(FILE* out)
{
    int32_t classCount = 0, enumCount = 0;
    const Vyx::Game::GameClassGetter* classes = Vyx::Game::getGameClassOrder(&classCount);
    const Vyx::Core::kqMetaEnumGetter* enums = Vyx::Game::Data::getGameEnumOrder(&enumCount);
    fprintf(out, "library Game: %d classes, %d enumerations\n", classCount, enumCount);
    for (int32_t i = 0; i < classCount; ++i)
        if (Vyx::Core::kqMetaObject* meta = classes[i]())
            fprintf(out, "class %s : %s\n", meta->getName(), meta->_parent ? meta->_parent->getName() : "-");
    for (int32_t i = 0; i < enumCount; ++i)
        if (Vyx::Core::kqMetaEnum* e = enums[i]())
        {
            fprintf(out, "enum %s", e->_name.c_str() ? e->_name.c_str() : "?");
            for (int32_t v = 0; v < e->getCount(); ++v)
            {
                const char* name = e->getValueName(v).c_str();
                fprintf(out, "%s%s=%d", v ? " " : ": ", name ? name : "?", e->getValue(v));
            }
            fprintf(out, "\n");
        }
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
        // The game's own classes join what the tool lists; with --all its enumerations follow.
        Vyx::Game::registerGameClasses();
        std::vector<const char*> args{"kq"};
        bool all = false;
        for (int i = 1; i < argc; ++i)
        {
            args.push_back(argv[i]);
            all = all || strcmp(argv[i], "--all") == 0;
        }
        int status = Vyx::Tools::runKq(int(args.size()), args.data(), stdout, stderr);
        if (status == 0 && all && argc == 3)
            listGameLibrary(stdout);
        return status;
    }
    if (command == "run")
        return runHeadless(argc, argv);
    if (command == "--headless")
        return playHeadless(argc, argv);
    fprintf(stderr, "tunelark: unknown command '%s'\n", command.c_str());
    return usage(stderr);
}
