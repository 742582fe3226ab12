/*
 * Drives the tutorial list and the tutorial slideshow through a simulated app and checks what they
 * show, load and count. A fixture holds one help world, which puts a controller on screen, lets
 * time pass and records pictures asked for, pop-ups, sounds and visits. The tests either open the
 * list and select rows, or hand the slideshow a tutorial built on the spot, and then compare the
 * views and the records. Screens finish opening and closing only as the world's loop runs, so a
 * selection or a pop is followed by passSeconds or passes before the next check. One plain test
 * outside the fixture covers the ordering of tutorials.
 */
#include <gtest/gtest.h>

#include "interface/kit/control/ImageView.h"
#include "interface/kit/control/PageControl.h"
#include "interface/kit/control/ScrollView.h"
#include "interface/kit/view/Label.h"
#include "game/data/TutorialData.h"
#include "interface/profile/tests/support_help_world.h"

namespace Vyx::Profile {
namespace {

struct Tutorials : ::testing::Test
{
    // Googletest builds a new fixture for each test, so the counts and records in here start
    // afresh and no test sees the visits of another.
    Profile::Test::HelpWorld help;

    std::shared_ptr<TutorialListViewController> openList()
    {
        return help.world.show(std::make_shared<TutorialListViewController>(), "TutorialList");
    }
    // The tutorial and the pop-up flag are set before show(), so the screen already has them when
    // it comes up.
    std::shared_ptr<TutorialSlideshowViewController> openSlides(std::shared_ptr<Tutorial> tutorial, bool popUp = false)
    {
        auto slides = std::make_shared<TutorialSlideshowViewController>();
        slides->setTutorial(std::move(tutorial));
        slides->setShowFirstTutorialPopup(popUp);
        return help.world.show(slides, "TutorialSlideshow");
    }
    // The name is fixed to "Strumming" and the description stays empty. The stem is the picture
    // path without number and ending: "Tutorials/strumming" leads to "Tutorials/strumming1.png"
    // and so on.
    static std::shared_ptr<Tutorial> made(std::string stem, std::vector<std::string> titles,
                                          std::vector<std::string> headers, std::vector<std::string> footers)
    {
        auto t = std::make_shared<Tutorial>();
        t->name = "Strumming";
        t->filename = std::move(stem);
        t->titles = std::move(titles);
        t->headers = std::move(headers);
        t->footers = std::move(footers);
        return t;
    }
    // The captions of page p, top first.
    static std::vector<std::string> captions(TutorialSlideshowViewController& s, size_t p)
    {
        std::vector<std::string> out;
        const auto& pages = s.slideshow()->subviews();
        // The scroll view may hold other subviews than pages, so a page is known by its width,
        // which must equal kPageWidth exactly.
        std::vector<std::shared_ptr<Kit::View>> shown;
        for (const auto& v : pages)
            if (v->frame().size.width == TutorialSlideshowViewController::kPageWidth)
                shown.push_back(v);
        // A marker instead of an empty list, so that a page that does not exist cannot pass for a
        // page without captions.
        if (p >= shown.size())
            return {"(no page)"};
        // Labels come out in subview order, each as text, "@" and the whole part of its y: a
        // header at y 7 gives "One lane@7". Views that are no labels are left out.
        for (const auto& v : shown[p]->subviews())
            if (auto* label = dynamic_cast<Kit::Label*>(v.get()))
                out.push_back(label->text() + "@" + std::to_string(int(label->frame().origin.y)));
        return out;
    }
};

TEST_F(Tutorials, TheListShowsEveryTutorialOfTheDataWithItsNameAndDescription)
{
    auto list = openList();
    EXPECT_EQ(list->title(), "Tutorials");
    // Must stop the test on failure, because the next check indexes entry 7, the last of the
    // eight.
    ASSERT_EQ(list->numberOfRows(), 8);
    EXPECT_EQ(list->tutorials()[7]->name, "Song Store"); // the store's help
    std::shared_ptr<Kit::TableViewCell> cell = list->cellForRow(*list->tutorialsTable(), {0, 0});
    // The cell's labels are found by tag, 1 for the name and 2 for the description; the casts give
    // null if a tag is absent or belongs to another kind of view.
    auto* title = dynamic_cast<Kit::Label*>(cell->viewWithTag(1));
    auto* subtitle = dynamic_cast<Kit::Label*>(cell->viewWithTag(2));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(subtitle, nullptr);
    EXPECT_EQ(title->text(), "Strumming");
    EXPECT_EQ(subtitle->text(), "Touch the strum zone as a gem crosses the line.");
    // The description reaches the row's right edge.
    EXPECT_FLOAT_EQ(subtitle->frame().origin.x + subtitle->frame().size.width, cell->frame().size.width);
    // The data file's work ran with the 3D scene off (the base switches it off again on appearing).
    ASSERT_GE(help.renderSwitches.size(), 2u);
    // Only the first two switches are pinned down, off before on; further ones may follow.
    EXPECT_EQ(help.renderSwitches[0], "off");
    EXPECT_EQ(help.renderSwitches[1], "on");
}

// The first tutorial of a first visit shows the pop-up and counts one visit; a second tutorial
// of the same visit neither; a new visit counts again but shows none.
TEST_F(Tutorials, OnlyTheFirstTutorialEverShowsThePopUpAndAVisitCountsOnce)
{
    auto list = openList();
    // Row 1 is the second entry, which shows that the pop-up belongs to the first tutorial opened
    // and not to the first row.
    list->didSelectRow(*list->tutorialsTable(), {0, 1});
    help.world.passSeconds(1);
    auto first = std::dynamic_pointer_cast<TutorialSlideshowViewController>(help.world.top());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->tutorial()->name, "Star Power");
    EXPECT_TRUE(first->showFirstTutorialPopup());
    EXPECT_EQ(help.visits, 1);
    EXPECT_EQ(help.okPopUps, std::vector<std::string>{"Swipe left and right to turn the pages. Come back to the "
                                                      "tutorials any time from your profile."});
    EXPECT_EQ(help.helpSounds, std::vector<std::string>{"select"});
    // Runs the action behind the pop-up's OK, which must close it and add a second sound to the
    // one from the row selection.
    help.okActions[0]();
    EXPECT_EQ(help.popUpsClosed, 1);
    EXPECT_EQ(help.helpSounds.size(), 2u);

    // Returns to the same list controller, so the visit goes on: the list's own tally rises to 2
    // while the visits stay at 1.
    help.world.navigation->popToViewController(list.get(), false);
    help.world.passSeconds(1);
    list->didSelectRow(*list->tutorialsTable(), {0, 0});
    help.world.passSeconds(1);
    auto second = std::dynamic_pointer_cast<TutorialSlideshowViewController>(help.world.top());
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->showFirstTutorialPopup());
    EXPECT_EQ(help.visits, 1);
    EXPECT_EQ(list->tutorialsViewed(), 2);
    EXPECT_EQ(help.okPopUps.size(), 1u);

    // Leaving for the root and opening a new list controller begins a second visit. The pop-up
    // stays away even so, so its having been shown must be remembered outside the list controller.
    help.world.navigation->popToRootViewController(false);
    help.world.passSeconds(1);
    auto again = openList();
    again->didSelectRow(*again->tutorialsTable(), {0, 0});
    help.world.passSeconds(1);
    EXPECT_EQ(help.visits, 2);
    EXPECT_FALSE(std::dynamic_pointer_cast<TutorialSlideshowViewController>(help.world.top())->showFirstTutorialPopup());
}

TEST_F(Tutorials, PagesFollowThePicturesWithTheirCaptionsAndTheIndicatorFitsThem)
{
    auto slides = openSlides(made("Tutorials/strumming", {"Strum", "Chords"}, {"One lane", "Two lanes"},
                                  {"Tap to go on", "Tap to finish"}));
    EXPECT_EQ(slides->pageCount(), 2);
    // Pictures are numbered from 1 and asked for until one is missing. Two pages therefore take
    // three requests, the third being the one that finds nothing.
    EXPECT_EQ(help.picturesAsked, (std::vector<std::string>{"Tutorials/strumming1.png", "Tutorials/strumming2.png",
                                                            "Tutorials/strumming3.png"}));
    EXPECT_EQ(slides->title(), "Strum");
    // Two pages of 320 side by side give 640.
    EXPECT_FLOAT_EQ(slides->slideshow()->contentSize().width, 640);
    EXPECT_FLOAT_EQ(slides->slideshow()->contentSize().height, 396);
    EXPECT_EQ(slides->pageNumber()->numberOfPages(), 2);
    EXPECT_EQ(slides->pageNumber()->currentPage(), 0);
    EXPECT_EQ(captions(*slides, 0), (std::vector<std::string>{"One lane@7", "Tap to go on@305"}));
    EXPECT_EQ(captions(*slides, 1), (std::vector<std::string>{"Two lanes@7", "Tap to finish@305"}));
    // The indicator's middle is 4 plus 16 for each page: 36 for two pages, centred at (320 - 36) /
    // 2 = 142. The left piece must end at 142 and the right one begin at 178, both sides without a
    // gap.
    const float w = 4 + 16 * 2, x = (320 - w) / 2, y = slides->pageNumber()->frame().origin.y + 6;
    EXPECT_FLOAT_EQ(slides->containerMiddle()->frame().origin.x, x);
    EXPECT_FLOAT_EQ(slides->containerMiddle()->frame().size.width, w);
    EXPECT_FLOAT_EQ(slides->containerMiddle()->frame().origin.y, y);
    EXPECT_FLOAT_EQ(slides->containerLeft()->frame().origin.x, x - slides->containerLeft()->frame().size.width);
    EXPECT_FLOAT_EQ(slides->containerRight()->frame().origin.x, x + w);
    EXPECT_FLOAT_EQ(slides->containerRight()->frame().origin.y, y);
}

// No first picture: no page, content width 0, the indicator's middle 4 wide; a stem that is no
// plain name asks the file system for nothing.
TEST_F(Tutorials, NoPicturesMakeAnEmptySlideshowWithAnIndicatorOfWidthFour)
{
    struct Case
    {
        const char* stem;
        std::vector<std::string> asked;
    } cases[] = {
        {"Tutorials/none", {"Tutorials/none1.png"}},
        {"", {}},
    };
    for (const Case& c : cases)
    {
        // The record is shared by both cases, so it is emptied before each one opens its
        // slideshow.
        help.picturesAsked.clear();
        // Captions are given although no picture exists, to show that the pictures alone decide
        // the number of pages.
        auto slides = openSlides(made(c.stem, {}, {"One"}, {"Two"}));
        EXPECT_EQ(slides->pageCount(), 0) << c.stem;
        EXPECT_EQ(help.picturesAsked, c.asked) << c.stem;
        EXPECT_FLOAT_EQ(slides->slideshow()->contentSize().width, 0);
        EXPECT_EQ(slides->pageNumber()->numberOfPages(), 0);
        EXPECT_FLOAT_EQ(slides->containerMiddle()->frame().size.width, 4);
        // With no pages the middle is 4 wide, so it starts at (320 - 4) / 2 = 158.
        EXPECT_FLOAT_EQ(slides->containerMiddle()->frame().origin.x, 158);
        EXPECT_EQ(slides->title(), "Strumming"); // no titles: the name
        // Takes the slideshow off the stack and lets the loop settle, so the next case starts from
        // the same place.
        help.world.navigation->popViewController(false);
        help.world.passes(2);
    }
    // A leading "..", an absolute path and a ".." that climbs out from inside the folder must each
    // give no picture.
    for (const char* unsafe : {"../outside/pic1.png", "/etc/pic1.png", "Tutorials/../../pic1.png"})
        EXPECT_EQ(loadPagePicture(unsafe), nullptr) << unsafe;
    // The counter-check: a plain name does load, so the nulls above do not come from a loader that
    // finds nothing at all.
    EXPECT_NE(loadPagePicture("Tutorials/strumming1.png"), nullptr);
}

TEST_F(Tutorials, PagesBeyondTheCaptionsShowNoneAndExtraCaptionsAreUnused)
{
    // Two pictures, one header and no footer: the first page gets its header only. The second must
    // be an empty list and not "(no page)", because the page itself exists.
    auto fewer = openSlides(made("Tutorials/strumming", {"Strum"}, {"Only one"}, {}));
    EXPECT_EQ(fewer->pageCount(), 2);
    EXPECT_EQ(captions(*fewer, 0), std::vector<std::string>{"Only one@7"});
    EXPECT_TRUE(captions(*fewer, 1).empty());
    help.world.navigation->popViewController(false);
    help.world.passes(2);
    // One picture against three of each caption: only the first header and footer are used.
    auto more = openSlides(made("Tutorials/star_power", {"A", "B", "C"}, {"h1", "h2", "h3"}, {"f1", "f2", "f3"}));
    EXPECT_EQ(more->pageCount(), 1);
    EXPECT_EQ(captions(*more, 0), (std::vector<std::string>{"h1@7", "f1@305"}));
}

// The page is floor((x - w/2) / w) + 1; past the last title the title stays.
TEST_F(Tutorials, TheTitleFollowsThePageAndStaysPastTheLastTitle)
{
    auto slides = openSlides(made("Tutorials/strumming", {"Strum"}, {}, {}));
    ASSERT_EQ(slides->pageCount(), 2);
    // With w = 320, x = 159 gives floor(-1 / 320) + 1 = 0 and x = 160 gives floor(0) + 1 = 1, so
    // the page turns exactly halfway. The single title has to hold on both pages.
    struct Step
    {
        float x;
        int32_t page;
        const char* title;
    } steps[] = {{0, 0, "Strum"}, {159, 0, "Strum"}, {160, 1, "Strum"}, {320, 1, "Strum"}};
    for (const Step& s : steps)
    {
        slides->slideshow()->setContentOffset(Kit::Point{s.x, 0});
        slides->scrollViewDidScroll();
        EXPECT_EQ(slides->pageNumber()->currentPage(), s.page) << s.x;
        EXPECT_EQ(slides->title(), s.title) << s.x;
    }
    help.world.navigation->popViewController(false);
    help.world.passes(2);
    // The same two pages with a title for each, so this time the title must change with the page.
    auto two = openSlides(made("Tutorials/strumming", {"Strum", "Chords"}, {}, {}));
    two->slideshow()->setContentOffset(Kit::Point{320, 0});
    two->scrollViewDidScroll();
    EXPECT_EQ(two->title(), "Chords");
}

// The main menu's welcome prompt and the store's help build the slideshow from the list.
TEST_F(Tutorials, TheSlideshowTakesAListEntryByIndexAndNoneOutsideTheList)
{
    TutorialSlideshowViewController slides;
    // The call goes through the settings interface, the way a screen that knows nothing of the
    // slideshow class would make it.
    Shell::TutorialSlideshowSettings& settings = slides;
    EXPECT_TRUE(settings.setTutorialFromList(7, true));
    ASSERT_NE(slides.tutorial(), nullptr);
    EXPECT_EQ(slides.tutorial()->name, "Song Store");
    EXPECT_TRUE(slides.showFirstTutorialPopup());
    EXPECT_EQ(slides.tutorial()->headers, (std::vector<std::string>{"The artists", "A pack"}));
    // With eight entries, 8 is the first index past the end and -1 the one before the start. A
    // refused index must leave the tutorial null and the pop-up flag unset, although true was
    // passed.
    for (int32_t index : {-1, 8, 100})
    {
        TutorialSlideshowViewController other;
        EXPECT_FALSE(other.setTutorialFromList(index, true)) << index;
        EXPECT_EQ(other.tutorial(), nullptr);
        EXPECT_FALSE(other.showFirstTutorialPopup());
    }
    EXPECT_EQ(Game::Data::TutorialList::getInstance()->getTutorialCount(), 0); // unloaded again
}

// The game set-up's prompt and the main menu reach the help screens by class name.
TEST_F(Tutorials, TheOtherScreensMakeTheHelpScreensByClassName)
{
    std::shared_ptr<Shell::VQViewController> list = Play::PlayOnline().makeTutorialList("GameSettingViewController");
    ASSERT_NE(std::dynamic_pointer_cast<TutorialListViewController>(list), nullptr);
    EXPECT_EQ(list->nibName(), "TutorialList");
    auto slides = Kit::ClassRegistry::shared().makeController("TutorialSlideshowViewController");
    // A controller made by name is only useful to its caller if it can be cast to the settings
    // interface, through which the tutorial is chosen.
    EXPECT_NE(dynamic_cast<Shell::TutorialSlideshowSettings*>(slides.get()), nullptr);
}

// Its suite needs a name of its own, as googletest does not allow TEST and TEST_F to share one
// suite.
TEST(Tutorial, CompareGoesByNameThenDescriptionThenFileName)
{
    auto t = [](std::string n, std::string d, std::string f) {
        Tutorial x;
        x.name = std::move(n), x.description = std::move(d), x.filename = std::move(f);
        return x;
    };
    // In the unequal pairs the later fields point the other way or are equal, so the expected sign
    // can come only from the field being tested: "A" sorts before "B" although its description "z"
    // sorts after "a".
    EXPECT_LT(t("A", "z", "z").compare(t("B", "a", "a")), 0);
    EXPECT_LT(t("A", "a", "z").compare(t("A", "b", "a")), 0);
    EXPECT_GT(t("A", "a", "b").compare(t("A", "a", "a")), 0);
    EXPECT_EQ(t("A", "a", "a").compare(t("A", "a", "a")), 0);
}

} // namespace
} // namespace Vyx::Profile
