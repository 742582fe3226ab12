// The song list's build and tab 2's sort (artist sections, artist then title within) over 500
// songs, against std::sort of the same 500 artist keys with the kit's collation. The build is
// what buildSongList makes of each song (the row's texts and numbers copied into a Song) and
// the sort the screen's own tab handler over the base table's sections.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/system/kqCore.h"
#include "interface/kit/foundation/Bundle.h"
#include "interface/kit/foundation/Collation.h"
#include "interface/play/Song.h"
#include "interface/play/SongSelectionViewController.h"
#include "interface/shell/Localization.h"
#include "interface/shell/ShellUtilities.h"

namespace {

using namespace Vyx;

constexpr int kSongs = 500;

struct Row
{
    std::string title, artist;
    int32_t score, stars, intensity;
};

// 500 rows with titles and artists that share first letters, some with a leading article.
const std::vector<Row>& rows()
{
    static const std::vector<Row> made = [] {
        const char* const articles[] = {"", "The ", "A ", "An ", ""};
        const char* const words[] = {"Open", "Fret", "Midnight", "Quarter", "Low", "Tuning", "Echo", "Bridge",
                                     "Chord", "Riff", "Amp", "Strum", "Capo", "Pick", "Neck", "Octave"};
        std::vector<Row> r;
        for (int i = 0; i < kSongs; ++i)
        {
            std::string title = std::string(articles[i % 5]) + words[(i * 7) % 16] + " " + words[(i * 3 + 1) % 16] +
                                " " + std::to_string(i);
            std::string artist = std::string(articles[(i / 3) % 5]) + words[(i * 5 + 2) % 16] + " " + words[(i / 16) % 16];
            r.push_back({title, artist, i * 137, i % 7, i % 4});
        }
        return r;
    }();
    return made;
}

struct InterfaceTexts
{
    InterfaceTexts()
    {
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        Kit::Bundle::installMain(&bundle);
        Play::playMenu().playSelectSound = [] {};
    }
    ~InterfaceTexts()
    {
        Play::resetPlayMenu();
        Kit::Bundle::installMain(nullptr);
        Core::kqCoreUnregister();
    }
    Kit::Bundle bundle{std::string(VQ_GAME_DATA) + "/Data/Interface"};
};

void BM_SongList_Build500(benchmark::State& state)
{
    InterfaceTexts texts;
    auto screen = std::make_shared<Play::SongSelectionViewController>();
    for (auto _ : state)
    {
        Shell::VQTableViewController::Entries built;
        built.reserve(kSongs);
        const Shell::Articles articles = Play::Song::localizedArticles();
        for (int i = 0; i < kSongs; ++i)
        {
            const Row& r = rows()[size_t(i)];
            auto song = std::make_shared<Play::Song>(r.title, r.artist, std::to_string(r.score), r.stars, r.intensity,
                                                     std::to_string(i), "Easy", "");
            song->prepareSortKeys(articles);
            built.push_back(std::move(song));
        }
        screen->entries() = std::move(built);
        screen->VQTabBarButton2Click();
        benchmark::DoNotOptimize(screen->sections().data());
    }
}
BENCHMARK(BM_SongList_Build500)->Unit(benchmark::kMicrosecond);

void BM_CollatedSort500(benchmark::State& state)
{
    InterfaceTexts texts;
    const Shell::Articles articles{Shell::localizedString("DefiniteArticle"), Shell::localizedString("IndefiniteArticle"),
                                   Shell::localizedString("IndefiniteArticleVowel")};
    std::vector<std::string> keys;
    for (const Row& r : rows())
        keys.push_back(Shell::sortKeyWithoutArticle(r.artist, articles));
    for (auto _ : state)
    {
        std::vector<std::string> sorted = keys;
        std::sort(sorted.begin(), sorted.end(),
                  [](const std::string& a, const std::string& b) { return Kit::EnglishCollation::compare(a, b) < 0; });
        benchmark::DoNotOptimize(sorted.data());
    }
}
BENCHMARK(BM_CollatedSort500)->Unit(benchmark::kMicrosecond);

} // namespace
