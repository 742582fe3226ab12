// The song-preview helper: what a delivered preview file does while a preview is awaited,
// playing or not asked for, its timer, "SongPreviewStopped", and the delegate's resign.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/shell/AppDelegate.h"
#include "interface/shell/frontend/SongPreviewHelper.h"
#include "interface/shell/widgets/DownloadableData.h"

namespace Vyx::Shell::Test {
namespace {

// The helper opened over a stream the test plays, on a virtual kit clock.
struct PreviewStage
{
    Kit::RunLoop loop{Kit::KitClock::Mode::Virtual};
    Kit::ScopedMainRunLoop installed{loop};
    std::vector<std::string> opened, events;
    bool opens = true, plays = true;
    int stopped = 0; // "SongPreviewStopped" posts
    int32_t observer = 0;

    PreviewStage()
    {
        SongPreviewHelper::Services& s = SongPreviewHelper::services();
        s.openStream = [this](const std::string& path) {
            opened.push_back(path);
            return opens;
        };
        s.stopStream = [this] { events.push_back("stop stream"); };
        s.streamPlaying = [this] { return plays; };
        observer = Kit::NotificationCentre::defaultCentre().addObserver(SongPreviewHelper::kStoppedNotification,
                                                                      [this](const Kit::Notification&) { ++stopped; });
        SongPreviewHelper::open();
    }
    ~PreviewStage()
    {
        SongPreviewHelper::close();
        Kit::NotificationCentre::defaultCentre().removeObserver(observer);
        SongPreviewHelper::resetServices();
    }
    SongPreviewHelper& helper() { return *SongPreviewHelper::instance(); }
    // What the publisher-file cache's preview callback hands on.
    void deliver(const std::string& path) { DownloadableSongPreviewCallback::previewDownloaded()(path); }
    void passSeconds(double seconds)
    {
        const double end = loop.now() + seconds;
        while (loop.now() < end - 1e-9)
            loop.runPass();
    }
};

TEST(SongPreviewHelper, ADeliveredFilePlaysOnlyWhileAPreviewIsAwaited)
{
    struct Case
    {
        const char* what;
        bool await, opens;
        size_t opened;
        bool playing;
        int stopped;
    } cases[] = {
        {"not asked for: nothing", false, true, 0, false, 0},
        {"awaited: streamed", true, true, 1, true, 0},
        {"awaited, the stream does not open: stopped", true, false, 1, false, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PreviewStage stage;
        stage.opens = c.opens;
        if (c.await)
            stage.helper().awaitPreview();
        stage.deliver("/tmp/Cache/SongPreviews/a.ogg");
        EXPECT_EQ(stage.opened.size(), c.opened);
        EXPECT_EQ(stage.helper().playing(), c.playing);
        EXPECT_FALSE(stage.helper().awaiting());
        EXPECT_EQ(stage.stopped, c.stopped);
    }
}

TEST(SongPreviewHelper, TheTimerStopsThePreviewWhenTheStreamEnds)
{
    PreviewStage stage;
    stage.helper().awaitPreview();
    stage.deliver("a.ogg");
    stage.passSeconds(1.0);
    EXPECT_TRUE(stage.helper().playing());
    EXPECT_EQ(stage.stopped, 0);
    stage.plays = false;
    stage.passSeconds(SongPreviewHelper::kTimerSeconds + 0.05);
    EXPECT_FALSE(stage.helper().playing());
    EXPECT_EQ(stage.stopped, 1);
    EXPECT_EQ(stage.events, std::vector<std::string>{"stop stream"});
    stage.passSeconds(1.0); // the timer went with it
    EXPECT_EQ(stage.stopped, 1);
}

TEST(SongPreviewHelper, StoppingPostsOnlyWhenSomethingWasStoppedAndALateFilePlaysNothing)
{
    PreviewStage stage;
    stage.helper().stopPreview();
    EXPECT_EQ(stage.stopped, 0) << "nothing to stop";
    stage.helper().awaitPreview();
    stage.helper().stopPreview(); // while loading
    EXPECT_EQ(stage.stopped, 1);
    stage.deliver("late.ogg");
    EXPECT_TRUE(stage.opened.empty());
    stage.helper().awaitPreview();
    stage.deliver("b.ogg");
    SongPreviewHelper::close(); // playing: the stream is stopped
    EXPECT_EQ(stage.stopped, 2);
    EXPECT_EQ(stage.events, std::vector<std::string>{"stop stream"});
    EXPECT_EQ(SongPreviewHelper::instance(), nullptr);
    EXPECT_FALSE(DownloadableSongPreviewCallback::previewDownloaded());
}

// A second preview asked while the first plays: the first stops at once, and the end of its
// stream no longer cancels the one now awaited, whose file then plays.
TEST(SongPreviewHelper, ASecondPreviewAskedWhileOnePlaysReplacesIt)
{
    PreviewStage stage;
    stage.helper().awaitPreview();
    stage.deliver("first.ogg");
    ASSERT_TRUE(stage.helper().playing());
    stage.helper().awaitPreview();
    EXPECT_EQ(stage.events, std::vector<std::string>{"stop stream"});
    EXPECT_EQ(stage.stopped, 1);
    EXPECT_FALSE(stage.helper().playing());
    stage.plays = false; // the first stream is over
    stage.passSeconds(1.0);
    EXPECT_TRUE(stage.helper().awaiting()) << "the first stream's end cancelled the second preview";
    stage.plays = true;
    stage.deliver("second.ogg");
    EXPECT_EQ(stage.opened, (std::vector<std::string>{"first.ogg", "second.ogg"}));
    EXPECT_TRUE(stage.helper().playing());
    EXPECT_EQ(stage.stopped, 1);
}

// Resigning: the application-inactive message, the preview stopped, then the sound shut down.
TEST(SongPreviewHelper, TheDelegateStopsThePreviewBetweenItsTwoResignMessages)
{
    Kit::RunLoop loop{Kit::KitClock::Mode::Virtual};
    std::vector<std::string> order;
    AppDelegate::Hooks hooks;
    hooks.post = [&order](const Game::ObjectMessage& m) {
        order.push_back("{" + std::to_string(m.mType) + ", " + std::to_string(m.mValue) + "}");
    };
    hooks.block = [](int32_t) {};
    hooks.stopSongPreview = [&order] { order.push_back("stop preview"); };
    AppDelegate delegate(loop, hooks);
    delegate.willResignActive();
    EXPECT_EQ(order, (std::vector<std::string>{"{0, 6}", "stop preview", "{0, 9}"}));
    delegate.didBecomeActive();
}


// The stage with the cache requests, the game messages and "SongPreviewStarted" recorded.
struct HostedStage : PreviewStage
{
    std::vector<std::string> requested, posted;
    int started = 0;
    int32_t startedObserver = 0;

    HostedStage()
    {
        SongPreviewHelper::Services& s = SongPreviewHelper::services();
        s.requestPreviewFile = [this](const std::string& name) { requested.push_back(name); };
        s.post = [this](const Game::ObjectMessage& m) {
            posted.push_back(std::to_string(m.mType) + "," + std::to_string(m.mValue) + "," + std::to_string(m.number()));
        };
        s.setPreviewSong = [this](Game::Data::SongDefinition*) { posted.push_back("setSong"); };
        startedObserver = Kit::NotificationCentre::defaultCentre().addObserver(
            SongPreviewHelper::kStartedNotification, [this](const Kit::Notification&) { ++started; });
    }
    ~HostedStage() { Kit::NotificationCentre::defaultCentre().removeObserver(startedObserver); }
};

// The mended fault: a fetch stopped before its file came, then another asked; the first
// file's late delivery plays nothing, only the file the current preview names.
TEST(SongPreviewHelper, OnlyTheFileTheCurrentPreviewNamesPlays)
{
    HostedStage stage;
    stage.helper().previewHostedSong("first.ogg");
    stage.helper().stopPreview();
    stage.helper().previewHostedSong("second.ogg");
    EXPECT_EQ(stage.requested, (std::vector<std::string>{"first.ogg", "second.ogg"}));
    stage.deliver("/app/tmp/Cache/SongPreviews/first.ogg");
    EXPECT_TRUE(stage.opened.empty()) << "the stopped fetch's file played under the next row";
    EXPECT_TRUE(stage.helper().loadingSongPreview());
    EXPECT_EQ(stage.started, 0);
    stage.deliver("/app/tmp/Cache/SongPreviews/second.ogg");
    EXPECT_EQ(stage.opened, std::vector<std::string>{"/app/tmp/Cache/SongPreviews/second.ogg"});
    EXPECT_TRUE(stage.helper().isPreviewingHostedSong("second.ogg"));
    EXPECT_FALSE(stage.helper().isPreviewingHostedSong("first.ogg"));
    EXPECT_EQ(stage.started, 1);
    EXPECT_EQ(stage.stopped, 1);
}

// A preview that keeps sounding stops by itself after 20 s, "SongPreviewStopped" once, and
// tells the song audio controller to stop.
TEST(SongPreviewHelper, APreviewStopsAfterTwentySecondsOnce)
{
    HostedStage stage;
    stage.helper().previewHostedSong("a.ogg");
    stage.deliver("a.ogg");
    ASSERT_TRUE(stage.helper().playing());
    EXPECT_EQ(stage.started, 1);
    stage.passSeconds(SongPreviewHelper::kPreviewSeconds - 0.5);
    EXPECT_TRUE(stage.helper().playing());
    EXPECT_EQ(stage.stopped, 0);
    stage.passSeconds(1.0);
    EXPECT_FALSE(stage.helper().playing());
    EXPECT_EQ(stage.stopped, 1);
    stage.passSeconds(30.0);
    EXPECT_EQ(stage.stopped, 1);
    EXPECT_EQ(stage.posted, (std::vector<std::string>{"24,0,0"}));
}

TEST(SongPreviewHelper, TheStreamPathIsTheCacheFolderAndTheFileName)
{
    EXPECT_EQ(SongPreviewHelper::getActualPathForPreview("/x/Documents/../tmp/Cache/SongPreviews/night.ogg"),
              "../../tmp/Cache/SongPreviews/night.ogg");
    EXPECT_EQ(SongPreviewHelper::getActualPathForPreview("night.ogg"), "../../tmp/Cache/SongPreviews/night.ogg");
    SongPreviewHelper::open();
    SongPreviewHelper& helper = *SongPreviewHelper::instance();
    EXPECT_FALSE(helper.isPreviewingLocalSong(nullptr));
    SongPreviewHelper::close();
}

} // namespace
} // namespace Vyx::Shell::Test
