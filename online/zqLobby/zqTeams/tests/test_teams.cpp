#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "online/zqLobby/zqFriends/tests/small_services.h"
#include "online/zqLobby/zqTeams/zqTeams.h"

using servicetest::le;
using servicetest::replyBytes;
using servicetest::Row;
using servicetest::toHex;
using smalltest::text;
using zqtest::WireWriter;

TEST(Teams, RequestBytes)
{
    static zqTeamInfo info;
    static zqTeamProposal proposals[2];
    static zqTeamProfileInfo profiles[2];
    static zqTeamMembership memberships[2];
    static zqTeamMember members[2];
    static const uint64_t ids[2] = {5, 6};
    static char longName[64];
    memset(longName, 'n', sizeof longName);
    static zqTeamProfileInfo profile;
    const std::vector<Row> table = {
        {"createTeam", [](zqLobbyService& s, auto& t) { s.getTeams()->createTeam(t, "band", &info); },
         "03 03 01" + text("band") + "00"},
        {"createTeam with 64 unterminated characters sends 63",
         [](zqLobbyService& s, auto& t) { s.getTeams()->createTeam(t, longName, &info); },
         "03 03 01" + text(std::string(63, 'n')) + "00"},
        {"getTeamInfo", [](zqLobbyService& s, auto& t) { s.getTeams()->getTeamInfo(t, "band", &info); },
         "03 03 17" + text("band") + "00"},
        {"updateTeamName", [](zqLobbyService& s, auto& t) { s.getTeams()->updateTeamName(t, 9, "b2"); },
         "03 03 02 0A" + le(9, 8) + text("b2") + "00"},
        {"promoteMemberToOwner", [](zqLobbyService& s, auto& t) { s.getTeams()->promoteMemberToOwner(t, 9, 5); },
         "03 03 16 0A" + le(9, 8) + "0A" + le(5, 8) + "00"},
        {"proposeMembership without data",
         [](zqLobbyService& s, auto& t) { s.getTeams()->proposeMembership(t, 9, 5, nullptr, 0); },
         "03 03 06 0A" + le(9, 8) + "0A" + le(5, 8) + "00"},
        {"proposeMembership with an empty Blob",
         [](zqLobbyService& s, auto& t) { s.getTeams()->proposeMembership(t, 9, 5, "", 0); },
         "03 03 06 0A" + le(9, 8) + "0A" + le(5, 8) + "13 08 00000000 00"},
        {"acceptMembership", [](zqLobbyService& s, auto& t) { s.getTeams()->acceptMembership(t, 9); },
         "03 03 08 0A" + le(9, 8) + "00"},
        {"rejectMembership", [](zqLobbyService& s, auto& t) { s.getTeams()->rejectMembership(t, 9); },
         "03 03 07 0A" + le(9, 8) + "00"},
        {"promoteMember", [](zqLobbyService& s, auto& t) { s.getTeams()->promoteMember(t, 9, 5); },
         "03 03 03 0A" + le(9, 8) + "0A" + le(5, 8) + "00"},
        {"demoteMember", [](zqLobbyService& s, auto& t) { s.getTeams()->demoteMember(t, 9, 5); },
         "03 03 15 0A" + le(9, 8) + "0A" + le(5, 8) + "00"},
        {"kickMember", [](zqLobbyService& s, auto& t) { s.getTeams()->kickMember(t, 9, 5); },
         "03 03 04 0A" + le(9, 8) + "0A" + le(5, 8) + "00"},
        {"leaveTeam", [](zqLobbyService& s, auto& t) { s.getTeams()->leaveTeam(t, 9, 5); },
         "03 03 05 0A" + le(9, 8) + "0A" + le(5, 8) + "00"},
        {"withdrawProposal", [](zqLobbyService& s, auto& t) { s.getTeams()->withdrawProposal(t, 9, 5); },
         "03 03 14 0A" + le(9, 8) + "0A" + le(5, 8) + "00"},
        {"getPrivateProfile", [](zqLobbyService& s, auto& t) { s.getTeams()->getPrivateProfile(t, 9, profiles); },
         "03 03 0A 0A" + le(9, 8) + "00"},
        {"setPublicProfile", [](zqLobbyService& s, auto& t) { s.getTeams()->setPublicProfile(t, 9, profile); },
         "03 03 0D 0A" + le(9, 8) + "00"},
        {"setPrivateProfile", [](zqLobbyService& s, auto& t) { s.getTeams()->setPrivateProfile(t, 9, profile); },
         "03 03 0E 0A" + le(9, 8) + "00"},
        {"setPublicMemberProfile",
         [](zqLobbyService& s, auto& t) { s.getTeams()->setPublicMemberProfile(t, 9, profile); },
         "03 03 0F 0A" + le(9, 8) + "00"},
        {"getPublicMemberProfiles",
         [](zqLobbyService& s, auto& t) { s.getTeams()->getPublicMemberProfiles(t, 9, profiles, 2); },
         "03 03 0B 0A" + le(9, 8) + "00"},
        {"getPrivateMemberProfiles",
         [](zqLobbyService& s, auto& t) { s.getTeams()->getPrivateMemberProfiles(t, 9, profiles, 2); },
         "03 03 0C 0A" + le(9, 8) + "00"},
        {"sendInstantMessage", [](zqLobbyService& s, auto& t) { s.getTeams()->sendInstantMessage(t, 5, "yo", 2); },
         "03 03 19 0A" + le(5, 8) + "13 08 02000000 796F 00"},
        {"setRichPresence", [](zqLobbyService& s, auto& t) { s.getTeams()->setRichPresence(t, 9, "yo", 2); },
         "03 03 1A 0A" + le(9, 8) + "13 08 02000000 796F 00"},
        {"getOutgoingProposals", [](zqLobbyService& s, auto& t) { s.getTeams()->getOutgoingProposals(t, proposals, 2); },
         "03 03 13 00"},
        {"getIncomingProposals", [](zqLobbyService& s, auto& t) { s.getTeams()->getIncomingProposals(t, proposals, 2); },
         "03 03 18 00"},
        {"getPublicProfiles with none",
         [](zqLobbyService& s, auto& t) { s.getTeams()->getPublicProfiles(t, nullptr, profiles, 0); }, "03 03 09 00"},
        {"getPublicProfiles", [](zqLobbyService& s, auto& t) { s.getTeams()->getPublicProfiles(t, ids, profiles, 2); },
         "03 03 09 0A" + le(5, 8) + "0A" + le(6, 8) + "00"},
        {"setPrivateMemberProfile",
         [](zqLobbyService& s, auto& t) { s.getTeams()->setPrivateMemberProfile(t, 9, profile); },
         "03 03 10 0A" + le(9, 8) + "00"},
        {"getMemberships", [](zqLobbyService& s, auto& t) { s.getTeams()->getMemberships(t, memberships, 2); },
         "03 03 11 00"},
        {"getMembershipsUser",
         [](zqLobbyService& s, auto& t) { s.getTeams()->getMembershipsUser(t, 5, memberships, 2); },
         "03 03 1B 0A" + le(5, 8) + "00"},
        {"getMembers", [](zqLobbyService& s, auto& t) { s.getTeams()->getMembers(t, 9, members, 2); },
         "03 03 12 0A" + le(9, 8) + "00"},
        {"sendInstantMessageToTeam",
         [](zqLobbyService& s, auto& t) { s.getTeams()->sendInstantMessageToTeam(t, 9, "yo", 2); },
         "03 03 1C 0A" + le(9, 8) + "13 08 02000000 796F 00"},
    };
    servicetest::checkRows(table);
}

TEST(Teams, RecordsStartZeroedAndReadFromFixtures)
{
    zqtest::SdkScope sdk;
    const zqTeamInfo fresh;
    EXPECT_EQ(fresh.m_teamName[0], 0);
    EXPECT_EQ(fresh.m_flags, 0);
    const zqTeamProposal proposal;
    EXPECT_EQ(proposal.m_userName[0], 0);
    EXPECT_EQ(proposal.m_dataSize, 0u);
    WireWriter w;
    w.u64(9).text("band").u64(3).u8(1);
    zqTeamInfo info;
    ASSERT_TRUE(info.deserialize(replyBytes(w.bytes)));
    EXPECT_EQ(info.m_value, 3u);
    EXPECT_STREQ(info.m_teamName, "band");
    zqTeamMember member;
    EXPECT_FALSE(member.deserialize(replyBytes({})));
    WireWriter p;
    p.u64(9).u64(5).text("band").text("amy").blob(std::vector<uint8_t>(1100, 'x'));
    zqTeamProposal read;
    ASSERT_TRUE(read.deserialize(replyBytes(p.bytes)));
    EXPECT_EQ(read.m_dataSize, 1024u);
    EXPECT_EQ(read.m_announcedSize, 1100u);
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(Teams, CreateJoinAndListLoopback)
{
    lobbytest::Lobby lobby;
    ASSERT_TRUE(lobby.connect());
    auto wait = [&](zqReference<zqRemoteTask>& t) { return smalltest::waitDone(lobby, t); };
    zqReference<zqRemoteTask> task;
    zqTeamInfo info;
    lobby.service->getTeams()->createTeam(task, "band", &info);
    ASSERT_TRUE(wait(task));
    EXPECT_NE(info.m_teamID, 0u);
    zqTeamMember members[4];
    lobby.service->getTeams()->getMembers(task, info.m_teamID, members, 4);
    ASSERT_TRUE(wait(task));
    ASSERT_EQ(task->getNumRead(), 1u);
    EXPECT_EQ(members[0].m_userID, lobby.account.userID);
    EXPECT_EQ(lobby.server.teamCount(), 1u);
    EXPECT_EQ(lobby.server.getError(), "");
    task = nullptr;
    EXPECT_EQ(lobby.finish(), 0u);
}
