// The venue services in one running world: a copy of the sample data with a two-venue
// catalogue (the main menu's and a stage, one piece each), 50 menu modes and 50 song modes
// built and torn down in turn. Each mode builds its venue's piece; what one builds, its end
// gives back: the models, the entity pool's entries and the loaded files are counted.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/files/kqPathSeam.h"
#include "engine/core/objectfiles/kqObjectDirectory.h"
#include "engine/sg/nodes/kqNodeClasses.h"
#include "game/core/GameClock.h"
#include "game/core/GameServices.h"
#include "game/core/GameThread.h"
#include "game/core/ModeManager.h"
#include "game/core/ObjectMessenger.h"
#include "game/core/SongMode.h"
#include "game/core/VQMain.h"
#include "game/data/SongList.h"
#include "game/play/EngineInput.h"
#include "game/play/HeadlessRunner.h"
#include "game/presentation/SceneEntity.h"
#include "game/presentation/VenuePieceEntity.h"
#include "game/presentation/VenueServices.h"

using namespace Vyx;
using namespace Vyx::Game;
namespace fs = std::filesystem;

namespace {

std::string venue(const char* ref, const char* name, const char* piece)
{
    return std::string("\t<object refname=\"") + ref + "\" type=\"Venue\" root=\"true\">\n\t\t<var name=\"_name\" value=\"" +
           name + "\"/>\n\t\t<var name=\"_venuePieceList\" ref=\"this." + ref + "Pieces\"/>\n\t</object>\n" +
           "\t<object refname=\"" + ref + "Pieces\" type=\"VenuePieceList\" count=\"1\"><listitem ref=\"this." + piece +
           "\"/></object>\n";
}

std::string piece(const char* ref, const char* file)
{
    return std::string("\t<object refname=\"") + ref + "\" type=\"VenuePiece\" root=\"true\">\n" +
           "\t\t<var name=\"_filename\" value=\"" + file + "\"/>\n\t</object>\n";
}

struct Counts
{
    int64_t models = 0;      // scene infos (each piece's model holds one)
    int64_t files = 0;       // object-file directories
    uint32_t entities = 0;   // entity pool entries in use
    bool operator==(const Counts&) const = default;
};

Counts count()
{
    return {Sg::kqSceneInfo::getClassMetaSafe()->getInstanceCount(false),
            Core::kqObjectDirectory::getClassMetaSafe()->getInstanceCount(false), EntityPool::usedCount()};
}

std::string shown(const Counts& c)
{
    return std::to_string(c.models) + " models, " + std::to_string(c.files) + " files, " + std::to_string(c.entities) +
           " entities";
}

// A copy of the sample data with the two venues and their pieces; removed with the object.
struct VenueData
{
    VenueData()
    {
        root = fs::temp_directory_path() / ("tunelark_venue_modes_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::copy(VQ_SAMPLE_DATA, root, fs::copy_options::recursive);
        std::ofstream(root / "Data/Kqx/Venues.kqx")
            << "<kqx>\n" + venue("menu", "MainMenu", "screen") + venue("stage", "Stage", "floor") +
                   piece("screen", "Venues/screen.kqx") + piece("floor", "Venues/floor.kqx") + "</kqx>\n";
        fs::create_directories(root / "Data/Venues");
        for (const char* name : {"screen", "floor"})
            std::ofstream(root / "Data/Venues" / (std::string(name) + ".kqx"))
                << "<kqx>\n\t<object refname=\"scene\" type=\"kqSceneInfo\" root=\"true\">\n"
                   "\t\t<var name=\"_sceneGraph\" ref=\"this.g\"/>\n\t</object>\n"
                   "\t<object refname=\"g\" type=\"kqGroup\"/>\n</kqx>\n";
    }
    ~VenueData() { fs::remove_all(root); }
    fs::path root;
};

// The result line of one headless autoplay run over a data folder.
std::string resultLine(const fs::path& data)
{
    HeadlessOptions options;
    options.autoplay = true;
    options.dataFolder = data;
    FILE* out = tmpfile();
    EXPECT_EQ(runHeadlessSong(options, out, stderr), 0) << data;
    std::string text(size_t(ftell(out)), '\0');
    rewind(out);
    text.resize(fread(text.data(), 1, text.size(), out));
    fclose(out);
    const size_t last = text.rfind("{\"song\"");
    return last == std::string::npos ? text : text.substr(last);
}

} // namespace

// Gameplay reads nothing of the stage: with the venue built the result is the same.
TEST(VenueModes, AHeadlessSongInAVenueGivesTheSameResult)
{
    const std::string without = resultLine(VQ_SAMPLE_DATA);
    VenueData data;
    std::string with;
    {
        ScopedGameVenueServices venues;
        with = resultLine(data.root);
    }
    EXPECT_NE(without.find("\"completed\":true"), std::string::npos) << without;
    EXPECT_EQ(with, without);
}

TEST(VenueModes, FiftyMenuAndSongModesGiveBackTheirModelsEntriesAndFiles)
{
    VenueData data;
    const fs::path& root = data.root;
    Core::kqSetFileAppFolder(root.c_str());

    GameTicks now = virtualClockAt(0);
    GameClockSource previousClock = setGameClockSource([&now] { return now; });
    GameSleep previousSleep = setGameSleep([](float) {});
    const GameServices saved = gameServices();
    std::vector<std::string> problems;
    {
        EngineInput input;
        gameServices().input = &input;
        gameServices().touchInput = &input;
        SongList songs;
        gameServices().songs = &songs;
        ScopedGameVenueServices venues;
        SongMode::installModes();
        GameThreadState thread;
        const char* words[] = {"tunelark"};
        VQMain game(1, words, nullptr, thread);
        int64_t frame = 0;
        auto pass = [&] {
            now = virtualClockAt(++frame);
            game.runPass();
        };
        Data::SongList* list = Data::SongList::getInstance();
        ASSERT_NE(list, nullptr);
        ASSERT_GT(list->getSongCount(), 0);
        songs.songs = {{list->getSong(0)->_songString.c_str(), {}}};
        Counts menu, song;
        for (int round = 0; round < 50; ++round)
        {
            thread.startMode(GameThreadState::kLoadFrontEnd);
            pass(), pass();
            ThreeDeeMode* mode = ThreeDeeMode::current();
            ASSERT_TRUE(mode && !mode->isSongMode()) << "round " << round;
            const Counts m = count();
            ModeSettingsTable::currentIndex() = 0;
            ModeSettings& settings = *ModeSettingsTable::get(0);
            settings.setSongIndex(0);
            settings.setInstrument(0, 2);
            settings.setDifficulty(3, 2);
            ObjectMessenger::getInstance().post({19, 0, nullptr});
            thread.startMode(GameThreadState::kStartSong);
            pass(), pass();
            mode = ThreeDeeMode::current();
            ASSERT_TRUE(mode && mode->isSongMode()) << "round " << round;
            const Counts s = count();
            if (round == 0)
            {
                menu = m, song = s;
                // Each mode built its venue's piece: the menu's "screen", the song's "floor".
                EXPECT_GE(m.models, 1);
                EXPECT_GE(s.models, 1);
            }
            else if (!(m == menu) || !(s == song))
                problems.push_back("round " + std::to_string(round) + ": menu " + shown(m) + ", song " + shown(s));
        }
        EXPECT_TRUE(problems.empty()) << "first menu " << shown(menu) << ", first song " << shown(song) << "; "
                                      << problems.front();
        Data::SongList::destroyInstance();
    }
    ModeManager::setModeFactory(nullptr);
    gameServices() = saved;
    setGameClockSource(previousClock);
    setGameSleep(previousSleep);
    Core::kqSetFileAppFolder(nullptr);
}
