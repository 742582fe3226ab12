// The media survey against TagLib's own reads of the same files: the survey (walking the
// folder, reading each file's artist and play fields, summing, sorting, the records) should
// cost little more than reading the tags alone.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "game/online/MediaTrack.h"
#include "platform/media/tests/support_ogg.h"

namespace {

namespace fs = std::filesystem;

// 2000 tagged files of 400 artists, made once per run.
const std::vector<std::string>& files()
{
    static std::vector<std::string> paths;
    static std::string folder;
    if (paths.empty())
    {
        char pattern[] = "/tmp/vq_media_bench_XXXXXX";
        folder = ::mkdtemp(pattern);
        const std::vector<uint8_t> ogg = mediatest::silentOgg();
        for (int n = 0; n < 2000; ++n)
        {
            char name[64];
            std::snprintf(name, sizeof name, "%s/track%04d.ogg", folder.c_str(), n);
            mediatest::writeTaggedOgg(name, ogg, "Artist " + std::to_string(n % 400),
                                      {{"PLAYCOUNT", std::to_string(n % 37)}, {"LASTPLAYED", std::to_string(1600000000 + n)}});
            paths.push_back(name);
        }
        std::atexit([] { fs::remove_all(folder); });
    }
    return paths;
}

std::string folderOf() { return fs::path(files().front()).parent_path().string(); }

void BM_TagLibRead_2000Files(benchmark::State& state)
{
    const std::vector<std::string>& paths = files();
    for (auto _ : state)
    {
        size_t fields = 0;
        for (const std::string& path : paths)
        {
            TagLib::FileRef ref(path.c_str(), false);
            const TagLib::PropertyMap map = ref.file()->properties();
            fields += ref.tag()->artist().size() + map.size();
        }
        benchmark::DoNotOptimize(fields);
    }
}
BENCHMARK(BM_TagLibRead_2000Files)->Unit(benchmark::kMillisecond);

void BM_MediaSurvey_2000Files(benchmark::State& state)
{
    const std::string folder = folderOf();
    for (auto _ : state)
    {
        vxm::FolderLibrary library(folder);
        const std::vector<uint8_t> bytes = Vyx::Game::MediaTrack::records(Vyx::Game::MediaTrack::summarise(library.artistsQuery()));
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_MediaSurvey_2000Files)->Unit(benchmark::kMillisecond);

} // namespace
