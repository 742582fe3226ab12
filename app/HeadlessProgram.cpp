// tunelark run (the game object's frame loop with its null presentation) and tunelark
// --headless (one song on virtual time, its result as JSON).
#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Messages.h"
#include "app/Programs.h"
#include "engine/core/files/kqPathSeam.h"
#include "game/core/ContentPacks.h"
#include "game/core/GameThread.h"
#include "game/core/VQMain.h"
#include "game/data/ChartData.h"
#include "game/data/ChartSource.h"
#include "game/play/EngineInput.h"
#include "game/presentation/VenueServices.h"
#include "game/progress/ProgressServices.h"
#include "game/ui2d/ServiceObjects.h"
#include "interface/shell/save/GameLink.h"
#include "interface/shell/save/SaveDataManager.h"
#include "tools/content/ChartCompile.h"
#include "tools/content/ContentCheck.h"

namespace Vyx::App {

namespace fs = std::filesystem;

int runFrames(int argc, char** argv)
{
    long long frames = 100;
    fs::path data;
    std::vector<const char*> launch{"tunelark"};
    for (int i = 2; i < argc; ++i)
    {
        const char* arg = argv[i];
        bool known = false;
        if (strcmp(arg, "--data") == 0)
        {
            if (const int status = dataFolderOption(Command::kRun, argc, argv, i, data))
                return status;
        }
        else if (strcmp(arg, "--frames") == 0)
        {
            if (!optionCount(Command::kRun, argc, argv, i, "--frames", 0, 1000000, frames))
                return 2;
        }
        else if (const std::string problem = launchArgumentProblem(arg, known); known)
        {
            if (!problem.empty())
                return usageError(Command::kRun, problem + ", not '" + arg + "'");
            launch.push_back(arg);
        }
        else
            return usageError(Command::kRun, std::string("unknown argument '") + arg + "'");
    }
    if (data.empty())
        data = defaultDataFolder(argv[0]);
    if (data.empty())
        fprintf(stderr, "tunelark run: no Data folder beside the program or in the build's data; "
                        "the tuning defaults stand in (name one with --data DIR)\n");
    else
    {
        std::error_code error;
        fs::path absolute = fs::absolute(data, error);
        Core::kqSetFileAppFolder((error ? data : absolute).c_str());
    }
    ShownMessages shown(data);
    // The packs in the data folder's "Documents" are mounted with the world and go with it.
    Game::ArchiveContentPackManager packs;
    Game::gameServices().contentPacks = &packs;
    // The engine input is the game's input and touch input; with no window here its context
    // opens without one.
    Game::EngineInput input;
    Game::gameServices().input = &input;
    Game::gameServices().touchInput = &input;
    // The player progress, challenges, rewards and rock ranks the world brings up.
    Game::Progress::ProgressServices progress;
    Game::GameThreadState thread;
    Game::VQMain game(int(launch.size()), launch.data(), nullptr, thread);
    thread.startMode(Game::GameThreadState::kLoadFrontEnd);
    int start = Game::FrameCounter::getCount();
    for (long long i = 0; i < frames; ++i)
        game.runPass();
    // Every pass ran one frame tick, the first one too (it measures from start-up).
    const Game::FrameStatistics& s = game.getFrameStatistics();
    int counted = Game::FrameCounter::getCount() - start;
    printf("%lld frames (%d updates), %.3f s, %.1f frames per second on average\n", frames, counted,
           double(s.frameTimeSum), s.frameTimeSum > 0 ? double(s.frameRateSum) / double(frames > 0 ? frames : 1) : 0.0);
    if (!data.empty())
        printf("data: %s\n", Core::kqGetFileAppFolder());
    std::string names;
    for (const Game::ContentPack* pack : packs.getInstalledPacks())
        names += " " + pack->deviceName;
    printf("content packs: %d%s\n", int(packs.getContentPackCount()), names.c_str());
    if (Game::Progress::PlayerProgress* p = progress.getProgress())
    {
        Game::Progress::ChallengeTracker& t = p->tracker();
        printf("challenges: %d loaded, %d complete\n", t.countChallenges(true) + t.countTieredChallenges(true),
               t.countCompletedChallenges(true));
    }
    else
        printf("challenges: no player progress\n");
    return 0;
}

namespace {

// A chart source (docs/formats/chart.md) compiled by the content tool's compiler into a folder
// of the run's own, which goes with it; the song then plays the compiled gems file of its
// instrument and difficulty, its sibling files beside it.
class CompiledChart
{
public:
    ~CompiledChart()
    {
        std::error_code error;
        if (!_root.empty())
            fs::remove_all(_root, error);
    }
    // False with one line naming the source.
    bool compile(const fs::path& source, int32_t instrument, int32_t difficulty, fs::path& gems)
    {
        std::ifstream in(source, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string problem;
        Game::Content::ChartSource chart;
        if (!in.is_open() || (!in && !in.eof()))
            return fail(source, "cannot be read");
        if (!Game::Content::parseChart(text, chart, &problem))
            return fail(source, "no playable note chart: " + problem);
        std::error_code error;
        _root = fs::temp_directory_path(error) / ("tunelark-source-" + std::to_string(getpid()));
        fs::remove_all(_root, error);
        fs::create_directories(_root / "Data", error);
        if (error)
            return fail(_root, "cannot be made: " + error.message());
        {
            Game::Content::Session session(_root);
            if (!Game::Content::compileChart(chart, _root / "Data", problem))
                return fail(source, "cannot be compiled: " + problem);
        }
        gems = _root / "Data" / Game::Data::ChartFiles::gems(chart.level.c_str(), instrument, difficulty);
        return true;
    }

private:
    static bool fail(const fs::path& file, const std::string& why)
    {
        fprintf(stderr, "tunelark --headless: %s: %s\n", file.c_str(), why.c_str());
        return false;
    }
    fs::path _root;
};

// --save DIR: DIR's save store (DIR/Documents) over the game's records, read once the game
// object is made (as the game thread's start reads it) and written by the song-complete save,
// as the shell's store is; the run is the store's one thread. A clear-data prompt is answered
// no (the file is kept, nothing is written this run).
class HeadlessSaves : public Game::SaveBridge
{
public:
    explicit HeadlessSaves(const fs::path& dir)
    {
        std::error_code error;
        _documents = dir / "Documents";
        fs::create_directories(_documents, error);
        _problem = error ? _documents.string() + ": cannot be made: " + error.message() : std::string();
        std::vector<std::string> outfits[2];
        _avatar = std::make_unique<Shell::Save::NullAvatarSystem>(std::vector<std::string>{}, outfits);
        std::string note;
        _vault = Shell::Save::openPasswordVault((dir / "Library").string(), note);
        Shell::Save::SaveHooks h;
        h.documents = _documents.string();
        h.game = &_records;
        h.avatar = _avatar.get();
        h.inbox = &_inbox;
        h.vault = _vault.get();
        h.askClear = [](const std::string& key, std::function<void(bool)> answer) {
            fprintf(stderr, "tunelark --headless: the save store asks '%s'; kept as it is\n", key.c_str());
            answer(false);
        };
        h.schedule = [this](double, std::function<void()> again) { _retries.push_back(std::move(again)); };
        h.log = [](const std::string& line) { fprintf(stderr, "tunelark --headless: %s\n", line.c_str()); };
        h.gather = Shell::Save::gatherGameRecords;
        h.apply = Shell::Save::applyGameRecords;
        _store = std::make_unique<Shell::Save::SaveDataManager>(std::move(h));
    }
    const std::string& problem() const { return _problem; }
    // The open's retries are run at once, one after another (no wait on virtual time).
    void load()
    {
        _store->load();
        for (size_t i = 0; i < _retries.size(); ++i)
            std::function<void()>(std::move(_retries[i]))();
        _retries.clear();
    }
    void requestSongCompletedSave() override { _store->saveGameDataOnSongComplete(); }
    void requestQuitSave() override { _store->saveGameDataOnQuit(); }
    void readSaveStore() override { _store->loadGameData(); }
    void saveUserSpentTime() override { _store->saveUserSpentTime(); }
    void writeProgress(const Game::SavedProgress& progress) override { _store->writeProgress(progress); }
    bool readProgress(Game::SavedProgress& progress) override { return _store->readProgress(progress); }

private:
    fs::path _documents;
    std::string _problem;
    Shell::Save::GameRecords _records;
    Shell::Save::Inbox _inbox;
    std::unique_ptr<Shell::Save::NullAvatarSystem> _avatar;
    std::unique_ptr<Shell::Save::PasswordVault> _vault;
    std::unique_ptr<Shell::Save::SaveDataManager> _store;
    std::vector<std::function<void()>> _retries;
};

bool isChartSource(const fs::path& file)
{
    return strcasecmp(file.extension().c_str(), ".chart") == 0;
}

} // namespace

int playHeadless(int argc, char** argv)
{
    Game::HeadlessOptions options;
    Game::TouchScript script;
    fs::path saveDir;
    for (int i = 2; i < argc; ++i)
    {
        const char* arg = argv[i];
        if (const int taken = parseSongArgument(Command::kHeadless, argc, argv, i, options, script);
            taken != kNotShared)
        {
            if (taken != 0)
                return taken;
        }
        else if (strcmp(arg, "--chart") == 0)
        {
            const char* file = optionValue(Command::kHeadless, argc, argv, i, "--chart needs a note chart file");
            if (!file)
                return 2;
            options.chart = file;
        }
        else if (strcmp(arg, "--wav") == 0)
        {
            const char* file = optionValue(Command::kHeadless, argc, argv, i, "--wav needs an output file");
            if (!file)
                return 2;
            options.wav = file;
        }
        else if (strcmp(arg, "--save") == 0)
        {
            const char* dir = optionValue(Command::kHeadless, argc, argv, i, "--save needs a folder");
            if (!dir || !*dir)
                return dir ? usageError(Command::kHeadless, "--save needs a folder") : 2;
            saveDir = dir;
        }
        else
            return usageError(Command::kHeadless, std::string("unknown argument '") + arg + "'");
    }
    if (int status = findDataFolder(Command::kHeadless, argv[0], options.dataFolder))
        return status;
    CompiledChart compiled;
    if (!options.chart.empty() && isChartSource(options.chart))
    {
        Game::LaunchSettings launch;
        std::vector<const char*> words{"tunelark"};
        for (const std::string& a : options.launch)
            words.push_back(a.c_str());
        Game::VQMain::parseLaunchOptions(int(words.size()), words.data(), launch);
        fs::path gems;
        if (!compiled.compile(options.chart, launch.instrument > 0 ? launch.instrument : 0, options.difficulty, gems))
            return 1;
        options.chartShown = options.chart;
        options.chart = gems;
    }
    ShownMessages shown(options.dataFolder);
    // The 3D modes build their venue (pieces, lighting, cameras) without a device.
    Game::ScopedGameVenueServices venues;
    std::optional<HeadlessSaves> saves;
    Game::SaveBridge* before = Game::gameServices().saves;
    if (!saveDir.empty())
    {
        saves.emplace(saveDir);
        if (!saves->problem().empty())
        {
            fprintf(stderr, "tunelark --headless: %s\n", saves->problem().c_str());
            return 1;
        }
        Game::gameServices().saves = &*saves;
        options.worldMade = [&saves] { saves->load(); };
    }
    const int status = Game::runHeadlessSong(options, stdout, stderr);
    Game::gameServices().saves = before;
    return status;
}

} // namespace Vyx::App
