#pragma once
// Shared by the small lobby services' tests (friends, teams, matchmaking, title utilities).
#include <string>
#include <vector>

#include "online/zqLobby/tests/lobby_fixture.h"
#include "online/zqLobby/zqStats/tests/service_bytes.h"

namespace smalltest {

// A String parameter in hex: its tag, its bytes and the terminator.
inline std::string text(const std::string& s)
{
    return "10" + servicetest::toHex(std::vector<uint8_t>(s.begin(), s.end())) + "00";
}

// Pumps the lobby until the task ends; true when it ended done.
inline bool waitDone(lobbytest::Lobby& lobby, zqReference<zqRemoteTask>& t)
{
    return t && lobby.pumpUntil([&] { return t->getStatus() != ZQ_PENDING; }) && t->getStatus() == ZQ_DONE;
}

} // namespace smalltest
