// tunelark savestore dump DIR: the save store as JSON lines, for tests and review.
// tunelark savestore suggest DIR --seed N: the Duro Ruredo's sentence over the store and the
// data in DIR, the suggestion service started from N as a seeded shell starts it.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Programs.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/system/kqCore.h"
#include "game/core/FileSystem.h"
#include "game/core/GameRegistration.h"
#include "game/core/GameServices.h"
#include "game/core/ModeManager.h"
#include "game/data/ChallengeData.h"
#include "game/data/SongList.h"
#include "game/data/SystemData.h"
#include "game/progress/ChallengeSuggestions.h"
#include "game/progress/ProgressServices.h"
#include "interface/play/challenges/ChallengeSuggestionViewController.h"
#include "interface/shell/Localization.h"
#include "interface/shell/ShellUtilities.h"
#include "interface/shell/save/GameLink.h"
#include "interface/shell/save/SaveDataManager.h"
#include "interface/shell/save/SaveDump.h"

namespace Vyx::App {

namespace fs = std::filesystem;

namespace {

// The whole store is rendered into memory before a byte goes to stdout, so a store that fails
// midway leaves stdout empty, one line on stderr and exit status 1.
int dump(const char* dir)
{
    std::string out, error;
    if (!Shell::Save::dumpStore(dir, out, error))
    {
        fprintf(stderr, "tunelark savestore: %s\n", error.c_str());
        return 1;
    }
    fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

// The game's records as the shell's world brings them up over the data folder, and gone again.
struct GameWorld
{
    // Brings up process-wide state in dependency order: the app folder is set before the file
    // system starts and the data loads, and the service table is reset before ProgressServices is
    // made, since the create() calls below go through that table.
    explicit GameWorld(const fs::path& data)
    {
        Core::kqFileContext::destroyInstance();
        Core::kqSetFileAppFolder(data.c_str());
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        Game::registerGameClasses();
        Game::FileSystem::getInstance().init();
        Game::resetGameServices();
        Game::Data::SystemDataManager::get()->load();
        Shell::loadLocalizedStrings();
        progress = std::make_unique<Game::Progress::ProgressServices>();
        Game::GameServices& s = Game::gameServices();
        s.progress->create();
        s.challenges->create();
        s.rewards->create();
        s.ranks->create();
        Game::ModeSettingsTable::create();
    }
    // Undoes the constructor roughly backwards. The suggestion manager and the song list are
    // destroyed here although the constructor makes neither: they come up while the world is in
    // use. The release() calls reach the services through the table, so they come before
    // progress.reset().
    ~GameWorld()
    {
        Game::Progress::ChallengeSuggestionManager::destroyInstance();
        Game::ModeSettingsTable::destroy();
        Game::GameServices& s = Game::gameServices();
        s.ranks->release();
        s.rewards->release();
        s.challenges->release();
        s.progress->release();
        progress.reset();
        Game::Data::SongList::destroyInstance();
        Shell::unloadLocalizedStrings();
        Game::Data::SystemDataManager::get()->unload();
        Game::FileSystem::getInstance().shutdown();
        Core::kqCoreUnregister();
        Core::kqFileContext::destroyInstance();
        Core::kqSetFileAppFolder(nullptr);
        Game::resetGameServices();
    }
    // The destructor tears down global state, so one object must stand for one bring-up.
    GameWorld(const GameWorld&) = delete;
    GameWorld& operator=(const GameWorld&) = delete;
    std::unique_ptr<Game::Progress::ProgressServices> progress;
};

// A folder of this run's own, removed with it.
struct ScratchFolder
{
    // mkdtemp rewrites the X's in place, hence the writable buffer. When it fails, path stays
    // empty, which suggest() tests before using the folder.
    ScratchFolder()
    {
        std::string name = (fs::temp_directory_path() / "tunelark-suggest-XXXXXX").string();
        if (mkdtemp(name.data()))
            path = name;
    }
    ~ScratchFolder()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code error;
        if (!path.empty())
            fs::remove_all(path, error);
    }
    fs::path path;
};

// Returns nothing, so that callers can write "return fail(...), 1;": the comma prints the line
// first and then yields 1 as the exit status.
void fail(const std::string& what) { fprintf(stderr, "tunelark savestore: %s\n", what.c_str()); }

// The store is read from a copy (a load may add columns or write defaults): DIR is left as it was.
int suggest(const fs::path& dir, int32_t seed)
{
    const fs::path store = dir / "Documents" / Shell::Save::kStoreName;
    struct stat st;
    if (stat(store.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return fail(store.string() + ": no store file"), 1;
    // Declared ahead of the world and the manager, so it is destroyed after both: the copy stays
    // on disk for as long as either may have it open.
    ScratchFolder scratch;
    std::error_code error;
    const fs::path documents = scratch.path / "Documents";
    if (scratch.path.empty() || !fs::create_directories(documents, error))
        return fail("no scratch folder for the store's copy"), 1;
    // The suffixes are SQLite's side files. A journal or write-ahead log can hold changes the main
    // file lacks, so each one present is copied too, under its own name, to stay paired with the
    // copy. A missing side file is no error; one that cannot be copied ends the run.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
    {
        const fs::path from = store.string() + suffix;
        if (fs::exists(from, error) && !fs::copy_file(from, documents / from.filename(), error))
            return fail(from.string() + ": cannot be copied: " + error.message()), 1;
    }

    // The game data comes from DIR itself; only the store is redirected, through hooks.documents
    // below.
    GameWorld world(fs::absolute(dir, error));
    // The hooks hold pointers and references to the locals from here down to asked, so these must
    // stay declared before the manager, which then goes first.
    Shell::Save::GameRecords records;
    records.deviceId = Shell::deviceUniqueIdentifier();
    Shell::Save::Inbox inbox;
    std::vector<std::string> outfits[2];
    Shell::Save::NullAvatarSystem avatar({}, outfits);
    std::vector<std::function<void()>> retries;
    std::vector<std::string> problems;
    bool asked = false;
    Shell::Save::SaveHooks hooks;
    hooks.documents = documents.string();
    hooks.game = &records;
    hooks.avatar = &avatar;
    hooks.inbox = &inbox;
    // A store the shell would offer to clear gives no answer here (a fresh profile's would not
    // be the store's).
    hooks.askClear = [&asked](const std::string&, std::function<void(bool)> answer) {
        asked = true;
        answer(false);
    };
    // The delay is dropped and the retry only queued; the loop after load() runs it without
    // waiting.
    hooks.schedule = [&retries](double, std::function<void()> again) { retries.push_back(std::move(again)); };
    hooks.log = [&problems](const std::string& line) { problems.push_back(line); };
    hooks.gather = Shell::Save::gatherGameRecords;
    hooks.apply = Shell::Save::applyGameRecords;
    Shell::Save::SaveDataManager manager(std::move(hooks));
    manager.load();
    // The size is read afresh each round, so a retry that queues another gets that one run as
    // well, up to kOpenTries in all.
    for (size_t i = 0; i < retries.size() && i < size_t(Shell::Save::kOpenTries); ++i)
        retries[i]();
    // Stricter than a plain load: a single logged line is enough to give no answer, even if the
    // store did open.
    if (asked || manager.isLoading() || manager.refusingSaves() || !problems.empty())
    {
        for (const std::string& line : problems)
            fprintf(stderr, "%s\n", line.c_str());
        return fail(store.string() + ": not loaded as a run loads it"), 1;
    }

    // As the seeded shell makes the service, and asked as the screen asks it.
    Game::Progress::ChallengeSuggestionManager::setRandomSeed(seed);
    // Stays null when the service names no challenge, and the second output line then reads "go:
    // the store".
    Game::Data::ChallengeDesc* challenge = nullptr;
    const std::optional<std::string> sentence = Play::ChallengeSuggestionViewController::askService(&challenge);
    // The seed is global to the manager class, so it is cleared once the one question has been
    // asked.
    Game::Progress::ChallengeSuggestionManager::setRandomSeed(std::nullopt);
    printf("sentence: %s\n", sentence ? sentence->c_str() : "(none: the screen keeps its own text)");
    if (challenge)
        printf("go: the details of %s\n", challenge->getName());
    else
        printf("go: the store\n");
    return 0;
}

} // namespace

int saveStore(int argc, char** argv)
{
    const std::string sub = argc >= 3 ? argv[2] : "";
    if (sub == "dump")
    {
        if (argc != 4 || !*argv[3])
            return usageError(Command::kSaveStore, argc < 4 ? "dump needs DIR" : "dump takes one DIR");
        return dump(argv[3]);
    }
    if (sub == "suggest")
    {
        // -1 marks a seed not given; it cannot clash with a given one, as the accepted range
        // starts at 0.
        long long seed = -1;
        const char* dir = nullptr;
        for (int i = 3; i < argc; ++i)
        {
            if (strcmp(argv[i], "--seed") == 0)
            {
                if (!optionCount(Command::kSaveStore, argc, argv, i, "--seed", 0, 4294967295ll, seed))
                    return 2;
            }
            else if (!dir && *argv[i] && argv[i][0] != '-')
                dir = argv[i];
            else
                return usageError(Command::kSaveStore, std::string("unknown argument '") + argv[i] + "'");
        }
        // Only the first non-empty word without a leading dash becomes DIR; a second one has
        // already been refused as an unknown argument.
        if (!dir)
            return usageError(Command::kSaveStore, "suggest needs DIR");
        if (seed < 0)
            return usageError(Command::kSaveStore, "suggest needs --seed N");
        if (!holdsData(dir))
            return fail(std::string("'") + dir + "' holds no Data folder"), 1;
        // The seed keeps its 32-bit pattern: 4294967295 arrives as -1 and 2147483648 as
        // -2147483648, so the whole accepted range maps to distinct seeds.
        return suggest(dir, int32_t(uint32_t(seed)));
    }
    // Reached with no subcommand, where sub is empty, and with any word other than the two above.
    return usageError(Command::kSaveStore, argc < 3 ? "a subcommand is needed" : "unknown subcommand '" + sub + "'");
}

} // namespace Vyx::App
