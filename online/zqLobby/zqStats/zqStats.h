#pragma once
// The stats service: leaderboard rows written, read and deleted through lobby service 4,
// arbitrated-session writes through service 19 and rows tied to stored files through 22.
#include <cstdint>

#include "online/zqLobby/zqMatchMaking/zqSessionRecords.h"
#include "online/zqLobby/zqRemoteTaskManager/zqRemoteTaskManager.h"

inline constexpr uint8_t ZQ_SERVICE_STATS = 4;
inline constexpr uint8_t ZQ_SERVICE_ARBITRATED_STATS = 19;
inline constexpr uint8_t ZQ_SERVICE_FILE_STATS = 22;
inline constexpr uint32_t ZQ_STATS_NAME_SIZE = 64;

// Something a stats write carries: it writes itself into the request.
class zqStatsWritable
{
public:
    virtual ~zqStatsWritable() = default;
    virtual bool serialize(zqByteBuffer& buffer) const = 0;
};

// One leaderboard row. A write sends the board, entity, write type and rating; a read fills
// entity, rating, rank, name and the extra value. Titles derive and append their fields in
// both directions.
class zqStatsInfo : public zqResultRecord, public zqStatsWritable
{
public:
    zqStatsInfo() = default;
    zqStatsInfo(uint32_t leaderboardID, uint64_t entityID, int64_t rating, uint8_t writeType = 1)
        : m_leaderboardID(leaderboardID), m_entityID(entityID), m_writeType(writeType), m_rating(rating)
    {
    }
    bool deserialize(const zqReference<zqByteBuffer>& buffer) override;
    uint32_t sizeOf() const override { return uint32_t(sizeof(zqStatsInfo)); }
    bool serialize(zqByteBuffer& buffer) const override;

    uint32_t m_leaderboardID = 0;
    uint64_t m_entityID = 0;
    uint8_t m_writeType = 1;
    int64_t m_rating = 0;
    uint64_t m_rank = 0;
    char m_entityName[ZQ_STATS_NAME_SIZE] = {};
    uint32_t m_extraValue = 0;
};

class zqStats
{
public:
    ZQ_MEMORY_OPERATORS
    explicit zqStats(zqRemoteTaskManager* manager) : m_manager(manager) {}

    // records: count rows of one type, stepped by their sizeOf.
    void writeStats(zqReference<zqRemoteTask>& task, const zqStatsInfo* records, uint32_t count);
    void deleteStats(zqReference<zqRemoteTask>& task, uint32_t leaderboardID);

    void readStatsByEntityID(zqReference<zqRemoteTask>& task, uint32_t leaderboardID, const uint64_t* entityIDs,
                             uint32_t count, zqStatsInfo* results);
    void readStatsByEntityID(zqReference<zqRemoteTask>& task, uint32_t leaderboardID, const uint64_t* entityIDs,
                             uint32_t count, zqStatsInfo** results);
    void readStatsByRank(zqReference<zqRemoteTask>& task, uint32_t leaderboardID, uint64_t firstRank,
                         uint32_t maxResults, zqStatsInfo* results);
    void readStatsByRank(zqReference<zqRemoteTask>& task, uint32_t leaderboardID, uint64_t firstRank,
                         uint32_t maxResults, zqStatsInfo** results);
    void readStatsByPivot(zqReference<zqRemoteTask>& task, uint32_t leaderboardID, uint64_t pivotEntityID,
                          uint32_t maxResults, zqStatsInfo* results);
    void readStatsByPivot(zqReference<zqRemoteTask>& task, uint32_t leaderboardID, uint64_t pivotEntityID,
                          uint32_t maxResults, zqStatsInfo** results);
    void readStatsByRating(zqReference<zqRemoteTask>& task, uint32_t leaderboardID, int64_t rating,
                           uint32_t maxResults, zqStatsInfo* results);
    void readStatsByRating(zqReference<zqRemoteTask>& task, uint32_t leaderboardID, int64_t rating,
                           uint32_t maxResults, zqStatsInfo** results);

    void startArbitratedSession(zqReference<zqRemoteTask>& task, const zqSessionID& session, zqResultRecord* result);
    void startArbitratedSession(zqReference<zqRemoteTask>& task, const zqSessionID& session,
                                zqResultRecord** result);
    void writeArbitratedStats(zqReference<zqRemoteTask>& task, uint32_t value, const zqSessionID& session,
                              const zqStatsWritable& summary, const zqStatsWritable* const* items, uint32_t count);

    void deleteFileStats(zqReference<zqRemoteTask>& task, uint64_t fileID, uint32_t leaderboardID);
    void deleteFileAndStats(zqReference<zqRemoteTask>& task, uint64_t fileID, const uint32_t* leaderboardIDs,
                            uint32_t count);

private:
    zqRemoteTaskManager* m_manager;
};
