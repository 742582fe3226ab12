// The popular artist list's name tab over 500 artists: the entries (their sort keys made on the
// first sort) sorted by their article-free names into letter sections as the tab does, against
// std::sort of the same 500 keys alone (folded once, as the entries keep theirs) under the
// kit's collation (the order the tab gives). The artists are catalogue records made in memory;
// no window (the table is not reloaded).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/containers/kqContainerRef.h"
#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/system/kqCore.h"
#include "game/core/FileSystem.h"
#include "game/core/GameRegistration.h"
#include "game/core/GameServices.h"
#include "game/data/StoreData.h"
#include "game/online/StoreManager.h"
#include "interface/kit/foundation/Bundle.h"
#include "interface/kit/foundation/Collation.h"
#include "interface/online/artists/ArtistCellInfo.h"
#include "interface/online/artists/ArtistListViewControllers.h"
#include "interface/online/artists/ArtistServices.h"
#include "interface/shell/Localization.h"
#include "interface/shell/ShellUtilities.h"

namespace {

using namespace Vyx;

constexpr int kArtists = 500;

std::string name(int i)
{
    static const char* const kWords[] = {"Open", "Fret", "Night", "Midnight", "Silver", "Echo", "The", "Lost",
                                         "Neon", "Paper", "Static", "Velvet", "Iron", "Glass", "Hollow", "Amber"};
    return std::string(kWords[(i * 7) % 16]) + " " + kWords[(i * 11 + 3) % 16] + " " + std::to_string(i);
}

// The game's records and the interface's texts (the articles), the list's sounds silent.
struct ArtistStage
{
    ArtistStage()
    {
        Core::kqFileContext::destroyInstance();
        Core::kqSetFileAppFolder(VQ_GAME_DATA);
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        Game::registerGameClasses();
        Game::FileSystem::getInstance().init();
        Game::resetGameServices();
        Kit::Bundle::installMain(&bundle);
        Shell::loadLocalizedStrings();
        Online::artistServices().playSound = [](const std::string&) {};
        for (int i = 0; i < kArtists; ++i)
        {
            Game::Data::HostedArtist* artist = Game::Data::HostedArtist::instantiateFromPool();
            const std::string n = name(i);
            artist->_name = n.c_str();
            artist->_popularity = (i * 37) % 101;
            artists.emplace_back(artist);
            artist->release();
        }
    }
    ~ArtistStage()
    {
        artists.clear();
        Online::resetArtistServices();
        Shell::unloadLocalizedStrings();
        Kit::Bundle::installMain(nullptr);
        Game::FileSystem::getInstance().shutdown();
        Core::kqCoreUnregister();
        Core::kqFileContext::destroyInstance();
        Core::kqSetFileAppFolder(nullptr);
        Game::resetGameServices();
    }
    Kit::Bundle bundle{std::string(VQ_GAME_DATA) + "/Data/Interface"};
    std::vector<Core::kqTRef<Game::Data::HostedArtist>> artists;
};

void BM_ArtistSort_500(benchmark::State& state)
{
    ArtistStage stage;
    auto list = std::make_shared<Online::PopularArtistListViewController>();
    for (const auto& artist : stage.artists)
        list->entries().push_back(std::make_shared<Online::ArtistCellInfo>(artist.get(), "", false));
    for (auto _ : state)
    {
        list->VQTabBarButton2Click();
        benchmark::DoNotOptimize(list->sections().size());
    }
    if (list->numberOfSections() < 2)
        state.SkipWithError("the names gave fewer than two sections");
}
BENCHMARK(BM_ArtistSort_500)->Unit(benchmark::kMicrosecond);

void BM_StdSort_SameKeys(benchmark::State& state)
{
    ArtistStage stage;
    const Shell::Articles articles = Online::ArtistCellInfo::localizedArticles();
    // Folded once, as the entries keep theirs.
    std::vector<Kit::EnglishCollation::Key> keys;
    for (int i = 0; i < kArtists; ++i)
        keys.push_back(Kit::EnglishCollation::keyOf(Shell::sortKeyWithoutArticle(name(i), articles)));
    for (auto _ : state)
    {
        std::vector<Kit::EnglishCollation::Key> sorted = keys;
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
            return Kit::EnglishCollation::compare(a, b) < 0;
        });
        benchmark::DoNotOptimize(sorted.data());
    }
}
BENCHMARK(BM_StdSort_SameKeys)->Unit(benchmark::kMicrosecond);

} // namespace
