#pragma once
// The leaderboard tasks: reads of 30 rows (by rank, by rating, around a player, by players)
// and the write of the player's rows. Rows are VQStatInfo: the SDK's row with the title's
// signed 32-bit value after it, both ways on the wire (0 in every row the game writes).
#include <cstdint>
#include <vector>

#include "game/online/OrbweaveTask.h"
#include "online/zqCore/zqMemory/zqMemory.h"
#include "online/zqLobby/zqStats/zqStats.h"

namespace Vyx::Game {

class VQStatInfo : public zqStatsInfo
{
public:
    ZQ_MEMORY_OPERATORS
    VQStatInfo() = default;
    explicit VQStatInfo(int64_t rating) { m_rating = rating; }
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override;
    uint32_t sizeOf() const override { return uint32_t(sizeof(VQStatInfo)); }
    bool serialize(zqByteBuffer& buffer) const override;

    int32_t mTitleValue = 0;
};

class OrbweaveStatsRemoteTask : public OrbweaveRemoteTask
{
public:
    explicit OrbweaveStatsRemoteTask(uint32_t leaderboardID) : mLeaderboardID(leaderboardID) {}
    uint32_t mLeaderboardID;
};

class OrbweaveStatsReadRemoteTask : public OrbweaveStatsRemoteTask
{
public:
    static constexpr uint32_t kRowCount = 30;
    using OrbweaveStatsRemoteTask::OrbweaveStatsRemoteTask;
    VQStatInfo mRows[kRowCount];
};

class OrbweaveStatsReadLeadersRemoteTask : public OrbweaveStatsReadRemoteTask
{
public:
    enum Order : int32_t
    {
        BY_RANK = 0,
        BY_RATING = 1,
    };
    OrbweaveStatsReadLeadersRemoteTask(uint32_t leaderboardID, Order order, uint32_t firstRank)
        : OrbweaveStatsReadRemoteTask(leaderboardID), mOrder(order), mFirstRank(firstRank)
    {
    }
    int start() override;

    Order mOrder;
    uint32_t mFirstRank;
};

class OrbweaveStatsReadPivotRemoteTask : public OrbweaveStatsReadRemoteTask
{
public:
    OrbweaveStatsReadPivotRemoteTask(uint32_t leaderboardID, uint64_t pivotUserID)
        : OrbweaveStatsReadRemoteTask(leaderboardID), mPivotUserID(pivotUserID)
    {
    }
    int start() override;

    uint64_t mPivotUserID;
};

class OrbweaveStatsReadByIDRemoteTask : public OrbweaveStatsReadRemoteTask
{
public:
    OrbweaveStatsReadByIDRemoteTask(uint32_t leaderboardID, std::vector<uint64_t> userIDs)
        : OrbweaveStatsReadRemoteTask(leaderboardID), mUserIDs(std::move(userIDs))
    {
    }
    int start() override;

    std::vector<uint64_t> mUserIDs;
};

// Owns its rows from construction on: row i is written to board i under the given user.
class OrbweaveStatsWriteRemoteTask : public OrbweaveStatsRemoteTask
{
public:
    OrbweaveStatsWriteRemoteTask(const uint32_t* leaderboardIDs, VQStatInfo* const* rows, int32_t count,
                                 uint64_t userID);
    ~OrbweaveStatsWriteRemoteTask() override;
    int start() override;
    // The board of the first row, -1 without rows: which board a finished write was for.
    int64_t getLeaderboardID() const;

    std::vector<VQStatInfo*> mRows;
};

// The rows a refused write was handed: each non-null one of the count is destroyed.
void destroyStatRows(VQStatInfo* const* rows, int32_t count);

} // namespace Vyx::Game
