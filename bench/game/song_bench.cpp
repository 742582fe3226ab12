// A whole song played headless: one iteration is a generated 3-minute Expert song under
// auto-play, from the song's start (the game brought up, the song mode set up) to its result.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>

#include "game/play/HeadlessRunner.h"
#include "game/play/tests/support_long_song.h"

using namespace Vyx::Game;

namespace
{

constexpr int kSongMs = 180000;

const std::filesystem::path& longSongFolder()
{
    static const std::filesystem::path folder = [] {
        std::filesystem::path f = std::filesystem::temp_directory_path() / ("bench-longsong-" + std::to_string(getpid()));
        std::string error;
        if (!Testing::buildLongSong(VQ_CONTENT_TOOL, VQ_CONTENT_SOURCE, f, kSongMs, error))
        {
            fprintf(stderr, "BM_Headless_Song: %s\n", error.c_str());
            std::exit(1);
        }
        // Kept past the statics' destruction, which runs before this handler.
        static const std::filesystem::path* made = new std::filesystem::path(f);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(*made, ignored);
        });
        return f;
    }();
    return folder;
}

void BM_Headless_Song(benchmark::State& state)
{
    HeadlessOptions options;
    options.dataFolder = longSongFolder();
    options.chart = options.dataFolder / "Data/Audio/KQZ/longsong_gems_expert.kqz";
    options.autoplay = true;
    options.difficulty = 3;
    FILE* sink = fopen("/dev/null", "w");
    HeadlessResult result;
    for (auto _ : state)
    {
        if (runHeadlessSong(options, sink, stderr, &result) != 0 || !result.completed)
        {
            state.SkipWithError("the song did not complete");
            break;
        }
    }
    fclose(sink);
    double songSeconds = double(result.songLengthMs) / 1000.0;
    state.counters["song_s"] = songSeconds;
    state.counters["frames"] = double(result.frames);
    // Song seconds played per second of run time: the speed over real time.
    state.counters["x_real_time"] = benchmark::Counter(songSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Headless_Song)->Unit(benchmark::kMillisecond);

} // namespace
