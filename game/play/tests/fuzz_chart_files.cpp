// A song's chart files from a content pack, whatever their bytes: the same bytes stand for the
// note list, the beat list, the time signature, the section markers and the Expert track;
// the chart, the spawner, the performer cues and the sections tracker load them and play
// through the song on virtual time, judging every note hit, without crashing or leaking.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine/core/files/kqPathSeam.h"
#include "engine/core/system/kqCore.h"
#include "game/core/FileSystem.h"
#include "game/core/GameClock.h"
#include "game/core/GameLog.h"
#include "game/core/GameRegistration.h"
#include "game/core/GameTimer.h"
#include "game/core/ObjectMessenger.h"
#include "game/data/ChartData.h"
#include "game/play/GemSpawner.h"
#include "game/play/GemTrack.h"
#include "game/play/SongChart.h"
#include "game/play/SongClock.h"
#include "game/play/SongSections.h"

using namespace Vyx::Game;
using namespace Vyx::Game::Data;

namespace {
GameTicks gNow = 0;

std::filesystem::path setUp()
{
    std::filesystem::path app = std::filesystem::temp_directory_path() / ("fuzz_chart_files_" + std::to_string(getpid()));
    std::filesystem::create_directories(app / "Data/Audio/KQZ");
    Vyx::Core::kqSetFileAppFolder(app.c_str());
    Vyx::Core::kqCoreRegister(Vyx::Core::kqCoreHeaderVersion);
    registerGameClasses();
    FileSystem::getInstance().init();
    ObjectMessenger::getInstance().initialise();
    setGameLogSink([](const std::string&) {});
    setGameClockSource([] { return gNow; });
    return app;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::filesystem::path app = setUp();
    for (const std::string& name : {ChartFiles::gems("fuzz", 0, 3), ChartFiles::frets("fuzz"),
                                    ChartFiles::timeSignature("fuzz"), ChartFiles::sections("fuzz")})
        std::ofstream(app / "Data" / name, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    gNow = secondsToTicks(1.0);
    {
        GameTimer timer(0);
        timer.start();
        int32_t shown = 0;
        auto* spawner = new GemSpawner(new SongChart("fuzz", 0, 3, nullptr, nullptr), 3);
        GemTrack track("fuzz", 0, nullptr, nullptr);
        SongSections sections("fuzz_sections.kqz", &shown, nullptr, 30000);
        const SongChart& chart = *spawner->getChart();
        // The intro and 30 s of song at 30 frames a second; each due note is hit once.
        int32_t judged = 0;
        for (int32_t frame = 0; frame < 1200; ++frame)
        {
            gNow += secondsToTicks(1.0 / 30.0);
            timer.update();
            spawner->update();
            track.update();
            sections.update();
            if (Beat* note = chart.getNote(judged); note && note->mTimestamp <= songTimeMs())
            {
                ObjectMessenger::getInstance().broadcast({11, 1, note});
                ObjectMessenger::getInstance().broadcast({11, 10, note});
                ++judged;
            }
            if (frame == 600)
                ObjectMessenger::getInstance().broadcast({11, 11, nullptr});
        }
        (void)spawner->rewindForResume();
        spawner->updateResumeCountdown();
        delete spawner;
    }
    return 0;
}
