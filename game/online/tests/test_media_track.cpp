// The media survey: the records it makes of a library, the file and its upload while the
// alert shows, the 7-day check on an injected clock, and the withdrawal that reaches the
// server at the next connection, in this run or the next.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "game/online/MediaTrack.h"
#include "game/online/tests/support_survey.h"
#include "platform/media/tests/support_ogg.h"

namespace {

namespace fs = std::filesystem;
using namespace onlinetest;
// Follows a media survey from library items to the 40-byte records in the documents folder and on
// to the server's copy, stored under this name. The record tests call the static functions
// directly; the others run a MediaTrack on the fixture's loop, where collecting writes and uploads
// the file, and withdrawing deletes it and leaves a mark until the server's copy is dealt with.
// Results arrive through the loop, so tests wait with runUntil for a task's end before they look
// at files.
constexpr const char* kStored = "../../Documents/mediaTrackInfo.txt";

// A file that cannot be opened gives an empty vector, so callers check the size before they index
// into it.
std::vector<uint8_t> readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A negative date stands for an item without a last-played time; 0 still counts as a real date.
vxm::MediaItem item(const std::string& artist, uint32_t count, int64_t date = -1)
{
    vxm::MediaItem i;
    i.artist = artist;
    i.playCount = count;
    i.hasLastPlayed = date >= 0;
    i.lastPlayed = date < 0 ? 0 : date;
    return i;
}

TEST(MediaTrackRecords, ArtistsAreSummedSortedAndWrittenAsFortyByteRecords)
{
    // High adds up to 5 + 7 + 2 = 14 and keeps the latest of its dates, 3000. The item without an
    // artist is left out although its 99 plays would put it first. The two artists with 4 plays
    // are ordered by name, not by their place in the list.
    const std::vector<vxm::MediaItem> items = {item("Low", 1),         item("High", 5, 1000), item("High", 7, 3000),
                                               item("High", 2),        item("", 99, 5000),    item("Tie B", 4),
                                               item("Tie A", 4, 2000), item("Low", 0, 10)};
    const auto artists = MediaTrack::summarise(items);
    ASSERT_EQ(artists.size(), 4u);
    EXPECT_EQ(artists[0].name, "High");
    EXPECT_EQ(artists[0].playCount, 14u);
    EXPECT_EQ(artists[0].lastPlayed, 3000);
    EXPECT_EQ(artists[1].name, "Tie A");
    EXPECT_EQ(artists[2].name, "Tie B");
    EXPECT_EQ(artists[2].lastPlayed, 0); // never played
    EXPECT_EQ(artists[3].name, "Low");
    EXPECT_EQ(artists[3].lastPlayed, 10);
    const std::vector<uint8_t> bytes = MediaTrack::records(artists);
    ASSERT_EQ(bytes.size(), 4 * MediaTrack::kRecordSize);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data()), "High");
    // A record is 32 bytes of name, 4 of play count and 4 of last-played time.
    EXPECT_EQ(le32(&bytes[32]), 14u);
    EXPECT_EQ(le32(&bytes[36]), 3000u);
    // The name's unused bytes must be zeros, so that nothing left in memory is sent along.
    for (size_t i = 4; i < 32; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    // A sum past 32 bits stays the largest count rather than wrapping to a small one.
    const auto heavy = MediaTrack::summarise({item("Heavy", UINT32_MAX - 1), item("Heavy", 5), item("Light", 3)});
    EXPECT_EQ(heavy[0].name, "Heavy");
    EXPECT_EQ(heavy[0].playCount, UINT32_MAX);
}

TEST(MediaTrackRecords, NamesAreAsciiWithQuestionMarksCutAtThirty)
{
    // A whole UTF-8 character outside ASCII becomes one question mark, whatever its length in
    // bytes, while a stray byte becomes one of its own. The cut at thirty counts the characters
    // after that change: the last row has more than thirty two-byte letters and still fills all
    // thirty places.
    struct Row
    {
        const char* name;
        const char* field;
    } rows[] = {{"Plain", "Plain"},
                {"Caf\xC3\xA9 Tacu\xC3\xA9", "Caf? Tacu?"},
                {"\xE6\x9D\xB1\xE4\xBA\xAC", "??"},
                {"\xF0\x9F\x8E\xB8 Band", "? Band"},
                {"Stray \x80\xFF byte", "Stray ?? byte"},
                {"123456789012345678901234567890XYZ", "123456789012345678901234567890"},
                {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                 "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
                 "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
                 "??????????????????????????????"}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const auto field = MediaTrack::nameField(row.name);
        EXPECT_STREQ(field.data(), row.field);
        for (size_t i = std::strlen(row.field); i < field.size(); ++i)
            EXPECT_EQ(field[i], 0);
    }
}

struct SurveyTest : MainLoopFixture
{
    MediaTrack::Settings settings()
    {
        MediaTrack::Settings s;
        s.documentsFolder = documents();
        s.musicFolder = app.path + "/Music";
        s.runLoop = &loop;
        s.popUps = &popUps;
        s.centre = &centre;
        // Reads now at each call, so a test can move the time after the track has been made.
        s.clock = [this] { return now; };
        return s;
    }
    uint64_t user() const { return zqAuthUtility::getUserID(kName); }
    // Indexing the map adds an empty entry when none exists. Tests therefore ask count before they
    // read a file with [], which would otherwise create the very entry they look for.
    std::map<std::string, zqtest::LobbyServer::StoredFile>& stored() { return lobby().userFiles()[user()]; }
    void TearDown() override
    {
        // Tracks hold pointers to the loop, the pop-ups and the centre, so they are let go before
        // the base fixture takes those down.
        MediaTrack::releaseAll();
        MainLoopFixture::TearDown();
    }
    int64_t now = 1700000000;
};

TEST_F(SurveyTest, FiveHundredAndOneTaggedArtistsGiveFiveHundredRecordsUploadedByteEqual)
{
    const std::string music = app.path + "/Music";
    fs::create_directories(music + "/albums");
    const std::vector<uint8_t> ogg = mediatest::silentOgg();
    ASSERT_FALSE(ogg.empty());
    // Artist n is played n + 1 times, last at 1600000000 + n; "Artist 000" has a second, heavy
    // track; one track names no artist.
    for (int n = 0; n < 501; ++n)
    {
        char name[32];
        std::snprintf(name, sizeof name, "Artist %03d", n);
        ASSERT_TRUE(mediatest::writeTaggedOgg(music + "/albums/" + name + ".ogg", ogg, name,
                                              {{"PLAYCOUNT", std::to_string(n + 1)},
                                               {"LASTPLAYED", std::to_string(1600000000 + n)}}));
    }
    // Uses the other play count tag, written as a decimal; it adds 1000 to the one play from the
    // first file. Having no date, it leaves that file's date in place.
    ASSERT_TRUE(mediatest::writeTaggedOgg(music + "/heavy.ogg", ogg, "Artist 000", {{"FMPS_PLAYCOUNT", "1000.0"}}));
    // With 5000 plays it would head the list if tracks without an artist were counted.
    ASSERT_TRUE(mediatest::writeTaggedOgg(music + "/nameless.ogg", ogg, "", {{"PLAYCOUNT", "5000"}}));
    ASSERT_TRUE(online());

    auto track = MediaTrack::create(settings());
    track->collectData();
    EXPECT_TRUE(track->isCompiling());
    ASSERT_EQ(popUps.calls, std::vector<std::string>{"alert POPUP_IPOD_collection_title POPUP_IPOD_collection_message"});
    std::weak_ptr<MediaTrack> weak = track;
    track.reset(); // the delayed calls keep it until the alert closes
    ASSERT_TRUE(runUntil([&] { return endsOf("UploadFileTask Done") == 1 && popUps.calls.size() == 2; }));
    EXPECT_EQ(popUps.calls.back(), "dismiss");
    // The last reference may go a few turns after the alert closes. The result is ignored here
    // because the next line makes the check.
    runUntil([&] { return weak.expired(); }, 100);
    EXPECT_TRUE(weak.expired());

    const std::vector<uint8_t> local = readAll(documents() + "/mediaTrackInfo.txt");
    ASSERT_EQ(local.size(), 500 * MediaTrack::kRecordSize);
    ASSERT_TRUE(stored().count(kStored));
    EXPECT_EQ(stored()[kStored].data, local);
    // Most played first: Artist 000 (1 + 1000), then 500 down to 2; Artist 001 (2 plays) is the
    // 501st and left out.
    EXPECT_STREQ(reinterpret_cast<const char*>(&local[0]), "Artist 000");
    EXPECT_EQ(le32(&local[32]), 1001u);
    EXPECT_EQ(le32(&local[36]), 1600000000u);
    for (int r = 1; r < 500; ++r)
    {
        char name[32];
        // Record 1 is Artist 500 with 501 plays, and record 499 is Artist 002 with 3.
        std::snprintf(name, sizeof name, "Artist %03d", 501 - r);
        ASSERT_STREQ(reinterpret_cast<const char*>(&local[size_t(r) * 40]), name) << r;
        EXPECT_EQ(le32(&local[size_t(r) * 40 + 32]), uint32_t(502 - r));
        EXPECT_EQ(le32(&local[size_t(r) * 40 + 36]), uint32_t(1600000000 + 501 - r));
    }
}

TEST_F(SurveyTest, AnEmptyLibraryWritesAnEmptyFileAndStillUploadsIt)
{
    ASSERT_TRUE(online());
    MediaTrack::Settings s = settings();
    // A library handed in through the settings replaces the music folder as the source; this one
    // has no items.
    s.library = std::make_shared<vxm::NullLibrary>();
    MediaTrack::create(s)->collectData();
    ASSERT_TRUE(runUntil([&] { return endsOf("UploadFileTask Done") == 1; }));
    EXPECT_TRUE(fs::exists(documents() + "/mediaTrackInfo.txt"));
    EXPECT_EQ(fs::file_size(documents() + "/mediaTrackInfo.txt"), 0u);
    // Tells an uploaded empty file apart from no upload, as both would read as empty data.
    ASSERT_TRUE(stored().count(kStored));
    EXPECT_TRUE(stored()[kStored].data.empty());
}

TEST_F(SurveyTest, CollectingOfflineDoesNothing)
{
    auto track = MediaTrack::create(settings());
    track->collectData();
    EXPECT_FALSE(track->isCompiling());
    // The condition never holds, so this just lets the loop run for a while, giving any delayed
    // call the chance to show itself.
    runUntil([] { return false; }, 30);
    EXPECT_TRUE(popUps.calls.empty());
    EXPECT_FALSE(fs::exists(documents() + "/mediaTrackInfo.txt"));
}

TEST_F(SurveyTest, TheSevenDayCheckHoldsBothWays)
{
    auto track = MediaTrack::create(settings());
    EXPECT_TRUE(track->checkTimeElapsed()); // no file
    const std::string file = documents() + "/mediaTrackInfo.txt";
    // The content does not matter, because the age is taken from the file's modification time,
    // which is set below.
    std::ofstream(file) << "";
    const int64_t written = 1700000000;
    const timespec times[2] = {{written, 0}, {written, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    struct Row
    {
        int64_t offset;
        bool elapsed;
    } rows[] = {{0, false},          {604799, false}, {604800, true},  {3 * 604800, true},
                {-604799, false},    {-604800, true}, {-1, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.offset);
        now = written + row.offset;
        EXPECT_EQ(track->checkTimeElapsed(), row.elapsed);
    }
}

TEST_F(SurveyTest, AWithdrawalWhileOnlineRemovesBothCopies)
{
    ASSERT_TRUE(online());
    stored()[kStored].data = {1, 2, 3};
    std::ofstream(documents() + "/mediaTrackInfo.txt") << "survey";
    auto track = MediaTrack::create(settings());
    track->removeData();
    // The local file is gone as soon as the call returns; the server's copy has to wait for the
    // task, so the removal is still owed.
    EXPECT_FALSE(fs::exists(documents() + "/mediaTrackInfo.txt"));
    EXPECT_TRUE(track->removalOwed());
    ASSERT_TRUE(runUntil([&] { return endsOf("RemoveFileTask Done") == 1; }));
    runUntil([&] { return !track->removalOwed(); }, 20);
    EXPECT_FALSE(track->removalOwed());
    EXPECT_FALSE(stored().count(kStored));
}

// The fault this pins: withdrawn offline, only the local file went and the server kept the survey.
TEST_F(SurveyTest, AnOfflineWithdrawalCompletesAtTheNextConnection)
{
    stored()[kStored].data = {1, 2, 3};
    std::ofstream(documents() + "/mediaTrackInfo.txt") << "survey";
    {
        // The test's own handle ends with this block, so the withdrawal has to complete without
        // the test keeping the track.
        auto track = MediaTrack::create(settings());
        track->removeData();
        // No task was started, as there is no connection to start one on.
        EXPECT_EQ(track->removeTaskId(), 0u);
    }
    EXPECT_FALSE(fs::exists(documents() + "/mediaTrackInfo.txt"));
    EXPECT_TRUE(fs::exists(documents() + "/" + MediaTrack::kRemovalMark));
    // Connecting is all the test does here; the owed removal must be sent without another call to
    // the track.
    ASSERT_TRUE(online());
    ASSERT_TRUE(runUntil([&] { return endsOf("RemoveFileTask Done") == 1; }));
    runUntil([&] { return !fs::exists(documents() + "/" + MediaTrack::kRemovalMark); }, 20);
    EXPECT_FALSE(fs::exists(documents() + "/" + MediaTrack::kRemovalMark));
    EXPECT_FALSE(stored().count(kStored));
}

TEST_F(SurveyTest, AnOfflineWithdrawalCompletesInTheNextRunToo)
{
    stored()[kStored].data = {1, 2, 3};
    MediaTrack::create(settings())->removeData();
    // The run ends before any connection.
    MediaTrack::releaseAll();
    EXPECT_TRUE(fs::exists(documents() + "/" + MediaTrack::kRemovalMark));
    // The mark is looked for in the documents folder of the settings, so with another folder there
    // is nothing to resume.
    EXPECT_FALSE(MediaTrack::resumeWithdrawal([this] {
                     MediaTrack::Settings s = settings();
                     s.documentsFolder = app.path + "/elsewhere";
                     return s;
                 }()));
    // The next run, in a new world (its own task and connection managers): nothing owed is forgotten.
    OrbweaveManager::destroy();
    // The old managers are destroyed before new ones are made, and the service pointer is set
    // again because it would otherwise still name the destroyed connection manager.
    OrbweaveTaskManager::destroy();
    OrbweaveTaskManager::create();
    manager = OrbweaveManager::create(zqNet::getInstance());
    gameServices().connection = manager;
    // Held weakly, so the track has to keep itself alive while the removal is owed, and its expiry
    // below shows that it lets go once the server has answered.
    std::weak_ptr<MediaTrack> resumed = MediaTrack::resumeWithdrawal(settings());
    ASSERT_FALSE(resumed.expired());
    ASSERT_TRUE(online());
    ASSERT_TRUE(runUntil([&] { return endsOf("RemoveFileTask Done") == 1; }));
    runUntil([&] { return resumed.expired(); }, 20);
    EXPECT_TRUE(resumed.expired());
    EXPECT_FALSE(fs::exists(documents() + "/" + MediaTrack::kRemovalMark));
    EXPECT_FALSE(stored().count(kStored));
}

TEST_F(SurveyTest, AWithdrawalOfASurveyTheServerNeverHadIsDone)
{
    ASSERT_TRUE(online());
    auto track = MediaTrack::create(settings());
    track->removeData();
    // The server has no such file and the task fails, but that leaves nothing to remove. Treating
    // the failure as unfinished would repeat the request at each connection.
    ASSERT_TRUE(runUntil([&] { return endsOf("RemoveFileTask Failed") == 1; }));
    runUntil([&] { return !track->removalOwed(); }, 20);
    EXPECT_FALSE(track->removalOwed());
}

TEST_F(SurveyTest, ConsentGivenAgainCancelsTheOwedWithdrawal)
{
    MediaTrack::create(settings())->removeData();
    MediaTrack::releaseAll();
    ASSERT_TRUE(fs::exists(documents() + "/" + MediaTrack::kRemovalMark));
    ASSERT_TRUE(online());
    MediaTrack::Settings s = settings();
    s.library = std::make_shared<vxm::NullLibrary>(std::vector<vxm::MediaItem>{item("Back Again", 3)});
    MediaTrack::create(s)->collectData();
    // The mark goes as soon as collecting begins. If it stayed, a later connection could carry out
    // the old withdrawal and delete the new survey.
    EXPECT_FALSE(fs::exists(documents() + "/" + MediaTrack::kRemovalMark));
    ASSERT_TRUE(runUntil([&] { return endsOf("UploadFileTask Done") == 1; }));
    ASSERT_TRUE(stored().count(kStored));
    // One artist gives one record of 40 bytes.
    EXPECT_EQ(stored()[kStored].data.size(), 40u);
}

} // namespace
