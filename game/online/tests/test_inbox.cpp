// The inbox over message files and fetched mails delivered by hand: entries, identifiers and
// dates from a fixture, read states across parses, stale entries removed only after a good
// file, the cut fields, and received mails formatted or refused as corrupt.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/files/kqPathSeam.h"
#include "game/core/GameServices.h"
#include "game/online/InboxManager.h"
#include "game/online/OrbweaveMailTask.h"
#include "game/online/tests/support_mail.h"
#include "game/online/tests/support_online.h"

using namespace Vyx::Game;
namespace fs = std::filesystem;

namespace {

// An entry is three bracketed fields on one line (type, date, sender), then a bracketed subject
// key, then a bracketed body that may run over several lines. Text outside the brackets is
// skipped, as the first line, the "#" line and the rest of the MOTD_Welcome line show. The last
// entry has a bad month and no final newline on purpose, so tests that count three entries cover
// both cases.
const char* const kFixture = "A line that is no entry.\n"
                             "[News][1/15/2010][http://news.example/a]\n"
                             "[MOTD_Welcome] the rest of this line is ignored\n"
                             "[Welcome to the game.\nA second line.]\n"
                             "\n"
                             "# between entries\n"
                             "[New Content][2/29/2012][store]\n"
                             "[MOTD_NewPack]\n"
                             "[A new pack is out.]\n"
                             "[Patch][13/1/10][nobody]\n"
                             "[Some.Key]\n"
                             "[Something else.]";

// Gives a test a temporary app folder, a local notification centre and an inbox with no connection
// behind it. The centre and the text table are members, so they outlive the inbox, which TearDown
// destroys.
struct InboxTest : ::testing::Test
{
    void SetUp() override
    {
        Vyx::Core::kqSetFileAppFolder(app.path.c_str());
        // The folders must exist before write() runs, because an ofstream creates a missing file
        // but not a missing folder.
        fs::create_directories(fs::path(app.path) / "Documents");
        fs::create_directories(fs::path(app.path) / "Data/OfflineDemoMode");
        text.texts = {{"MOTD_Welcome", "Welcome"},
                      {"MailSubject_HighScore", "%S.NAME has a high score"},
                      {"MailBody_HighScore", "%S.NAME (%S.RANKNAME.GUITAR) scored %ARG.0 on %ARG.1."}};
        inbox = InboxManager::create(centre, &text);
        // The query reads offlineDemo when it is called, so a test can still switch demo mode off
        // after SetUp.
        inbox->setOfflineDemoQuery([this] { return offlineDemo; });
        observer = centre.addInfoObserver(InboxManager::kRefreshDisplay, [this](const NotificationInfo&) { ++refreshes; });
    }
    void TearDown() override
    {
        // The observer's lambda holds this fixture's address, so it has to leave the centre while
        // the fixture is still alive.
        centre.removeObserver(observer);
        InboxManager::destroy();
        Vyx::Core::kqSetFileAppFolder(nullptr);
    }
    void write(const std::string& relative, const std::string& bytes)
    {
        // Binary mode keeps "\n" as one byte on Windows too. Identifiers are hashes of the body,
        // so a translated line end could change the one a test looks up.
        std::ofstream out(fs::path(app.path) / relative, std::ios::binary);
        out << bytes;
    }
    std::vector<std::string> bodies() const
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < inbox->getNumEntries(); ++i)
            out.push_back(inbox->getEntryAt(i)->bodyText());
        return out;
    }

    onlinetest::TempFolder app;
    LocalNotificationCentre centre;
    mailtest::FakeMailText text;
    InboxManager* inbox = nullptr;
    bool offlineDemo = true;
    int observer = 0;
    int refreshes = 0;
};

// A fetched-mail task holding the given records, as its Done notification carries it.
struct FetchedMails
{
    // Fills the task's slots directly, with no request made. Nothing here checks sizes: the mails
    // must fit mMails and each record must fit m_buffer.
    explicit FetchedMails(const std::vector<std::pair<uint64_t, std::vector<uint8_t>>>& mails)
    {
        for (size_t i = 0; i < mails.size(); ++i)
        {
            zqMail& m = task.mMails[i];
            m.m_mailID = mails[i].first;
            std::memcpy(m.m_buffer, mails[i].second.data(), mails[i].second.size());
            // Stored and full size are equal, so a 100-byte record counts as a finished fetch that
            // is too short, not as one still arriving.
            m.m_stored = uint32_t(mails[i].second.size());
            m.m_size = m.m_stored;
        }
        task.mMailCount = uint32_t(mails.size());
        task.mTaskId = 77;
    }
    NotificationInfo info()
    {
        // The notification carries a bare pointer into this object, so the object must live until
        // the handler has returned. The number repeats mTaskId.
        return {NotificationValue::ofNumber("taskId", 77), NotificationValue::ofPointer("taskPointer", &task)};
    }
    OrbweaveMailTask task{OrbweaveMailTask::GET_MAILS};
};

// Gives a record of the header alone, MailHeader::kSize bytes with no body behind it.
std::vector<uint8_t> mailBytes(const MailHeader& h)
{
    std::vector<uint8_t> b(MailHeader::kSize);
    h.toBytes(b.data());
    return b;
}

} // namespace

// File entries are stored under this hash of their body and saved read states are found again by
// it, so a changed result would cut players' saved states off from their messages.
TEST(Fnv1a64, PublishedVectors)
{
    EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ull);
}

// Dates are month/day/year, and a four-digit year keeps its last two digits. The day is checked
// against the calendar: 2/29 passes in 2012 and gives an empty string in 2011. Three-digit years,
// other separators and trailing characters give an empty string as well.
TEST(MotdText, ShortDates)
{
    const std::pair<const char*, const char*> rows[] = {
        {"1/15/2010", "1/15/10"}, {"1/15/10", "1/15/10"}, {"12/31/1999", "12/31/99"}, {"2/29/2012", "2/29/12"},
        {"2/29/2011", ""},        {"13/1/10", ""},        {"0/1/10", ""},           {"1/32/10", ""},
        {"1/1/100", ""},          {"1-1-10", ""},         {"", ""},                 {"1/1/10 ", ""},
    };
    for (const auto& [in, out] : rows)
        EXPECT_EQ(shortDateOf(in), out) << in;
    // These seconds are 22:13 UTC on 14 November 2023. A conversion to local time two or more
    // hours east of UTC would give 11/15/23.
    EXPECT_EQ(shortDateOf(int64_t(1700000000)), "11/14/23");
}

TEST(MotdText, EntriesOfTheFixture)
{
    const std::vector<MotdEntry> e = parseMotdText(kFixture);
    // An ASSERT, because the lines below index the vector and would read past its end if entries
    // were lacking.
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].type, MAIL_NEWS);
    EXPECT_EQ(e[0].date, "1/15/10");
    EXPECT_EQ(e[0].sender, "http://news.example/a");
    EXPECT_EQ(e[0].subjectKey, "MOTD_Welcome");
    EXPECT_EQ(e[0].body, "Welcome to the game.\nA second line.");
    EXPECT_EQ(e[1].type, MAIL_NEW_CONTENT);
    EXPECT_EQ(e[1].date, "2/29/12");
    // "Patch" maps to no mail type and month 13 is no date, yet the entry is kept with type 0 and
    // an empty date.
    EXPECT_EQ(e[2].type, 0);
    EXPECT_EQ(e[2].date, "");
    // Its "]" is the file's last byte: the entry is whole.
    EXPECT_EQ(e[2].body, "Something else.");
}

// An entry counts once the "]" of its body is there, with or without a newline after it. In the
// last row the first entry is whole and the second lacks its "]", so the count is 1.
TEST(MotdText, OnlyEntriesCutShortAreDropped)
{
    const std::pair<const char*, size_t> rows[] = {
        {"[News][1/1/10][x]\n[K]\n[body]", 1},
        {"[News][1/1/10][x]\n[K]\n[body]\n", 1},
        {"[News][1/1/10][x]\n[K]\n[body", 0},
        {"[News][1/1/10][x]\n[K]", 0},
        {"[News][1/1/10][x]", 0},
        {"[News][1/1", 0},
        {"[", 0},
        {"[a][b][c]\n[k]\n[one]\n[a][b][c]\n[k]\n[two", 1},
    };
    for (const auto& [text, count] : rows)
        EXPECT_EQ(parseMotdText(text).size(), count) << text;
}

// Sender and body keep 1023 characters and the key 63. The parser still has to read on to the real
// "]" after the cut: the 1500-character sender is followed by a key and a body that must both be
// found.
TEST(MotdText, LongFieldsAreCut)
{
    const std::string text = "[" + std::string(2000, 't') + "][1/1/10][" + std::string(1500, 's') + "]\n[" +
                             std::string(100, 'k') + "]\n[" + std::string(3000, 'b') + "]";
    const std::vector<MotdEntry> e = parseMotdText(text);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].sender.size(), 1023u);
    EXPECT_EQ(e[0].subjectKey.size(), 63u);
    EXPECT_EQ(e[0].body.size(), 1023u);
    EXPECT_EQ(e[0].type, 0);
}

TEST_F(InboxTest, AFixtureGivesItsEntriesUnderTheirHashes)
{
    write("Documents/motd.txt", kFixture);
    ASSERT_TRUE(inbox->parseMotD("../Documents/motd.txt"));
    ASSERT_EQ(inbox->getNumEntries(), 3);
    // The hash covers the whole body, its inner newline included.
    const auto welcome = inbox->getMailForID(fnv1a64("Welcome to the game.\nA second line."));
    ASSERT_TRUE(welcome);
    EXPECT_EQ(welcome->subjectText(), "Welcome");
    EXPECT_EQ(welcome->sender(), "http://news.example/a");
    EXPECT_TRUE(welcome->isNews());
    const MailHeader h = welcome->header();
    EXPECT_EQ(h.mMagicNum, MailHeader::kMagic);
    EXPECT_EQ(h.mHeaderSize, 536u);
    EXPECT_EQ(h.mBodySize, 0u);
    EXPECT_EQ(h.subjectKey(), "MOTD_Welcome");
    // A file entry carries a stock body key and "?" as its argument; the body shown is the text
    // from the file.
    EXPECT_EQ(h.bodyKey(), "%S.NAME sent this.");
    EXPECT_EQ(h.arg(0), "?");
    // No plain key: the subject shows the key, nothing is looked up.
    const auto other = inbox->getMailForID(fnv1a64("Something else."));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->subjectText(), "Some.Key");
    EXPECT_FALSE(other->isNews());
    EXPECT_TRUE(inbox->getMailForID(fnv1a64("A new pack is out.")));
}

// The identifier depends on the body alone, so the second entry lands on the first one's
// identifier and its sender is the one that stays.
TEST_F(InboxTest, IdenticalBodiesShareOneIdentifier)
{
    write("Documents/motd.txt", "[News][1/1/10][first]\n[K]\n[same]\n[News][1/2/10][second]\n[K]\n[same]\n");
    ASSERT_TRUE(inbox->parseMotD("../Documents/motd.txt"));
    ASSERT_EQ(inbox->getNumEntries(), 1);
    EXPECT_EQ(inbox->getEntryAt(0)->sender(), "second");
}

TEST_F(InboxTest, ReadStatesSurviveAReparse)
{
    write("Data/OfflineDemoMode/motd.txt", kFixture);
    // The saved state goes in before the file is read, under the hash its entry will get. The
    // parse must then add the texts and leave the read flag and the 4 clicks alone.
    inbox->addMailData(fnv1a64("A new pack is out."), true, 4);
    inbox->refreshInbox();
    const auto pack = inbox->getMailForID(fnv1a64("A new pack is out."));
    ASSERT_TRUE(pack);
    EXPECT_TRUE(pack->wasRead());
    EXPECT_EQ(pack->linkClickCount(), 4);
    EXPECT_EQ(pack->bodyText(), "A new pack is out.");
    EXPECT_EQ(inbox->getNumEntriesRead(), 1);
    // Changes the live entry, so the second refresh has to keep 5 and not fall back to the saved
    // 4.
    pack->setLinkClickCount(5);
    inbox->refreshInbox();
    EXPECT_EQ(inbox->getMailForID(fnv1a64("A new pack is out."))->linkClickCount(), 5);
    EXPECT_TRUE(inbox->isPopulated());
    std::vector<uint64_t> saved;
    for (const InboxManager::SavedMail& m : inbox->mailData())
        saved.push_back(m.mailID);
    EXPECT_EQ(saved.size(), 3u);
}

// The rows share one inbox and run in order, each starting from the file the row before left.
// Identifier 42 matches no fixture body, so it is stale, but a missing, empty or unreadable file
// must not remove it. The good file comes last because it does.
TEST_F(InboxTest, StaleEntriesGoOnlyAfterAGoodFile)
{
    // Offline demo mode reads the data's copy without a connection.
    inbox->addMailData(42, true, 3);
    struct Row
    {
        const char* name;
        std::function<void()> prepare;
        bool removed;
    };
    const Row rows[] = {
        {"missing", [] {}, false},
        {"empty", [this] { write("Data/OfflineDemoMode/motd.txt", ""); }, false},
        {"a folder", [this] {
             // The empty file has to go first, since a folder cannot be created over a file of the
             // same name. The next row uses remove_all to clear that folder again.
             fs::remove(fs::path(app.path) / "Data/OfflineDemoMode/motd.txt");
             fs::create_directories(fs::path(app.path) / "Data/OfflineDemoMode/motd.txt");
         },
         false},
        {"good", [this] {
             fs::remove_all(fs::path(app.path) / "Data/OfflineDemoMode/motd.txt");
             write("Data/OfflineDemoMode/motd.txt", kFixture);
         },
         true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        row.prepare();
        const int before = refreshes;
        inbox->refreshInbox();
        // A refresh notifies once even when its file could not be read.
        EXPECT_EQ(refreshes, before + 1);
        EXPECT_EQ(inbox->getMailForID(42) == nullptr, row.removed);
    }
    EXPECT_EQ(inbox->getNumEntries(), 3);
}

// With no demo mode and no connection the refresh stops early: the demo file stays unread, entry
// 42 stays, no notification is sent and no task is started.
TEST_F(InboxTest, OfflineOutsideDemoModeChangesNothing)
{
    offlineDemo = false;
    write("Data/OfflineDemoMode/motd.txt", kFixture);
    inbox->addMailData(42, false, 0);
    inbox->refreshInbox();
    EXPECT_EQ(inbox->getNumEntries(), 1);
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(inbox->currentTaskId(), 0u);
}

// Two of these paths lead to the file just written, so they are refused for their form and not
// because nothing is there.
TEST_F(InboxTest, PathsOutsideTheFoldersAreNotRead)
{
    write("Documents/motd.txt", kFixture);
    for (const char* path : {"../Documents/../Documents/motd.txt", "/etc/passwd", "../etc/passwd", "Data/../Documents/motd.txt", ""})
        EXPECT_FALSE(inbox->parseMotD(path)) << path;
    EXPECT_EQ(inbox->getNumEntries(), 0);
}

TEST_F(InboxTest, FetchedMailsAreFormattedOrCorrupt)
{
    MailHeader good = MailHeader::make(MAIL_HIGH_SCORE, "MailSubject_HighScore", "MailBody_HighScore");
    // Rank 2 is what the text shows as "Arena" through %S.RANKNAME.GUITAR; 999 has no name and
    // shows "?".
    good.mSenderRanks[0] = 2;
    good.setArg(0, "12,345");
    good.setArg(1, "Open Strings");
    struct Row
    {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string body;
        std::string subject;
    };
    // Applies one change to a fresh copy of the good record, so a row differs from it in that
    // point alone.
    auto changed = [&](auto change) {
        std::vector<uint8_t> b = mailBytes(good);
        change(b);
        return b;
    };
    MailHeader rank = good;
    rank.mSenderRanks[0] = 999;
    MailHeader hostileKey = good;
    // The key is well formed and ends in a NUL but is still refused, and the untouched subject is
    // then left empty too.
    copyMailField(hostileKey.mBodyKey, 64, "Songlist.x");
    MailHeader noArgNul = good;
    std::vector<uint8_t> longArgs = mailBytes(noArgNul);
    // The argument fields run from byte 152 to the record's end at 536. With no NUL among them,
    // each argument shown must stop at 63 characters and not run into the next.
    std::memset(&longArgs[152], 'z', 384);
    // Rows with damaged bytes must fail as a whole, without a half-formatted text. For example,
    // 536 is 0x218, so clearing its low byte at b[4] makes the header size 512.
    const Row rows[] = {
        {"good", mailBytes(good), "Bo (Arena) scored 12,345 on Open Strings.", "Bo has a high score"},
        {"rank 999", mailBytes(rank), "Bo (?) scored 12,345 on Open Strings.", "Bo has a high score"},
        {"arguments without NUL", longArgs,
         "Bo (Arena) scored " + std::string(63, 'z') + " on " + std::string(63, 'z') + ".", "Bo has a high score"},
        {"key Songlist.x", mailBytes(hostileKey), "Corrupt Message", ""},
        {"short", changed([](std::vector<uint8_t>& b) { b.resize(100); }), "Corrupt Message", ""},
        {"bad magic", changed([](std::vector<uint8_t>& b) { b[3] = 0; }), "Corrupt Message", ""},
        {"header size", changed([](std::vector<uint8_t>& b) { b[4] = 0; }), "Corrupt Message", ""},
        {"body past the end", changed([](std::vector<uint8_t>& b) { b[9] = 1; }), "Corrupt Message", ""},
        {"key without NUL", changed([](std::vector<uint8_t>& b) { std::memset(&b[77], 'K', 64); }), "Corrupt Message",
         ""},
    };
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> mails;
    uint64_t id = 500;
    for (const Row& row : rows)
    {
        // The entry must exist before its mail arrives: mailsDone fills entries by identifier and
        // creates none. "Bo" is set here because the name in the texts comes from the entry.
        auto entry = std::make_shared<MailBoxEntry>();
        entry->setMailID(id);
        entry->setSender("Bo");
        inbox->addEntry(entry);
        mails.emplace_back(id++, row.bytes);
    }
    // A fetched mail without an entry changes nothing.
    mails.emplace_back(999, mailBytes(good));
    FetchedMails fetched(mails);
    inbox->mailsDone(fetched.info());
    // Restarts the count so the identifiers line up with the rows again.
    id = 500;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const auto entry = inbox->getMailForID(id++);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->bodyText(), row.body);
        EXPECT_EQ(entry->subjectText(), row.subject);
    }
    EXPECT_FALSE(inbox->getMailForID(999));
    EXPECT_EQ(inbox->getNumEntries(), int32_t(std::size(rows)));
}
