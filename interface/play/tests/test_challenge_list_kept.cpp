// The lists' rows keep answers (the tracker's tree shapes, progress and title keys): a change
// made after a list was built shows in the next build and on the rows already built.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/data/TextData.h"
#include "interface/play/tests/support_challenge_lists.h"

namespace Vyx::Play {
namespace {

using Test::ListWorld;
using Lists = ChallengeListViewController;

struct KeptRows : ::testing::Test
{
    ListWorld world;

    // Sorted as the progress tab sorts: medal, then title.
    static std::vector<std::string> byProgress(Lists::Challenges rows)
    {
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
            const int order = a->compareProgress(*b);
            return order != 0 ? order < 0 : a->compareByTitle(*b) < 0;
        });
        return ListWorld::titles(rows);
    }
    static std::pair<int32_t, int32_t> tally(const Lists::Challenges& rows)
    {
        return {Lists::tallyCompleted(rows), Lists::tallyChallenges(rows)};
    }
};

TEST_F(KeptRows, AMedalWonAfterABuildShowsInTheNextBuildAndOnTheBuiltRows)
{
    const Lists::Challenges general = Lists::getGeneralChallenges();
    const Lists::Challenges guitar = Lists::getInstrumentChallenges(0);
    ASSERT_NE(guitar.front()->shape(), nullptr); // rows of the tracker's set carry its shapes
    EXPECT_EQ(byProgress(general), (std::vector<std::string>{"Flash", "Power Hour", "Short Tour"}));
    EXPECT_EQ(tally(guitar), std::make_pair(0, 3));
    EXPECT_EQ(guitar.front()->progressNumber(), -1);

    world.completeCounted(world.named("Power Hour"));
    ListWorld::completeTiers(*world.named("Medal Run"), 0);
    // The rows built before the change.
    EXPECT_EQ(byProgress(general), (std::vector<std::string>{"Flash", "Short Tour", "Power Hour"}));
    EXPECT_EQ(tally(general), std::make_pair(1, 3));
    EXPECT_EQ(tally(guitar), std::make_pair(1, 3));
    EXPECT_EQ(guitar.front()->progressNumber(), 0);
    // The next build.
    EXPECT_EQ(byProgress(Lists::getGeneralChallenges()), (std::vector<std::string>{"Flash", "Short Tour", "Power Hour"}));
    EXPECT_EQ(tally(Lists::getInstrumentChallenges(0)), std::make_pair(1, 3));

    // The tracker resets every challenge (its debug reset).
    world.tracker().resetAllChallenges();
    EXPECT_EQ(tally(guitar), std::make_pair(0, 3));
    EXPECT_EQ(byProgress(general), (std::vector<std::string>{"Flash", "Power Hour", "Short Tour"}));
}

// Instruments and titles are read live: a change to a loaded tree's leaf or a challenge's
// title after the build shows.
TEST_F(KeptRows, AnInstrumentOrTitleChangedAfterLoadShows)
{
    Game::Data::ChallengeDesc* step = world.named("Two Step");
    ASSERT_NE(step, nullptr);
    const auto* list = static_cast<const Game::Data::ChallengeComponentListBase*>(step->_component);
    auto* bass = const_cast<Game::Data::ChallengeComponentInstrument*>(
        static_cast<const Game::Data::ChallengeComponentInstrument*>(list->getChild(2)));
    bass->_instrument = Game::Data::INSTRUMENT_Guitar;
    EXPECT_EQ(ListWorld::titles(Lists::getInstrumentChallenges(0)), (std::vector<std::string>{"Medal Run", "Two Step"}));
    EXPECT_EQ(ListWorld::titles(Lists::getInstrumentChallenges(1)), std::vector<std::string>{"The Climb"});
    bass->_instrument = Game::Data::INSTRUMENT_Bass;

    const Lists::Challenges general = Lists::getGeneralChallenges();
    EXPECT_EQ(byProgress(general), (std::vector<std::string>{"Flash", "Power Hour", "Short Tour"}));
    Core::kqObject* text = world.named("Short Tour")->_name.getObject();
    ASSERT_TRUE(text && text->isOfType(Game::Data::LocalizedString::getClassMetaSafe()));
    auto* title = static_cast<Game::Data::LocalizedString*>(text);
    const Core::kqStringRef before = title->_value;
    title->_value = "A Short Tour";
    EXPECT_EQ(byProgress(general), (std::vector<std::string>{"A Short Tour", "Flash", "Power Hour"}));
    title->_value = before;
    EXPECT_EQ(byProgress(general), (std::vector<std::string>{"Flash", "Power Hour", "Short Tour"}));
}

// A copy of a row (a screen keeping a challenge) goes without the list's shape and answers alike.
TEST_F(KeptRows, ACopyOfARowAnswersWithoutItsShape)
{
    ListWorld::completeTiers(*world.named("Medal Run"), 1);
    const Lists::Challenges guitar = Lists::getInstrumentChallenges(0);
    ASSERT_EQ(guitar.size(), 1u);
    const Challenge copy = *guitar.front();
    EXPECT_EQ(copy.shape(), nullptr);
    EXPECT_EQ(copy.progressNumber(), guitar.front()->progressNumber());
    EXPECT_EQ(copy.partCount(), guitar.front()->partCount());
    EXPECT_EQ(copy.partsDone(), guitar.front()->partsDone());
    EXPECT_EQ(copy.partsDone(), 2);
    EXPECT_EQ(copy.compareByTitle(*guitar.front()), 0);
}

// An unload empties the next build; the rows built before keep their shapes.
TEST_F(KeptRows, RowsBuiltBeforeAnUnloadKeepTheirShapes)
{
    const Lists::Challenges guitar = Lists::getInstrumentChallenges(0);
    std::weak_ptr<const Game::Progress::ChallengeSet> old = world.tracker().unloadChallenges();
    EXPECT_TRUE(old.expired()); // the rows hold the shapes, not the set
    EXPECT_TRUE(Lists::getInstrumentChallenges(0).empty());
    ASSERT_NE(guitar.front()->shape(), nullptr);
    EXPECT_EQ(Lists::tallyChallenges(guitar), 3);
}

} // namespace
} // namespace Vyx::Play
