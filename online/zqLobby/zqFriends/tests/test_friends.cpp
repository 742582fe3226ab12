/*
 * Checks the friends, Facebook, VELT, counter, group, DML and link code services at three levels:
 * the exact bytes of their requests, the reading of hand-built replies into records, and exchanges
 * with the loopback test server. Tests that talk to the server directly connect first and wait for
 * a started task to end before they reuse its reference. They drop a reference they still hold
 * before finish() is expected to return 0. No state passes from one test to another.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "online/zqLobby/zqFriends/tests/small_services.h"
#include "online/zqLobby/zqFriends/zqFriends.h"

using servicetest::le;
using servicetest::replyBytes;
using servicetest::Row;
using servicetest::toHex;
using smalltest::text;
using zqtest::WireWriter;

// Each expected string is the request in hex: the service number, tagged values, then 00. Tag 03
// announces a byte, 08 a 32-bit number, 09 a signed and 0A an unsigned 64-bit number, 10 a text,
// 13 a Blob with its tagged size, and 14 an absent text. For setFriendGroup, "09 03 07 0A" + le(5,
// 8) + "03 02 00" thus reads as service 9, task 7, user 5, group 2, end.
TEST(Friends, RequestBytes)
{
    // These objects are static because the row lambdas capture nothing and so cannot use automatic
    // variables of the test.
    static zqFriendInfo friends[2];
    static zqFriendProposal proposals[2];
    static zqFriendGroupName groupNames[2];
    // The negative value shows the sign surviving: -1 goes out under tag 09 as eight FF bytes.
    static zqCounterValue counters[2] = {zqCounterValue(1, 5), zqCounterValue(2, -1)};
    static zqFacebookIsRegistered registered;
    static zqGroupID groups[2];
    static zqGroupCount counts[2];
    static zqLink links[2];
    static char presence[8];
    // The capacity of 8 is for the reply only; the expected request carries just the user ID.
    static zqRichPresenceInfo rich(presence, sizeof presence);
    static const uint64_t ids[2] = {5, 6};
    static const uint32_t groupIDs[2] = {3, 4};
    static const char* const codes[1] = {"AB"};
    // All 32 bytes are 'g', with no terminator. The row expects 31 of them and a 00, so sending
    // must stop by itself at 31 and not run on past the array. The group is left at its default,
    // which the row expects as 0.
    static zqFriendGroupName full;
    memset(full.m_name, 'g', sizeof full.m_name);
    // The longest name that fits: 31 characters and the terminator fill the 32 bytes exactly, and
    // nothing may be cut.
    static zqFriendGroupName named;
    named.m_group = 2;
    strcpy(named.m_name, std::string(31, 'n').c_str());
    // The first proposal keeps its data size of 0 and must go out without a Blob, while the second
    // carries "hi" as 13 08 02000000 6869. In this batch call the size decides. In the single call
    // the pointer does: null sends no Blob, but "" with size 0 sends an empty one.
    static zqFriendProposal many[2];
    many[0].m_userID = 5;
    many[1].m_userID = 6;
    many[1].m_dataSize = 2;
    many[1].m_data[0] = 'h';
    many[1].m_data[1] = 'i';
    // The null in the middle must appear as 14. If it were dropped, "c" and the texts after it
    // would each move up one place.
    static const char* const post[6] = {"a", nullptr, "c", "d", "e", "f"};
    // Numbers are little-endian, so a maximum of 100 reads 64000000 and 0x0100007F reads 7F000001.
    // Group IDs travel in two ways: setGroupsForEntity sends one array, 6C with a byte size of 8,
    // a count of 2 and the bare elements, while getLinkCodes tags each ID with its own 08. The
    // empty cases differ too: setGroups keeps the array header with zero size and count,
    // getCounterTotals sends nothing after the task number.
    const std::vector<Row> table = {
        {"proposeFriendship without data sends only the ID",
         [](zqLobbyService& s, auto& t) { s.getFriends()->proposeFriendship(t, 5, nullptr, 0); },
         "09 03 01 0A" + le(5, 8) + "00"},
        {"proposeFriendship with an empty Blob",
         [](zqLobbyService& s, auto& t) { s.getFriends()->proposeFriendship(t, 5, "", 0); },
         "09 03 01 0A" + le(5, 8) + "13 08 00000000 00"},
        {"proposeFriendships: no Blob for a proposal of size 0",
         [](zqLobbyService& s, auto& t) { s.getFriends()->proposeFriendships(t, many, 2); },
         "09 03 12 0A" + le(5, 8) + "0A" + le(6, 8) + "13 08 02000000 6869 00"},
        {"withdrawProposals", [](zqLobbyService& s, auto& t) { s.getFriends()->withdrawProposals(t, ids, 2); },
         "09 03 16 0A" + le(5, 8) + "0A" + le(6, 8) + "00"},
        {"acceptProposal", [](zqLobbyService& s, auto& t) { s.getFriends()->acceptProposal(t, 5); },
         "09 03 02 0A" + le(5, 8) + "00"},
        {"rejectProposals", [](zqLobbyService& s, auto& t) { s.getFriends()->rejectProposals(t, ids, 1); },
         "09 03 14 0A" + le(5, 8) + "00"},
        {"removeAllFriends", [](zqLobbyService& s, auto& t) { s.getFriends()->removeAllFriends(t); }, "09 03 0D 00"},
        {"withdrawProposal", [](zqLobbyService& s, auto& t) { s.getFriends()->withdrawProposal(t, 5); },
         "09 03 06 0A" + le(5, 8) + "00"},
        {"acceptProposals", [](zqLobbyService& s, auto& t) { s.getFriends()->acceptProposals(t, ids, 2); },
         "09 03 13 0A" + le(5, 8) + "0A" + le(6, 8) + "00"},
        {"rejectProposal", [](zqLobbyService& s, auto& t) { s.getFriends()->rejectProposal(t, 5); },
         "09 03 03 0A" + le(5, 8) + "00"},
        {"removeFriend", [](zqLobbyService& s, auto& t) { s.getFriends()->removeFriend(t, 5); },
         "09 03 04 0A" + le(5, 8) + "00"},
        {"removeFriends", [](zqLobbyService& s, auto& t) { s.getFriends()->removeFriends(t, ids, 1); },
         "09 03 15 0A" + le(5, 8) + "00"},
        {"getOutgoingProposals",
         [](zqLobbyService& s, auto& t) { s.getFriends()->getOutgoingProposals(t, proposals, 2); },
         "09 03 0C 08 02000000 00"},
        {"getGroupNames", [](zqLobbyService& s, auto& t) { s.getFriends()->getGroupNames(t, groupNames, 2); },
         "09 03 09 08 02000000 00"},
        {"setRichPresence", [](zqLobbyService& s, auto& t) { s.getFriends()->setRichPresence(t, "on", 2); },
         "09 03 10 13 08 02000000 6F6E 00"},
        {"registerAccount over the encrypted lobby",
         [](zqLobbyService& s, auto& t) { s.getFacebook()->registerAccount(t, "me", "pw"); },
         "24 03 01" + text("me") + text("pw") + "00"},
        {"unregisterAccount", [](zqLobbyService& s, auto& t) { s.getFacebook()->unregisterAccount(t); },
         "24 03 03 00"},
        {"uploadPhoto with a caption",
         [](zqLobbyService& s, auto& t) { s.getFacebook()->uploadPhoto(t, 9, "me"); },
         "24 03 04 0A" + le(9, 8) + text("me") + "00"},
        {"authorize with an absent text",
         [](zqLobbyService& s, auto& t) {
             // As in post, a null before the last text becomes 14 and holds its place.
             static const char* const five[5] = {"a", nullptr, "c", "d", "e"};
             s.getVELT()->authorize(t, five);
         },
         "27 03 02" + text("a") + "14" + text("c") + text("d") + text("e") + "00"},
        {"registerAndAuthorize without its seventh text",
         [](zqLobbyService& s, auto& t) {
             // A null in the last place is left out altogether, with no 14, because no later text
             // depends on its position. The missing caption of uploadPhoto is treated the same
             // way.
             static const char* const seven[7] = {"a", "b", "c", "d", "e", "f", nullptr};
             s.getVELT()->registerAndAuthorize(t, seven);
         },
         "27 03 01" + text("a") + text("b") + text("c") + text("d") + text("e") + text("f") + "00"},
        {"getFriends", [](zqLobbyService& s, auto& t) { s.getFriends()->getFriends(t, friends, 100); },
         "09 03 05 08 64000000 00"},
        {"getIncomingProposals",
         [](zqLobbyService& s, auto& t) { s.getFriends()->getIncomingProposals(t, proposals, 2); },
         "09 03 0E 08 02000000 00"},
        {"setFriendGroup", [](zqLobbyService& s, auto& t) { s.getFriends()->setFriendGroup(t, 5, 2); },
         "09 03 07 0A" + le(5, 8) + "03 02 00"},
        {"setGroupName of 31 characters sends them all",
         [](zqLobbyService& s, auto& t) { s.getFriends()->setGroupName(t, named); },
         "09 03 08 03 02" + text(std::string(31, 'n')) + "00"},
        {"setGroupName filling 32 bytes sends 31",
         [](zqLobbyService& s, auto& t) { s.getFriends()->setGroupName(t, full); },
         "09 03 08 03 00" + text(std::string(31, 'g')) + "00"},
        {"deleteGroupName", [](zqLobbyService& s, auto& t) { s.getFriends()->deleteGroupName(t, 2); },
         "09 03 0B 03 02 00"},
        {"sendInstantMessage", [](zqLobbyService& s, auto& t) { s.getFriends()->sendInstantMessage(t, 5, "x", 1); },
         "09 03 0F 0A" + le(5, 8) + "13 08 01000000 78 00"},
        {"getRichPresence", [](zqLobbyService& s, auto& t) { s.getFriends()->getRichPresence(t, 5, &rich); },
         "09 03 11 0A" + le(5, 8) + "00"},
        {"incrementCounters", [](zqLobbyService& s, auto& t) { s.getCounter()->incrementCounters(t, counters, 2); },
         "17 03 01 08 01000000 09" + le(5, 8) + "08 02000000 09 FFFFFFFFFFFFFFFF 00"},
        {"getCounterTotals with none sends no parameters",
         [](zqLobbyService& s, auto& t) { s.getCounter()->getCounterTotals(t, counters, 0); }, "17 03 02 00"},
        {"recordIP", [](zqLobbyService& s, auto& t) { s.getDML()->recordIP(t, 0x0100007F); },
         "1B 03 01 08 7F000001 00"},
        {"post with an absent text sends NaN",
         [](zqLobbyService& s, auto& t) { s.getFacebook()->post(t, post); },
         "24 03 02" + text("a") + "14" + text("c") + text("d") + text("e") + text("f") + "00"},
        {"uploadPhoto without a caption", [](zqLobbyService& s, auto& t) { s.getFacebook()->uploadPhoto(t, 9, nullptr); },
         "24 03 04 0A" + le(9, 8) + "00"},
        {"isRegistered", [](zqLobbyService& s, auto& t) { s.getFacebook()->isRegistered(t, &registered); },
         "24 03 05 00"},
        {"setGroups with none keeps the array header",
         [](zqLobbyService& s, auto& t) { s.getGroup()->setGroups(t, nullptr, 0); },
         "1C 03 01 6C 08 00000000 00000000 00"},
        {"setGroupsForEntity",
         [](zqLobbyService& s, auto& t) { s.getGroup()->setGroupsForEntity(t, 7, groupIDs, 2); },
         "1C 03 02 0A" + le(7, 8) + "6C 08 08000000 02000000 03000000 04000000 00"},
        {"getEntityGroups", [](zqLobbyService& s, auto& t) { s.getGroup()->getEntityGroups(t, 7, groups, 2); },
         "1C 03 03 0A" + le(7, 8) + "00"},
        {"getGroupCounts",
         [](zqLobbyService& s, auto& t) { s.getGroup()->getGroupCounts(t, groupIDs, 1, counts, 2); },
         "1C 03 04 6C 08 04000000 01000000 03000000 00"},
        {"getLinkCodes", [](zqLobbyService& s, auto& t) { s.getLinkCode()->getLinkCodes(t, 7, groupIDs, links, 2); },
         "39 03 01 0A" + le(7, 8) + "08 03000000 08 04000000 00"},
        {"getEntityIDsFromLinkCodes",
         [](zqLobbyService& s, auto& t) { s.getLinkCode()->getEntityIDsFromLinkCodes(t, 1, codes, links, 1); },
         "39 03 02 08 01000000" + text("AB") + "00"},
    };
    servicetest::checkRows(table);
}

// Runs the account calls first on a plain lobby, where they must give no task and send nothing,
// then on an encrypted one, where they must go through. In both halves the password has to stay
// out of the log.
TEST(Friends, AccountSecretsGoOnlyOverAnEncryptedLobbyAndAreNotLogged)
{
    // The array still has seven entries, since the call takes seven; the name counts the texts
    // that are present.
    const char* const six[7] = {"user", "secret-pw", "01/01/2000", "a@b.c", "x", "y", nullptr};
    const char* const seven[7] = {"user", "secret-pw", "01/01/2000", "a@b.c", "x", "y", "z"};
    {
        zqLobbyServiceOptions options;
        // Lets the lobby connect without encryption, so that the refusals below come from the
        // account calls and not from a failed connection.
        options.allowPlain = true;
        lobbytest::Lobby lobby(false, options);
        ASSERT_TRUE(lobby.connect());
        zqReference<zqRemoteTask> task;
        lobby.service->getFacebook()->registerAccount(task, "user", "secret-pw");
        EXPECT_FALSE(task);
        lobby.service->getVELT()->registerAndAuthorize(task, seven);
        EXPECT_FALSE(task);
        lobby.service->getVELT()->authorize(task, seven);
        EXPECT_FALSE(task);
        // Gives a request that was queued despite the null task time to reach the server;
        // otherwise the empty log would prove little.
        lobby.pumpRounds(3);
        EXPECT_TRUE(lobby.server.getRequestLog().empty());
        // One message for each of the three refused calls.
        EXPECT_EQ(lobby.sdk.log.count("encrypted lobby"), 3u);
        EXPECT_EQ(lobby.sdk.log.count("secret-pw"), 0u);
        EXPECT_EQ(lobby.finish(), 0u);
    }
    lobbytest::Lobby lobby;
    ASSERT_TRUE(lobby.connect());
    zqReference<zqRemoteTask> task;
    // Starts a call and returns the bytes the server received for it. Clearing the log first makes
    // entry 0 belong to this call, and waiting for the task to end ensures that the request has
    // arrived. EXPECT_TRUE does not stop the lambda, hence the second null check on the task, and
    // a call that sent nothing gives an empty vector.
    auto sent = [&](const std::function<void()>& start) {
        lobby.server.clearRequestLog();
        start();
        EXPECT_TRUE(task);
        lobby.pumpUntil([&] { return task && task->getStatus() != ZQ_PENDING; });
        return lobby.server.getRequestLog().empty() ? std::vector<uint8_t>() : lobby.server.getRequestLog()[0];
    };
    const std::vector<uint8_t> withSix = sent([&] { lobby.service->getVELT()->registerAndAuthorize(task, six); });
    const std::vector<uint8_t> withSeven = sent([&] { lobby.service->getVELT()->registerAndAuthorize(task, seven); });
    // The seventh text "z" costs a tag, one character and a terminator, 3 bytes. The absent one
    // costs none, so the two requests differ by just that.
    EXPECT_EQ(withSeven.size(), withSix.size() + 3);
    sent([&] { lobby.service->getFacebook()->registerAccount(task, "user", "secret-pw"); });
    // 36 is 0x24, the service number that opens the Facebook rows in the byte table.
    EXPECT_TRUE(lobby.server.registrations()[36]);
    // This time the password was really sent, so the check also covers the path that builds and
    // transmits the request.
    EXPECT_EQ(lobby.sdk.log.count("secret-pw"), 0u);
    task = nullptr;
    EXPECT_EQ(lobby.finish(), 0u);
}

// Feeds replies straight to the records without a server, which allows oversized and truncated
// input.
TEST(Friends, RecordsReadFromFixtureReplies)
{
    zqtest::SdkScope sdk;
    {
        WireWriter w;
        // Two proposals lie back to back in one buffer, and the first Blob, at 1030 bytes, is
        // larger than a record keeps.
        w.u64(5).text("amy").blob(std::vector<uint8_t>(1030, 'd')).u64(6).text("bo").blob({'x'});
        zqFriendProposal p[2];
        zqReference<zqByteBuffer> b = replyBytes(w.bytes);
        ASSERT_TRUE(p[0].deserialize(b));
        ASSERT_TRUE(p[1].deserialize(b));
        // 1024 bytes are kept and the announced 1030 is remembered. The 6 surplus bytes still have
        // to be consumed, or the second proposal would start in the middle of them; its user ID of
        // 6 shows that it does not.
        EXPECT_EQ(p[0].m_dataSize, 1024u);
        EXPECT_EQ(p[0].m_announcedSize, 1030u);
        EXPECT_EQ(p[1].m_userID, 6u);
        EXPECT_EQ(p[1].m_dataSize, 1u);
    }
    {
        WireWriter w;
        w.u64(5).text("amy").boolean(true).u8(3);
        zqFriendInfo f;
        ASSERT_TRUE(f.deserialize(replyBytes(w.bytes)));
        EXPECT_EQ(f.m_value, 3);
        // Tries each proper prefix of the reply, from no bytes to all but the last, so a cut
        // inside any field must make the read fail. A fresh record each time keeps values of an
        // earlier round out of the result.
        for (size_t n = 0; n < w.bytes.size(); ++n)
        {
            zqFriendInfo cut;
            EXPECT_FALSE(cut.deserialize(replyBytes({w.bytes.begin(), w.bytes.begin() + long(n)}))) << n;
        }
    }
    // A link code of 63 characters reads; 64 fail with the cut code logged.
    for (size_t length : {size_t(63), size_t(64)})
    {
        WireWriter w;
        w.u64(1).u32(2).text(std::string(length, 'c'));
        zqLink link;
        EXPECT_EQ(link.deserialize(replyBytes(w.bytes)), length == 63) << length;
        // Holds for both lengths: the code of 64 is cut to 63 characters and terminated even
        // though the read reports failure, so the array is a valid string either way.
        EXPECT_EQ(strlen(link.m_linkCode), 63u);
    }
    // Only the round with 64 characters may log this; a second message would mean that the valid
    // length was rejected as well.
    EXPECT_EQ(sdk.log.count("Length of received link code (64)"), 1u);
    EXPECT_EQ(sdk.stop(), 0u);
}

// Sends requests and reads the results back through the same lobby, so the writing and reading
// sides are checked against each other by way of the server's state.
TEST(Friends, ProposalsFriendsCountersAndGroupsLoopback)
{
    lobbytest::Lobby lobby;
    ASSERT_TRUE(lobby.connect());
    // Fails on a null task too, so a call refused at its start is caught here and not at a later
    // dereference.
    auto wait = [&](zqReference<zqRemoteTask>& t) { return smalltest::waitDone(lobby, t); };
    zqReference<zqRemoteTask> task;
    // Thirteen proposals with data, which the fixed allowance used to refuse.
    zqFriendProposal many[13];
    for (uint32_t i = 0; i < 13; ++i)
    {
        // Gives each proposal its own content: user IDs 100 to 112 with the letters 'a' to 'm'.
        many[i].m_userID = 100 + i;
        many[i].m_dataSize = 1;
        many[i].m_data[0] = uint8_t('a' + i);
    }
    // By the format in the byte table, a proposal takes 9 bytes for the ID and 7 for a one-byte
    // Blob, so thirteen need 13 * 16 = 208 bytes besides the header and the end.
    lobby.service->getFriends()->proposeFriendships(task, many, 13);
    ASSERT_TRUE(wait(task));
    zqFriendProposal incoming[100];
    lobby.service->getFriends()->getIncomingProposals(task, incoming, 100);
    ASSERT_TRUE(wait(task));
    // The test server keeps single proposals only.
    EXPECT_EQ(task->getNumRead(), 0u);
    // Sent singly, so the server keeps it and the accept that follows has a proposal to find. The
    // order matters: propose, accept, then list.
    lobby.service->getFriends()->proposeFriendship(task, 42, "hi", 2);
    ASSERT_TRUE(wait(task));
    lobby.service->getFriends()->acceptProposal(task, 42);
    ASSERT_TRUE(wait(task));
    zqFriendInfo friends[100];
    lobby.service->getFriends()->getFriends(task, friends, 100);
    ASSERT_TRUE(wait(task));
    ASSERT_EQ(task->getNumRead(), 1u);
    EXPECT_EQ(friends[0].m_userID, 42u);
    // The client never sent this name, so it can only have come from the server's reply.
    EXPECT_STREQ(friends[0].m_userName, "player42");

    // Both entries name counter 1. They must add up, 5 + 7 = 12, and the later one must not
    // replace the earlier.
    zqCounterValue add[2] = {zqCounterValue(1, 5), zqCounterValue(1, 7)};
    lobby.service->getCounter()->incrementCounters(task, add, 2);
    ASSERT_TRUE(wait(task));
    // The ID selects the counter to read, and the 0 is there to be overwritten by the total.
    zqCounterValue totals[1] = {zqCounterValue(1, 0)};
    lobby.service->getCounter()->getCounterTotals(task, totals, 1);
    ASSERT_TRUE(wait(task));
    EXPECT_EQ(totals[0].m_value, 12);

    const uint32_t groups[2] = {3, 4};
    lobby.service->getGroup()->setGroupsForEntity(task, 7, groups, 2);
    ASSERT_TRUE(wait(task));
    // Has more room than the two groups need, so getNumRead is what tells how many entries were
    // filled.
    zqGroupID read[4];
    lobby.service->getGroup()->getEntityGroups(task, 7, read, 4);
    ASSERT_TRUE(wait(task));
    ASSERT_EQ(task->getNumRead(), 2u);
    // The second entry is checked because it shows that reading goes on past the first element and
    // keeps the order sent.
    EXPECT_EQ(read[1].m_groupID, 4u);
    // Looks at the server's side as well, as the client's tasks may end done while the server
    // noted an error.
    EXPECT_EQ(lobby.server.getError(), "");
    task = nullptr;
    EXPECT_EQ(lobby.finish(), 0u);
}
