/*
 * Checks how the friend entries of a challenge compare, how the list shows them, and that a tap on
 * a row has no effect. The fixture makes the screen by class name and shows it in a SongWorld.
 * Only then does it add the entries and call loadFriends, which sorts them into rows. The tests
 * read the rows back through numberOfRows and cellForRow, the calls a table makes itself.
 */
#include <gtest/gtest.h>

#include "interface/kit/view/Label.h"
#include "interface/play/challenges/ChallengeDetailFriendListViewController.h"
#include "interface/play/tests/support_song_world.h"

namespace Vyx::Play {
namespace {

using Play::Test::SongWorld;

struct FriendList : ::testing::Test
{
    SongWorld world;

    std::shared_ptr<ChallengeDetailFriendListViewController> open(std::initializer_list<const char*> names)
    {
        auto screen = std::dynamic_pointer_cast<ChallengeDetailFriendListViewController>(
            Kit::ClassRegistry::shared().makeController("ChallengeDetailFriendListViewController"));
        // ASSERT cannot be used in a function that returns a value, so a failure is noted here and
        // null returned. The callers assert on it before going on.
        EXPECT_NE(screen, nullptr);
        if (!screen)
            return nullptr;
        world.show(screen, "");
        // The list is given its friends once loaded (loading starts the entries afresh).
        for (const char* n : names)
            screen->entries().push_back(std::make_shared<ChallengeDetailFriendEntry>(n, 7));
        screen->loadFriends();
        world.passes(2);
        return screen;
    }
    static std::vector<std::string> shown(ChallengeDetailFriendListViewController& s)
    {
        std::vector<std::string> names;
        Kit::TableView& table = *s.tableView();
        for (int32_t row = 0; row < s.numberOfRows(0); ++row)
        {
            std::shared_ptr<Kit::TableViewCell> cell = s.cellForRow(table, {0, row});
            // The label is found by its tag in the row's cell. If it is absent, a placeholder goes
            // into the list, so the comparison fails readably instead of dereferencing null.
            auto* label = dynamic_cast<Kit::Label*>(cell->viewWithTag(ChallengeDetailFriendListViewController::kNameTag));
            names.push_back(label ? label->text() : "(no label)");
        }
        return names;
    }
};

TEST(FriendEntry, ComparesNamesInPlainStringOrder)
{
    struct Case
    {
        const char *a, *b;
        // The results are exactly -1, 0 or 1. Case counts: 'a' (97) comes after 'B' (66), so "ana"
        // against "Bo" gives 1. A name that is the start of another comes first.
        int expected;
    } cases[] = {{"Ana", "Bo", -1}, {"Bo", "Ana", 1}, {"Ana", "Ana", 0}, {"ana", "Bo", 1}, {"", "A", -1}, {"Ab", "A", 1}};
    for (const Case& c : cases)
        EXPECT_EQ(ChallengeDetailFriendEntry(c.a).compare(ChallengeDetailFriendEntry(c.b)), c.expected) << c.a << " " << c.b;
    ChallengeDetailFriendEntry e;
    e.setFriendName("Mo"), e.setRank(3);
    EXPECT_EQ(e.friendName(), "Mo");
    EXPECT_EQ(e.rank(), 3);
}

// Names given in any order are shown by name in one section titled "#", rows 45 high from the
// row nib's tag 2, with no section headers or index.
TEST_F(FriendList, NamesGivenInAnyOrderShowByNameInOneSection)
{
    // Bea appears twice to show that equal names are both kept, and the lower-case amy sorts
    // behind Zed.
    auto screen = open({"Zed", "amy", "Bea", "Carl", "Bea"});
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(shown(*screen), (std::vector<std::string>{"Bea", "Bea", "Carl", "Zed", "amy"}));
    EXPECT_EQ(screen->sectionTitles(), std::vector<std::string>{"#"});
    EXPECT_EQ(screen->heightForHeader(0), 0);
    EXPECT_TRUE(screen->sectionIndexTitles().empty());
    EXPECT_EQ(screen->rowHeight(), 45);
    EXPECT_EQ(screen->rowNibName, "ChallengeDetailFriendTableCell");
}

TEST_F(FriendList, NoEntriesLeaveOnlyTheHeaderAndTheFooter)
{
    auto screen = open({});
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->numberOfRows(0), 0);
    ASSERT_NE(screen->headerView(), nullptr);
    // The header lies inside the table itself, so it is there even when there are no rows.
    EXPECT_EQ(screen->headerView()->superview(), screen->tableView().get());
    auto* title = dynamic_cast<Kit::Label*>(Play::Test::findLabelled(screen->headerView().get(), "friendHeaderTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "FRIENDS"); // the nib's text, translated
}

TEST_F(FriendList, TappingARowDoesNothing)
{
    auto screen = open({"Bea", "Amy"});
    ASSERT_NE(screen, nullptr);
    const std::vector<std::string> before = world.stack();
    // Opening the screen may already have posted messages, so only the growth after this point
    // counts.
    const size_t posted = world.posted.size();
    // Row 1 exists, holding Bea after Amy, so the tap is on a real row.
    screen->didSelectRow(*screen->tableView(), {0, 1});
    world.passSeconds(1);
    EXPECT_EQ(world.stack(), before);
    EXPECT_TRUE(world.sounds.empty());
    EXPECT_EQ(world.posted.size(), posted);
}

TEST_F(FriendList, UnloadingLetsGoOfTheHeader)
{
    auto screen = open({"Amy"});
    ASSERT_NE(screen, nullptr);
    screen->viewDidUnload();
    EXPECT_EQ(screen->headerView(), nullptr);
}

} // namespace
} // namespace Vyx::Play
