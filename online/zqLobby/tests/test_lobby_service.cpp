#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/zqLobby/tests/lobby_fixture.h"
#include "online/zqLobby/zqKeyArchive/zqKeyArchive.h"
#include "online/zqLobby/zqMatchMaking/zqSessionRecords.h"
#include "online/zqLobby/zqProfiles/zqProfiles.h"

using lobbytest::Lobby;
using lobbytest::stepSeconds;
using zqtest::LobbyFault;
using zqtest::WireWriter;

TEST(LobbyService, LoginStartsWithTheHelloThenAPlainFrameOf140)
{
    for (bool encrypt : {true, false})
    {
        zqLobbyServiceOptions options;
        options.allowPlain = !encrypt;
        Lobby lobby(encrypt, options);
        ASSERT_TRUE(lobby.connect()) << lobby.server.getError();
        // The server compared the login with its own encoding bit by bit (IV seed 0 when plain).
        EXPECT_EQ(lobby.server.getError(), "");
        const std::vector<uint8_t> hello = {0xC8, 0, 0, 0, 0xFF, 0xFF, 0, 0};
        EXPECT_EQ(lobby.server.getHello(), hello);
        const std::vector<uint8_t>& login = lobby.server.getLoginFrame();
        ASSERT_EQ(login.size(), 144u);
        EXPECT_EQ(login[0], 140);
        EXPECT_EQ(login[4], 0);
        EXPECT_EQ(login[5], 7);
        // Requests then go out as the session asks.
        zqReference<zqRemoteTask> t = lobby.launch(zqtest::kTaskOk, 0);
        ASSERT_TRUE(lobby.pumpUntil([&] { return t->getStatus() != ZQ_PENDING; }));
        EXPECT_EQ(t->getStatus(), ZQ_DONE);
        EXPECT_EQ(lobby.server.getEncryptedFrames(), encrypt ? 1u : 0u);
        EXPECT_EQ(lobby.server.getPlainFrames(), encrypt ? 0u : 1u);
        t = nullptr;
        EXPECT_EQ(lobby.finish(), 0u);
    }
}

TEST(LobbyService, ConnectRefusesMissingInfoZeroKeysReusedKeysAndUnallowedPlain)
{
    Lobby lobby;
    uint8_t info[ZQ_AUTH_INFO_SIZE];
    lobby.account.toAuthInfo(info);
    const zqAddr address(zqInetAddr::getLoopback(), lobby.server.getPort());
    EXPECT_FALSE(lobby.service->connect(address, nullptr, true));
    EXPECT_EQ(lobby.sdk.log.count("No authentication info specified"), 1u);
    EXPECT_FALSE(lobby.service->connect(address, info, false));
    EXPECT_EQ(lobby.sdk.log.count("Plain lobby session refused"), 1u);

    uint8_t zero[ZQ_AUTH_INFO_SIZE];
    memcpy(zero, info, sizeof zero);
    memset(zero + ZQ_AUTH_INFO_KEY_OFFSET, 0, ZQ_SESSION_KEY_SIZE);
    EXPECT_FALSE(lobby.service->connect(address, zero, true));
    EXPECT_EQ(lobby.sdk.log.count("the session key is zero"), 1u);
    EXPECT_EQ(lobby.service->getStatus(), 0);

    ASSERT_TRUE(lobby.connect());
    lobby.service->disconnect();
    // The same key again would restart the counter at 0 under it.
    EXPECT_FALSE(lobby.service->connect(address, info, true));
    EXPECT_EQ(lobby.sdk.log.count("the session key was used before"), 1u);
    EXPECT_EQ(lobby.service->getStatus(), 0);
    EXPECT_EQ(lobby.finish(), 0u);
}

namespace {
struct Pushes : zqLobbyPushHandler
{
    void onPush1(uint64_t a, const char* n, bool k) override
    {
        log += "1:" + std::to_string(a) + ":" + n + ":" + (k ? "t" : "f") + ";";
    }
    void onPush3(uint64_t a, const char* n, const uint8_t* d, uint32_t len, uint64_t b) override
    {
        log += "3:" + std::to_string(a) + ":" + n + ":" + std::string(reinterpret_cast<const char*>(d), len) + ":" +
               std::to_string(b) + ";";
    }
    void onPush6(uint64_t a, const char*, const uint8_t* d, uint32_t len, uint64_t) override
    {
        log += "6:" + std::to_string(a) + ":" + std::to_string(len) + ":" + std::to_string(d[len ? len - 1 : 0]) + ";";
    }
    void onPush7(const zqSessionInvite& i) override
    {
        log += "7:" + std::to_string(i.m_senderID) + ":" + i.m_senderName + ":" + std::to_string(i.m_sessionID.m_id[7]) +
               ":" + std::to_string(i.m_attachmentSize) + ";";
    }
    void onPush8(uint64_t a, const uint8_t* id) override
    {
        log += "8:" + std::to_string(a) + ":" + std::to_string(id[0]) + ";";
    }
    void onPush11() override { log += "11;"; }
    void onPush13(uint64_t a) override { log += "13:" + std::to_string(a) + ";"; }
    std::string log;
};
} // namespace

TEST(LobbyService, DispatchesTheFiveMessageTypesAndPushes)
{
    Lobby lobby;
    ASSERT_TRUE(lobby.connect());
    Pushes pushes;
    // Kind 20 reaches the task manager without a handler.
    zqReference<zqRemoteTask> async = lobby.launch(zqtest::kTaskAsync);
    ASSERT_TRUE(lobby.pumpUntil([&] { return async->getStatus() != ZQ_PENDING; }));
    EXPECT_EQ(async->getStatus(), ZQ_DONE);
    EXPECT_EQ(async->getNumResults(), 1u);

    lobby.service->setPushHandler(&pushes);
    lobby.server.sendMessage(3, WireWriter().u32(4242).bytes);
    lobby.server.sendMessage(4, WireWriter().u64(0x123456789ull).bytes);
    lobby.server.sendMessage(9, WireWriter().u32(1).bytes);
    lobby.server.sendPush(4, WireWriter().u64(55).bytes);
    lobby.server.sendPush(19, WireWriter().u64(1).bytes);
    lobby.server.sendPush(1, {});
    lobby.server.sendPush(14, WireWriter().u64(8).u64(9).text("n").blob({'h', 'i'}).bytes);
    lobby.server.sendPush(29, WireWriter().u64(31).bytes);
    zqReference<zqRemoteTask> lsg = lobby.launch(zqtest::kTaskLsg);
    ASSERT_TRUE(lobby.pumpUntil([&] { return lsg->getStatus() != ZQ_PENDING; }));
    EXPECT_EQ(lobby.service->getLastLSGError(), 4242u);
    EXPECT_EQ(lobby.tasks()->getConnectionID(), 0x123456789ull);
    EXPECT_EQ(lobby.sdk.log.count("Received unknown message type: 9."), 1u);
    EXPECT_EQ(pushes.log, "1:55::t;11;3:9:n:hi:8;13:31;");
    EXPECT_EQ(lsg->getStatus(), ZQ_DONE);
    ASSERT_TRUE(lsg->getTaskReply());
    uint32_t tail = 0;
    EXPECT_TRUE(lsg->getTaskReply()->read(tail));
    EXPECT_EQ(tail, 0xC0FFEEu);
    async = nullptr;
    lsg = nullptr;
    EXPECT_EQ(lobby.finish(), 0u);
}

TEST(LobbyService, PushBlobsHandOnTheBytesStored)
{
    Lobby lobby;
    ASSERT_TRUE(lobby.connect());
    Pushes pushes;
    lobby.service->setPushHandler(&pushes);
    // 1500 bytes announced and sent: the handler gets the 1024 stored, not the 1500.
    lobby.server.sendPush(15, WireWriter().u64(1).text("n").blob(std::vector<uint8_t>(1500, 9)).bytes);
    // A blob announcing more than the message holds: length 0.
    lobby.server.sendPush(15, WireWriter().u64(2).text("n").tag(19).tag(8).le(60000, 4).le(7, 3).bytes);
    ASSERT_TRUE(lobby.pumpUntil([&] { return pushes.log.size() >= 16; }));
    EXPECT_EQ(pushes.log, "6:1:1024:9;6:2:0:0;");
    EXPECT_EQ(lobby.finish(), 0u);
}

// Before: kind 6 was ignored, its invitation never reached the handler.
TEST(LobbyService, ASessionInvitePushReachesItsHandler)
{
    Lobby lobby;
    ASSERT_TRUE(lobby.connect());
    Pushes pushes;
    lobby.service->setPushHandler(&pushes);
    const std::vector<uint8_t> session{1, 2, 3, 4, 5, 6, 7, 8};
    // A whole invitation; one with a 2000-byte attachment keeps 1024; a cut one only warns.
    lobby.server.sendPush(6, WireWriter().u64(42).text("Host").blob(session).blob({'g', 'o'}).bytes);
    lobby.server.sendPush(6, WireWriter().u64(43).text("Big").blob(session).blob(std::vector<uint8_t>(2000, 1)).bytes);
    lobby.server.sendPush(6, WireWriter().u64(44).text("Cut").bytes);
    lobby.server.sendPush(17, WireWriter().u64(45).text("x").blob(session).bytes);
    ASSERT_TRUE(lobby.pumpUntil([&] { return pushes.log.find("8:") != std::string::npos; }));
    EXPECT_EQ(pushes.log, "7:42:Host:8:2;7:43:Big:8:1024;8:45:1;");
    EXPECT_EQ(lobby.sdk.log.count("Failed to read session invite."), 1u);
    EXPECT_EQ(lobby.finish(), 0u);
}

TEST(LobbyService, GettersNeedTheConnectionAndKeepTheirObject)
{
    Lobby lobby;
    EXPECT_EQ(lobby.service->getKeyArchive(), nullptr);
    EXPECT_EQ(lobby.sdk.log.count("Not connected."), 1u);
    // Content streaming names what it could not reach.
    EXPECT_EQ(lobby.service->getContentStreaming(), nullptr);
    EXPECT_EQ(lobby.sdk.log.count("Not connected to LSG. Connection to Content Streaming aborted."), 1u);
    EXPECT_EQ(lobby.sdk.log.count("Not connected."), 1u);
    ASSERT_TRUE(lobby.connect());
    zqKeyArchive* archive = lobby.service->getKeyArchive();
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(lobby.service->getKeyArchive(), archive);
    EXPECT_NE(lobby.service->getProfiles(), nullptr);
    EXPECT_EQ(lobby.finish(), 0u);
}

TEST(LobbyService, KeyArchiveAndProfilesRunEncrypted)
{
    Lobby lobby;
    ASSERT_TRUE(lobby.connect());
    zqKeyArchive* archive = lobby.service->getKeyArchive();
    ASSERT_NE(archive, nullptr);
    const uint64_t user = lobby.account.userID;

    // Pairs of value 0 and operation 1 stay home; operation 2 goes even with value 0.
    std::vector<zqKeyValuePair> pairs;
    for (uint16_t k = 0; k < 299; ++k)
        pairs.emplace_back(k, int64_t(k) * 1000 + 1);
    pairs.emplace_back(uint16_t(400), 0, uint8_t(1));
    pairs.emplace_back(uint16_t(401), 0, uint8_t(2));
    zqReference<zqRemoteTask> task;
    archive->write(task, user, false, pairs.data(), uint32_t(pairs.size()));
    ASSERT_TRUE(task);
    ASSERT_TRUE(lobby.pumpUntil([&] { return task->getStatus() != ZQ_PENDING; }));
    EXPECT_EQ(task->getStatus(), ZQ_DONE);
    EXPECT_EQ(lobby.server.keyArchive()[user].size(), 300u);
    EXPECT_EQ(lobby.server.keyArchive()[user].count(400), 0u);
    EXPECT_EQ(lobby.server.getLastRequest().back(), 0);

    // 300 records into 255.
    std::vector<zqKeyValuePair> results(255);
    archive->readAll(task, user, false, false, results.data(), 255);
    const std::vector<uint8_t> readAll = {15, 3, 3};
    ASSERT_TRUE(lobby.pumpUntil([&] { return task->getStatus() != ZQ_PENDING; }));
    EXPECT_EQ(task->getStatus(), ZQ_DONE);
    EXPECT_EQ(task->getNumResults(), 300u);
    EXPECT_EQ(task->getNumRead(), 255u);
    EXPECT_EQ(results[254].m_key, 254);
    EXPECT_EQ(results[254].m_value, 254001);
    EXPECT_EQ(std::vector<uint8_t>(lobby.server.getLastRequest().begin(), lobby.server.getLastRequest().begin() + 3),
              readAll);

    zqKeyValuePair some[2] = {zqKeyValuePair(7, 0), zqKeyValuePair(401, 5)};
    archive->read(task, user, false, false, some, 2);
    ASSERT_TRUE(lobby.pumpUntil([&] { return task->getStatus() != ZQ_PENDING; }));
    EXPECT_EQ(some[0].m_value, 7001);
    EXPECT_EQ(some[1].m_value, 0);

    zqProfiles* profiles = lobby.service->getProfiles();
    zqProfileInfo mine;
    profiles->getPrivateInfo(task, &mine);
    ASSERT_TRUE(lobby.pumpUntil([&] { return task->getStatus() != ZQ_PENDING; }));
    EXPECT_EQ(mine.getEntityID(), user);
    const uint64_t ids[2] = {5, 6};
    zqProfileInfo theirs[2];
    profiles->getPublicInfos(task, ids, theirs, 2);
    ASSERT_TRUE(lobby.pumpUntil([&] { return task->getStatus() != ZQ_PENDING; }));
    EXPECT_EQ(theirs[1].getEntityID(), 6u);
    for (int op = 0; op < 3; ++op)
    {
        if (op == 0)
            profiles->setPublicInfo(task, mine);
        else if (op == 1)
            profiles->setPrivateInfo(task, mine);
        else
            profiles->deleteProfile(task);
        ASSERT_TRUE(task);
        ASSERT_TRUE(lobby.pumpUntil([&] { return task->getStatus() != ZQ_PENDING; }));
        EXPECT_EQ(task->getStatus(), ZQ_DONE);
    }
    EXPECT_EQ(lobby.server.getError(), "");
    EXPECT_EQ(lobby.server.getPlainFrames(), 0u);
    EXPECT_EQ(lobby.server.getEncryptedFrames(), 8u);
    task = nullptr;
    EXPECT_EQ(lobby.finish(), 0u);
}

namespace {
// A profile whose serialize fails, or writes more than sizeOf + 65 bytes.
struct BigProfile : zqProfileInfo
{
    bool serialize(zqByteBuffer& b) const override
    {
        if (fails)
            return false;
        for (int i = 0; i < 40; ++i)
            if (!b.write(uint64_t(i)))
                return false;
        return true;
    }
    bool fails = false;
};
} // namespace

TEST(LobbyService, SetInfoSizesTheProfileAndSendsNothingWhenItCannotBeWritten)
{
    Lobby lobby;
    ASSERT_TRUE(lobby.connect());
    zqProfiles* profiles = lobby.service->getProfiles();
    BigProfile big;
    zqReference<zqRemoteTask> task;
    profiles->setPublicInfo(task, big);
    ASSERT_TRUE(task);
    ASSERT_TRUE(lobby.pumpUntil([&] { return task->getStatus() != ZQ_PENDING; }));
    EXPECT_EQ(task->getStatus(), ZQ_DONE);
    // The whole profile went: header, 40 values and the terminator.
    EXPECT_EQ(lobby.server.getLastRequest().size(), 3u + 40u * 9u + 1u);
    big.fails = true;
    const uint32_t requests = lobby.server.getRequests();
    profiles->setPrivateInfo(task, big);
    EXPECT_FALSE(task);
    EXPECT_EQ(lobby.sdk.log.count("Failed to write param into buffer"), 1u);
    lobby.pumpRounds(5);
    EXPECT_EQ(lobby.server.getRequests(), requests);
    task = nullptr;
    EXPECT_EQ(lobby.finish(), 0u);
}

// Before: the send's own pump closed the timed-out connection and still reported the request
// queued, so its task stayed pending with nothing left to answer it.
TEST(LobbyService, ALaunchWhoseSendClosesTheConnectionFails)
{
    Lobby lobby;
    ASSERT_TRUE(lobby.connect());
    stepSeconds(121);
    zqReference<zqRemoteTask> task;
    {
        zqByteBuffer request(64, true);
        zqTaskRequestBuffer::writeTaskHeader(request, zqtest::kTestService, zqtest::kTaskOk);
        request.write(uint32_t(1));
        EXPECT_EQ(lobby.tasks()->launchTask(task, request), int32_t(ZQ_TASK_ERROR_NOT_SENT));
    }
    ASSERT_TRUE(task);
    EXPECT_EQ(task->getStatus(), ZQ_FAILED);
    EXPECT_EQ(task->getErrorCode(), ZQ_TASK_ERROR_NOT_SENT);
    EXPECT_EQ(lobby.service->getStatus(), ZQ_LOBBY_CLOSED);
    EXPECT_EQ(lobby.sdk.log.count("Connection timed out"), 1u);
    task = nullptr;
    EXPECT_EQ(lobby.finish(), 0u);
}

TEST(LobbyService, OneKeepAliveAt41SecondsAndACloseAt121)
{
    Lobby lobby;
    ASSERT_TRUE(lobby.connect());
    stepSeconds(41);
    lobby.pumpRounds(5);
    EXPECT_EQ(lobby.server.getKeepAlives(), 1u);
    EXPECT_EQ(lobby.service->getStatus(), ZQ_LOBBY_CONNECTED);
    stepSeconds(80);
    lobby.service->pump();
    EXPECT_EQ(lobby.service->getStatus(), ZQ_LOBBY_CLOSED);
    EXPECT_EQ(lobby.sdk.log.count("Connection timed out"), 1u);
    EXPECT_EQ(lobby.sdk.log.count("Disconnected from MatchMaking Service."), 1u);
    EXPECT_EQ(lobby.finish(), 0u);
}

TEST(LobbyService, ATimedOutTasksLateReplyIsDropped)
{
    Lobby lobby;
    ASSERT_TRUE(lobby.connect());
    zqReference<zqRemoteTask> a = lobby.launch(zqtest::kTaskHold);
    a->setTimeout(5.0f);
    lobby.pumpRounds(5);
    EXPECT_EQ(a->getStatus(), ZQ_PENDING);
    stepSeconds(6);
    EXPECT_EQ(a->getStatus(), ZQ_TIMED_OUT);
    // A's reply comes late, then B's: A's is dropped and B still gets its own.
    lobby.server.releaseHeld();
    zqReference<zqRemoteTask> b = lobby.launch(zqtest::kTaskOk, 2);
    ASSERT_TRUE(lobby.pumpUntil([&] { return b->getStatus() != ZQ_PENDING; }));
    EXPECT_EQ(a->getStatus(), ZQ_TIMED_OUT);
    EXPECT_EQ(b->getStatus(), ZQ_DONE);
    EXPECT_EQ(lobby.sdk.log.count("Remote task timed out after 5.000s."), 1u);
    a = nullptr;
    b = nullptr;
    EXPECT_EQ(lobby.finish(), 0u);
}

TEST(LobbyService, ReconnectingClosesTheOldConnectionAndTheBufferFormLeavesItAlone)
{
    Lobby lobby;
    ASSERT_TRUE(lobby.connect());
    zqReference<zqLobbyConnection> old = lobby.service->getConnection();
    const zqAddr address(zqInetAddr::getLoopback(), lobby.server.getPort());
    uint8_t info[ZQ_AUTH_INFO_SIZE];
    lobby.account.toAuthInfo(info);
    uint8_t out[512], in[512];
    EXPECT_TRUE(lobby.service->connect(address, info, true, out, sizeof out, in, sizeof in));
    EXPECT_EQ(lobby.service->getConnection().get(), old.get());
    EXPECT_EQ(old->getStatus(), ZQ_LOBBY_CONNECTED);

    // A new login (a new key) through the first form replaces the connection.
    lobby.account = lobbytest::testAccount(2);
    lobby.server.setAccount(lobby.account);
    lobby.account.toAuthInfo(info);
    ASSERT_TRUE(lobby.service->connect(address, info, true));
    EXPECT_EQ(old->getStatus(), ZQ_LOBBY_CLOSED);
    EXPECT_NE(lobby.service->getConnection().get(), old.get());
    lobby.server.pump(10); // sees the old client go
    ASSERT_TRUE(lobby.pumpUntil([&] { return lobby.server.isLoggedIn() && lobby.tasks(); }));
    zqReference<zqRemoteTask> t = lobby.launch(zqtest::kTaskOk, 1);
    ASSERT_TRUE(lobby.pumpUntil([&] { return t->getStatus() != ZQ_PENDING; }));
    EXPECT_EQ(t->getStatus(), ZQ_DONE);
    EXPECT_EQ(lobby.server.getError(), "");
    t = nullptr;
    old = nullptr;
    EXPECT_EQ(lobby.finish(), 0u);
}
