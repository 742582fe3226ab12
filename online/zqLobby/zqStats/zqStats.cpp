#include "online/zqLobby/zqStats/zqStats.h"

#include "online/zqLobby/zqRemoteTaskManager/zqServiceRequest.h"

namespace {
const char* const kChannel = "stats";

bool header(zqByteBuffer& b, uint8_t service, uint8_t task)
{
    return zqTaskRequestBuffer::writeTaskHeader(b, service, task);
}

zqResultRecord** asRecords(zqStatsInfo** results)
{
    return reinterpret_cast<zqResultRecord**>(results);
}
} // namespace

bool zqStatsInfo::serialize(zqByteBuffer& buffer) const
{
    return buffer.write(m_leaderboardID) && buffer.write(m_entityID) &&
           buffer.write(static_cast<unsigned char>(m_writeType)) && buffer.write(m_rating);
}

bool zqStatsInfo::deserialize(const zqReference<zqByteBuffer>& buffer)
{
    if (buffer->read(m_entityID) && buffer->read(m_rating) && buffer->read(m_rank) &&
        buffer->readString(m_entityName, ZQ_STATS_NAME_SIZE) && buffer->read(m_extraValue))
        return true;
    ZQ_LOG_ERR("statsInfo", "Deserialization failed");
    return false;
}

void zqStats::writeStats(zqReference<zqRemoteTask>& task, const zqStatsInfo* records, uint32_t count)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task, [&](zqByteBuffer& b) {
        if (count && !records)
            return false;
        bool ok = header(b, ZQ_SERVICE_STATS, 1);
        const uint32_t step = count ? records->sizeOf() : 0;
        for (uint32_t i = 0; ok && i < count; ++i)
            ok = reinterpret_cast<const zqStatsInfo*>(reinterpret_cast<const char*>(records) + size_t(i) * step)
                     ->serialize(b);
        return ok;
    });
}

void zqStats::deleteStats(zqReference<zqRemoteTask>& task, uint32_t leaderboardID)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task, [&](zqByteBuffer& b) {
        return header(b, ZQ_SERVICE_STATS, 2) && b.write(leaderboardID);
    });
}

namespace {
// Board, then one UInt64 per entity with no count in front.
auto byEntity(uint32_t leaderboardID, const uint64_t* ids, uint32_t count)
{
    return [=](zqByteBuffer& b) {
        if (count && !ids)
            return false;
        bool ok = header(b, ZQ_SERVICE_STATS, 3) && b.write(leaderboardID);
        for (uint32_t i = 0; ok && i < count; ++i)
            ok = b.write(ids[i]);
        return ok;
    };
}

template <typename T> auto byValue(uint8_t task, uint32_t leaderboardID, T value, uint32_t maxResults)
{
    return [=](zqByteBuffer& b) {
        return header(b, ZQ_SERVICE_STATS, task) && b.write(leaderboardID) && b.write(value) && b.write(maxResults);
    };
}
} // namespace

void zqStats::readStatsByEntityID(zqReference<zqRemoteTask>& task, uint32_t leaderboardID, const uint64_t* entityIDs,
                                  uint32_t count, zqStatsInfo* results)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task, byEntity(leaderboardID, entityIDs, count),
                         results, count);
}

void zqStats::readStatsByEntityID(zqReference<zqRemoteTask>& task, uint32_t leaderboardID, const uint64_t* entityIDs,
                                  uint32_t count, zqStatsInfo** results)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task, byEntity(leaderboardID, entityIDs, count),
                         nullptr, count, asRecords(results));
}

void zqStats::readStatsByRank(zqReference<zqRemoteTask>& task, uint32_t leaderboardID, uint64_t firstRank,
                              uint32_t maxResults, zqStatsInfo* results)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task,
                         byValue(4, leaderboardID, firstRank, maxResults), results, maxResults);
}

void zqStats::readStatsByRank(zqReference<zqRemoteTask>& task, uint32_t leaderboardID, uint64_t firstRank,
                              uint32_t maxResults, zqStatsInfo** results)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task,
                         byValue(4, leaderboardID, firstRank, maxResults), nullptr, maxResults, asRecords(results));
}

void zqStats::readStatsByPivot(zqReference<zqRemoteTask>& task, uint32_t leaderboardID, uint64_t pivotEntityID,
                               uint32_t maxResults, zqStatsInfo* results)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task,
                         byValue(5, leaderboardID, pivotEntityID, maxResults), results, maxResults);
}

void zqStats::readStatsByPivot(zqReference<zqRemoteTask>& task, uint32_t leaderboardID, uint64_t pivotEntityID,
                               uint32_t maxResults, zqStatsInfo** results)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task,
                         byValue(5, leaderboardID, pivotEntityID, maxResults), nullptr, maxResults,
                         asRecords(results));
}

void zqStats::readStatsByRating(zqReference<zqRemoteTask>& task, uint32_t leaderboardID, int64_t rating,
                                uint32_t maxResults, zqStatsInfo* results)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task, byValue(6, leaderboardID, rating, maxResults),
                         results, maxResults);
}

void zqStats::readStatsByRating(zqReference<zqRemoteTask>& task, uint32_t leaderboardID, int64_t rating,
                                uint32_t maxResults, zqStatsInfo** results)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task, byValue(6, leaderboardID, rating, maxResults),
                         nullptr, maxResults, asRecords(results));
}

void zqStats::startArbitratedSession(zqReference<zqRemoteTask>& task, const zqSessionID& session,
                                     zqResultRecord* result)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task,
        [&](zqByteBuffer& b) { return header(b, ZQ_SERVICE_ARBITRATED_STATS, 1) && session.serialize(b); }, result,
        1);
}

void zqStats::startArbitratedSession(zqReference<zqRemoteTask>& task, const zqSessionID& session,
                                     zqResultRecord** result)
{
    zqSendServiceRequest(
        ZQ_SERVICE_CALL(m_manager, kChannel), task,
        [&](zqByteBuffer& b) { return header(b, ZQ_SERVICE_ARBITRATED_STATS, 1) && session.serialize(b); },
        nullptr, 1, result);
}

void zqStats::writeArbitratedStats(zqReference<zqRemoteTask>& task, uint32_t value, const zqSessionID& session,
                                   const zqStatsWritable& summary, const zqStatsWritable* const* items,
                                   uint32_t count)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task, [&](zqByteBuffer& b) {
        if (count && !items)
            return false;
        bool ok = header(b, ZQ_SERVICE_ARBITRATED_STATS, 2) && b.write(value) && session.serialize(b) &&
                  summary.serialize(b);
        for (uint32_t i = 0; ok && i < count; ++i)
            ok = items[i] && items[i]->serialize(b);
        return ok;
    });
}

void zqStats::deleteFileStats(zqReference<zqRemoteTask>& task, uint64_t fileID, uint32_t leaderboardID)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task, [&](zqByteBuffer& b) {
        return header(b, ZQ_SERVICE_FILE_STATS, 1) && b.write(fileID) && b.write(leaderboardID);
    });
}

void zqStats::deleteFileAndStats(zqReference<zqRemoteTask>& task, uint64_t fileID, const uint32_t* leaderboardIDs,
                                 uint32_t count)
{
    zqSendServiceRequest(ZQ_SERVICE_CALL(m_manager, kChannel), task, [&](zqByteBuffer& b) {
        if (count && !leaderboardIDs)
            return false;
        bool ok = header(b, ZQ_SERVICE_FILE_STATS, 2) && b.write(fileID) && b.write(count);
        for (uint32_t i = 0; ok && i < count; ++i)
            ok = b.write(leaderboardIDs[i]);
        return ok;
    });
}
