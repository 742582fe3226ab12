// The survey's library is read on a worker thread while the main thread runs its loop and the
// online world: the records cross back through the main-thread queue, and an object whose
// last holder lets go while the worker reads is not touched by it afterwards.
#include <gtest/gtest.h>

#include <thread>

#include "game/online/MediaTrack.h"
#include "game/online/tests/support_survey.h"
#include "platform/media/tests/support_ogg.h"

namespace {

namespace fs = std::filesystem;
using namespace onlinetest;

struct SurveyThreads : MainLoopFixture
{
    void TearDown() override
    {
        MediaTrack::releaseAll();
        MainLoopFixture::TearDown();
    }
};

TEST_F(SurveyThreads, TheWorkersRecordsReachTheMainThreadWhole)
{
    const std::string music = app.path + "/Music";
    fs::create_directories(music);
    const std::vector<uint8_t> ogg = mediatest::silentOgg();
    for (int n = 0; n < 40; ++n)
        ASSERT_TRUE(mediatest::writeTaggedOgg(music + "/" + std::to_string(n) + ".ogg", ogg, "Band " + std::to_string(n % 7),
                                              {{"PLAYCOUNT", std::to_string(n)}}));
    ASSERT_TRUE(online());
    for (int round = 0; round < 3; ++round)
    {
        MediaTrack::Settings s;
        s.documentsFolder = documents();
        s.musicFolder = music;
        s.runLoop = &loop;
        s.popUps = &popUps;
        s.centre = &centre;
        MediaTrack::create(s)->collectData();
        ASSERT_TRUE(runUntil([&] { return endsOf("UploadFileTask Done") == size_t(round + 1); }));
    }
    EXPECT_EQ(fs::file_size(documents() + "/mediaTrackInfo.txt"), 7 * MediaTrack::kRecordSize);
}

TEST_F(SurveyThreads, ALibraryStillBeingReadWhenTheRunLoopGoesIsJoined)
{
    struct SlowLibrary : vxm::MediaLibrary
    {
        std::vector<vxm::MediaItem> artistsQuery() override
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            vxm::MediaItem i;
            i.artist = "Slow";
            i.playCount = 1;
            return {i};
        }
    };
    ASSERT_TRUE(online());
    {
        Vyx::Kit::RunLoop own(Vyx::Kit::KitClock::Mode::Virtual);
        MediaTrack::Settings s;
        s.documentsFolder = documents();
        s.library = std::make_shared<SlowLibrary>();
        s.runLoop = &own;
        s.popUps = &popUps;
        MediaTrack::create(s)->collectData();
        for (int i = 0; i < 3; ++i)
            own.runPass(); // the worker starts
    } // the loop's delayed calls held the survey: it joins its worker as they go
    EXPECT_FALSE(fs::exists(documents() + "/mediaTrackInfo.txt"));
}

// The online world takes up and lets go of owed withdrawals on the game thread while the main
// thread withdraws consent (the main menu's removeData).
TEST(SurveyWithdrawalThreads, TheWorldsResumeAndReleaseAgainstTheMainThreadsWithdrawals)
{
    TempFolder app;
    MediaTrack::Settings s;
    s.documentsFolder = app.path + "/Documents";
    s.library = std::make_shared<vxm::NullLibrary>();
    std::thread game([s] {
        for (int i = 0; i < 200; ++i)
        {
            MediaTrack::resumeWithdrawal(s);
            (void)MediaTrack::withdrawalsOwed();
            MediaTrack::releaseAll();
        }
    });
    for (int i = 0; i < 200; ++i)
    {
        MediaTrack::create(s)->removeData();
        (void)MediaTrack::withdrawalsOwed();
    }
    game.join();
    MediaTrack::releaseAll();
    EXPECT_EQ(MediaTrack::withdrawalsOwed(), 0u);
    EXPECT_TRUE(fs::exists(s.documentsFolder + "/" + MediaTrack::kRemovalMark));
}

} // namespace
