/*
 * Fills a table of callable slots with lambdas that reach the online singletons, and hands that
 * one table to the leaderboard and name screens. The lambdas look their singleton up on every call
 * instead of keeping a pointer, so the table may be built before the singletons exist. A missing
 * singleton gives an empty name, false or task ID 0, or makes the call do nothing.
 */
#include "interface/online/boards/BoardServices.h"

#include <cstring>

#include "game/online/AccountCredentials.h"
#include "game/online/OrbweaveManager.h"
#include "game/online/OrbweaveTaskManager.h"
#include "game/online/OrbweaveUploadQueue.h"
#include "interface/shell/GameThreadHost.h"
#include "interface/shell/SaveDataBridge.h"

namespace Vyx::Online {

namespace {

BoardServices defaults()
{
    using Game::AccountCredentials;
    using Game::OrbweaveTaskManager;
    BoardServices s;
    s.userName = [] {
        const AccountCredentials* account = AccountCredentials::getInstance();
        return std::string(account ? account->getAccountName() : "");
    };
    s.anonymous = [] {
        const AccountCredentials* account = AccountCredentials::getInstance();
        return account && account->mAnonymousAccount;
    };
    s.readAroundPlayer = [](uint32_t board, const std::string& name) -> uint32_t {
        OrbweaveTaskManager* tasks = OrbweaveTaskManager::getInstance();
        return tasks ? tasks->startReadLeaderboardByPivotTask(board, name.c_str()) : 0;
    };
    s.readFromRank = [](uint32_t board, uint32_t firstRank) -> uint32_t {
        OrbweaveTaskManager* tasks = OrbweaveTaskManager::getInstance();
        return tasks ? tasks->startReadLeaderboardByRankTask(board, firstRank) : 0;
    };
    s.createAccount = []() -> uint32_t {
        OrbweaveTaskManager* tasks = OrbweaveTaskManager::getInstance();
        return tasks ? tasks->startCreateAccountTask() : 0;
    };
    s.deleteAccount = [](const std::string& name) -> uint32_t {
        OrbweaveTaskManager* tasks = OrbweaveTaskManager::getInstance();
        const AccountCredentials* account = AccountCredentials::getInstance();
        if (!tasks || !account)
            return 0;
        char password[AccountCredentials::kPasswordCapacity];
        // The stored password is opened into a stack buffer that lasts only for this call, so the
        // task must not keep the pointer. Without an opened password no task starts and the ID is
        // 0.
        const char* opened = account->getPassword(password, sizeof password);
        const uint32_t id = opened ? tasks->startDeleteAccountTask(name.c_str(), opened) : 0;
        // Wiped on both outcomes; explicit_bzero is used because a compiler may drop a plain
        // memset on a buffer that is not read again.
        explicit_bzero(password, sizeof password);
        return id;
    };
    s.disconnect = [] {
        if (Game::OrbweaveManager* manager = Game::OrbweaveManager::getInstance())
            manager->disconnect();
    };
    s.login = [] {
        if (Game::OrbweaveManager* manager = Game::OrbweaveManager::getInstance())
            manager->login();
    };
    s.queueAllSongScores = [] {
        if (Game::OrbweaveUploadQueue* queue = Game::OrbweaveUploadQueue::getInstance())
            queue->queueAllSongScores();
    };
    s.saveAccountInfo = [] {
        Shell::GameThreadHost* host = Shell::GameThreadHost::instance();
        if (Shell::SaveDataBridge* bridge = host ? host->saveBridge() : nullptr)
            bridge->saveAccountInfo();
    };
    return s;
}

} // namespace

BoardServices& boardServices()
{
    // Built on the first call and returned by reference, so a slot replaced through it is what
    // later callers get.
    static BoardServices services = defaults();
    return services;
}

// Assigns into the same object, so references already taken from boardServices() stay valid and
// see the defaults again.
void resetBoardServices() { boardServices() = defaults(); }

} // namespace Vyx::Online
