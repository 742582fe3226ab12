// A store that cannot be opened or fails its hash: six tries, a backup, then the player's answer.
#include <algorithm>
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support_save_fixture.h"

using namespace Vyx::Shell::Save;
using namespace Vyx::Shell::Save::Testing;

namespace {

// Bare file names, without the folder. The fixture's stamps sort by age, so the oldest backup
// comes first.
std::vector<std::string> backups(const SaveFixture& f)
{
    std::vector<std::string> out;
    if (DIR* d = opendir(f.documents.c_str()))
    {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name).find(".bak-") != std::string::npos &&
                std::string(e->d_name).find("-journal") == std::string::npos)
                out.push_back(e->d_name);
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

enum class Damage
{
    Garbage,
    Locked,
    Folder,
};

struct FaultCase
{
    const char* name;
    Damage damage;
};

// Runs each test below once for each kind of damage. SetUp breaks the path before the test's own
// load, and the damage stays in place through all the tries.
class BrokenStore : public ::testing::TestWithParam<FaultCase>
{
protected:
    void SetUp() override
    {
        f = std::make_unique<SaveFixture>();
        path = f->store->storePath();
        switch (GetParam().damage)
        {
        case Damage::Garbage:
            // These bytes lack the header an SQLite file starts with, so the file is present but
            // is no database.
            writeBytes(path, std::vector<uint8_t>(4096, 0x5a));
            break;
        case Damage::Locked:
            // The lock needs a real store, so one is written first and let go; the second
            // connection then holds it exclusively until the test or TearDown rolls back.
            f->store->load();
            f->store->removeContext();
            ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
            break;
        case Damage::Folder:
            mkdir(path.c_str(), 0755);
            // Gives the folder some content, so that the clear test can tell whether the backup
            // kept it.
            writeBytes(path + "/inside", {1, 2, 3});
            break;
        }
        // Empty for the Folder case, as readBytes returns nothing for a folder.
        before = readBytes(path);
    }
    void TearDown() override
    {
        // Set only in the Locked case, and null again if the test has already closed it.
        if (other)
        {
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(other);
        }
    }
    // Six tries 0.5 s apart, then the prompt.
    void failSixTimes()
    {
        f->store->load();
        EXPECT_TRUE(f->store->isLoading());
        // The load above is the first try and each retry adds one: 1 + 5 = 6. The loop also ends
        // at the prompt, so a late prompt shows up as a wrong count.
        size_t tries = 1;
        while (!f->retries.empty() && f->prompts.empty())
        {
            auto next = std::move(f->retries.front());
            f->retries.erase(f->retries.begin());
            next();
            ++tries;
        }
        EXPECT_EQ(tries, 6u);
        ASSERT_EQ(f->prompts, std::vector<std::string>{"ClearDataPrompt"});
        EXPECT_TRUE(f->store->isLoading()); // until answered
    }

    std::unique_ptr<SaveFixture> f;
    std::string path;
    std::vector<uint8_t> before;
    sqlite3* other = nullptr;
};

} // namespace

TEST_P(BrokenStore, KeepLeavesTheBytesAndSavesNothing)
{
    failSixTimes();
    f->answer(false);
    EXPECT_FALSE(f->store->isLoading());
    f->store->saveGameDataOnSongComplete();
    f->store->saveGameDataOnQuit();
    f->store->saveUserSpentTime();
    f->store->saveAvatarData();
    f->store->saveMailData();
    f->store->saveAccountInfo();
    // Six saves are asked for and one completion is expected from them, although nothing is
    // written.
    EXPECT_EQ(f->notifications, std::vector<std::string>{"gameSaveComplete"});
    EXPECT_EQ(readBytes(path), before);
    EXPECT_TRUE(f->store->refusingSaves());
}

TEST_P(BrokenStore, ClearLeavesABackupAndAFreshStore)
{
    failSixTimes();
    f->answer(true);
    EXPECT_FALSE(f->store->isLoading());
    // The lock is still held while the answer clears the store, so the clear has to succeed in
    // spite of it. Setting the pointer to null keeps TearDown from closing the handle twice.
    if (other)
    {
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        other = nullptr;
    }
    const auto kept = backups(*f);
    ASSERT_EQ(kept.size(), 1u);
    if (GetParam().damage == Damage::Folder)
        EXPECT_EQ(readBytes(f->documents + "/" + kept[0] + "/inside"), (std::vector<uint8_t>{1, 2, 3}));
    else
        EXPECT_EQ(readBytes(f->documents + "/" + kept[0]), before);
    EXPECT_EQ(count(path, "GameInfo"), 1);
    // Drops the open store so that the next load reads the new file from disk, as a later start
    // would.
    f->store->removeContext();
    f->prompts.clear();
    f->store->load();
    EXPECT_TRUE(f->prompts.empty());
    EXPECT_FALSE(f->store->refusingSaves());
}

// The case name becomes the end of the test's name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Faults, BrokenStore,
                         ::testing::Values(FaultCase{"Garbage", Damage::Garbage}, FaultCase{"Locked", Damage::Locked},
                                           FaultCase{"Folder", Damage::Folder}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SaveFaults, OpensOnTheSixthTry)
{
    SaveFixture f;
    const std::string path = f.store->storePath();
    writeBytes(path, std::vector<uint8_t>(4096, 0x5a));
    f.store->load();
    // The load and these four retries make five failed tries, one short of the prompt.
    for (int i = 0; i < 4; ++i)
    {
        auto next = std::move(f.retries.front());
        f.retries.erase(f.retries.begin());
        next();
    }
    unlink(path.c_str()); // mended before the sixth try
    f.runRetries();
    EXPECT_TRUE(f.prompts.empty());
    EXPECT_FALSE(f.store->isLoading());
    EXPECT_EQ(f.store->failCount(), 0);
}

TEST(SaveFaults, HashFailureIsCopiedBeforeThePrompt)
{
    SaveFixture f;
    f.store->load();
    f.store->saveGameDataOnSongComplete();
    f.store->removeContext();
    // Changes the value behind the store's back, so the stored hash no longer fits the row. The
    // store was let go first, so the next load has to read the file again.
    sql(f.store->storePath(), "UPDATE PlayerStats SET bassSkill=5");
    const auto before = readBytes(f.store->storePath());
    f.store->load();
    // The prompt comes from the load itself, with no retries run: the file opens, so this is not
    // the six-try path.
    ASSERT_EQ(f.prompts.size(), 1u);
    const auto kept = backups(f);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readBytes(f.documents + "/" + kept[0]), before);
    EXPECT_TRUE(f.store->isLoading());
    f.store->saveGameDataOnQuit(); // refused while the player is asked
    EXPECT_EQ(readBytes(f.store->storePath()), before);
}

TEST(SaveFaults, NoRootIsCopiedThenClearedUnasked)
{
    SaveFixture f;
    f.store->load();
    f.store->removeContext();
    // Loading needs exactly one root row. With two, the bytes are backed up and the store starts
    // over without asking, which leaves one root again.
    sql(f.store->storePath(), "INSERT INTO GameInfo (Z_PK) VALUES (99)"); // two roots
    const auto before = readBytes(f.store->storePath());
    f.store->load();
    EXPECT_TRUE(f.prompts.empty());
    const auto kept = backups(f);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readBytes(f.documents + "/" + kept[0]), before);
    EXPECT_EQ(count(f.store->storePath(), "GameInfo"), 1);
}

TEST(SaveFaults, AMissingFileIsNotCopied)
{
    SaveFixture f;
    f.store->load();
    EXPECT_TRUE(backups(f).empty());
}

TEST(SaveFaults, ThreeBackupsKept)
{
    SaveFixture f;
    f.store->load();
    // Each round deletes the root, so each load makes a backup. The stamps run from 10 to 14 and
    // the newest three are kept, which makes 12 the oldest left.
    for (int i = 0; i < 5; ++i)
    {
        f.store->removeContext();
        sql(f.store->storePath(), "DELETE FROM GameInfo");
        f.store->load();
    }
    EXPECT_EQ(backups(f).size(), 3u);
    EXPECT_EQ(backups(f).front(), "VQZorva.sqlite.bak-20260101T000012Z"); // the first two are gone
}

TEST(SaveFaults, ClearingRemovesLeftoverJournals)
{
    SaveFixture f;
    f.store->load();
    f.store->removeContext();
    // Written while the store is let go, so these stand for files left by an earlier run and not
    // ones in use.
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        writeBytes(f.store->storePath() + suffix, std::vector<uint8_t>(512, 0x11));
    f.store->clearGameData();
    for (const char* suffix : {"-wal", "-shm"})
        EXPECT_NE(access((f.store->storePath() + suffix).c_str(), F_OK), 0) << suffix;
    f.store->removeContext();
    f.store->load();
    EXPECT_TRUE(f.prompts.empty());
    EXPECT_EQ(count(f.store->storePath(), "GameInfo"), 1);
}

// A child killed in the middle of its saves leaves a store that loads.
TEST(SaveFaults, KilledMidSaveLeavesAStoreThatLoads)
{
    // Many songs make each save long, so a kill is more likely to land inside one. The 400 rows
    // expected below are two for each of the 200 songs.
    SaveFixture f(200);
    f.store->load();
    f.store->saveGameDataOnSongComplete();
    // An SQLite connection must not be carried across a fork, so the store is let go before each
    // one, here and at the end of each round.
    f.store->removeContext();
    for (int round = 0; round < 3; ++round)
    {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            f.store->removeContext();
            // Has no exit: the child ends only by the kill, so it never returns into the test
            // runner.
            for (int i = 0;; ++i)
            {
                f.game.experience[0] = i;
                f.game.songs[i % 200].best[0].score = i;
                f.store->saveGameDataOnSongComplete();
            }
        }
        // Waits 40, 77 and 114 ms, so that each round stops the child at a different point.
        usleep(useconds_t(40000 + 37000 * round));
        kill(child, SIGKILL);
        int status = 0;
        // Waits until the child is really gone, and its file locks with it, before the parent
        // opens the store.
        waitpid(child, &status, 0);
        f.prompts.clear();
        f.store->removeContext();
        f.store->load();
        EXPECT_TRUE(f.prompts.empty()) << "round " << round;
        EXPECT_FALSE(f.store->isLoading());
        EXPECT_EQ(count(f.store->storePath(), "HighScoreData"), 400);
        f.store->removeContext();
    }
}

// A store kept after the prompt failed its check: nothing of it reaches the game for the run,
// neither the reload of a quit or restart, nor the avatar's outfit, nor a second full load
// (which would also copy the same bytes again and push an older backup out).
TEST(SaveFaults, AStoreKeptAfterThePromptIsNotReadForTheRun)
{
    SaveFixture f;
    f.store->load();
    f.avatar->applyPending();
    // 100 goes into the file and the game is later set to 5, so a 100 seen after the prompt would
    // mean the kept store had been read.
    f.game.experience[0] = 100;
    f.avatar->worn() = {{"Avatar.Hat", 1, 2}};
    f.store->saveAvatarData();
    f.store->saveGameDataOnSongComplete();
    f.store->removeContext();
    sql(f.store->storePath(), "UPDATE PlayerStats SET guitarSkill=999999");
    f.game.experience[0] = 5;
    f.store->load();
    ASSERT_EQ(f.prompts.size(), 1u);
    f.answer(false);
    ASSERT_TRUE(f.store->refusingSaves());
    f.notifications.clear();
    // Reads nothing, yet still posts gameLoadComplete, so whoever waits for the reload can go on.
    f.store->loadGameData();
    EXPECT_EQ(f.game.experience[0], 5);
    EXPECT_EQ(f.notifications, std::vector<std::string>{"gameLoadComplete"});
    EXPECT_FALSE(f.store->hasGenderAvatarPieces(f.avatar->gender()));
    Vyx::Game::SavedProgress progress;
    EXPECT_FALSE(f.store->readProgress(progress));
    f.prompts.clear();
    f.store->load(); // content packs changed
    EXPECT_TRUE(f.prompts.empty());
    EXPECT_FALSE(f.store->isLoading());
    EXPECT_EQ(f.game.experience[0], 5);
    // Still the one from the first load: the second load made no copy.
    EXPECT_EQ(backups(f).size(), 1u);
}
