#pragma once
// What the leaderboard and name screens ask of the online layer, in one place: the account's
// name and flags, the board reads, the account creation and deletion, the connection's drop
// and log-in, the full re-upload and the account's save. The defaults call the run's task
// manager, connection manager, upload queue, credentials and save bridge; tests replace them.
// Main thread.
#include <cstdint>
#include <functional>
#include <string>

namespace Vyx::Online {

struct BoardServices
{
    // The credentials' user name ("" without credentials) and anonymous flag.
    std::function<std::string()> userName;
    std::function<bool()> anonymous;
    // The read task's ID, 0 when none was started.
    std::function<uint32_t(uint32_t board, const std::string& userName)> readAroundPlayer;
    std::function<uint32_t(uint32_t board, uint32_t firstRank)> readFromRank;
    std::function<uint32_t()> createAccount;
    // The account of that name with the stored password.
    std::function<uint32_t(const std::string& name)> deleteAccount;
    std::function<void()> disconnect, login;
    std::function<void()> queueAllSongScores;
    std::function<void()> saveAccountInfo;
};

BoardServices& boardServices();
void resetBoardServices();

} // namespace Vyx::Online
