/*
 * Checks the title utilities, Twitter, vote rank and push notification calls against a loopback
 * lobby server. The first test compares the exact bytes of the requests with a table. The second
 * looks at limits, refused arguments and the difference between an empty task and a failed one.
 * The third reads records from hand-made replies, then makes real round trips in which the
 * server's answers land in the caller's records.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "online/zqLobby/zqFriends/tests/small_services.h"
#include "online/zqLobby/zqTitleUtilities/zqTitleUtilities.h"

using servicetest::le;
using servicetest::replyBytes;
using servicetest::Row;
using servicetest::toHex;
using smalltest::text;
using zqtest::WireWriter;

TEST(TitleUtilities, RequestBytes)
{
    // The table's lambdas capture nothing, so they can name these objects just because they are
    // static. An automatic local would not compile there.
    static zqVerifyString verdict;
    static zqTitleStats stats;
    static zqTimeStamp time;
    static zqTwitterIsRegistered registered;
    static zqUserOnlineStatus users[2] = {zqUserOnlineStatus(5), zqUserOnlineStatus(6)};
    static const zqRatingInfo ratings[2] = {zqRatingInfo(7, 3), zqRatingInfo(8, 11)};
    // Four characters and no terminator: the size passed with it is the one thing that bounds the
    // read. With a limit of 4 the expected string is "abc", since the limit counts the terminator.
    static const char full[4] = {'a', 'b', 'c', 'd'};
    static const uint64_t ids[1] = {5};
    static const std::string longPost(150, 'p');
    // A row holds a name, the call and the expected bytes in hex. The bytes begin with the service
    // number (0C is 12, 23 is 35, 37 is 55, 25 is 37), then 03 and the task number. Further on, a
    // four-byte value follows 08, an eight-byte one 0A and a single byte 03. The row ends with 00.
    const std::vector<Row> table = {
        {"verifyString filling its buffer goes out one character short",
         [](zqLobbyService& s, auto& t) { s.getTitleUtilities()->verifyString(t, full, 4, &verdict); },
         "0C 03 01" + text("abc") + "00"},
        {"getTitleStats", [](zqLobbyService& s, auto& t) { s.getTitleUtilities()->getTitleStats(t, &stats); },
         "0C 03 02 00"},
        {"recordEvent", [](zqLobbyService& s, auto& t) { s.getTitleUtilities()->recordEvent(t, "ev", 16, 9); },
         "0C 03 03" + text("ev") + "08 09000000 00"},
        {"recordBinaryEvent",
         [](zqLobbyService& s, auto& t) { s.getTitleUtilities()->recordBinaryEvent(t, "b", 1, 9); },
         "0C 03 05 13 08 01000000 62 08 09000000 00"},
        {"getServerTime", [](zqLobbyService& s, auto& t) { s.getTitleUtilities()->getServerTime(t, &time); },
         "0C 03 06 00"},
        {"areUsersOnline", [](zqLobbyService& s, auto& t) { s.getTitleUtilities()->areUsersOnline(t, users, 2); },
         "0C 03 07 0A" + le(5, 8) + "0A" + le(6, 8) + "00"},
        {"areUsersOnline with none", [](zqLobbyService& s, auto& t) { s.getTitleUtilities()->areUsersOnline(t, users, 0); },
         "0C 03 07 00"},
        {"post of 150 characters sends 139",
         [](zqLobbyService& s, auto& t) { s.getTwitter()->post(t, longPost.c_str()); },
         "23 03 02" + text(std::string(139, 'p')) + "00"},
        {"unregisterAccount", [](zqLobbyService& s, auto& t) { s.getTwitter()->unregisterAccount(t); }, "23 03 03 00"},
        {"registerAccount over the encrypted lobby",
         [](zqLobbyService& s, auto& t) { s.getTwitter()->registerAccount(t, "me", "pw"); },
         "23 03 01" + text("me") + text("pw") + "00"},
        {"isRegistered", [](zqLobbyService& s, auto& t) { s.getTwitter()->isRegistered(t, &registered); },
         "23 03 04 00"},
        {"submitRating, the rating over 10 held as 10",
         [](zqLobbyService& s, auto& t) { s.getVoteRank()->submitRating(t, ratings, 2); },
         "37 03 01 0A" + le(7, 8) + "03 03 0A" + le(8, 8) + "03 0A 00"},
        {"setDeviceToken of its exact length",
         [](zqLobbyService& s, auto& t) { s.getApplePushNotification()->setDeviceToken(t, "tok", 3); },
         "25 03 01" + text("tok") + "00"},
        {"sendPushNotification with no users keeps the array header",
         [](zqLobbyService& s, auto& t) {
             // A null list is accepted when the count is zero. The array header then carries 0
             // bytes and 0 elements; the next row, with one id, carries 8 and 1.
             s.getApplePushNotification()->sendPushNotification(t, "hey", nullptr, 0);
         },
         "25 03 02" + text("hey") + "6E 08 00000000 00000000 00"},
        {"sendPushNotification",
         [](zqLobbyService& s, auto& t) { s.getApplePushNotification()->sendPushNotification(t, "hey", ids, 1); },
         "25 03 02" + text("hey") + "6E 08 08000000 01000000" + le(5, 8) + "00"},
    };
    servicetest::checkRows(table);
}

TEST(TitleUtilities, ChecksOfTheMendedOperations)
{
    lobbytest::Lobby lobby;
    ASSERT_TRUE(lobby.connect());
    zqReference<zqRemoteTask> task;
    // The token is read only up to its length: a heap block of exactly that size.
    std::vector<char> token(5, 'k');
    // The token has no terminator, so reading a sixth byte would run past the heap block.
    lobby.service->getApplePushNotification()->setDeviceToken(task, token.data(), 5);
    ASSERT_TRUE(task);
    lobby.pumpUntil([&] { return task->getStatus() != ZQ_PENDING; });
    // Three bytes of header, one before the string, five characters, the terminator and the
    // closing byte: 11 in all.
    EXPECT_EQ(lobby.server.getRequestLog().back().size(), 3u + 1 + 5 + 1 + 1);
    // A binary event whose data is missing sends nothing and gives no task.
    lobby.server.clearRequestLog();
    lobby.service->getTitleUtilities()->recordBinaryEvent(task, nullptr, 10, 1);
    // The variable still held the finished token task before this call, so an empty reference
    // shows that the failed call cleared it.
    EXPECT_FALSE(task);
    // 21 ratings: the assertion, then all 21 go out.
    zqRatingInfo ratings[21];
    lobby.service->getVoteRank()->submitRating(task, ratings, 21);
    ASSERT_TRUE(task);
    lobby.pumpUntil([&] { return task->getStatus() != ZQ_PENDING; });
    EXPECT_EQ(lobby.sdk.log.count("Max Vote Submission Exceeded"), 1u);
    // The request log was emptied before the binary event, so a count of one proves two things:
    // that event sent nothing, and the 21 ratings travelled in one request.
    ASSERT_EQ(lobby.server.getRequestLog().size(), 1u);
    // A rating takes 9 bytes for the id and 2 for the value. 21 of them make 231 bytes, and with
    // header and closing byte 235.
    EXPECT_EQ(lobby.server.getRequestLog()[0].size(), 3u + 21 * 11 + 1);
    // A rating that cannot be launched gives a failed task and logs nothing.
    {
        // With a null manager the caller gets a task that is already failed, not an empty
        // reference as for bad arguments. Code that starts a request has to handle both outcomes.
        zqVoteRank unconnected(nullptr);
        const size_t lines = lobby.sdk.log.lines.size();
        zqReference<zqRemoteTask> failed;
        unconnected.submitRating(failed, ratings, 1);
        ASSERT_TRUE(failed);
        EXPECT_EQ(failed->getStatus(), ZQ_FAILED);
        EXPECT_EQ(lobby.sdk.log.lines.size(), lines);
    }
    // Twitter's password goes only over an encrypted lobby.
    lobby.service->getTwitter()->registerAccount(task, "me", "pw-secret");
    ASSERT_TRUE(task);
    lobby.pumpUntil([&] { return task->getStatus() != ZQ_PENDING; });
    // Index 35 is the value of ZQ_SERVICE_TWITTER.
    EXPECT_TRUE(lobby.server.registrations()[35]);
    EXPECT_EQ(lobby.sdk.log.count("pw-secret"), 0u);
    task = nullptr;
    EXPECT_EQ(lobby.finish(), 0u);
    {
        zqLobbyServiceOptions options;
        options.allowPlain = true;
        // A plain lobby connects because the options allow it, yet registerAccount must still
        // refuse. The task was set to null above, so the check below shows that no task was made.
        lobbytest::Lobby plain(false, options);
        ASSERT_TRUE(plain.connect());
        plain.service->getTwitter()->registerAccount(task, "me", "pw-secret");
        EXPECT_FALSE(task);
        EXPECT_EQ(plain.finish(), 0u);
    }
}

TEST(TitleUtilities, RecordsAndLoopback)
{
    {
        // The record checks run in an SDK scope of their own, which is stopped and left before the
        // Lobby, with its own sdk, is built.
        zqtest::SdkScope sdk;
        WireWriter w;
        // Zero is the verdict that means verified.
        w.u32(0);
        zqVerifyString v;
        ASSERT_TRUE(v.deserialize(replyBytes(w.bytes)));
        EXPECT_TRUE(v.m_verified);
        zqVerifyString bad;
        // An empty reply fails at the first read, and the flag must stay false.
        EXPECT_FALSE(bad.deserialize(replyBytes({})));
        EXPECT_FALSE(bad.m_verified);
        // 10 is the highest accepted value and must not warn; 11 below is stored as 10 with
        // exactly one warning.
        zqRatingInfo ten(1, 10);
        EXPECT_EQ(ten.m_rating, 10);
        EXPECT_EQ(sdk.log.count("must be between 0 and 10"), 0u);
        zqRatingInfo eleven(1, 11);
        EXPECT_EQ(eleven.m_rating, 10);
        EXPECT_EQ(sdk.log.count("must be between 0 and 10"), 1u);
        EXPECT_EQ(sdk.stop(), 0u);
    }
    lobbytest::Lobby lobby;
    ASSERT_TRUE(lobby.connect());
    auto wait = [&](zqReference<zqRemoteTask>& t) { return smalltest::waitDone(lobby, t); };
    zqReference<zqRemoteTask> task;
    zqTitleUtilities* utilities = lobby.service->getTitleUtilities();
    zqVerifyString verdict;
    utilities->verifyString(task, "a bad word", 64, &verdict);
    ASSERT_TRUE(wait(task));
    EXPECT_FALSE(verdict.m_verified);
    zqTimeStamp time;
    utilities->getServerTime(task, &time);
    ASSERT_TRUE(wait(task));
    EXPECT_EQ(time.m_time, 1700000123u);
    // One online account and one other id. The replies overwrite these same elements, so the flags
    // are checked by position.
    zqUserOnlineStatus users[2] = {zqUserOnlineStatus(lobby.account.userID), zqUserOnlineStatus(3)};
    utilities->areUsersOnline(task, users, 2);
    ASSERT_TRUE(wait(task));
    EXPECT_TRUE(users[0].m_online);
    EXPECT_FALSE(users[1].m_online);
    EXPECT_EQ(lobby.server.getError(), "");
    task = nullptr;
    EXPECT_EQ(lobby.finish(), 0u);
}
