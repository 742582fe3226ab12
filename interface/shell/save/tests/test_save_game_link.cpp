#include <climits>
#include <ctime>
#include <gtest/gtest.h>

#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/system/kqCore.h"
#include "game/core/FileSystem.h"
#include "game/core/GameRegistration.h"
#include "game/core/GameServices.h"
#include "game/core/ModeManager.h"
#include "game/data/SongList.h"
#include "game/progress/ProgressServices.h"
#include "interface/shell/save/GameLink.h"
#include "interface/shell/save/SaveDump.h"
#include "interface/shell/save/tests/support_save_fixture.h"

using namespace Vyx;
using namespace Vyx::Shell::Save;
using namespace Vyx::Shell::Save::Testing;

namespace {

// The build's data folder with the game's song list, profile, challenges, rewards and rock
// ranks up, and a store in a temporary DIR over them.
struct GameWorld : ::testing::Test
{
    void SetUp() override
    {
        Core::kqFileContext::destroyInstance();
        Core::kqSetFileAppFolder(VQ_SAMPLE_DATA);
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        Game::registerGameClasses();
        Game::FileSystem::getInstance().init();
        Game::resetGameServices();
        progress = std::make_unique<Game::Progress::ProgressServices>();
        Game::GameServices& s = Game::gameServices();
        s.progress->create();
        s.challenges->create();
        s.rewards->create();
        s.ranks->create();
        fixture = std::make_unique<SaveFixture>(0);
        fixture->game = GameRecords();
        fixture->adjustHooks = [](SaveHooks& h) {
            h.gather = gatherGameRecords;
            h.apply = applyGameRecords;
        };
        fixture->makeStore();
    }
    void TearDown() override
    {
        fixture.reset();
        Game::GameServices& s = Game::gameServices();
        s.ranks->release();
        s.rewards->release();
        s.challenges->release();
        s.progress->release();
        progress.reset();
        Game::Data::SongList::destroyInstance();
        Game::FileSystem::getInstance().shutdown();
        Core::kqCoreUnregister();
        Core::kqFileContext::destroyInstance();
        Core::kqSetFileAppFolder(nullptr);
        Game::resetGameServices();
    }
    Game::Data::SongList& songs() { return *Game::Data::SongList::getInstance(); }

    std::unique_ptr<Game::Progress::ProgressServices> progress;
    std::unique_ptr<SaveFixture> fixture;
};

} // namespace

// N songs of the real list: a song-complete save holds 2N best scores, 8N results and 8 song
// counts, and a later start puts a song's results and a reward's flag back into the game.
TEST_F(GameWorld, TheRealSongsRowsAreWrittenAndReadBack)
{
    SaveDataManager& store = *fixture->store;
    store.load(); // first start: the defaults
    ASSERT_FALSE(store.isLoading());
    const int32_t n = songs().getSongCount();
    ASSERT_GT(n, 0);
    Game::Data::SongDefinition* song = songs().getSong(n - 1);
    song->getHighScore(1)->_highScore = 98765;
    song->getHighScore(1)->_starRank = 4;
    song->getPersistentData(1, 3)->_timesPlayed = 7;
    // Rewards are kept by name: an asset reward whose piece is not loaded here has none.
    std::vector<Game::Data::Reward*> rewards;
    for (Game::Data::Reward* r : Game::Progress::RewardManager::getInstance().getRewards())
        if (*r->getName())
            rewards.push_back(r);
    ASSERT_FALSE(rewards.empty());
    rewards.back()->_unlocked = true;
    Game::Progress::RockRankManager::getInstance().setExperience(0, 1500);

    store.saveGameDataOnSongComplete();
    const std::string file = store.storePath();
    EXPECT_EQ(count(file, "HighScoreData"), 2 * n);
    EXPECT_EQ(count(file, "PersistentSongData"), 8 * n);
    EXPECT_EQ(count(file, "SongCountData"), 8);
    EXPECT_EQ(count(file, "RewardData"), int64_t(rewards.size()));
    EXPECT_GT(count(file, "ChallengeData"), 0); // the challenge file's states

    // The game forgets; the next start's full load (hash checked) brings it back.
    songs().clearHighScores();
    song->getPersistentData(1, 3)->_timesPlayed = 0;
    rewards.back()->_unlocked = false;
    Game::Progress::RockRankManager::getInstance().setExperience(0, 0);
    fixture->game = GameRecords();
    fixture->makeStore();
    fixture->store->load();
    EXPECT_TRUE(fixture->prompts.empty());
    EXPECT_EQ(song->getHighScore(1)->_highScore, 98765);
    EXPECT_EQ(song->getHighScore(1)->_starRank, 4);
    EXPECT_EQ(song->getPersistentData(1, 3)->_timesPlayed, 7);
    EXPECT_TRUE(rewards.back()->_unlocked);
    EXPECT_EQ(Game::Progress::RockRankManager::getInstance().getExperience(0), 1500);
}

// The song-play settings go to the store and come back.
TEST_F(GameWorld, ThePlaySettingsAreSavedAndLoaded)
{
    Game::ModeSettingsTable::create();
    SaveDataManager& store = *fixture->store;
    store.load();
    Game::ModeSettings& play = *Game::ModeSettingsTable::get(0);
    play.setDifficulty(3, 2);
    play.setInstrument(1, 2);
    store.saveGameDataOnQuit();
    play.setDifficulty(0, 2);
    play.setInstrument(0, 2);
    fixture->makeStore();
    fixture->store->load();
    EXPECT_EQ(play.getDifficulty(2), 3);
    EXPECT_EQ(play.getInstrument(2), 1);
    Game::ModeSettingsTable::destroy();
}

namespace {

// One attribute of the store's PlayerStats row, as `tunelark savestore dump` prints it.
int64_t playerStat(const std::string& dir, const std::string& name)
{
    std::string rows, why;
    EXPECT_TRUE(dumpStore(dir, rows, why)) << why;
    const size_t row = rows.find("{\"entity\":\"PlayerStats\"");
    const size_t at = row == std::string::npos ? row : rows.find("\"" + name + "\":", row);
    if (at == std::string::npos || at > rows.find('\n', row))
    {
        ADD_FAILURE() << name << " not in the PlayerStats row";
        return INT64_MIN;
    }
    return std::stoll(rows.substr(at + name.size() + 3));
}

} // namespace

// The main menu's start-up statistics of two runs reach the store (the terminate's quit save
// and the time save): the run count, the first start's date, the push start, the first and
// current versions and the device ids; this host never counts headphones or enables push.
TEST_F(GameWorld, TheStartUpStatisticsOfTwoRunsAreStored)
{
    SaveDataManager& store = *fixture->store;
    store.load();
    struct Run
    {
        int32_t major, minor, device;
        bool fromPush;
    } runs[] = {{3, 7, 4242, true}, {4, 0, 99, false}};
    const int64_t before = int64_t(time(nullptr));
    for (int32_t i = 0; i < 2; ++i)
    {
        Game::Progress::RunStart run;
        run.appMajorVersion = runs[i].major;
        run.appMinorVersion = runs[i].minor;
        run.deviceIdHash = runs[i].device;
        run.fromPushNotification = runs[i].fromPush;
        EXPECT_EQ(startGameRun(run), i + 1);
        store.saveUserSpentTime();
        store.saveGameDataOnQuit();
    }
    const std::string& dir = fixture->dir;
    EXPECT_EQ(playerStat(dir, "gameRunCount"), 2);
    EXPECT_GE(playerStat(dir, "startDateAsIntervalSince1970"), before);
    EXPECT_LE(playerStat(dir, "startDateAsIntervalSince1970"), int64_t(time(nullptr)));
    EXPECT_EQ(playerStat(dir, "totalTimesAppStartedFromPushNotification"), 1);
    EXPECT_EQ(playerStat(dir, "totalTimesPlayingWithHeadphones"), 0);
    EXPECT_EQ(playerStat(dir, "pushNotificationsEnabled"), 0);
    EXPECT_EQ(playerStat(dir, "firstAppMajorVersion"), 3);
    EXPECT_EQ(playerStat(dir, "firstAppMinorVersion"), 7);
    EXPECT_EQ(playerStat(dir, "currentAppMajorVersion"), 4);
    EXPECT_EQ(playerStat(dir, "currentAppMinorVersion"), 0);
    EXPECT_EQ(playerStat(dir, "deviceIdOne"), 4242);
    EXPECT_EQ(playerStat(dir, "deviceIdTwo"), 99);
    EXPECT_EQ(playerStat(dir, "deviceIdThree"), 0);

    // A later start reads them back into the profile.
    fixture->game = GameRecords();
    fixture->makeStore();
    fixture->store->load();
    Game::Progress::RunStart again;
    again.appMajorVersion = 4;
    again.deviceIdHash = 4242;
    EXPECT_EQ(startGameRun(again), 3);
    fixture->store->saveGameDataOnQuit();
    EXPECT_EQ(playerStat(dir, "firstAppMajorVersion"), 3);
    EXPECT_EQ(playerStat(dir, "deviceIdThree"), 0);
}
