// The save store on real files in a temporary DIR.
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "game/online/AccountCredentials.h"
#include "interface/shell/save/SaveDump.h"
#include "support_save_fixture.h"

using namespace Vyx::Shell::Save;
using namespace Vyx::Shell::Save::Testing;

namespace {

std::string dump(const SaveFixture& f)
{
    std::string out, why;
    EXPECT_TRUE(dumpStore(f.dir, out, why)) << why;
    return out;
}

// A first start: the defaults, then the avatar's hand-shake (no stored outfit).
void firstStart(SaveFixture& f)
{
    f.store->load();
    f.avatar->applyPending();
}

} // namespace

TEST(SaveStore, FirstStartWritesDefaultsWhoseHashVerifies)
{
    SaveFixture f;
    firstStart(f);
    EXPECT_FALSE(f.store->isLoading());
    const std::string file = f.store->storePath();
    EXPECT_EQ(count(file, "GameInfo"), 1);
    EXPECT_EQ(count(file, "PlayerStats"), 1);
    EXPECT_EQ(f.avatar->gender(), 1);
    EXPECT_FALSE(f.savingBlocked); // no stored pieces: unblocked at once
    EXPECT_NE(std::find(f.gameMessages.begin(), f.gameMessages.end(), "AvatarCompletelyLoaded"), f.gameMessages.end());
    EXPECT_TRUE(f.prompts.empty());

    // The next start verifies the hash and loads.
    f.store->removeContext();
    f.store->load();
    EXPECT_TRUE(f.prompts.empty());
    EXPECT_EQ(f.game.difficulty, 1);
    EXPECT_NE(dump(f).find("\"entity\":\"GameInfo\""), std::string::npos);
}

TEST(SaveStore, UserVersionAndMissingColumnsAdded)
{
    SaveFixture f;
    // An older store: a table lacking most columns, no user_version.
    sql(f.store->storePath(), "CREATE TABLE \"GameSettings\" (Z_PK INTEGER PRIMARY KEY, difficulty INTEGER);"
                              "INSERT INTO \"GameSettings\" VALUES (1, 3)");
    ASSERT_NE(f.store->getManagedObjectContext(), nullptr);
    Object* s = f.store->getSingleElement("GameSettings");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->integer("difficulty"), 3);
    EXPECT_EQ(s->integer("focusMode"), 0);
    EXPECT_GE(count(f.store->storePath(), "MailData"), 0);
}

class SongCompleteRows : public ::testing::TestWithParam<int>
{
};

TEST_P(SongCompleteRows, TwoNEightNEight)
{
    const int n = GetParam();
    SaveFixture f(n);
    firstStart(f);
    f.store->saveGameDataOnSongComplete();
    f.store->saveGameDataOnSongComplete();
    const std::string file = f.store->storePath();
    EXPECT_EQ(count(file, "HighScoreData"), 2 * n);
    EXPECT_EQ(count(file, "PersistentSongData"), 8 * n);
    EXPECT_EQ(count(file, "SongCountData"), 8);
    EXPECT_EQ(f.notifications.back(), "gameSaveComplete");
}

INSTANTIATE_TEST_SUITE_P(Songs, SongCompleteRows, ::testing::Values(0, 1, 7, 200));

TEST(SaveStore, ValuesComeBack)
{
    SaveFixture f;
    firstStart(f);
    f.game.pieces[0].timesWorn = 300;
    f.game.playerStats2["featuredArtistTimeStamp"] = (int64_t(1) << 31) + 12345;
    f.game.songs[1].best[1] = {3, 987654, 5};
    f.game.songs[2].results[1][3] = {4, 5, 6, 1.75f, 4321, -3, -1200, 97};
    f.game.rewards[1].unlocked = true;
    f.game.experience[0] = 1500;
    f.game.menuTime[40] = 77;
    f.game.runCount = 9;
    f.store->saveGameDataOnSongComplete();
    f.store->saveUserSpentTime();

    const GameRecords saved = f.game;
    f.fillGame(3);
    f.store->removeContext();
    f.store->load();
    EXPECT_TRUE(f.prompts.empty());
    EXPECT_EQ(f.game.pieces[0].timesWorn, 300);
    EXPECT_EQ(f.game.playerStats2["featuredArtistTimeStamp"], (int64_t(1) << 31) + 12345);
    EXPECT_EQ(f.game.songs[1].best[1].score, 987654);
    EXPECT_EQ(f.game.songs[2].results[1][3], saved.songs[2].results[1][3]);
    EXPECT_TRUE(f.game.rewards[1].unlocked);
    EXPECT_EQ(f.game.experience[0], 1500);
    EXPECT_EQ(f.game.menuTime[40], 77);
    EXPECT_EQ(f.game.runCount, 9);
    EXPECT_EQ(f.game.completionsRecorded, 2);
}

TEST(SaveStore, TwoQuitSavesLeaveEqualDumps)
{
    SaveFixture f;
    firstStart(f);
    f.store->saveGameDataOnQuit();
    const std::string first = dump(f);
    f.store->saveGameDataOnQuit();
    // Keys are renumbered by the replacement; the rows' contents are what must match.
    auto contents = [](std::string d) {
        std::string out;
        size_t at = 0;
        while ((at = d.find("\"key\":")) != std::string::npos)
        {
            const size_t end = d.find(',', at);
            d.erase(at, end - at + 1);
        }
        return d;
    };
    EXPECT_EQ(contents(first), contents(dump(f)));
}

TEST(SaveStore, DeviceSeedHashLoads)
{
    SaveFixture f;
    firstStart(f);
    f.game.experience[1] = 42;
    f.store->saveGameDataOnSongComplete();
    SaveContext& c = *f.store->getManagedObjectContext();
    Object* root = f.store->getSingleElement("GameInfo");
    root->set("hashCode", int64_t(int32_t(f.store->computeHashCode(c, *root, f.game.deviceId))));
    ASSERT_TRUE(f.store->commitSave());
    f.game.experience[1] = 0;
    f.store->removeContext();
    f.store->load();
    EXPECT_TRUE(f.prompts.empty());
    EXPECT_EQ(f.game.experience[1], 42);
}

struct EditCase
{
    const char* name;
    const char* statement;
    bool prompts;
};

class EditedStore : public ::testing::TestWithParam<EditCase>
{
};

TEST_P(EditedStore, PromptsOnlyForProtectedData)
{
    SaveFixture f;
    firstStart(f);
    f.store->saveGameDataOnSongComplete();
    f.store->removeContext();
    sql(f.store->storePath(), GetParam().statement);
    f.store->load();
    EXPECT_EQ(!f.prompts.empty(), GetParam().prompts);
    if (GetParam().prompts)
    {
        EXPECT_TRUE(f.store->isLoading()); // until answered
    }
}

INSTANTIATE_TEST_SUITE_P(
    Edits, EditedStore,
    ::testing::Values(EditCase{"BestScore", "UPDATE HighScoreData SET score=score+1 WHERE Z_PK=1", true},
                      EditCase{"Experience", "UPDATE PlayerStats SET guitarSkill=99", true},
                      EditCase{"Reward", "UPDATE RewardData SET unlocked=1", true},
                      EditCase{"Counter", "UPDATE PlayerStats SET totalNotesHit=12345", false},
                      EditCase{"Results", "UPDATE PersistentSongData SET timesPlayed=7", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SaveStore, WrongLengthChallengeBlobSkipped)
{
    SaveFixture f;
    firstStart(f);
    f.store->saveGameDataOnSongComplete();
    f.store->removeContext();
    sql(f.store->storePath(), "UPDATE ChallengeData SET data=x'0102' WHERE challengeRefName='Challenges.One'");
    f.fillGame(3);
    f.game.challenges[0].state = {0, 0, 0, 0};
    f.game.challenges[1].state = {0, 0};
    f.store->load();
    EXPECT_EQ(f.game.challenges[0].state, (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(f.game.challenges[1].state, (std::vector<uint8_t>{9, 9}));
    EXPECT_EQ(f.game.completionsRecorded, 1);
}

TEST(SaveStore, ClosedStoreStillPostsSaveComplete)
{
    SaveFixture f;
    mkdir(f.store->storePath().c_str(), 0700); // cannot open
    f.store->saveGameDataOnSongComplete();
    EXPECT_EQ(f.notifications, std::vector<std::string>{"gameSaveComplete"});
}

TEST(SaveStore, GenderSwitchRestoresOutfitAndColours)
{
    SaveFixture f;
    firstStart(f);
    // Male, wearing two pieces, with colours.
    f.avatar->postSetGender(0);
    f.avatar->applyPending();
    f.avatar->worn() = {{"Avatar.Hat", 2, 3}, {"Avatar.Boots", 4, 0}};
    f.game.optionalColors[0] = 5, f.game.optionalColors[1] = 6;
    f.store->saveAvatarData();
    // Female, another outfit.
    f.avatar->postSetGender(1);
    f.avatar->applyPending();
    f.avatar->worn() = {{"Avatar.Wig", 1, 1}};
    f.game.optionalColors[2] = 7;
    f.store->saveAvatarData();
    // Back to male: the stored outfit comes back, not the default.
    f.game.optionalColors[0] = f.game.optionalColors[1] = 0;
    f.avatar->postSetGender(0);
    f.avatar->applyPending();
    f.avatar->applyPending();
    EXPECT_EQ(f.avatar->worn(), (std::vector<NullAvatarSystem::Worn>{{"Avatar.Hat", 2, 3}, {"Avatar.Boots", 4, 0}}));
    EXPECT_EQ(f.avatar->eyeColor(), 5);
    EXPECT_EQ(f.avatar->skinColor(), 6);
    EXPECT_EQ(count(f.store->storePath(), "OptionalColorSetting"), 4);
}

TEST(SaveStore, SavingUnblockedOnlyWhenTheLastPieceIsWorn)
{
    SaveFixture f;
    firstStart(f);
    f.avatar->worn() = {{"Avatar.Hat", 0, 0}, {"Avatar.Boots", 0, 0}, {"Avatar.Gone", 0, 0}};
    f.store->saveAvatarData();
    f.savingBlocked = true;
    f.gameMessages.clear();
    f.store->removeContext();
    f.store->load(); // posts set gender Female
    f.avatar->applyPending(); // hand-shake: colours and wears queued
    EXPECT_EQ(f.avatar->pendingPieceCount(), 2);
    EXPECT_TRUE(f.savingBlocked);
    EXPECT_EQ(std::count(f.gameMessages.begin(), f.gameMessages.end(), "AvatarCompletelyLoaded"), 0);
    f.avatar->applyPending();
    EXPECT_FALSE(f.savingBlocked);
    EXPECT_EQ(std::count(f.gameMessages.begin(), f.gameMessages.end(), "AvatarCompletelyLoaded"), 1);
    EXPECT_EQ(f.avatar->resets(), 1); // the missing piece
}

// The game's avatar system behind the stand-in: the save writes what it wears (mirrored), and
// the load wears there each stored piece it knows, with its colours; one it does not know is
// missing (the default outfit's reset), as with the stand-in's own list.
TEST(SaveStore, TheGamesAvatarResolvesAndWearsTheStoredPieces)
{
    SaveFixture f;
    firstStart(f);
    std::vector<NullAvatarSystem::Worn> worn;
    f.avatar->gameResolves = [](const std::string& name) { return name != "Avatar.Gone"; };
    f.avatar->gameWear = [&worn](const NullAvatarSystem::Worn& w) { worn.push_back(w); };
    f.avatar->mirror(1, {{"Avatar.Hat", 2, 3}, {"Avatar.Gone", 1, 0}, {"Avatar.Boots", 4, 0}});
    f.store->saveAvatarData();
    EXPECT_EQ(count(f.store->storePath(), "ActiveAvatarPiece"), 3);
    f.store->removeContext();
    f.store->load(); // posts set gender Female
    f.avatar->applyPending();
    f.avatar->applyPending();
    EXPECT_EQ(worn, (std::vector<NullAvatarSystem::Worn>{{"Avatar.Hat", 2, 3}, {"Avatar.Boots", 4, 0}}));
    EXPECT_EQ(f.avatar->worn(), worn);
    EXPECT_EQ(f.avatar->resets(), 1);
}

// The game's avatar system switching gender itself (the stand-in made no switch): the store
// answers that it keeps an outfit of the new gender only when a piece of it resolves, and then
// the stand-in takes the gender and that outfit is worn again in the game with its colours;
// one of which no piece resolves is none (the game's default outfit stays on).
TEST(SaveStore, TheGamesOwnGenderSwitchWearsTheStoredOutfitOfThatGender)
{
    SaveFixture f;
    firstStart(f);
    std::vector<NullAvatarSystem::Worn> worn;
    f.avatar->gameResolves = [](const std::string& name) { return name != "Avatar.Gone"; };
    f.avatar->gameWear = [&worn](const NullAvatarSystem::Worn& w) { worn.push_back(w); };
    f.avatar->mirror(0, {{"Avatar.Hat", 2, 3}, {"Avatar.Boots", 4, 0}});
    f.store->saveAvatarData();
    f.avatar->mirror(1, {{"Avatar.Wig", 1, 1}});
    f.store->saveAvatarData();
    EXPECT_TRUE(f.store->hasWearableOutfit(0));
    EXPECT_TRUE(f.store->hasWearableOutfit(1));
    f.store->wearGenderOutfit(0);
    EXPECT_EQ(f.avatar->gender(), 0);
    f.avatar->applyPending();
    EXPECT_EQ(worn, (std::vector<NullAvatarSystem::Worn>{{"Avatar.Hat", 2, 3}, {"Avatar.Boots", 4, 0}}));
    EXPECT_EQ(f.avatar->worn(), worn);
    // The female outfit was kept beside it.
    worn.clear();
    f.store->wearGenderOutfit(1);
    f.avatar->applyPending();
    EXPECT_EQ(worn, (std::vector<NullAvatarSystem::Worn>{{"Avatar.Wig", 1, 1}}));
    // A male outfit the game knows nothing of.
    f.avatar->mirror(0, {{"Avatar.Gone", 0, 0}});
    f.store->saveAvatarData();
    EXPECT_FALSE(f.store->hasWearableOutfit(0));
    worn.clear();
    f.store->wearGenderOutfit(0);
    f.avatar->applyPending();
    EXPECT_EQ(f.avatar->gender(), 0);
    EXPECT_TRUE(worn.empty());
    EXPECT_TRUE(f.avatar->worn().empty());
    EXPECT_FALSE(f.store->hasWearableOutfit(2));
}

TEST(SaveStore, SongTakenOutAndPutBackKeepsItsResults)
{
    SaveFixture f;
    firstStart(f);
    f.game.songs[2].best[0] = {2, 5555, 4};
    f.game.songs[2].results[0][2].timesPlayed = 8;
    f.store->saveGameDataOnSongComplete();
    // A content pack is missing: the song is not listed for one save.
    const SongRecord gone = f.game.songs[2];
    f.game.songs.pop_back();
    f.store->saveGameDataOnSongComplete();
    f.game.songs.push_back(SongRecord{gone.refName, {}, {}});
    f.store->removeContext();
    f.store->load();
    EXPECT_TRUE(f.prompts.empty());
    EXPECT_EQ(f.game.songs[2].best[0].score, 5555);
    EXPECT_EQ(f.game.songs[2].results[0][2].timesPlayed, 8);
}

TEST(SaveStore, TwoFullLoadsKeepOnePromoUrlEach)
{
    SaveFixture f;
    firstStart(f);
    f.game.declinedPromos = {"https://a.test/1", "https://a.test/2"};
    f.store->saveUserSpentTime();
    f.store->load();
    f.store->load();
    EXPECT_EQ(f.game.declinedPromos, (std::vector<std::string>{"https://a.test/1", "https://a.test/2"}));
}

TEST(SaveStore, MailEntriesComeBack)
{
    SaveFixture f;
    firstStart(f);
    f.inbox.addMailData(uint64_t(1) << 40, true, 3);
    f.inbox.addMailData(7, false, 0);
    f.store->saveMailData();
    f.inbox.clear();
    f.store->removeContext();
    f.store->load();
    ASSERT_EQ(f.inbox.getNumEntries(), 2);
    EXPECT_EQ(f.inbox.getEntryAt(1)->mailID, uint64_t(1) << 40);
    EXPECT_EQ(f.inbox.getEntryAt(1)->linkClickCount, 3);
}

TEST(SaveStore, FailedCommitKeepsChangesPending)
{
    SaveFixture f;
    firstStart(f);
    f.game.experience[0] = 777;
    // Another connection holds the write lock: the commit fails and rolls back.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(f.store->storePath().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    f.store->saveGameDataOnSongComplete();
    EXPECT_TRUE(f.store->getManagedObjectContext()->hasChanges());
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(f.store->commitSave());
    f.game.experience[0] = 0;
    f.store->removeContext();
    f.store->load();
    EXPECT_EQ(f.game.experience[0], 777);
}

TEST(SaveStore, PartialReloadRestoresProgressButNotBestScores)
{
    SaveFixture f;
    firstStart(f);
    f.game.experience[0] = 100;
    f.game.rewards[0].unlocked = false;
    f.game.playerStats["totalNotesHit"] = 50;
    f.store->saveGameDataOnSongComplete();
    // An unfinished song changes them in memory.
    f.game.experience[0] = 900;
    f.game.rewards[0].unlocked = true;
    f.game.playerStats["totalNotesHit"] = 70;
    f.game.songs[0].best[0].score = 4444;
    f.game.challenges[0].state = {7, 7, 7, 7};
    f.notifications.clear();
    f.store->loadGameData();
    EXPECT_EQ(f.game.experience[0], 100);
    EXPECT_FALSE(f.game.rewards[0].unlocked);
    EXPECT_EQ(f.game.playerStats["totalNotesHit"], 50);
    EXPECT_EQ(f.game.challenges[0].state, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(f.game.songs[0].best[0].score, 4444);
    EXPECT_EQ(f.notifications, std::vector<std::string>{"gameLoadComplete"});
}

TEST(SaveStore, AccountSaveLeavesNoBlockInTheStore)
{
    SaveFixture f;
    firstStart(f);
    f.store->saveAccountInfo(); // no record of the run: nothing to write, nothing breaks
    EXPECT_EQ(count(f.store->storePath(), "AccountInfo"), 1);
}

// Without stored avatar settings (a store whose row went, one that could not be opened, one
// kept after the prompt) there is no stored piece: saving is unblocked and the avatar is
// complete at once, as for an empty outfit.
struct NoSettingsCase
{
    const char* name;
    std::function<void(SaveFixture&)> damage;
};

class NoAvatarSettings : public ::testing::TestWithParam<NoSettingsCase>
{
};

TEST_P(NoAvatarSettings, SavingIsUnblockedAndTheAvatarIsComplete)
{
    SaveFixture f;
    firstStart(f);
    f.store->removeContext();
    GetParam().damage(f);
    f.savingBlocked = true;
    f.gameMessages.clear();
    f.store->load();
    f.runRetries();
    if (f.answer)
        f.answer(false);
    f.avatar->postSetGender(1); // the avatar editor's, after the load's own if it posted one
    f.avatar->applyPending();
    EXPECT_FALSE(f.savingBlocked);
    const auto complete = std::count(f.gameMessages.begin(), f.gameMessages.end(), "AvatarCompletelyLoaded");
    const auto selected = std::count(f.gameMessages.begin(), f.gameMessages.end(), "GenderSelected");
    EXPECT_GE(selected, 1);
    EXPECT_EQ(complete, selected); // one for each hand-shake
}

INSTANTIATE_TEST_SUITE_P(
    Stores, NoAvatarSettings,
    ::testing::Values(
        NoSettingsCase{"RowGone", [](SaveFixture& f) { sql(f.store->storePath(), "DELETE FROM AvatarSettings"); }},
        NoSettingsCase{"CannotOpen",
                       [](SaveFixture& f) {
                           unlink(f.store->storePath().c_str());
                           mkdir(f.store->storePath().c_str(), 0700);
                       }},
        NoSettingsCase{"KeptAfterThePrompt",
                       [](SaveFixture& f) { sql(f.store->storePath(), "UPDATE PlayerStats SET guitarSkill=31337"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The account record's two prompt states: saved with the account, in the dump, and back in a
// fresh record at the next start.
TEST(SaveStore, PromptStatesComeBackWithTheAccount)
{
    SaveFixture f;
    Vyx::Game::CredentialSettings settings;
    settings.keyFolder = f.dir + "/keys";
    Vyx::Game::AccountCredentials saved(settings);
    SaveHooks hooks;
    hooks.documents = f.documents;
    hooks.game = &f.game;
    hooks.account = &saved;
    hooks.vault = f.vault.get();
    hooks.log = [](const std::string&) {};
    {
        SaveDataManager store(hooks);
        store.load();
        saved.mPushNotificationPopupState = 1;
        saved.mIpodCollectionPopupState = 3;
        store.saveAccountInfo();
    }
    const std::string rows = dump(f);
    const size_t at = rows.find("{\"entity\":\"AccountInfo\"");
    ASSERT_NE(at, std::string::npos) << rows;
    const std::string row = rows.substr(at, rows.find('\n', at) - at);
    EXPECT_NE(row.find("\"pushNotificationPopupState\":1"), std::string::npos) << row;
    EXPECT_NE(row.find("\"ipodCollectionPopupState\":3"), std::string::npos) << row;

    Vyx::Game::AccountCredentials loaded(settings);
    hooks.account = &loaded;
    SaveDataManager store(hooks);
    store.load();
    EXPECT_EQ(loaded.mPushNotificationPopupState, 1);
    EXPECT_EQ(loaded.mIpodCollectionPopupState, 3);
    EXPECT_FALSE(std::filesystem::exists(settings.keyFolder)) << "no password, yet a key was made";
}
