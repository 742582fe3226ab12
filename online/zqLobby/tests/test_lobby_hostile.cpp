// Hostile servers: each case ends in a close or a failed task, with its one log line and
// nothing leaked.
#include <gtest/gtest.h>

#include "online/zqLobby/tests/lobby_fixture.h"

using lobbytest::Lobby;
using zqtest::LobbyFault;

namespace {
// The fault the server is told to send, and the text that must then be in the log exactly once; it
// may be just a part of the logged line.
struct FrameCase
{
    LobbyFault fault;
    const char* line;
};
} // namespace

// Every case builds a new Lobby, because its fault ends the connection. The held task shows that a
// close also fails the work still pending.
TEST(LobbyHostile, BadFramesCloseTheConnectionWithOneLine)
{
    const FrameCase cases[] = {
        {LobbyFault::SizeMax, "Message received is too large to fit in the receive buffer."},
        {LobbyFault::SizeCapacityMinus9, "Message received is too large to fit in the receive buffer."},
        {LobbyFault::SizeOne, "Malformed frame received (size 1, plain)"},
        {LobbyFault::SizeTwelve, "Malformed frame received (size 12, encrypted)"},
        {LobbyFault::BadCheckValue, "Decryption failed."},
        {LobbyFault::RepeatedCounter, "did not rise. Closing connection."},
        {LobbyFault::PlainAfterLogin, "Plain frame received after login. Closing connection."},
    };
    for (const FrameCase& c : cases)
    {
        SCOPED_TRACE(c.line);
        // Both checks are off unless set here. RepeatedCounter and PlainAfterLogin close the
        // connection only with them on, as the next test shows from the other side.
        zqLobbyServiceOptions options;
        options.connection.rejectPlainAfterLogin = true;
        options.connection.requireRisingCounter = true;
        Lobby lobby(true, options);
        ASSERT_TRUE(lobby.connect());
        zqReference<zqRemoteTask> pending = lobby.launch(zqtest::kTaskHold);
        // Gives the request a few rounds to go out; the server holds it, so the task is still
        // pending when the fault comes.
        lobby.pumpRounds(3);
        lobby.server.sendFault(c.fault);
        ASSERT_TRUE(lobby.pumpUntil([&] { return lobby.service->getStatus() == ZQ_LOBBY_CLOSED; }));
        EXPECT_EQ(lobby.sdk.log.count(c.line), 1u);
        EXPECT_EQ(lobby.sdk.log.count("Disconnected from MatchMaking Service."), 1u);
        // Nothing of the frame was dispatched.
        EXPECT_EQ(lobby.service->getLastLSGError(), 0u);
        EXPECT_EQ(pending->getStatus(), ZQ_FAILED);
        EXPECT_EQ(pending->getErrorCode(), ZQ_TASK_ERROR_DISCONNECTED);
        // The reference is dropped before finish(), so that the task does not count as
        // outstanding.
        pending = nullptr;
        EXPECT_EQ(lobby.finish(), 0u);
    }
}

// Sends the same two faults without the options: both frames are dispatched and the connection
// stays up.
TEST(LobbyHostile, TheOptionsAreOffByDefault)
{
    Lobby lobby;
    ASSERT_TRUE(lobby.connect());
    lobby.server.sendFault(LobbyFault::RepeatedCounter);
    lobby.server.sendFault(LobbyFault::PlainAfterLogin);
    // The error turning 7 shows that a fault frame reached the dispatch, and the count of 2 below
    // shows that both did.
    ASSERT_TRUE(lobby.pumpUntil([&] { return lobby.service->getLastLSGError() == 7u; }));
    EXPECT_EQ(lobby.service->getStatus(), ZQ_LOBBY_CONNECTED);
    EXPECT_EQ(lobby.sdk.log.count("Received LSG error: 0"), 2u);
    EXPECT_EQ(lobby.finish(), 0u);
}

TEST(LobbyHostile, AnUnsolicitedReplyIsDroppedWithOneLine)
{
    Lobby lobby;
    ASSERT_TRUE(lobby.connect());
    lobby.server.sendFault(LobbyFault::UnsolicitedReply);
    // No task has been launched yet, so the list of waiting tasks is empty when the reply comes.
    // The log line is the only sign of the drop, which is why the wait is on the log.
    ASSERT_TRUE(lobby.pumpUntil([&] { return lobby.sdk.log.count("list is empty so has no head.") > 0; }));
    EXPECT_EQ(lobby.sdk.log.count("list is empty so has no head."), 1u);
    // The connection goes on.
    zqReference<zqRemoteTask> t = lobby.launch(zqtest::kTaskOk, 1);
    ASSERT_TRUE(lobby.pumpUntil([&] { return t->getStatus() != ZQ_PENDING; }));
    EXPECT_EQ(t->getStatus(), ZQ_DONE);
    t = nullptr;
    EXPECT_EQ(lobby.finish(), 0u);
}

// The fault gives a second task an ID that the first one already holds. The newcomer fails, while
// the first keeps its entry: it is still pending and the count of asynchronous tasks stays 1.
TEST(LobbyHostile, ADuplicateAsynchronousIDFailsTheSecondTask)
{
    Lobby lobby;
    ASSERT_TRUE(lobby.connect());
    lobby.server.setNextReplyFault(LobbyFault::DuplicateAsync);
    zqReference<zqRemoteTask> a = lobby.launch(zqtest::kTaskOk, 0);
    zqReference<zqRemoteTask> b = lobby.launch(zqtest::kTaskOk, 0);
    ASSERT_TRUE(lobby.pumpUntil([&] { return b->getStatus() != ZQ_PENDING; }));
    EXPECT_EQ(b->getStatus(), ZQ_FAILED);
    EXPECT_EQ(b->getErrorCode(), ZQ_TASK_ERROR_BAD_REPLY);
    EXPECT_EQ(lobby.sdk.log.count("Duplicate asynchronous transaction ID"), 1u);
    EXPECT_EQ(a->getStatus(), ZQ_PENDING);
    EXPECT_EQ(lobby.tasks()->getAsyncCount(), 1u);
    a = nullptr;
    b = nullptr;
    EXPECT_EQ(lobby.finish(), 0u);
}

TEST(LobbyHostile, TenThousandEarlyResultsAreCappedDroppingTheOldest)
{
    Lobby lobby;
    ASSERT_TRUE(lobby.connect());
    lobby.server.setNextReplyFault(LobbyFault::EarlyFlood);
    zqReference<zqRemoteTask> hold = lobby.launch(zqtest::kTaskHold);
    zqReference<zqRemoteTask> t = lobby.launch(zqtest::kTaskOk, 0);
    // The flood comes before the reply to the first request, the second is still pending.
    ASSERT_TRUE(lobby.pumpUntil([&] { return lobby.server.getRequests() == 2 && hold->getStatus() != ZQ_PENDING; }, 2000));
    EXPECT_LE(lobby.tasks()->getEarlyResultCount(), lobby.tasks()->getMaxEarlyResults());
    EXPECT_EQ(lobby.sdk.log.count("early asynchronous results: dropping the oldest."), 1u);
    // Storing is logged once per result up to the cap and dropping once in all, so the log does
    // not grow with the size of the flood.
    EXPECT_EQ(lobby.sdk.log.count("Storing for later"), lobby.tasks()->getMaxEarlyResults());
    hold = nullptr;
    t = nullptr;
    EXPECT_EQ(lobby.finish(), 0u);
}

TEST(LobbyHostile, CountsPastTheMessageFailTheTask)
{
    for (LobbyFault fault : {LobbyFault::CountMax, LobbyFault::ArrayBeyond})
    {
        Lobby lobby;
        ASSERT_TRUE(lobby.connect());
        lobby.server.setNextReplyFault(fault);
        struct ArrayRecord : zqResultRecord
        {
            bool deserialize(const zqReference<zqByteBuffer>& b) override
            {
                // The record fails exactly when readArrayStart() does, and it reads no elements.
                // readArrayEnd() is called in either case.
                uint32_t n = 0;
                const bool ok = b->readArrayStart(ZQ_BUFFER_UINT32, &n);
                b->readArrayEnd();
                return ok;
            }
            uint32_t sizeOf() const override { return uint32_t(sizeof(ArrayRecord)); }
        };
        // Declared before the task reference, so the storage outlives it even when an assertion
        // leaves the loop early.
        lobbytest::Counting counted[4];
        ArrayRecord arrays[4];
        zqReference<zqRemoteTask> t = lobby.launch(zqtest::kTaskOk, 0);
        // ArrayBeyond needs a record that opens an array, so that deserialize() meets the bad
        // count itself; CountMax is tried with plain Counting records.
        if (fault == LobbyFault::CountMax)
            t->setTaskResult(counted, 4);
        else
            t->setTaskResult(arrays, 4);
        ASSERT_TRUE(lobby.pumpUntil([&] { return t->getStatus() != ZQ_PENDING; }));
        EXPECT_EQ(t->getStatus(), ZQ_FAILED);
        EXPECT_EQ(t->getErrorCode(), ZQ_TASK_ERROR_BAD_REPLY);
        // Although there is room for four records, none may be reported as read from a reply that
        // failed.
        EXPECT_EQ(t->getNumRead(), 0u);
        EXPECT_EQ(lobby.sdk.log.count("Failed to deserialize task result"), 1u);
        t = nullptr;
        EXPECT_EQ(lobby.finish(), 0u);
    }
}
