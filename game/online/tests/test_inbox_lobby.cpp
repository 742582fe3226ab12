// The inbox against the in-process lobby and content servers: mails other players delivered
// become formatted entries (a hostile one "Corrupt Message"), and the message file is listed,
// downloaded into Documents and read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/files/kqPathSeam.h"
#include "game/online/InboxManager.h"
#include "game/online/tests/support_connection.h"
#include "game/online/tests/support_mail.h"
#include "online/zqtest/zqTestHTTPServer.h"

using namespace Vyx::Game;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> mailBytes(const MailHeader& h)
{
    std::vector<uint8_t> b(MailHeader::kSize);
    h.toBytes(b.data());
    return b;
}

// Adds a content server and an inbox to the connection fixture, with the app folder moved to a
// temporary one so that downloads land there.
struct InboxLobbyTest : onlinetest::ConnectionFixture
{
    void SetUp() override
    {
        onlinetest::ConnectionFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so the failure has to
        // be checked here before going on.
        if (HasFatalFailure())
            return;
        Vyx::Core::kqSetFileAppFolder(app.path.c_str());
        fs::create_directories(fs::path(app.path) / "Documents");
        ASSERT_TRUE(http.start(0));
        // Set after the server has started, so the lobby refers to one that is running.
        lobby().setContentServer(&http);
        // The level-up and avatar subjects are left out on purpose; a subject without a text shows
        // its key.
        text.texts = {{"MailBody_HighScore", "%S.NAME scored %ARG.0 on %ARG.1."},
                      {"MailSubject_HighScore", "High score from %S.NAME"},
                      {"MailBody_GuitarLevelUp", "%S.NAME is now %S.RANKNAME.GUITAR."},
                      {"MailBody_AvatarUpdate", "%S.NAME has a new look, %P.NAME."}};
        inbox = InboxManager::create(centre, &text);
        // Demo mode would read the copy under Data, so it is off to make the refresh go through
        // the connection.
        inbox->setOfflineDemoQuery([] { return false; });
        observers.push_back(centre.addInfoObserver(InboxManager::kRefreshDisplay, [this](const NotificationInfo&) { ++refreshes; }));
    }
    void TearDown() override
    {
        // The inbox goes first, while the centre and connection it uses are still up. The content
        // server stops last because the lobby was given its address.
        InboxManager::destroy();
        onlinetest::ConnectionFixture::TearDown();
        Vyx::Core::kqSetFileAppFolder(nullptr);
        http.stop();
    }
    // connect() is tried only if goOnline() succeeded.
    bool online() { return goOnline() && connect(); }

    onlinetest::TempFolder app;
    zqtest::HTTPServer http;
    mailtest::FakeMailText text;
    InboxManager* inbox = nullptr;
    int refreshes = 0;
};

} // namespace

// The mails are delivered before the player comes online, so they are already waiting when the
// inbox asks. Sender, texts and date must then come out right with nothing set on the entries by
// hand.
TEST_F(InboxLobbyTest, DeliveredMailsBecomeFormattedEntries)
{
    const uint64_t me = zqAuthUtility::getUserID(onlinetest::kName);
    MailHeader score = MailHeader::make(MAIL_HIGH_SCORE, "MailSubject_HighScore", "MailBody_HighScore");
    score.setArg(0, "98,765");
    score.setArg(1, "Fret Runner");
    MailHeader level = MailHeader::make(MAIL_GUITAR_LEVEL_UP, "MailSubject_GuitarLevelUp", "MailBody_GuitarLevelUp");
    level.mSenderRanks[0] = 1;
    const MailHeader look = MailHeader::make(MAIL_AVATAR_UPDATE, "MailSubject_AvatarUpdate", "MailBody_AvatarUpdate");
    // The second argument is the sender's identifier, which comes back as a name such as
    // "player1001". The fourth mail is 200 bytes, less than the 536 of a header, so it must turn
    // out corrupt.
    const uint64_t ids[] = {lobby().deliverMail(me, 1001, mailBytes(score)), lobby().deliverMail(me, 1002, mailBytes(level)),
                            lobby().deliverMail(me, 1003, mailBytes(look)),
                            lobby().deliverMail(me, 1004, std::vector<uint8_t>(200, 0xAB))};
    ASSERT_TRUE(online());
    inbox->setCheckMOTD(false);
    inbox->setCheckMailMessages(true);
    inbox->refreshInbox();
    // An entry can be there before its text, so the wait needs both for each identifier. "Corrupt
    // Message" counts as text, so the bad mail does not hold the loop up.
    ASSERT_TRUE(runUntil([&] {
        for (uint64_t id : ids)
            if (!inbox->getMailForID(id) || inbox->getMailForID(id)->bodyText().empty())
                return false;
        return true;
    }));
    EXPECT_EQ(inbox->getNumEntries(), 4);
    const auto first = inbox->getMailForID(ids[0]);
    EXPECT_EQ(first->sender(), "player1001");
    EXPECT_EQ(first->date(), "11/14/23");
    EXPECT_EQ(first->bodyText(), "player1001 scored 98,765 on Fret Runner.");
    EXPECT_EQ(first->subjectText(), "High score from player1001");
    // Rank 1 in the header is shown as "Club".
    EXPECT_EQ(inbox->getMailForID(ids[1])->bodyText(), "player1002 is now Club.");
    EXPECT_EQ(inbox->getMailForID(ids[1])->subjectText(), "MailSubject_GuitarLevelUp");
    EXPECT_EQ(inbox->getMailForID(ids[2])->bodyText(), "player1003 has a new look, PlayerOne.");
    EXPECT_EQ(inbox->getMailForID(ids[3])->bodyText(), "Corrupt Message");
    EXPECT_FALSE(inbox->getMailForID(ids[3])->isNews());
}

TEST_F(InboxLobbyTest, TheMessageFileIsListedDownloadedAndRead)
{
    const std::string motd = "[News][3/4/2011][http://news.example/b]\n[MOTD_Hello]\n[Hello from the lobby.]\n";
    // Published before connecting, because the refresh that connecting starts is the one that must
    // find the file.
    lobby().addPublisherFile("motd.txt", 1, std::vector<uint8_t>(motd.begin(), motd.end()));
    // 42 is no hash of the message's body, so reading the good file must drop this entry.
    inbox->addMailData(42, true, 1);
    ASSERT_TRUE(online());
    // Connecting refreshes the inbox by itself.
    ASSERT_TRUE(runUntil([&] { return refreshes > 0; }));
    // The task number is back to 0 by the time the display is told to refresh, so listing and
    // download have both ended.
    EXPECT_EQ(inbox->currentTaskId(), 0u);
    // The one entry is the downloaded message; a count of 2 would mean that 42 had stayed.
    ASSERT_EQ(inbox->getNumEntries(), 1);
    const auto hello = inbox->getMailForID(fnv1a64("Hello from the lobby."));
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->date(), "3/4/11");
    // Shows that the message went through a file on disk and was not just parsed from memory.
    EXPECT_TRUE(fs::exists(fs::path(app.path) / "Documents/motd.txt"));
    EXPECT_TRUE(inbox->isPopulated());
}
