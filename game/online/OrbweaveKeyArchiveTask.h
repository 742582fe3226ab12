#pragma once
// The key-archive write of the player statistics ("WriteKeyValuePairsTask"): the pairs are
// copied when it is queued and written under the user ID of the credentials' account name.
#include <cstdint>
#include <string>
#include <vector>

#include "game/core/OnlineServices.h"
#include "game/online/OrbweaveTask.h"
#include "online/zqLobby/zqKeyArchive/zqKeyArchive.h"

namespace Vyx::Game {

class OrbweaveKeyArchiveWriteTask : public OrbweaveRemoteTask
{
public:
    OrbweaveKeyArchiveWriteTask(const char* name, const KeyValuePair* pairs, int32_t count);
    int start() override;

private:
    std::string _name;
    std::vector<zqKeyValuePair> _pairs;
};

} // namespace Vyx::Game
