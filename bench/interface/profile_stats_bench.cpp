// The song statistics list over a song list of 500 songs: the list built from the song list
// (one entry a song, its sort keys made) and sorted by title into its letter sections, against
// std::sort of the same 500 titles alone (article-free, in the kit's collation, the order the
// tab gives). The song list is the built data folder's with its
// songs list replaced by 500 songs of their own titles and artists (a folder beside the data
// folder, its other files linked).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/system/kqCore.h"
#include "game/core/FileSystem.h"
#include "game/core/GameRegistration.h"
#include "game/core/GameServices.h"
#include "game/data/SongList.h"
#include "interface/kit/foundation/Bundle.h"
#include "interface/kit/foundation/Collation.h"
#include "interface/play/Song.h"
#include "interface/play/SongSelectionViewController.h"
#include "interface/profile/stats/SongStatsViewControllers.h"
#include "interface/shell/Localization.h"
#include "interface/shell/ShellUtilities.h"

namespace {

using namespace Vyx;
namespace fs = std::filesystem;

constexpr int kSongs = 500;
constexpr const char* kFolder = VQ_GAME_DATA "-500songs";

std::string title(int i)
{
    static const char* const kWords[] = {"Open", "Fret", "Night", "Midnight", "Silver", "Echo", "The", "Lost",
                                         "Neon", "Paper", "Static", "Velvet", "Iron", "Glass", "Hollow", "Amber"};
    return std::string(kWords[(i * 7) % 16]) + " " + kWords[(i * 11 + 3) % 16] + " " + std::to_string(i);
}

// DATA-500songs: Data's files linked, Kqx/Songlist.kqx written with 500 songs.
void makeFolder()
{
    const fs::path from = fs::path(VQ_GAME_DATA) / "Data", to = fs::path(kFolder) / "Data";
    std::error_code error;
    fs::remove_all(kFolder, error);
    fs::create_directories(to / "Kqx");
    for (const auto& entry : fs::directory_iterator(from))
        if (entry.path().filename() != "Kqx")
            fs::create_symlink(entry.path(), to / entry.path().filename());
    for (const auto& entry : fs::directory_iterator(from / "Kqx"))
        if (entry.path().filename() != "Songlist.kqx")
            fs::create_symlink(entry.path(), to / "Kqx" / entry.path().filename());
    std::ofstream out(to / "Kqx" / "Songlist.kqx");
    out << "<kqx>\n";
    for (int i = 0; i < kSongs; ++i)
        out << "\t<object refname=\"song" << i << "\" type=\"SongDefinition\" root=\"true\">\n"
            << "\t\t<var name=\"_levelFileNoExtension\" value=\"openstrings\"/>\n"
            << "\t\t<var name=\"_songString\" value=\"" << title(i) << "\"/>\n"
            << "\t\t<var name=\"_artistString\" value=\"Artist " << (i % 37) << "\"/>\n"
            << "\t</object>\n";
    out << "</kqx>\n";
}

// The game's records over the folder (no window: the list is built and sorted as the screen
// does on appearing), the screen's sounds silent.
struct StatsStage
{
    StatsStage()
    {
        makeFolder();
        Core::kqFileContext::destroyInstance();
        Core::kqSetFileAppFolder(kFolder);
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        Game::registerGameClasses();
        Game::FileSystem::getInstance().init();
        Game::resetGameServices();
        Kit::Bundle::installMain(&bundle);
        Shell::loadLocalizedStrings();
        Play::playMenu().playSelectSound = [] {};
    }
    ~StatsStage()
    {
        Play::resetPlayMenu();
        Shell::unloadLocalizedStrings();
        Kit::Bundle::installMain(nullptr);
        Game::Data::SongList::destroyInstance();
        Game::FileSystem::getInstance().shutdown();
        Core::kqCoreUnregister();
        Core::kqFileContext::destroyInstance();
        Core::kqSetFileAppFolder(nullptr);
        Game::resetGameServices();
        std::error_code error;
        fs::remove_all(kFolder, error);
    }
    Kit::Bundle bundle{std::string(kFolder) + "/Data/Interface"};
};

void BM_SongStatsList_500Songs(benchmark::State& state)
{
    StatsStage stage;
    auto screen = std::make_shared<Profile::SongStatsViewController>();
    screen->buildSongList();
    if (screen->songCount() != kSongs)
        state.SkipWithError(("the song list has " + std::to_string(screen->songCount()) + " songs, not 500").c_str());
    for (auto _ : state)
    {
        screen->buildSongList();
        screen->VQTabBarButton1Click();
        benchmark::DoNotOptimize(screen->sections().size());
    }
}
BENCHMARK(BM_SongStatsList_500Songs)->Unit(benchmark::kMicrosecond);

void BM_StdSort_SameTitles(benchmark::State& state)
{
    // The same order the title tab gives: the article-free titles under the kit's collation.
    StatsStage stage;
    const Shell::Articles articles = Play::Song::localizedArticles();
    std::vector<std::string> titles;
    for (int i = 0; i < kSongs; ++i)
        titles.push_back(Shell::sortKeyWithoutArticle(title(i), articles));
    for (auto _ : state)
    {
        std::vector<std::string> sorted = titles;
        std::sort(sorted.begin(), sorted.end(),
                  [](const std::string& a, const std::string& b) { return Kit::EnglishCollation::compare(a, b) < 0; });
        benchmark::DoNotOptimize(sorted.data());
    }
}
BENCHMARK(BM_StdSort_SameTitles)->Unit(benchmark::kMicrosecond);

} // namespace
