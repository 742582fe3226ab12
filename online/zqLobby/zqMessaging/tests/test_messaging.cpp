#include <gtest/gtest.h>

#include <string>

#include "online/zqLobby/zqMessaging/zqMessaging.h"
#include "online/zqLobby/zqStats/tests/service_bytes.h"

using servicetest::le;
using servicetest::replyBytes;
using servicetest::Row;
using zqtest::WireWriter;

TEST(Messaging, RequestBytes)
{
    static zqMailHeader headers[50];
    static zqMail mails[2];
    static zqNotification notes[2];
    static zqChannelInfo channels[2];
    static zqChannelMember members[2];
    static zqBlockedUser blocked[2];
    static const uint64_t ids[2] = {5, 6};
    static const std::string big(1025, 'm');
    const std::string kept = servicetest::toHex(std::vector<uint8_t>(1024, 'm'));
    const std::vector<Row> table = {
        {"getMailHeaders", [](zqLobbyService& s, auto& t) { s.getMessaging()->getMailHeaders(t, headers, 0, 50); },
         "06 03 01 08 00000000 08 32000000 00"},
        {"getMails", [](zqLobbyService& s, auto& t) { s.getMessaging()->getMails(t, ids, 2, mails, false); },
         "06 03 09 01 00 0A" + le(5, 8) + "0A" + le(6, 8) + "00"},
        {"getMails with no IDs sends only the flag",
         [](zqLobbyService& s, auto& t) { s.getMessaging()->getMails(t, nullptr, 0, mails, true); },
         "06 03 09 01 01 00"},
        {"deleteMail", [](zqLobbyService& s, auto& t) { s.getMessaging()->deleteMail(t, ids, 1); },
         "06 03 03 0A" + le(5, 8) + "00"},
        {"sendMail of 1025 bytes sends 1024",
         [](zqLobbyService& s, auto& t) { s.getMessaging()->sendMail(t, big.data(), 1025, ids, 1); },
         "06 03 04 13 08 00040000" + kept + "0A" + le(5, 8) + "00"},
        {"getTeamMailHeaders",
         [](zqLobbyService& s, auto& t) { s.getMessaging()->getTeamMailHeaders(t, 9, headers, 1, 2); },
         "06 03 0B 0A" + le(9, 8) + "08 01000000 08 02000000 00"},
        {"getTeamMails", [](zqLobbyService& s, auto& t) { s.getMessaging()->getTeamMails(t, 9, ids, 2, mails, true); },
         "06 03 0C 0A" + le(9, 8) + "6E 08 10000000 02000000" + le(5, 8) + le(6, 8) + "01 01 00"},
        {"deleteTeamMail with no IDs keeps a count-0 header",
         [](zqLobbyService& s, auto& t) { s.getMessaging()->deleteTeamMail(t, 9, nullptr, 0); },
         "06 03 0D 0A" + le(9, 8) + "6E 08 00000000 00000000 00"},
        {"sendTeamMail", [](zqLobbyService& s, auto& t) { s.getMessaging()->sendTeamMail(t, "hi", 2, 9); },
         "06 03 0A 13 08 02000000 6869 0A" + le(9, 8) + "00"},
        {"getNotifications",
         [](zqLobbyService& s, auto& t) { s.getMessaging()->getNotifications(t, notes, 0, 2, false); },
         "06 03 05 08 00000000 08 02000000 01 00 00"},
        {"deleteNotifications",
         [](zqLobbyService& s, auto& t) { s.getMessaging()->deleteNotifications(t, ids, 2); },
         "06 03 06 0A" + le(5, 8) + "0A" + le(6, 8) + "00"},
        {"createChatChannel", [](zqLobbyService& s, auto& t) { s.getMessaging()->createChatChannel(t, channels); },
         "0B 03 07 00"},
        {"subscribeToChannel", [](zqLobbyService& s, auto& t) { s.getMessaging()->subscribeToChannel(t, 500); },
         "0B 03 01 0A" + le(500, 8) + "00"},
        {"unsubscribeFromChannel",
         [](zqLobbyService& s, auto& t) { s.getMessaging()->unsubscribeFromChannel(t, 500); },
         "0B 03 02 0A" + le(500, 8) + "00"},
        {"getChannelList", [](zqLobbyService& s, auto& t) { s.getMessaging()->getChannelList(t, channels, 2); },
         "0B 03 03 08 02000000 00"},
        {"sendToChannel", [](zqLobbyService& s, auto& t) { s.getMessaging()->sendToChannel(t, 500, "a", 1); },
         "0B 03 04 0A" + le(500, 8) + "13 08 01000000 61 00"},
        {"whisperToChannelMember",
         [](zqLobbyService& s, auto& t) { s.getMessaging()->whisperToChannelMember(t, 500, 7, "a", 1); },
         "0B 03 05 0A" + le(500, 8) + "0A" + le(7, 8) + "13 08 01000000 61 00"},
        {"getChannelMembers",
         [](zqLobbyService& s, auto& t) { s.getMessaging()->getChannelMembers(t, 500, members, 2); },
         "0B 03 06 0A" + le(500, 8) + "08 02000000 00"},
        {"setBlockStatus, the same header as createChatChannel",
         [](zqLobbyService& s, auto& t) { s.getMessaging()->setBlockStatus(t, 7, true); },
         "0B 03 07 0A" + le(7, 8) + "01 01 00"},
        {"getBlockedList", [](zqLobbyService& s, auto& t) { s.getMessaging()->getBlockedList(t, blocked, 0, 2); },
         "0B 03 08 08 00000000 08 02000000 00"},
    };
    servicetest::checkRows(table);
}

TEST(Messaging, RecordsReadFromFixtureRepliesAndLongBodiesKeepBothLengths)
{
    zqtest::SdkScope sdk;
    WireWriter w;
    w.u64(11).text(std::string(70, 's')).u64(12).u32(13).u32(14);
    zqMailHeader h;
    ASSERT_TRUE(h.deserialize(replyBytes(w.bytes)));
    EXPECT_EQ(std::string(h.m_senderName), std::string(63, 's'));
    EXPECT_EQ(h.m_mailID, 12u);
    EXPECT_EQ(h.m_timeSent, 13u);
    for (size_t n = 0; n < w.bytes.size(); ++n)
    {
        zqMailHeader cut;
        EXPECT_FALSE(cut.deserialize(replyBytes({w.bytes.begin(), w.bytes.begin() + long(n)}))) << n;
    }
    // Two mails, the first longer than its buffer.
    WireWriter m;
    m.u64(1).blob(std::vector<uint8_t>(10, 'a')).u64(2).blob({'b', 'c'});
    char small[4] = {};
    char other[4] = {};
    zqMail first(small, 4);
    zqMail second(other, 4);
    zqReference<zqByteBuffer> b = replyBytes(m.bytes);
    ASSERT_TRUE(first.deserialize(b));
    ASSERT_TRUE(second.deserialize(b));
    EXPECT_EQ(first.m_size, 10u);
    EXPECT_EQ(first.m_stored, 4u);
    EXPECT_EQ(second.m_mailID, 2u);
    EXPECT_EQ(second.m_stored, 2u);
    EXPECT_EQ(other[1], 'c');
    b = nullptr;

    WireWriter nw;
    nw.u32(1).u32(2).u64(3);
    for (int i = 0; i < 3; ++i)
        nw.u64(uint64_t(10 + i)).text("e");
    zqNotification note;
    ASSERT_TRUE(note.deserialize(replyBytes(nw.bytes)));
    EXPECT_EQ(note.m_entries[2].id, 12u);
    zqNotification shortNote;
    EXPECT_FALSE(shortNote.deserialize(replyBytes({nw.bytes.begin(), nw.bytes.end() - 3})));
    EXPECT_EQ(sdk.stop(), 0u);
}

TEST(Messaging, MailChannelsAndBlocksLoopback)
{
    lobbytest::Lobby lobby;
    ASSERT_TRUE(lobby.connect());
    zqMessaging* messaging = lobby.service->getMessaging();
    ASSERT_NE(messaging, nullptr);
    auto wait = [&](zqReference<zqRemoteTask>& t) {
        return t && lobby.pumpUntil([&] { return t->getStatus() != ZQ_PENDING; }) && t->getStatus() == ZQ_DONE;
    };
    zqReference<zqRemoteTask> task;
    const uint64_t me = lobby.account.userID;
    messaging->sendMail(task, "hello there", 11, &me, 1);
    ASSERT_TRUE(wait(task));
    messaging->sendMail(task, "second", 6, &me, 1);
    ASSERT_TRUE(wait(task));

    zqMailHeader headers[50];
    messaging->getMailHeaders(task, headers, 0, 50);
    ASSERT_TRUE(wait(task));
    ASSERT_EQ(task->getNumRead(), 2u);
    const uint64_t ids[2] = {headers[0].m_mailID, headers[1].m_mailID};
    char a[32] = {};
    char b[3] = {};
    zqMail mails[2] = {zqMail(a, sizeof a), zqMail(b, sizeof b)};
    messaging->getMails(task, ids, 2, mails, false);
    ASSERT_TRUE(wait(task));
    EXPECT_EQ(std::string(a, mails[0].m_stored), "hello there");
    EXPECT_EQ(mails[1].m_size, 6u);
    EXPECT_EQ(mails[1].m_stored, 3u);

    messaging->deleteMail(task, ids, 1);
    ASSERT_TRUE(wait(task));
    EXPECT_EQ(lobby.server.mailboxes()[me].size(), 1u);

    zqChannelInfo channel;
    messaging->createChatChannel(task, &channel);
    ASSERT_TRUE(wait(task));
    EXPECT_EQ(channel.m_channelID, 500u);
    messaging->setBlockStatus(task, 42, true);
    ASSERT_TRUE(wait(task));
    zqBlockedUser blocked[4];
    messaging->getBlockedList(task, blocked, 0, 4);
    ASSERT_TRUE(wait(task));
    ASSERT_EQ(task->getNumRead(), 1u);
    EXPECT_EQ(blocked[0].m_userID, 42u);
    EXPECT_STREQ(blocked[0].m_name, "player42");
    EXPECT_EQ(lobby.server.getError(), "");
    task = nullptr;
    EXPECT_EQ(lobby.finish(), 0u);
}
