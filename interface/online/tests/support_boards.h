#pragma once
// The leaderboard screens' stage: the song world (sample data, screens on a navigation
// controller, pop-ups and posts recorded) with the online screens registered, the board
// services answering from the test (reads recorded with the IDs they got) and read results
// delivered as the task manager delivers them: a read task's notification with the task.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/online/AccountCredentials.h"
#include "game/online/OrbweaveStatsTasks.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/online/OnlineScreens.h"
#include "interface/online/boards/BoardServices.h"
#include "interface/online/boards/LeaderboardNameViewController.h"
#include "interface/play/tests/support_song_world.h"

namespace Vyx::Online::Test {

struct Row
{
    std::string name;
    int32_t rank = 0;
    int32_t score = 0;
};

// Rows named "rival01"… ranked from `firstRank` with falling scores, the player's at `own`.
inline std::vector<Row> ladder(int32_t count, int32_t firstRank, int32_t own, const std::string& player)
{
    std::vector<Row> rows;
    for (int32_t i = 0; i < count; ++i)
    {
        char name[16];
        std::snprintf(name, sizeof name, "rival%02d", firstRank + i);
        rows.push_back({i == own ? player : name, firstRank + i, 100000 - 1000 * (firstRank + i)});
    }
    return rows;
}

struct BoardWorld : Play::Test::SongWorld
{
    std::string user = "player13";
    bool anonymous = false;
    bool online = true;
    uint32_t lastId = 0;
    // "around BOARD NAME" and "rank BOARD FIRST", each with the ID it got.
    std::vector<std::string> reads;
    std::vector<uint32_t> readIds;
    std::vector<std::string> deleted;
    int creates = 0, reUploads = 0, saves = 0, disconnects = 0, logins = 0;

    BoardWorld()
    {
        registerOnlineClasses();
        BoardServices& s = boardServices();
        s.userName = [this] { return user; };
        s.anonymous = [this] { return anonymous; };
        s.readAroundPlayer = [this](uint32_t board, const std::string& name) {
            return read("around " + std::to_string(board) + " " + name);
        };
        s.readFromRank = [this](uint32_t board, uint32_t first) {
            return read("rank " + std::to_string(board) + " " + std::to_string(first));
        };
        s.createAccount = [this]() -> uint32_t {
            ++creates;
            return online ? ++lastId : 0;
        };
        s.deleteAccount = [this](const std::string& name) -> uint32_t {
            deleted.push_back(name);
            return online ? ++lastId : 0;
        };
        s.disconnect = [this] { ++disconnects; };
        s.login = [this] { ++logins; };
        s.queueAllSongScores = [this] { ++reUploads; };
        s.saveAccountInfo = [this] { ++saves; };
    }
    ~BoardWorld()
    {
        navigation->setViewControllers({std::make_shared<Kit::ViewController>()}, false);
        passes(2);
        PendingNameChange::forgetAll();
        resetBoardServices();
    }

    uint32_t read(const std::string& what)
    {
        reads.push_back(what);
        const uint32_t id = online ? ++lastId : 0;
        readIds.push_back(id);
        return id;
    }

    // A read's Done notification for that task ID, with a task holding the rows.
    void deliverRead(uint32_t id, const std::vector<Row>& rows,
                     const char* name = "OrbweaveGetReadLeaderboardByPivotTaskDone")
    {
        Game::OrbweaveStatsReadPivotRemoteTask task(0, 0);
        task.mTaskId = id;
        task.mResultCount = uint32_t(rows.size());
        for (size_t i = 0; i < rows.size() && i < Game::OrbweaveStatsReadRemoteTask::kRowCount; ++i)
        {
            Game::VQStatInfo& r = task.mRows[i];
            std::strncpy(r.m_entityName, rows[i].name.c_str(), sizeof r.m_entityName - 1);
            r.m_rank = uint64_t(rows[i].rank);
            r.m_rating = rows[i].score;
        }
        post(name, id, &task);
    }
    static void post(const std::string& name, uint32_t id, Game::OrbweaveTask* task)
    {
        Kit::NotificationCentre::defaultCentre().post(
            name, nullptr, Kit::UserInfo{{"taskId", int64_t(id)}, {"taskPointer", static_cast<void*>(task)}});
    }
};

// The credentials of the run in a folder of their own, holding an anonymous account.
struct CredentialsUse
{
    CredentialsUse()
    {
        char pattern[] = "/tmp/vq_boards_XXXXXX";
        const char* made = ::mkdtemp(pattern);
        folder = made ? made : "";
        Game::CredentialSettings settings;
        settings.keyFolder = folder;
        account = Game::AccountCredentials::create(settings);
        account->setAccountName("20260101123456");
        account->setPassword("0123456789abcdef0123456789abcdef01234567");
        account->mAnonymousAccount = true;
        account->mValidAccount = true;
    }
    ~CredentialsUse()
    {
        Game::AccountCredentials::destroy();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    CredentialsUse(const CredentialsUse&) = delete;
    CredentialsUse& operator=(const CredentialsUse&) = delete;
    std::string folder;
    Game::AccountCredentials* account = nullptr;
};

} // namespace Vyx::Online::Test
