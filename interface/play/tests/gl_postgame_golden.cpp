// The pause menu, the song-over show at 0.5, 2.0 and 3.0 s and after its end, the rock-rank
// column and the statistics of a golden five, drawn through vxt on a 320x480 surfaceless EGL
// surface on the virtual kit clock, each compared with its golden/<name>.png within 2 per
// channel on all but 0.1 % of the pixels. VYX_GOLDEN_UPDATE=1 writes the PNGs instead.
#include <memory>
#include <string>
#include <vector>

#include "interface/play/PauseViewController.h"
#include "interface/play/PostGameBaseViewController.h"
#include "interface/play/PostGameSkillViewController.h"
#include "interface/play/PostGameStatsViewController.h"
#include "interface/play/SongOverViewController.h"
#include "interface/play/tests/support_play_golden.h"
#include "interface/play/tests/support_postgame.h"

using namespace Vyx;
using namespace Vyx::Kit;

namespace
{

// The text renderer goes in at set-up, but the draw services are set in each case after
// KQ_OPEN_GL_DEVICE, because they come from the device and it has to be open first. TearDown
// clears both.
class PostGameGolden : public Play::Test::PlayGoldenTest
{
protected:
    // The folder of the golden images comes from the default caller argument of expectGolden,
    // filled in where it is called. That is this line, so the images are looked up beside this
    // source.
    void expect(Window& window, const std::string& name) { expectGolden(window, name); }
    void SetUp() override
    {
        Play::Test::PlayGoldenTest::SetUp();
        TextRenderer::install(&_text);
    }
    void TearDown() override
    {
        // install was given a pointer to the member _text, so it is taken back before the fixture
        // goes. A case's stage is a local of the test body and has already been destroyed by now,
        // with text and drawing still in place.
        TextRenderer::install(nullptr);
        Gfx::kqSetDrawServices(nullptr);
        Play::Test::PlayGoldenTest::TearDown();
    }
    VxtTextRenderer _text;
};

// A result of six stars, the value that stands for the golden five, with all three new-best flags
// set.
Play::PostGameRecord goldenFive()
{
    Play::PostGameRecord r;
    r.stars = 6;
    r.score = 123456;
    r.accuracy = 100;
    r.bestStreak = 412;
    r.notesExperience = 150;
    r.newBestScore = r.newBestAccuracy = r.newBestStreak = true;
    return r;
}

} // namespace

TEST_F(PostGameGolden, ThePauseMenu)
{
    KQ_OPEN_GL_DEVICE();
    Gfx::kqSetDrawServices(Gfx::kqGetDeviceDrawServices());
    Play::Test::PlayStage stage;
    auto pause = std::make_shared<Play::PauseViewController>();
    stage.navigation->setViewControllers({std::make_shared<Play::Test::Named>("MainMenuViewController"), pause}, false);
    stage.passes(3);
    // The overlay has had its passes on the stack before it is told to pause, and one more pass
    // follows before the picture is taken.
    pause->pauseOn();
    stage.passes(1);
    expect(stage.window, "play_pause_menu_es2");
}

TEST_F(PostGameGolden, TheSongOverShow)
{
    KQ_OPEN_GL_DEVICE();
    Gfx::kqSetDrawServices(Gfx::kqGetDeviceDrawServices());
    Play::Test::PlayStage stage;
    Play::PostGameRecord r = goldenFive();
    r.stars = 5; // raised by the screen
    Play::PostGameRecord::hold(r);
    auto screen = std::make_shared<Play::SongOverViewController>();
    stage.navigation->setViewControllers({std::make_shared<Play::Test::Named>("PauseViewController"), screen}, false);
    stage.passes(1);
    // The moments are counted from here, after the pass that follows putting the screen on the
    // stack.
    const double t0 = stage.loop.now();
    struct Moment
    {
        double at;
        const char* name;
    } moments[] = {{0.5, "play_song_over_0_5_es2"}, {2.0, "play_song_over_2_0_es2"}, {3.0, "play_song_over_3_0_es2"},
                   {12.0, "play_song_over_end_es2"}};
    for (const Moment& m : moments)
    {
        // Passes only what is left until the moment: about 0.5 s, then 1.5, 1 and 9. Subtracting
        // the time already run keeps an overshoot in one wait from adding to the next.
        stage.passSeconds(m.at - (stage.loop.now() - t0));
        expect(stage.window, m.name);
    }
    // By 12 s the show has to have ended by itself, with no timer still running.
    EXPECT_EQ(screen->runningTimers(), 0u);
    // The record is held outside the stage, so each case that holds one releases it, or it would
    // outlast the case.
    Play::PostGameRecord::release();
}

TEST_F(PostGameGolden, TheRockRankColumn)
{
    KQ_OPEN_GL_DEVICE();
    Gfx::kqSetDrawServices(Gfx::kqGetDeviceDrawServices());
    Play::Test::PlayStage stage;
    Play::PostGameRecord::hold(goldenFive());
    auto screen = std::make_shared<Play::PostGameSkillViewController>();
    stage.navigation->setViewControllers({std::make_shared<Play::Test::Named>("SongSelectionViewController"), screen}, false);
    stage.passSeconds(1);
    expect(stage.window, "play_rock_rank_column_es2");
    Play::PostGameRecord::release();
}

TEST_F(PostGameGolden, TheStatisticsOfAGoldenFive)
{
    KQ_OPEN_GL_DEVICE();
    Gfx::kqSetDrawServices(Gfx::kqGetDeviceDrawServices());
    Play::Test::PlayStage stage;
    Play::PostGameRecord::hold(goldenFive());
    auto screen = std::make_shared<Play::PostGameStatsViewController>();
    stage.navigation->setViewControllers({std::make_shared<Play::Test::Named>("SongSelectionViewController"), screen}, false);
    stage.passSeconds(1);
    expect(stage.window, "play_stats_golden_five_es2");
    Play::PostGameRecord::release();
}
