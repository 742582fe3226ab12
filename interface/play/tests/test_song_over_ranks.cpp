#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/progress/RockRanks.h"
#include "interface/play/PostGameBaseViewController.h"
#include "interface/play/SongOverViewController.h"
#include "interface/play/tests/support_postgame.h"
#include "interface/shell/widgets/LevelUpSubView.h"
#include "interface/shell/widgets/tests/support_rank_data.h"

namespace Vyx::Play::Test {
namespace {

// Guitar ranks A to D at 0, 100, 200 and 300 points.
struct RankStage
{
    PlayStage stage;
    Shell::Test::RankData data{{{0, "A"}, {100, "B"}, {200, "C"}, {300, "D"}}, "song_over"};
    std::shared_ptr<SongOverViewController> screen;
    // The sample data's interface bundle again (the rank data put the source tree's).
    bool bundle = (Kit::Bundle::installMain(&stage.bundle), true);

    // The player's experience after the song, the ranks the song reached (by index) and the
    // points it earned from notes.
    void show(int32_t experience, std::vector<int32_t> reached, int32_t notes)
    {
        data.setExperience(experience);
        PostGameRecord r;
        r.score = 10;
        r.accuracy = 2;
        r.stars = 1;
        r.notesExperience = notes;
        for (int32_t i : reached)
            r.newRanks.push_back(&data.rank(i));
        PostGameRecord::hold(r);
        screen = std::make_shared<SongOverViewController>();
        stage.navigation->setViewControllers({std::make_shared<Named>("PauseViewController"), screen}, false);
        stage.passes(2);
    }
    ~RankStage()
    {
        stage.navigation->setViewControllers({std::make_shared<Kit::ViewController>()}, false);
        stage.passes(2);
        screen.reset();
        PostGameRecord::release();
    }
    std::vector<std::string> cardTitles() const
    {
        std::vector<std::string> titles;
        for (const auto& card : screen->rockRankSubViews())
            titles.push_back(card->rockRankTitle()->text());
        return titles;
    }
};

TEST(SongOverRanks, TwoRanksCrossedShowTheOldBothNewAndTheNextAndPauseTwice)
{
    RankStage s;
    s.show(250, {1, 2}, 200);
    EXPECT_EQ(s.screen->absoluteStartingSP(), 50);
    EXPECT_EQ(s.cardTitles(), (std::vector<std::string>{"A", "B", "C", "D"}));
    s.stage.passSeconds(8);
    EXPECT_EQ(s.screen->levelUpPauses(), 2);
    EXPECT_EQ(s.screen->currRockRankSubView(), 2);
    EXPECT_EQ(s.screen->notesSPNumber()->text(), "200");
    EXPECT_FALSE(s.screen->levelUpFlash()->isHidden());
}

TEST(SongOverRanks, OnTheLastRankWithNoneReachedOneCardAndNoPause)
{
    RankStage s;
    s.show(350, {}, 40);
    EXPECT_EQ(s.cardTitles(), (std::vector<std::string>{"D"}));
    s.stage.passSeconds(6);
    EXPECT_EQ(s.screen->levelUpPauses(), 0);
    EXPECT_EQ(s.screen->notesSPNumber()->text(), "40");
}

TEST(SongOverRanks, TheFirstRankOfTheListJustReachedIsItsOwnFirstCard)
{
    // Its number less 2 named no rank (-1): the strip began with nothing.
    RankStage s;
    s.show(50, {0}, 50);
    EXPECT_EQ(s.cardTitles(), (std::vector<std::string>{"A", "B"}));
}

} // namespace
} // namespace Vyx::Play::Test
