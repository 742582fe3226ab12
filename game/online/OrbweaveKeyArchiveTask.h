#pragma once
// The key-archive write of the player statistics ("WriteKeyValuePairsTask"): the pairs are
// copied when it is queued and written under the user ID of the credentials' account name.
// The read ("ReadKeyValuePairsTask") fetches a named player's 255 pairs.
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

class OrbweaveKeyArchiveReadTask : public OrbweaveRemoteTask
{
public:
    static constexpr uint32_t kPairCount = 255;
    // The user name is copied when under 64 characters, "player" otherwise.
    explicit OrbweaveKeyArchiveReadTask(const char* userName);
    int start() override;

    char mUserName[64] = {};
    std::vector<zqKeyValuePair> mPairs = std::vector<zqKeyValuePair>(kPairCount);
};

} // namespace Vyx::Game
