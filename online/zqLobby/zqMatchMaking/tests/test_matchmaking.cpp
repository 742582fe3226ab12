#include <gtest/gtest.h>

#include <string>

#include "online/zqLobby/zqFriends/tests/small_services.h"
#include "online/zqLobby/zqMatchMaking/zqMatchMaking.h"

using servicetest::le;
using servicetest::replyBytes;
using servicetest::Row;
using servicetest::toHex;
using zqtest::WireWriter;

namespace {
zqSessionID sid()
{
    zqSessionID s;
    for (int i = 0; i < 8; ++i)
        s.m_id[i] = uint8_t(0xA0 + i);
    return s;
}
const std::string kSid = "13 08 08000000 A0A1A2A3A4A5A6A7";
} // namespace

TEST(MatchMaking, RequestBytes)
{
    static const uint8_t host[3] = {1, 2, 3};
    static const zqMatchMakingInfo session(host, 3, 7, 8);
    static zqSessionID created;
    static zqMatchMakingInfo found[2];
    static const zqSessionParams params;
    static const uint64_t ids[2] = {5, 6};
    static const zqPerformanceValue values[2] = {zqPerformanceValue(5, 10), zqPerformanceValue(6, -1)};
    static zqPerformanceValue read[2];
    static zqSessionInvite invites[2];
    static const std::vector<uint8_t> attachment(2000, 'a');
    const std::vector<Row> table = {
        {"createSession", [](zqLobbyService& s, auto& t) { s.getMatchMaking()->createSession(t, session, &created); },
         "15 03 01 13 08 03000000 010203 08 07000000 08 08000000 00"},
        {"updateSession", [](zqLobbyService& s, auto& t) { s.getMatchMaking()->updateSession(t, sid(), session); },
         "15 03 02" + kSid + "13 08 03000000 010203 08 07000000 08 08000000 00"},
        {"deleteSession", [](zqLobbyService& s, auto& t) { s.getMatchMaking()->deleteSession(t, sid()); },
         "15 03 03" + kSid + "00"},
        {"findSessionFromID",
         [](zqLobbyService& s, auto& t) { s.getMatchMaking()->findSessionFromID(t, sid(), found); },
         "15 03 04" + kSid + "00"},
        {"findSessions with the empty parameters",
         [](zqLobbyService& s, auto& t) { s.getMatchMaking()->findSessions(t, 1, 2, 2, params, found); },
         "15 03 05 08 01000000 08 02000000 08 02000000 00"},
        {"startNotifyTask6 with no users",
         [](zqLobbyService& s, auto& t) { s.getMatchMaking()->startNotifyTask6(t, sid(), nullptr, 0); },
         "15 03 06" + kSid + "00"},
        {"startNotifyTask7",
         [](zqLobbyService& s, auto& t) { s.getMatchMaking()->startNotifyTask7(t, sid(), ids, 1); },
         "15 03 07" + kSid + "0A" + le(5, 8) + "00"},
        {"inviteToSession with 2000 bytes sends 1024",
         [](zqLobbyService& s, auto& t) {
             s.getMatchMaking()->inviteToSession(t, sid(), ids, 1, attachment.data(), 2000);
         },
         "15 03 08" + kSid + "13 08 00040000" + toHex(std::vector<uint8_t>(1024, 'a')) + "0A" + le(5, 8) + "00"},
        {"submitPerformance",
         [](zqLobbyService& s, auto& t) { s.getMatchMaking()->submitPerformance(t, 4, values, 2); },
         "15 03 09 08 04000000 0A" + le(5, 8) + "09" + le(10, 8) + "0A" + le(6, 8) + "09 FFFFFFFFFFFFFFFF 00"},
        {"getPerformanceValues",
         [](zqLobbyService& s, auto& t) { s.getMatchMaking()->getPerformanceValues(t, ids, 2, 4, read); },
         "15 03 0A 08 04000000 0A" + le(5, 8) + "0A" + le(6, 8) + "00"},
        {"getSessionInvites",
         [](zqLobbyService& s, auto& t) { s.getMatchMaking()->getSessionInvites(t, 0, 2, invites); },
         "15 03 0B 08 00000000 08 02000000 00"},
    };
    servicetest::checkRows(table);
}

TEST(MatchMaking, RecordsKeepWhatTheyHoldAndRoundTripCommonAddresses)
{
    zqtest::SdkScope sdk;
    // A reply whose host address passes 255 bytes keeps 255; the update then sends those.
    WireWriter w;
    w.blob(std::vector<uint8_t>(400, 'h')).blob({1, 2, 3, 4, 5, 6, 7, 8, 9}).u32(1).u32(2).u32(3);
    zqMatchMakingInfo info;
    ASSERT_TRUE(info.deserialize(replyBytes(w.bytes)));
    EXPECT_EQ(info.m_hostAddrSize, 255u);
    EXPECT_EQ(info.m_announcedHostAddrSize, 400u);
    EXPECT_EQ(info.m_sessionID.m_id[7], 8);
    EXPECT_EQ(info.m_value, 3u);
    zqByteBuffer counter(0, true);
    ASSERT_TRUE(info.serialize(counter));
    EXPECT_EQ(counter.getCapacity(), 6u + 255 + 5 + 5);

    const zqMatchMakingInfo fresh;
    EXPECT_EQ(fresh.m_sessionID.m_id[0], 1);
    // Refused raw addresses keep an empty one.
    const zqMatchMakingInfo none(nullptr, 3, 0, 0);
    EXPECT_EQ(none.m_hostAddrSize, 0u);
    std::vector<uint8_t> big(300, 1);
    const zqMatchMakingInfo tooBig(big.data(), 300, 0, 0);
    EXPECT_EQ(tooBig.m_hostAddrSize, 0u);
    EXPECT_EQ(sdk.log.count("Size of host address exceeds ZQ_MAX_HOST_ADDR_SIZE"), 1u);
    EXPECT_FALSE(none.getHostAddrAsCommonAddr(zqReference<zqCommonAddr>()));

    {
        const zqCommonAddr server(zqAddr(zqInetAddr::getLoopback(), 3074));
        const zqMatchMakingInfo hosted(server, 1, 2);
        EXPECT_EQ(hosted.m_hostAddrSize, 25u);
        zqReference<zqCommonAddr> back = hosted.getHostAddrAsCommonAddr(zqReference<zqCommonAddr>());
        ASSERT_TRUE(back);
        EXPECT_TRUE(*back == server);
    }

    zqPerformanceValue value;
    EXPECT_FALSE(value.deserialize(replyBytes({})));
    EXPECT_EQ(sdk.stop(), 0u);
}

// Invitations arrive one after another in a reply: a session ID or attachment longer than its
// field keeps what fits and leaves the next invitation readable.
TEST(MatchMaking, LongSessionIDsAndAttachmentsLeaveTheNextInvitationReadable)
{
    zqtest::SdkScope sdk;
    WireWriter w;
    w.u64(7).text("amy").blob(std::vector<uint8_t>(9, 0xA1)).blob(std::vector<uint8_t>(1100, 'x'));
    w.u64(8).text("bob").blob(std::vector<uint8_t>(8, 0xB2)).blob({1, 2, 3});
    zqSessionInvite first;
    zqSessionInvite second;
    {
        const zqReference<zqByteBuffer> reply = replyBytes(w.bytes);
        ASSERT_TRUE(first.deserialize(reply));
        ASSERT_TRUE(second.deserialize(reply));
    }
    EXPECT_EQ(first.m_sessionID.m_id[7], 0xA1);
    EXPECT_EQ(first.m_attachmentSize, 1024u);
    EXPECT_EQ(first.m_announcedSize, 1100u);
    EXPECT_EQ(second.m_senderID, 8u);
    EXPECT_STREQ(second.m_senderName, "bob");
    EXPECT_EQ(second.m_sessionID.m_id[0], 0xB2);
    EXPECT_EQ(second.m_attachmentSize, 3u);
    EXPECT_EQ(second.m_announcedSize, 3u);
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(MatchMaking, SessionsAndPerformanceLoopback)
{
    lobbytest::Lobby lobby;
    ASSERT_TRUE(lobby.connect());
    auto wait = [&](zqReference<zqRemoteTask>& t) { return smalltest::waitDone(lobby, t); };
    zqMatchMaking* mm = lobby.service->getMatchMaking();
    zqReference<zqRemoteTask> task;
    const uint8_t host[4] = {9, 9, 9, 9};
    zqSessionID id;
    mm->createSession(task, zqMatchMakingInfo(host, 4, 5, 6), &id);
    ASSERT_TRUE(wait(task));
    zqMatchMakingInfo found;
    mm->findSessionFromID(task, id, &found);
    ASSERT_TRUE(wait(task));
    ASSERT_EQ(task->getNumRead(), 1u);
    EXPECT_EQ(found.m_hostAddrSize, 4u);
    EXPECT_EQ(found.m_attributeB, 6u);
    EXPECT_EQ(memcmp(found.m_sessionID.m_id, id.m_id, 8), 0);
    // The replied record goes back as it is held.
    mm->updateSession(task, id, found);
    ASSERT_TRUE(wait(task));
    const zqPerformanceValue values[1] = {zqPerformanceValue(5, 99)};
    mm->submitPerformance(task, 1, values, 1);
    ASSERT_TRUE(wait(task));
    const uint64_t who = 5;
    zqPerformanceValue read;
    mm->getPerformanceValues(task, &who, 1, 1, &read);
    ASSERT_TRUE(wait(task));
    EXPECT_EQ(read.m_value, 99);
    zqSessionInvite invites[2];
    mm->getSessionInvites(task, 0, 2, invites);
    ASSERT_TRUE(wait(task));
    EXPECT_EQ(invites[0].m_attachmentSize, 2u);
    mm->deleteSession(task, id);
    ASSERT_TRUE(wait(task));
    EXPECT_EQ(lobby.server.sessionCount(), 0u);
    EXPECT_EQ(lobby.server.getError(), "");
    task = nullptr;
    EXPECT_EQ(lobby.finish(), 0u);
}
