/*
 * Checks the online service that the game reaches through PlayOnline::current(). One test reads
 * the answers given when nothing is installed; the fixture tests install a recorder, call through
 * current() as a screen would, and then read what the recorder kept. Uninstalling in TearDown lets
 * the first test rely on the default in whatever order the tests run.
 */
#include <gtest/gtest.h>

#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/play/PlayOnline.h"
#include "interface/shell/widgets/VQViewController.h"

namespace Vyx::Play {
namespace {

class FakeLeaderBoard : public Shell::VQViewController, public LeaderBoardSettings
{
public:
    const char* className() const override { return "LeaderBoardViewController"; }
    void setTitleOfLeaderBoard(const std::string& title) override { calls.push_back("title " + title); }
    void setSongIndex(int32_t index) override { calls.push_back("song " + std::to_string(index)); }
    void setInstrument(int32_t instrument) override { calls.push_back("instrument " + std::to_string(instrument)); }
    void setIsSongLeaderBoard(bool on) override { calls.push_back(on ? "song board" : "rank board"); }
    std::vector<std::string> calls;
};

// The fixture shares ownership of the recorder, so a test can flip its flags and read its lists
// while the calls under test go through current().
struct InstalledRecording : ::testing::Test
{
    void SetUp() override { PlayOnline::install(online); }
    void TearDown() override { PlayOnline::install(nullptr); }
    std::shared_ptr<RecordingPlayOnline> online = std::make_shared<RecordingPlayOnline>();
};

TEST(PlayOnline, NullFormIsOfflineWithoutFacebookOrCatalogue)
{
    PlayOnline& online = PlayOnline::current();
    EXPECT_FALSE(online.connected());
    EXPECT_EQ(online.connectionPhase(), 0);
    EXPECT_FALSE(online.facebookConnected());
    EXPECT_FALSE(online.storePopulated());
    EXPECT_TRUE(online.songListBanners().empty());
    EXPECT_FALSE(online.purchasesPopulated());
    EXPECT_FALSE(online.hasContentPacksForSale(nullptr));
}

TEST_F(InstalledRecording, BragIsRecordedOnlyWhileConnected)
{
    // Still offline, so nothing is stored. The size of 1 further down also shows that this brag
    // was not kept back and delivered on connecting.
    PlayOnline::current().brag(PlayOnline::kBragHighScore, {"a", "b"});
    EXPECT_TRUE(online->brags.empty());
    online->isConnected = true;
    PlayOnline::current().brag(PlayOnline::kBragBassLevelUp, {});
    ASSERT_EQ(online->brags.size(), 1u);
    EXPECT_EQ(online->brags[0].kind, PlayOnline::kBragBassLevelUp);
}

TEST_F(InstalledRecording, LeaderBoardMadeByClassNameGetsItsSettingsInOrder)
{
    LeaderBoardRequest request{"GUITAR SCORE", 2, 0, true};
    // With no controller registered under the class name the result is null, yet the request is
    // recorded all the same.
    EXPECT_EQ(PlayOnline::current().makeLeaderBoard(request, "Test"), nullptr);
    ASSERT_EQ(online->leaderBoards.size(), 1u);
    EXPECT_EQ(online->leaderBoards[0].title, "GUITAR SCORE");

    Kit::ClassRegistry::shared().registerController<FakeLeaderBoard>("LeaderBoardViewController");
    auto screen = std::dynamic_pointer_cast<FakeLeaderBoard>(PlayOnline::current().makeLeaderBoard(request, "Test"));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->nibName(), "LeaderBoard");
    // One list takes the calls of all four setters, so this comparison pins their order as well as
    // their values.
    EXPECT_EQ(screen->calls, (std::vector<std::string>{"title GUITAR SCORE", "song 2", "instrument 0", "song board"}));
    // The other tests of this program see no leaderboard class again.
    Kit::ClassRegistry::shared().registerController("LeaderBoardViewController", [] { return nullptr; });
}

} // namespace
} // namespace Vyx::Play
