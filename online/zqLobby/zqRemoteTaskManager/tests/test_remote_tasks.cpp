#include <gtest/gtest.h>

#include "online/zqLobby/tests/lobby_fixture.h"
#include "online/zqLobby/zqKeyArchive/zqKeyArchive.h"

using lobbytest::Counting;
using lobbytest::Lobby;
using zqtest::WireWriter;

TEST(RemoteTasks, RepliesGoToTheOldestRequestAndTheRequestBytesAreFramedAsTasks)
{
    Lobby lobby;
    ASSERT_TRUE(lobby.connect());
    zqKeyValuePair none[1];
    zqReference<zqRemoteTask> t;
    lobby.service->getKeyArchive()->read(t, 9, false, false, none, 0);
    ASSERT_TRUE(lobby.pumpUntil([&] { return t->getStatus() != ZQ_PENDING; }));
    const std::vector<uint8_t>& bytes = lobby.server.getLastRequest();
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 3), (std::vector<uint8_t>{0x0F, 0x03, 0x02}));
    EXPECT_EQ(bytes.back(), 0);
    // Whatever their transaction IDs, A gets the first reply and B the second.
    Counting ra[4], rb[4];
    zqReference<zqRemoteTask> a = lobby.launch(zqtest::kTaskOk, 10);
    a->setTaskResult(ra, 4);
    zqReference<zqRemoteTask> b = lobby.launch(zqtest::kTaskOk, 0);
    b->setTaskResult(rb, 4);
    ASSERT_TRUE(lobby.pumpUntil([&] { return b->getStatus() != ZQ_PENDING; }));
    EXPECT_EQ(a->getStatus(), ZQ_DONE);
    EXPECT_LT(a->getTransactionID(), b->getTransactionID());
    // 10 announced into 4: 4 read.
    EXPECT_EQ(a->getNumResults(), 10u);
    EXPECT_EQ(a->getNumRead(), 4u);
    EXPECT_EQ(ra[3].value, 3u);
    EXPECT_EQ(b->getNumResults(), 0u);
    EXPECT_EQ(b->getTotalNumResults(), 0u);
    t = a = b = nullptr;
    EXPECT_EQ(lobby.finish(), 0u);
}

TEST(RemoteTasks, ServerErrorsAndAsyncResults)
{
    Lobby lobby;
    ASSERT_TRUE(lobby.connect());
    zqReference<zqRemoteTask> e = lobby.launch(zqtest::kTaskError, 713);
    zqReference<zqRemoteTask> a = lobby.launch(zqtest::kTaskAsync);
    Counting r[2];
    a->setTaskResult(r, 2);
    ASSERT_TRUE(lobby.pumpUntil([&] { return a->getStatus() != ZQ_PENDING; }));
    EXPECT_EQ(e->getStatus(), ZQ_FAILED);
    EXPECT_EQ(e->getErrorCode(), 713u);
    EXPECT_EQ(a->getStatus(), ZQ_DONE);
    EXPECT_EQ(a->getNumRead(), 1u);
    EXPECT_EQ(r[0].value, 42u);
    lobby.pumpRounds(2);
    EXPECT_EQ(lobby.tasks()->getAsyncCount(), 0u);
    e = a = nullptr;
    EXPECT_EQ(lobby.finish(), 0u);
}

TEST(RemoteTasks, AnEarlyResultWaitsForItsReply)
{
    Lobby lobby;
    ASSERT_TRUE(lobby.connect());
    zqReference<zqRemoteTask> hold = lobby.launch(zqtest::kTaskHold);
    lobby.pumpRounds(3);
    // The result of transaction 5000 comes first; then the reply with 200 under 5000.
    lobby.server.sendPush(20, WireWriter().u64(5000).u32(0).u32(0).bytes);
    lobby.pumpRounds(3);
    EXPECT_EQ(lobby.sdk.log.count("Storing for later"), 1u);
    lobby.server.sendMessage(1, WireWriter().u64(5000).u32(200).bytes);
    ASSERT_TRUE(lobby.pumpUntil([&] { return hold->getStatus() != ZQ_PENDING; }));
    EXPECT_EQ(hold->getStatus(), ZQ_DONE);
    EXPECT_EQ(lobby.tasks()->getEarlyResultCount(), 0u);
    hold = nullptr;
    EXPECT_EQ(lobby.finish(), 0u);
}

TEST(RemoteTasks, AResultForACancelledTaskIsDiscardedWithItsStatus)
{
    Lobby lobby;
    ASSERT_TRUE(lobby.connect());
    zqReference<zqRemoteTask> hold = lobby.launch(zqtest::kTaskHold);
    lobby.pumpRounds(3);
    lobby.server.sendMessage(1, WireWriter().u64(6000).u32(200).bytes);
    lobby.pumpRounds(3);
    ASSERT_EQ(lobby.tasks()->getAsyncCount(), 1u);
    hold->cancel();
    lobby.server.sendPush(20, WireWriter().u64(6000).u32(0).u32(0).bytes);
    lobby.pumpRounds(3);
    EXPECT_EQ(hold->getStatus(), ZQ_CANCELLED);
    EXPECT_EQ(lobby.sdk.log.count("no longer in ZQ_PENDING (status: 5)"), 1u);
    hold = nullptr;
    EXPECT_EQ(lobby.finish(), 0u);
}

TEST(RemoteTasks, ARefusedLaunchFailsAndADisconnectFailsWhatIsPending)
{
    Lobby lobby;
    ASSERT_TRUE(lobby.connect());
    zqReference<zqRemoteTask> pending = lobby.launch(zqtest::kTaskHold);
    zqReference<zqRemoteTask> waiting = lobby.launch(zqtest::kTaskHold);
    lobby.pumpRounds(3);
    lobby.server.sendMessage(1, WireWriter().u64(7000).u32(200).bytes);
    ASSERT_TRUE(lobby.pumpUntil([&] { return lobby.tasks()->getAsyncCount() == 1; }));
    lobby.service->getConnection()->disconnect();
    // Not sent: failed with error 3 (it used to stay at status 0 for ever).
    zqReference<zqRemoteTask> refused;
    {
        zqByteBuffer request(16, true);
        zqTaskRequestBuffer::writeTaskHeader(request, 15, 3);
        EXPECT_EQ(lobby.tasks()->launchTask(refused, request), 3);
    }
    EXPECT_EQ(refused->getStatus(), ZQ_FAILED);
    EXPECT_EQ(refused->getErrorCode(), ZQ_TASK_ERROR_NOT_SENT);
    lobby.service->disconnect();
    // No reply can reach them any more.
    for (zqRemoteTask* t : {pending.get(), waiting.get()})
    {
        EXPECT_EQ(t->getStatus(), ZQ_FAILED);
        EXPECT_EQ(t->getErrorCode(), ZQ_TASK_ERROR_DISCONNECTED);
    }
    pending = waiting = refused = nullptr;
    EXPECT_EQ(lobby.finish(), 0u);
}

TEST(RemoteTasks, OrphanedEarlyResultsAreDiscardedWhenNothingWaits)
{
    Lobby lobby;
    ASSERT_TRUE(lobby.connect());
    zqReference<zqRemoteTask> hold = lobby.launch(zqtest::kTaskHold);
    lobby.pumpRounds(3);
    lobby.server.sendPush(20, WireWriter().u64(1).u32(0).u32(0).bytes);
    lobby.pumpRounds(3);
    lobby.server.releaseHeld();
    ASSERT_TRUE(lobby.pumpUntil([&] { return hold->getStatus() != ZQ_PENDING; }));
    lobby.pumpRounds(2);
    EXPECT_EQ(lobby.sdk.log.count("Detected orphaned asynchronous result (transaction ID: 1)."), 1u);
    EXPECT_EQ(lobby.tasks()->getEarlyResultCount(), 0u);
    lobby.server.sendPush(20, WireWriter().u64(2).u32(0).u32(0).bytes);
    lobby.pumpRounds(3);
    EXPECT_EQ(lobby.sdk.log.count("Received asynchronous result for unknown task (transactionID: 2)"), 1u);
    hold = nullptr;
    EXPECT_EQ(lobby.finish(), 0u);
}

// Before: an LSG reply too short for its transaction ID took the task off the list and left it
// pending for ever.
TEST(RemoteTasks, AnLsgReplyWithoutItsTransactionIDFailsTheTask)
{
    Lobby lobby;
    ASSERT_TRUE(lobby.connect());
    zqReference<zqRemoteTask> t = lobby.launch(zqtest::kTaskHold);
    lobby.pumpRounds(4);
    ASSERT_EQ(t->getStatus(), ZQ_PENDING);
    lobby.server.sendMessage(5, {1, 2, 3});
    ASSERT_TRUE(lobby.pumpUntil([&] { return t->getStatus() != ZQ_PENDING; }));
    EXPECT_EQ(t->getStatus(), ZQ_FAILED);
    EXPECT_EQ(t->getErrorCode(), ZQ_TASK_ERROR_BAD_REPLY);
    EXPECT_EQ(lobby.sdk.log.count("Failed to retrieve transaction ID"), 1u);
    t = nullptr;
    EXPECT_EQ(lobby.finish(), 0u);
}
