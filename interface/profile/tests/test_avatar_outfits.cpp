// The outfits screen and the part-type list over the sample avatar data: the camera shots in
// and out, the markers' wave, the drill-downs (a part without a child piece type pushes nothing
// and keeps the back button), the gender's head list, the instrument's bone messages, the
// row's 0.1 s highlight before the push, and the fidget.
#include <gtest/gtest.h>

#include "game/data/TextData.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/TableView.h"
#include "interface/profile/avatar/AvatarOutfitsViewController.h"
#include "interface/profile/avatar/AvatarPartTypeCell.h"
#include "interface/profile/tests/support_avatar_world.h"
#include "interface/shell/widgets/CommonViews.h"

namespace Vyx::Profile {
namespace {

using Test::AvatarWorld;

// Tests two linked screens, the outfits screen with its markers and the part-type list behind it,
// from loading through drill-down to leaving. Some tests change shared sample data for a while,
// lending child types, hiding a type or taking a list away, and small guard objects put the data
// back. Such changes are made before the step that reads them. Timing is checked by passing
// seconds in the world just short of and just beyond each expected moment, and messages are read
// as text from the world's log.
struct AvatarOutfits : ::testing::Test
{
    AvatarWorld world;

    AvatarOutfits()
    {
        for (const char* name : {"AvatarPieceViewController", "AvatarGeneticViewController"})
            if (!Kit::ClassRegistry::shared().hasController(name))
                world.registerStandIn(name);
    }
    std::shared_ptr<AvatarOutfitsViewController> openOutfits()
    {
        world.show(std::make_shared<Play::Test::StandInScreen>("AvatarHomeViewController"), "");
        return world.show(std::make_shared<AvatarOutfitsViewController>(), "AvatarOutfits");
    }
    // The part type is set before the screen is shown, because the title, rows and camera messages
    // checked after loading depend on it.
    std::shared_ptr<AvatarPartTypeViewController> openPartTypes(int32_t part)
    {
        auto list = std::make_shared<AvatarPartTypeViewController>();
        list->setPartType(part);
        return world.show(list, "AvatarPartType");
    }
    // Hands the gender message straight to the avatar system and then publishes the snapshot. The
    // final check stops this helper if the change has not reached playerGender.
    void becomeFemale()
    {
        world.system->receive(Game::ObjectMessage::withNumber(30, 10, 1));
        world.system->publishWornSnapshot();
        ASSERT_EQ(playerGender(), 1);
    }
    // A part's child types: the data's, or (data without them) the instrument's kinds lent for
    // the test and taken back after.
    void ensureChildren(const char* part)
    {
        Game::Data::AvatarPieceType* type = findPieceType(part);
        Game::Data::AvatarPieceType* instrument = findPieceType("AvatarPartInstrument");
        ASSERT_TRUE(type && instrument && instrument->_children && instrument->_children->size() > 1);
        // A type with two or more children keeps its own. Otherwise it points at the instrument's
        // list itself, not a copy, so editing a borrowed child also edits the instrument's.
        if (!type->_children || type->_children->size() < 2)
            lent.push_back(std::make_unique<Lent>(type, type->_children, instrument->_children));
    }
    // Swaps the list pointer on construction and puts the old one back on destruction. It owns
    // neither list.
    struct Lent
    {
        Lent(Game::Data::AvatarPieceType* t, Game::Data::AvatarPieceTypeList* own, Game::Data::AvatarPieceTypeList* borrowed)
            : type(t), children(own)
        {
            type->_children = borrowed;
        }
        ~Lent() { type->_children = children; }
        Game::Data::AvatarPieceType* type;
        Game::Data::AvatarPieceTypeList* children;
    };
    // Held by pointer so that growth of the vector moves the pointers, not the guards, whose
    // destructors would undo the loan early. Declared after world, it is destroyed first, while
    // the sample data is still there.
    std::vector<std::unique_ptr<Lent>> lent;

    static std::vector<std::string> namesOf(const std::vector<Game::Data::AvatarPieceType*>& types)
    {
        std::vector<std::string> names;
        for (const auto* t : types)
            names.push_back(t->_name.c_str());
        return names;
    }
};

TEST_F(AvatarOutfits, MovesTheCameraInOnLoadAndOutOnlyWhenLeftBackwards)
{
    auto outfits = openOutfits();
    EXPECT_EQ(outfits->title(), "Outfits");
    EXPECT_TRUE(outfits->render3DBackground());
    std::vector<std::string> posts = world.takePosted();
    EXPECT_NE(std::find(posts.begin(), posts.end(), "30,4,1"), posts.end());
    outfits->gotoHead();
    world.passSeconds(1);
    ASSERT_EQ(world.stack().back(), "AvatarPartTypeViewController");
    posts = world.takePosted();
    // Drilling down to a part covers the outfits screen without leaving it, so the outward shot
    // must not be sent yet.
    EXPECT_EQ(std::find(posts.begin(), posts.end(), "30,4,10"), posts.end());
    world.navigation->popViewController(false);
    world.passSeconds(1);
    // Drops what the return from the part list sent, so the outward shot found below can only come
    // from leaving the outfits screen.
    world.takePosted();
    world.navigation->popViewController(false);
    world.passSeconds(1);
    posts = world.takePosted();
    EXPECT_NE(std::find(posts.begin(), posts.end(), "30,4,10"), posts.end());
}

TEST_F(AvatarOutfits, TheMarkersPulseInAWaveThatStopsWhenTheScreenIsLeft)
{
    auto outfits = openOutfits();
    for (const auto& marker : outfits->markers())
    {
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(marker->animationLength(), 6);
    }
    EXPECT_TRUE(outfits->waveRunning());
    // The wave began when the screen appeared (1 s ago): head at 0.1 s … instrument at 3.1 s.
    world.passSeconds(0.5);
    // 1.5 s into the wave, well before the last marker's start.
    EXPECT_FALSE(outfits->markers()[6]->hasTimer());
    world.passSeconds(1.55); // 3.05 s: the instrument's start is the one to come
    EXPECT_FALSE(outfits->markers()[6]->hasTimer());
    // Now at 3.15 s, just past the start at 3.1 s. Together with the check at 3.05 s this pins the
    // start to within a tenth of a second.
    world.passSeconds(0.1);
    EXPECT_TRUE(outfits->markers()[6]->hasTimer());
    world.navigation->popViewController(false);
    world.passSeconds(0.1);
    EXPECT_FALSE(outfits->waveRunning());
    for (const auto& marker : outfits->markers())
        EXPECT_FALSE(marker && marker->hasTimer());
    // Waits longer than the whole run of starts, so a delayed start that survived the leaving
    // would show up as a timer.
    world.passSeconds(6);
    for (const auto& marker : outfits->markers())
        EXPECT_FALSE(marker && marker->hasTimer());
}

TEST_F(AvatarOutfits, ABodyPartOpensThePieceListOfItsFirstChildType)
{
    // Done before the screen opens, so the torso has a first child type to open whatever the
    // sample data holds.
    ensureChildren("AvatarPartTorso");
    auto outfits = openOutfits();
    const Game::Data::AvatarPieceType* torso = findPieceType("AvatarPartTorso");
    ASSERT_NE(torso, nullptr);
    ASSERT_TRUE(torso->_children && torso->_children->size() > 0);
    outfits->gotoTorso();
    // Checked before any time passes: the button goes off with the tap itself, which stops a back
    // press from crossing the coming push.
    EXPECT_FALSE(outfits->backButton()->isEnabled());
    world.passSeconds(1);
    EXPECT_EQ(world.stack().back(), "AvatarPieceViewController");
    EXPECT_EQ(world.top()->nibName(), "AvatarPieces");
    EXPECT_EQ(world.takePlayed().back(), "_UISelect");
}

TEST_F(AvatarOutfits, APartWithoutAChildTypePushesNothingAndKeepsTheBackButton)
{
    auto outfits = openOutfits();
    Game::Data::AvatarPieceType* feet = findPieceType("AvatarPartFeet");
    ASSERT_NE(feet, nullptr);
    // The children taken away for the test and put back.
    struct Restore
    {
        Game::Data::AvatarPieceType* type;
        Game::Data::AvatarPieceTypeList* children;
        ~Restore() { type->_children = children; }
    } restore{feet, feet->_children};
    feet->_children = nullptr;
    ASSERT_TRUE(outfits->backButton()->isEnabled());
    const size_t depth = world.stack().size();
    outfits->gotoFeet();
    // A push may come after a delay, so the depth is compared only once a full second has passed.
    world.passSeconds(1);
    EXPECT_EQ(world.stack().size(), depth);
    // Nothing was pushed, so the screen must stay usable. A back button or view left disabled here
    // would trap the player.
    EXPECT_TRUE(outfits->backButton()->isEnabled());
    EXPECT_TRUE(outfits->view()->isUserInteractionEnabled());
}

TEST_F(AvatarOutfits, AFemaleHeadListOmitsTheTypesNotEnabledForHer)
{
    // At least two children are needed, so that a row can remain after one is hidden.
    ensureChildren("AvatarPartHead");
    const Game::Data::AvatarPieceType* head = findPieceType("AvatarPartHead");
    ASSERT_NE(head, nullptr);
    ASSERT_TRUE(head->_children && head->_children->size() > 1);
    // One child made male-only for the test (put back after).
    Game::Data::AvatarPieceType* maleOnly = (*head->_children)[0];
    struct Restore
    {
        Game::Data::AvatarPieceType* type;
        bool female;
        ~Restore() { type->_femaleEnabled = female; }
    } restore{maleOnly, maleOnly->_femaleEnabled};
    maleOnly->_femaleEnabled = false;
    // The gender changes before the list is opened, so the rows are built for her from the start.
    becomeFemale();
    std::vector<std::string> expected;
    // Builds the expected names from the data flags themselves, keeping the data's order, so the
    // test still holds when the sample types change.
    for (int32_t i = 0; i < head->_children->size(); ++i)
        if ((*head->_children)[i]->_femaleEnabled)
            expected.push_back((*head->_children)[i]->_name.c_str());
    auto list = openPartTypes(kPartHead);
    EXPECT_EQ(list->title(), "Head");
    EXPECT_EQ(namesOf(list->getAvatarTypes()), expected);
    EXPECT_EQ(std::find(expected.begin(), expected.end(), std::string(maleOnly->_name.c_str())), expected.end());
    ASSERT_NE(list->tableView(), nullptr);
    EXPECT_EQ(list->tableView()->numberOfRows(0), int32_t(expected.size()));
    auto* cell = dynamic_cast<AvatarPartTypeCell*>(list->tableView()->cellForRow({0, 0}));
    ASSERT_NE(cell, nullptr);
    const Game::Data::AvatarPieceType* first = list->getAvatarTypes()[0];
    // A name's c_str() may be null, and building a string from null is undefined, so null is
    // compared as empty text. The display name next gets the same care, as its text object may be
    // missing too.
    EXPECT_EQ(cell->categoryIcon(), first->_iconName.c_str() ? first->_iconName.c_str() : "");
    EXPECT_EQ(cell->text(), first->_displayName && first->_displayName->_value.c_str() ? first->_displayName->_value.c_str() : "");
    EXPECT_FALSE(cell->checked());
}

TEST_F(AvatarOutfits, TheInstrumentListReleasesTheGuitarAfterItsShotInAndPutsItBackAfterItsShotOut)
{
    // The bone's name as text: a literal's address may differ between translation units.
    Shell::VQViewController::services().post = [this](const Game::ObjectMessage& m) {
        const bool named = m.mType == 30 && (m.mValue == 16 || m.mValue == 17) && m.mpData;
        world.posted.push_back(std::to_string(m.mType) + "," + std::to_string(m.mValue) + "," +
                               (named ? std::string(m.data<const char>()) : std::to_string(m.number())));
    };
    auto list = openPartTypes(kPartInstrument);
    std::vector<std::string> posts = world.takePosted();
    auto in = std::find(posts.begin(), posts.end(), "30,4,8");
    ASSERT_NE(in, posts.end());
    ASSERT_NE(in + 1, posts.end());
    // The very next message must be the release, so nothing may be posted between the camera shot
    // and the bone.
    EXPECT_EQ(*(in + 1), "30,17,Bone_Guitar_Body");
    world.navigation->popViewController(false);
    world.passSeconds(1);
    posts = world.takePosted();
    auto out = std::find(posts.begin(), posts.end(), "30,4,17");
    ASSERT_NE(out, posts.end());
    ASSERT_NE(out + 1, posts.end());
    // The way out mirrors the way in: value 17 released the bone, and value 16 now attaches it
    // again, directly after the outward shot.
    EXPECT_EQ(*(out + 1), "30,16,Bone_Guitar_Body");
}

TEST_F(AvatarOutfits, ASelectedRowShowsHighlightedForATenthBeforeThePieceListIsPushed)
{
    ensureChildren("AvatarPartHead");
    auto list = openPartTypes(kPartHead);
    ASSERT_GT(list->getAvatarTypes().size(), 0u);
    list->selectRow(0);
    auto* cell = dynamic_cast<AvatarPartTypeCell*>(list->tableView()->cellForRow({0, 0}));
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->isHighlighted());
    EXPECT_FALSE(list->backButton()->isEnabled());
    // Half of the 0.1 s highlight: the list must still be on top. After another second the
    // highlight is gone and the piece list is there.
    world.passSeconds(0.05);
    EXPECT_EQ(world.stack().back(), "AvatarPartTypeViewController");
    world.passSeconds(1);
    EXPECT_FALSE(cell->isHighlighted());
    EXPECT_EQ(world.stack().back(), "AvatarPieceViewController");
}

TEST_F(AvatarOutfits, ThePartTypeListFidgetsItsPartEverySixteenSeconds)
{
    auto list = openPartTypes(kPartHead);
    world.takePosted();
    // Just past one period and far short of a second, so exactly one fidget is expected and not
    // merely at least one.
    world.passSeconds(16.1);
    std::vector<std::string> posts = world.takePosted();
    EXPECT_EQ(std::count(posts.begin(), posts.end(), "30,8,22"), 1);
}

// The lit state is true when either flag is set. Each flag is tried alone, with the checked flag
// cleared before the highlight, so neither can hide a fault in the other.
TEST_F(AvatarOutfits, TheCellTakesItsLitPicturesWhenHighlightedOrCheckedAndYellowTextWhenChecked)
{
    AvatarPartTypeCell cell;
    cell.setText("Hats");
    EXPECT_EQ(cell.shownValues(), (Kit::View::ShownValues{{"text", std::string("Hats")}, {"checked", false}, {"lit", false}}));
    cell.setChecked(true);
    EXPECT_EQ(cell.shownValues(), (Kit::View::ShownValues{{"text", std::string("Hats")}, {"checked", true}, {"lit", true}}));
    cell.setChecked(false);
    cell.setHighlighted(true, false);
    EXPECT_EQ(cell.shownValues(), (Kit::View::ShownValues{{"text", std::string("Hats")}, {"checked", false}, {"lit", true}}));
}

} // namespace
} // namespace Vyx::Profile
