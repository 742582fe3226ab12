// The score comparison list over the sample songs: its index sections, rows, instrument icons
// and tabs, opened from its nib as a test would (nothing in the game opens it).
#include <gtest/gtest.h>

#include "interface/kit/control/Button.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/control/TableView.h"
#include "interface/kit/view/Label.h"
#include "interface/online/OnlineScreens.h"
#include "interface/online/mail/ComparisonScoreListViewController.h"
#include "interface/play/challenges/ChallengeListViewController.h"
#include "interface/play/tests/support_song_world.h"
#include "interface/shell/widgets/ShellImages.h"

namespace Vyx::Online {
namespace {

using Screen = ComparisonScoreListViewController;

// A fresh fixture, and so a fresh world, is made for each test. The static helpers turn the
// screen's state into plain strings, so a failed check prints the whole list and not just a
// pointer or a count.
struct ComparisonScoreList : ::testing::Test
{
    Play::Test::SongWorld world;

    std::shared_ptr<Screen> open()
    {
        // Registered first, because the registry below makes the controller from its class name
        // alone.
        registerOnlineClasses();
        auto made = std::dynamic_pointer_cast<Screen>(
            Kit::ClassRegistry::shared().makeController("ComparisonScoreListViewController"));
        // An ASSERT can't be used in a function that returns a value, so a failure is recorded
        // here and a plain Screen takes the missing one's place. The tests then go on without a
        // null screen to dereference.
        EXPECT_NE(made, nullptr);
        return world.show(made ? made : std::make_shared<Screen>(), "ComparisonScoreList");
    }
    // Each section as "TITLE: song, song".
    static std::vector<std::string> sections(const Screen& s)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < s.numberOfSections(); ++i)
        {
            std::string line = s.titleForHeader(i) + ":";
            for (const auto& e : s.sectionsArray()[size_t(i)])
                line += " " + e->songTitle + ",";
            // Only a trailing comma is cut: "M: Midnight Strum," becomes "M: Midnight Strum". A
            // section with no songs would stay as "M:", so an empty section that should have been
            // dropped shows up in the comparison.
            out.push_back(line.substr(0, line.size() - (line.back() == ',' ? 1 : 0)));
        }
        return out;
    }
    // The entries differ in nothing but the title, so the order that comes out can rest only on
    // the title or on the order given here.
    static std::vector<std::shared_ptr<HighScoreEntry>> entries(std::initializer_list<const char*> titles)
    {
        std::vector<std::shared_ptr<HighScoreEntry>> out;
        for (const char* t : titles)
            out.push_back(std::make_shared<HighScoreEntry>(HighScoreEntry{t, "Band", 1, 2}));
        return out;
    }
    // A missing view and a view of another class both end as null after the cast, and give a text
    // no song has. The check then fails with a readable message.
    static std::string label(Kit::TableViewCell& cell, int32_t tag)
    {
        auto* l = dynamic_cast<Kit::Label*>(cell.viewWithTag(tag));
        return l ? l->text() : "(no label)";
    }
};

TEST_F(ComparisonScoreList, EverySampleSongIsARowUnderItsLetterWithBothPlaceholderScores)
{
    auto screen = open();
    ASSERT_NE(screen->scoreTable(), nullptr);
    ASSERT_EQ(screen->songArray().size(), size_t(world.songs().getSongCount()));
    for (const auto& e : screen->songArray())
    {
        EXPECT_EQ(e->playerHighScore, 750000);
        EXPECT_EQ(e->friendHighScore, 750000);
    }
    EXPECT_EQ(sections(*screen),
              (std::vector<std::string>{"F: Fret Runner", "M: Midnight Strum", "O: Open Strings"}));
    // The table asks the screen: one section per letter, 75-point rows, the index beside them.
    Kit::TableView& table = *screen->scoreTable();
    EXPECT_EQ(table.dataSource().numberOfSections(table), 3);
    EXPECT_EQ(table.dataSource().sectionIndexTitles(table), (std::vector<std::string>{"F", "M", "O"}));
    EXPECT_EQ(table.dataSource().titleForHeader(table, 1), "M");
    EXPECT_FLOAT_EQ(table.tableDelegate().heightForRow(table, {0, 0}), 75);
    // Section 1, row 0 is the first song under "M", so the title label below has to read "Midnight
    // Strum".
    std::shared_ptr<Kit::TableViewCell> cell = screen->cellForRow(table, {1, 0});
    ASSERT_NE(cell, nullptr);
    EXPECT_NE(dynamic_cast<Play::ChallengeSelectionCell*>(cell.get()), nullptr);
    EXPECT_EQ(cell->reuseIdentifier(), "ComparisonSongListTableCell");
    EXPECT_EQ(label(*cell, 1), "Midnight Strum");
    EXPECT_EQ(label(*cell, 2), "Low Action");
    auto* icon = dynamic_cast<Kit::ImageView*>(cell->viewWithTag(3));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->image(), Shell::imageNamed("GuitarIcon.png"));
    // The challenge tab is selected as the list opens; a row does nothing.
    EXPECT_EQ(screen->selectedTab(), Screen::kChallengeTab);
    ASSERT_NE(screen->tabBarItem(Screen::kChallengeTab), nullptr);
    EXPECT_TRUE(screen->tabBarItem(Screen::kChallengeTab)->isSelected());
    // The row's selection is sent as the table would send it; the screen still being on top of the
    // stack shows that nothing was pushed over it.
    table.tableDelegate().didSelectRow(table, {0, 0});
    EXPECT_EQ(world.stack().back(), "ComparisonScoreListViewController");
}

// The index: a letter's songs share its section in name order (case and accents folded),
// letters without songs have no section and no index entry, anything but a letter goes to "#".
TEST_F(ComparisonScoreList, SectionsFollowTheCollationAndDropEmptyLetters)
{
    auto screen = open();
    // The second case shows the folding: "eagle" comes before "Éclair" because a sorts before c
    // once case and accent are ignored, where a comparison of bytes would put É after Z. The third
    // shows that "#" comes after the letters, with the bracket ahead of the digit inside it.
    const struct
    {
        std::initializer_list<const char*> titles;
        std::vector<std::string> sections;
    } cases[] = {
        {{"Mad Hatter", "midnight", "Maple"}, {"M: Mad Hatter, Maple, midnight"}},
        {{"Zebra", "Apple", "Éclair", "eagle"}, {"A: Apple", "E: eagle, Éclair", "Z: Zebra"}},
        {{"42nd Street", "Zoo", "(Intro)"}, {"Z: Zoo", "#: (Intro), 42nd Street"}},
        {{}, {}},
    };
    for (const auto& c : cases)
    {
        screen->setSongArray(entries(c.titles));
        // Setting the array does not rebuild the sections; selecting the challenge tab does.
        // Without this call the checks would still see the previous case's list.
        screen->tabBarDidSelectItem(screen->tabBarItem(Screen::kChallengeTab).get());
        EXPECT_EQ(sections(*screen), c.sections);
        std::vector<std::string> letters;
        // The expected index is taken from the expected sections, as the text before the first
        // colon: "E: eagle, Éclair" gives "E". No sections give an empty index.
        for (const std::string& s : c.sections)
            letters.push_back(s.substr(0, s.find(':')));
        EXPECT_EQ(screen->sectionIndexTitles(), letters);
    }
}

// The other four tabs take the selection and leave the list as it was.
TEST_F(ComparisonScoreList, OnlyTheChallengeTabSortsTheList)
{
    auto screen = open();
    // Taken before the songs are replaced, so a tab that rebuilt the list would show Apple and
    // Zebra and fail the comparison in the loop.
    const std::vector<std::string> before = sections(*screen);
    screen->setSongArray(entries({"Zebra", "Apple"}));
    for (int32_t tab : {Screen::kArtistTab, Screen::kDifficultyTab, Screen::kHighScoreTab, Screen::kRecentTab})
    {
        ASSERT_NE(screen->tabBarItem(tab), nullptr);
        screen->tabBarItem(tab)->sendActions(Kit::kTouchUpInside);
        EXPECT_EQ(screen->selectedTab(), tab);
        EXPECT_TRUE(screen->tabBarItem(tab)->isSelected());
        EXPECT_FALSE(screen->tabBarItem(Screen::kChallengeTab)->isSelected());
        EXPECT_EQ(sections(*screen), before) << "tab " << tab;
    }
    // The new songs were in the array all along; this press is what sorts them into sections.
    screen->tabBarItem(Screen::kChallengeTab)->sendActions(Kit::kTouchUpInside);
    EXPECT_EQ(sections(*screen), (std::vector<std::string>{"A: Apple", "Z: Zebra"}));
    // Each tab is titled from the strings and named by its action.
    const char* const titles[] = {"Challenge", "Artist", "Difficulty", "High Score", "Recent"};
    // Both tables are indexed by tab number, so their order must follow the tab constants, and
    // each needs kTabCount entries or the loop reads past its end.
    const char* const actions[] = {"selectChallengeTab", "selectArtistTab", "selectDifficultyTab",
                                   "selectHighScoreTab", "selectRecentTab"};
    for (int32_t tab = 0; tab < Screen::kTabCount; ++tab)
    {
        EXPECT_EQ(screen->tabBarItem(tab)->titleForState(Kit::kStateNormal), titles[tab]);
        EXPECT_EQ(screen->tabBarItem(tab)->accessibilityLabel(), actions[tab]);
    }
    // Nothing that is not one of the five items changes the selection.
    screen->tabBarDidSelectItem(nullptr);
    EXPECT_EQ(screen->selectedTab(), Screen::kChallengeTab);
    // kTabCount is one past the last tab, and asking for it gives null.
    EXPECT_EQ(screen->tabBarItem(Screen::kTabCount), nullptr);
}

// The instrument changes every row's icon and nothing else; only guitar (0) and bass (1) have one.
TEST_F(ComparisonScoreList, TheInstrumentChangesOnlyTheIcon)
{
    auto screen = open();
    Kit::TableView& table = *screen->scoreTable();
    // Bass comes first so that the icon has to change from the guitar the screen opens with, then
    // change back. 2 and -1 lie just outside the known instruments on either side.
    const struct
    {
        int32_t instrument;
        const char* icon;
    } cases[] = {{1, "BassIcon.png"}, {0, "GuitarIcon.png"}, {2, nullptr}, {-1, nullptr}};
    for (const auto& c : cases)
    {
        screen->setInstrument(c.instrument);
        EXPECT_EQ(screen->instrument(), c.instrument);
        for (int32_t s = 0; s < screen->numberOfSections(); ++s)
            for (int32_t r = 0; r < screen->numberOfRows(s); ++r)
            {
                // The cell is asked for after the instrument is set, so this checks what a newly
                // requested row gets, not that a row already on display is updated.
                std::shared_ptr<Kit::TableViewCell> cell = screen->cellForRow(table, {s, r});
                auto* icon = dynamic_cast<Kit::ImageView*>(cell->viewWithTag(3));
                // With no icon for the instrument the image view is still there; only its image is
                // null.
                ASSERT_NE(icon, nullptr);
                EXPECT_EQ(icon->image(), c.icon ? Shell::imageNamed(c.icon) : nullptr) << c.instrument;
                EXPECT_EQ(label(*cell, 1), screen->sectionsArray()[size_t(s)][size_t(r)]->songTitle);
            }
    }
    EXPECT_EQ(sections(*screen),
              (std::vector<std::string>{"F: Fret Runner", "M: Midnight Strum", "O: Open Strings"}));
}

// Unloading is called directly while the test still holds the screen, so the getters must stay
// callable afterwards and answer with empty lists and null outlets.
TEST_F(ComparisonScoreList, UnloadingTheViewLetsGoOfTheListsAndOutlets)
{
    auto screen = open();
    screen->viewDidUnload();
    EXPECT_TRUE(screen->songArray().empty());
    EXPECT_EQ(screen->numberOfSections(), 0);
    EXPECT_EQ(screen->scoreTable(), nullptr);
    EXPECT_EQ(screen->tabBar(), nullptr);
    EXPECT_EQ(screen->tabBarItem(Screen::kChallengeTab), nullptr);
}

} // namespace
} // namespace Vyx::Online
