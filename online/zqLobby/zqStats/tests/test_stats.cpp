#include <gtest/gtest.h>

#include <string>

#include "online/zqLobby/zqStats/tests/service_bytes.h"
#include "online/zqLobby/zqStats/zqStats.h"

using servicetest::hex;
using servicetest::le;
using servicetest::Row;
using zqtest::WireWriter;

namespace {
zqSessionID session()
{
    zqSessionID s;
    for (int i = 0; i < 8; ++i)
        s.m_id[i] = uint8_t(i + 1);
    return s;
}

// A title's row: the four fields and one Int32 of its own.
struct TitleRow : zqStatsInfo
{
    TitleRow(uint32_t board, uint64_t entity, int64_t rating, int32_t extra)
        : zqStatsInfo(board, entity, rating), own(extra)
    {
    }
    uint32_t sizeOf() const override { return uint32_t(sizeof(TitleRow)); }
    bool serialize(zqByteBuffer& b) const override { return zqStatsInfo::serialize(b) && (fail ? false : b.write(own)); }
    int32_t own;
    bool fail = false;
};

struct Item : zqStatsWritable
{
    bool serialize(zqByteBuffer& b) const override { return b.write(uint16_t(5)); }
};

const std::string kRow1 = "08 07000000 0A 2211000000000000 03 01 09 F401000000000000";
const std::string kRow2 = "08 07000000 0A 3311000000000000 03 01 09 FFFFFFFFFFFFFFFF";
} // namespace

TEST(Stats, RequestBytes)
{
    static zqStatsInfo rows[2] = {zqStatsInfo(7, 0x1122, 500), zqStatsInfo(7, 0x1133, -1)};
    static zqStatsInfo results[10];
    static const uint64_t ids[3] = {1, 2, 3};
    static const uint32_t boards[2] = {7, 8};
    static Item item;
    static const zqStatsWritable* items[1] = {&item};
    const std::vector<Row> table = {
        {"writeStats of two rows, no count", [](zqLobbyService& s, auto& t) { s.getStats()->writeStats(t, rows, 2); },
         "04 03 01" + kRow1 + kRow2 + "00"},
        {"writeStats with no rows", [](zqLobbyService& s, auto& t) { s.getStats()->writeStats(t, rows, 0); },
         "04 03 01 00"},
        {"deleteStats", [](zqLobbyService& s, auto& t) { s.getStats()->deleteStats(t, 7); }, "04 03 02 08 07000000 00"},
        {"readStatsByEntityID of three",
         [](zqLobbyService& s, auto& t) { s.getStats()->readStatsByEntityID(t, 7, ids, 3, results); },
         "04 03 03 08 07000000 0A" + le(1, 8) + "0A" + le(2, 8) + "0A" + le(3, 8) + "00"},
        {"readStatsByRank", [](zqLobbyService& s, auto& t) { s.getStats()->readStatsByRank(t, 7, 1, 10, results); },
         "04 03 04 08 07000000 0A" + le(1, 8) + "08 0A000000 00"},
        {"readStatsByPivot, unsigned pivot",
         [](zqLobbyService& s, auto& t) { s.getStats()->readStatsByPivot(t, 7, 0x1122, 5, results); },
         "04 03 05 08 07000000 0A" + le(0x1122, 8) + "08 05000000 00"},
        {"readStatsByRating, signed rating",
         [](zqLobbyService& s, auto& t) { s.getStats()->readStatsByRating(t, 7, -2, 10, results); },
         "04 03 06 08 07000000 09 FEFFFFFFFFFFFFFF 08 0A000000 00"},
        {"startArbitratedSession",
         [](zqLobbyService& s, auto& t) { s.getStats()->startArbitratedSession(t, session(), &results[0]); },
         "13 03 01 13 08 08000000 0102030405060708 00"},
        {"writeArbitratedStats",
         [](zqLobbyService& s, auto& t) { s.getStats()->writeArbitratedStats(t, 3, session(), rows[0], items, 1); },
         "13 03 02 08 03000000 13 08 08000000 0102030405060708" + kRow1 + "06 0500 00"},
        {"deleteFileStats", [](zqLobbyService& s, auto& t) { s.getStats()->deleteFileStats(t, 0x99, 7); },
         "16 03 01 0A" + le(0x99, 8) + "08 07000000 00"},
        {"deleteFileAndStats",
         [](zqLobbyService& s, auto& t) { s.getStats()->deleteFileAndStats(t, 0x99, boards, 2); },
         "16 03 02 0A" + le(0x99, 8) + "08 02000000 08 07000000 08 08000000 00"},
    };
    servicetest::checkRows(table);
}

TEST(Stats, AFailingRowWriteSendsNothingAndGivesNoTask)
{
    lobbytest::Lobby lobby;
    ASSERT_TRUE(lobby.connect());
    TitleRow rows[2] = {TitleRow(7, 1, 10, 4), TitleRow(7, 2, 20, 5)};
    rows[1].fail = true;
    zqReference<zqRemoteTask> task;
    lobby.service->getStats()->writeStats(task, rows, 2);
    EXPECT_FALSE(task);
    EXPECT_EQ(lobby.sdk.log.count("Failed to write param into buffer"), 1u);
    lobby.pumpRounds(3);
    EXPECT_TRUE(lobby.server.getRequestLog().empty());
    // Rows of a title's own type are stepped by their size and sized exactly.
    rows[1].fail = false;
    lobby.service->getStats()->writeStats(task, rows, 2);
    ASSERT_TRUE(task);
    ASSERT_TRUE(lobby.pumpUntil([&] { return task->getStatus() != ZQ_PENDING; }));
    EXPECT_EQ(task->getStatus(), ZQ_DONE);
    EXPECT_EQ(lobby.server.boards()[7][2].rating, 20);
    EXPECT_EQ(lobby.server.getRequestLog().back().size(), 3u + 2 * (5 + 9 + 2 + 9 + 5) + 1);
    task = nullptr;
    EXPECT_EQ(lobby.finish(), 0u);
}

TEST(Stats, RowsReadFromFixtureRepliesAndShortRepliesFail)
{
    zqtest::SdkScope sdk;
    const std::string longName(80, 'n');
    WireWriter w;
    w.u64(0x1122).i64(-5).u64(3).text(longName).u32(42);
    {
        zqStatsInfo row;
        EXPECT_EQ(row.m_writeType, 1);
        ASSERT_TRUE(row.deserialize(servicetest::replyBytes(w.bytes)));
        EXPECT_EQ(row.m_entityID, 0x1122u);
        EXPECT_EQ(row.m_rating, -5);
        EXPECT_EQ(row.m_rank, 3u);
        EXPECT_EQ(std::string(row.m_entityName), std::string(63, 'n'));
        EXPECT_EQ(row.m_extraValue, 42u);
    }
    // Every shorter reply fails, reading nothing past its end.
    for (size_t n = 0; n < w.bytes.size(); ++n)
    {
        zqStatsInfo row;
        const std::vector<uint8_t> cut(w.bytes.begin(), w.bytes.begin() + long(n));
        EXPECT_FALSE(row.deserialize(servicetest::replyBytes(cut))) << n;
    }
    EXPECT_GE(sdk.log.count("Deserialization failed"), 1u);
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(Stats, WriteThenReadByRankPivotRatingAndEntity)
{
    lobbytest::Lobby lobby;
    ASSERT_TRUE(lobby.connect());
    zqStats* stats = lobby.service->getStats();
    ASSERT_NE(stats, nullptr);
    zqStatsInfo rows[5];
    for (uint32_t i = 0; i < 5; ++i)
        rows[i] = zqStatsInfo(3, 100 + i, int64_t(1000 - 100 * i));
    zqReference<zqRemoteTask> task;
    stats->writeStats(task, rows, 5);
    ASSERT_TRUE(lobby.pumpUntil([&] { return task->getStatus() != ZQ_PENDING; }));
    ASSERT_EQ(task->getStatus(), ZQ_DONE);

    zqStatsInfo read[3];
    auto run = [&](const std::function<void()>& start) {
        for (zqStatsInfo& r : read)
            r = zqStatsInfo();
        start();
        return lobby.pumpUntil([&] { return task->getStatus() != ZQ_PENDING; }) && task->getStatus() == ZQ_DONE;
    };
    ASSERT_TRUE(run([&] { stats->readStatsByRank(task, 3, 2, 3, read); }));
    EXPECT_EQ(task->getNumRead(), 3u);
    EXPECT_EQ(read[0].m_entityID, 101u);
    EXPECT_EQ(read[0].m_rank, 2u);
    EXPECT_EQ(read[2].m_rating, 700);
    EXPECT_STREQ(read[1].m_entityName, "player102");

    ASSERT_TRUE(run([&] { stats->readStatsByPivot(task, 3, 104, 3, read); }));
    EXPECT_EQ(task->getNumRead(), 2u);
    EXPECT_EQ(read[1].m_entityID, 104u);

    ASSERT_TRUE(run([&] { stats->readStatsByRating(task, 3, 850, 3, read); }));
    EXPECT_EQ(read[0].m_entityID, 102u);
    EXPECT_EQ(read[0].m_rank, 3u);

    const uint64_t ids[3] = {104, 100, 555};
    zqStatsInfo* list[3] = {&read[2], &read[1], &read[0]};
    ASSERT_TRUE(run([&] { stats->readStatsByEntityID(task, 3, ids, 3, list); }));
    EXPECT_EQ(task->getNumRead(), 2u);
    EXPECT_EQ(read[2].m_entityID, 104u);
    EXPECT_EQ(read[2].m_rank, 5u);
    EXPECT_EQ(read[1].m_entityID, 100u);

    stats->deleteStats(task, 3);
    ASSERT_TRUE(lobby.pumpUntil([&] { return task->getStatus() != ZQ_PENDING; }));
    EXPECT_EQ(lobby.server.boards().count(3), 0u);
    EXPECT_EQ(lobby.server.getError(), "");
    task = nullptr;
    EXPECT_EQ(lobby.finish(), 0u);
}
