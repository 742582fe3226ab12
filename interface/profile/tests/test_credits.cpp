#include <gtest/gtest.h>

#include "interface/kit/draw/DisplayList.h"
#include "interface/kit/draw/DrawContext.h"
#include "interface/profile/CreditsViewController.h"
#include "interface/profile/tests/support_help_world.h"

namespace Vyx::Profile {
namespace {

struct Credits : ::testing::Test
{
    Profile::Test::HelpWorld help;

    std::shared_ptr<CreditsViewController> open()
    {
        return help.world.show(std::make_shared<CreditsViewController>(), "Credits");
    }
    static std::vector<int32_t> indices(const Shell::VQTableViewController::Entries& section)
    {
        std::vector<int32_t> out;
        for (const auto& e : section)
            out.push_back(static_cast<const Credit&>(*e).index());
        return out;
    }
};

// The sample's six entries: a category split by another keeps one section in file order, and
// the entry without one goes last under "", with no header.
TEST_F(Credits, EntriesGroupByCategoryInFileOrderAndNoCategoryHasNoHeader)
{
    auto screen = open();
    EXPECT_EQ(screen->title(), "Credits");
    EXPECT_EQ(screen->sectionTitles(), (std::vector<std::string>{"Programming", "Audio", "Thanks", ""}));
    ASSERT_EQ(screen->sections().size(), 4u);
    EXPECT_EQ(indices(*screen->sections()[0]), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(indices(*screen->sections()[1]), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(indices(*screen->sections()[2]), (std::vector<int32_t>{4}));
    EXPECT_EQ(indices(*screen->sections()[3]), (std::vector<int32_t>{5}));
    EXPECT_FLOAT_EQ(screen->heightForHeader(0), 31);
    EXPECT_FLOAT_EQ(screen->heightForHeader(3), 0);
    EXPECT_EQ(screen->viewForHeader(3), nullptr);
    EXPECT_NE(screen->viewForHeader(0), nullptr);
    EXPECT_TRUE(screen->sectionIndexTitles().empty()); // no side index
    // The data file's work ran with the 3D scene switched off.
    ASSERT_GE(help.renderSwitches.size(), 2u);
    EXPECT_EQ(help.renderSwitches[0], "off");
    EXPECT_EQ(help.renderSwitches[1], "on");
    // A row's height is its cell's size: the person "Sample Author" with a role line.
    EXPECT_FLOAT_EQ(screen->heightForRow({0, 0}), 18 * 1.2f + 12 + 14 * 1.2f + 4);
    EXPECT_FLOAT_EQ(screen->heightForRow({9, 0}), 0);
}

TEST_F(Credits, ARowTappedIsOnlyDeselected)
{
    auto screen = open();
    const size_t depth = help.world.stack().size();
    screen->didSelectRow(*screen->tableView(), {0, 1});
    help.world.passSeconds(1);
    EXPECT_EQ(help.world.stack().size(), depth);
    EXPECT_FALSE(screen->tableView()->indexPathForSelectedRow().has_value());
}

// Sizes under the null measure: a character is half the font size wide, a line 1.2 sizes high.
TEST(CreditCell, SizesByType)
{
    Profile::Test::NullText text;
    struct Case
    {
        Credit credit;
        float width, height;
    } cases[] = {
        {{0, 0, "A", "", "", "abcd"}, 4 * 8, 16 * 1.2f + 12},
        {{0, 0, "A", "", "", ""}, 0, 12},                        // no line: 0 by 0, plus the margin
        {{1, 0, "A", "Ann", "Bo", ""}, 6 * 9, 18 * 1.2f + 12},    // no role: 12 taller than the name
        {{1, 0, "A", "Ann", "Bo", "Drums"}, 6 * 9, 18 * 1.2f + 12 + 14 * 1.2f + 4},
        {{1, 0, "A", "", "", "Drums"}, 0, 12 + 14 * 1.2f + 4},     // no name measures 0 by 0
        {{2, 0, "A", "", "", std::string(20, 'x')}, 20 * 7, 14 * 1.2f + 20},
        {{2, 0, "A", "", "", std::string(70, 'x')}, 272, 2 * 14 * 1.2f + 20}, // wrapped in 272
        {{9, 0, "A", "", "", "ignored"}, 0, 0},
        {{-1, 0, "A", "Ann", "Bo", "ignored"}, 0, 0},
    };
    for (const Case& c : cases)
    {
        const Kit::Size s = CreditCell::sizeFor(c.credit);
        EXPECT_FLOAT_EQ(s.width, c.width) << c.credit.type() << " " << c.credit.text();
        EXPECT_FLOAT_EQ(s.height, c.height) << c.credit.type() << " " << c.credit.text();
    }
}

TEST(Credit, NameJoinsWhatIsThereAndCompareIsByIndex)
{
    EXPECT_EQ(Credit(1, 0, "", "Ann", "Bo", "").name(), "Ann Bo");
    EXPECT_EQ(Credit(1, 0, "", "Ann", "", "").name(), "Ann");
    EXPECT_EQ(Credit(1, 0, "", "", "Bo", "").name(), "Bo");
    EXPECT_EQ(Credit(1, 0, "", "", "", "").name(), "");
    EXPECT_LT(Credit(0, 1, "", "", "", "").compare(Credit(0, 2, "", "", "", "")), 0);
    EXPECT_EQ(Credit(0, 2, "", "", "", "").compare(Credit(0, 2, "", "", "", "")), 0);
    EXPECT_GT(Credit(0, 3, "", "", "", "").compare(Credit(0, 2, "", "", "", "")), 0);
}

// What each style draws, where: the null renderer keeps the texts and their boxes.
TEST(CreditCell, EachStyleDrawsItsBackgroundAndTextsAtTheirPlaces)
{
    Profile::Test::NullText text;
    auto draw = [&](const Credit& credit) {
        text.renderer.drawn.clear();
        CreditCell cell;
        auto shared = std::make_shared<Credit>(credit);
        cell.setCredit(shared);
        Kit::DisplayList list;
        Kit::DrawContext context(list);
        cell.drawContentView(context, Kit::Rect(0, 0, 320, 57));
        return text.renderer.drawn;
    };
    auto line = draw({0, 0, "A", "", "", "One line"});
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(line[0].text, "One line");
    EXPECT_FLOAT_EQ(line[0].rect.origin.x, 16);
    EXPECT_FLOAT_EQ(line[0].rect.origin.y, 6);
    EXPECT_EQ(line[0].style.font, CreditCell::lineFont());
    auto person = draw({1, 0, "A", "Ann", "Bo", "Drums"});
    ASSERT_EQ(person.size(), 2u);
    EXPECT_EQ(person[0].text, "Ann Bo");
    EXPECT_EQ(person[0].style.font, CreditCell::nameFont());
    EXPECT_FLOAT_EQ(person[0].rect.origin.x, 32);
    EXPECT_FLOAT_EQ(person[1].rect.origin.y, 6 + 18 * 1.2f + 4);
    EXPECT_EQ(person[1].style.font, CreditCell::roleFont());
    auto paragraph = draw({2, 0, "A", "", "", std::string(100, 'x')});
    ASSERT_EQ(paragraph.size(), 1u);
    EXPECT_FLOAT_EQ(paragraph[0].rect.origin.x, 24);
    EXPECT_FLOAT_EQ(paragraph[0].rect.origin.y, 10);
    EXPECT_FLOAT_EQ(paragraph[0].rect.size.width, 272);
    EXPECT_EQ(paragraph[0].style.lineBreak, Kit::LineBreakMode::WordWrap);
    EXPECT_TRUE(draw({7, 0, "A", "Ann", "Bo", "Drums"}).empty());
}

} // namespace
} // namespace Vyx::Profile
