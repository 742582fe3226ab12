/*
 * Drives the shell's small shared widgets directly, with no window, and reads their state back
 * after each call. Pictures are told apart by pointer and not by pixels, so a test knows which
 * look or animation frame a view holds. Timers run on a virtual loop that a test moves forward
 * itself, which makes the frame after each step predictable. Drawing is checked by recording it:
 * the section header draws into a display list while a null text renderer collects its texts.
 * Named pictures and the installed renderer are shared by the whole process, so code that sets
 * them puts them back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "interface/kit/draw/DisplayList.h"
#include "interface/kit/draw/DrawContext.h"
#include "interface/kit/draw/TextRenderer.h"
#include "interface/shell/widgets/CommonViews.h"
#include "interface/shell/widgets/ShellImages.h"
#include "interface/shell/widgets/tests/support_widgets.h"

using namespace Vyx::Shell;
namespace Kit = Vyx::Kit;
using Vyx::Shell::Test::picture;
namespace ST = Vyx::Shell::Test;

namespace {

// Three buttons of one group, each naming the other two, loaded with a look per state.
struct Group
{
    // These are the strong references that keep the buttons alive; a button must die with its
    // group, so the links made through setOther may not count as owners.
    std::vector<std::shared_ptr<StickyButton>> buttons;
    // One picture per state, so comparing the shown picture with these three tells which look a
    // button has taken.
    std::shared_ptr<const Kit::KitImage> normal = picture(1), lit = picture(2), off = picture(3);
    Group()
    {
        for (int i = 0; i < 3; ++i)
        {
            auto b = std::make_shared<StickyButton>();
            b->setBackgroundImage(normal, Kit::kStateNormal);
            b->setBackgroundImage(lit, Kit::kStateHighlighted);
            b->setBackgroundImage(off, Kit::kStateDisabled);
            // The colour is set for the highlighted state alone; finding it later under the normal
            // state proves that highlighting carried it over.
            b->setTitleColour(Kit::Colour::rgb(1, 0, 0), Kit::kStateHighlighted);
            buttons.push_back(b);
        }
        // Linking needs a second pass because all three buttons must exist first. For i = 2 the
        // indices wrap: slot 1 gets button 0 and slot 2 gets button 1.
        for (int i = 0; i < 3; ++i)
        {
            buttons[size_t(i)]->setOther(1, buttons[size_t((i + 1) % 3)]);
            buttons[size_t(i)]->setOther(2, buttons[size_t((i + 2) % 3)]);
            // Comes last, with looks and links in place, which is the order UIKit keeps when it
            // loads a nib.
            buttons[size_t(i)]->awakeFromNib();
        }
    }
    // Which buttons show the highlight pair.
    std::vector<bool> lit_() const
    {
        // A lit button shows its highlighted picture under the normal state, so the normal state
        // is the one to ask for, here and in the tests below.
        std::vector<bool> out;
        for (const auto& b : buttons)
            out.push_back(b->backgroundImageForState(Kit::kStateNormal) == lit);
        return out;
    }
};

} // namespace

TEST(StickyButton, AGroupKeepsExactlyTheTouchedButtonHighlighted)
{
    Group g;
    EXPECT_EQ(g.lit_(), (std::vector<bool>{false, false, false}));
    // The steps run on one group, so each row starts from the result of the row before and their
    // order matters. Touching 2 must put out 0, which it reaches through its slot 1; touching 1
    // must then put out 2, again through slot 1.
    struct Step
    {
        int touch;
        std::vector<bool> lit;
    } steps[] = {
        {0, {true, false, false}},
        {0, {true, false, false}}, // again: nothing changes
        {2, {false, false, true}},
        {1, {false, true, false}},
    };
    for (const Step& s : steps)
    {
        g.buttons[size_t(s.touch)]->touch();
        EXPECT_EQ(g.lit_(), s.lit) << "touch " << s.touch;
    }
    // Button 1 was touched last, so its normal title colour is now the red given for the
    // highlighted state.
    EXPECT_EQ(g.buttons[1]->titleColourForState(Kit::kStateNormal), Kit::Colour::rgb(1, 0, 0));
}

TEST(StickyButton, ADisabledButtonShowsItsDisabledPairAndIgnoresTouches)
{
    Group g;
    // Button 0 is lit first so that an ignored touch can be seen: had the disabled button 1 taken
    // its touch, button 0 would have gone out.
    g.buttons[0]->touch();
    g.buttons[1]->disable();
    EXPECT_FALSE(g.buttons[1]->enabled());
    EXPECT_EQ(g.buttons[1]->backgroundImageForState(Kit::kStateNormal), g.off);
    g.buttons[1]->touch();
    EXPECT_EQ(g.lit_(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(g.buttons[1]->backgroundImageForState(Kit::kStateNormal), g.off);
    // Enabling shows the stored active pair again; highlight acts while disabled too.
    g.buttons[1]->enable();
    // Button 1 was not lit when it was disabled, so the pair that comes back is the normal one.
    EXPECT_EQ(g.buttons[1]->backgroundImageForState(Kit::kStateNormal), g.normal);
    g.buttons[2]->disable();
    // Called directly, highlight() takes effect on a disabled button, where touch() did not.
    g.buttons[2]->highlight();
    EXPECT_EQ(g.buttons[2]->backgroundImageForState(Kit::kStateNormal), g.lit);
}

TEST(StickyButton, TheGroupHoldsItsOthersWeakly)
{
    std::weak_ptr<StickyButton> gone;
    {
        // Each button is named by the two others. Strong links would form a cycle, and the weak
        // pointer would not expire at the end of this scope.
        Group g;
        gone = g.buttons[0];
    }
    EXPECT_TRUE(gone.expired());
    auto b = std::make_shared<StickyButton>();
    // Indices 0 and 6 store nothing, and the loop over 0 to 6 also shows that neither write landed
    // in a slot between them.
    b->setOther(0, b);
    b->setOther(6, b);
    for (int i = 0; i <= 6; ++i)
        EXPECT_EQ(b->other(i), nullptr) << i;
}

TEST(VQLabel, TakesTheDisplayFontAtItsSize)
{
    VQLabel made(Kit::Rect(0, 0, 100, 20));
    EXPECT_EQ(made.style().font.name, "Brevant-Black");
    // A label made without a frame gets the font in awakeFromNib: the name is replaced, while the
    // size of 22 set before it stays.
    VQLabel loaded;
    loaded.setFont({"HelveticaNeue", 22});
    loaded.awakeFromNib();
    EXPECT_EQ(loaded.style().font, (Kit::Font{"Brevant-Black", 22}));
}

TEST(FloatableTableView, HeadersAndFootersScrollWithTheRowsUnlessSet)
{
    FloatableTableView table;
    EXPECT_FALSE(table.floatHeaders());
    EXPECT_FALSE(table.floatFooters());
    // The two flags are independent: floating the headers leaves the footers alone.
    table.setFloatHeaders(true);
    EXPECT_TRUE(table.floatHeaders());
    EXPECT_FALSE(table.floatFooters());
}

TEST(FloatableTableView, TheTableKeepsHeadersWithTheirRowsUnlessAskedToPin)
{
    FloatableTableView table(Kit::Rect{0, 0, 320, 200});
    table.dataSource().numberOfSections = [](Kit::TableView&) { return 2; };
    table.dataSource().numberOfRows = [](Kit::TableView&, int32_t) { return 10; };
    table.dataSource().titleForHeader = [](Kit::TableView&, int32_t s) { return s ? "B" : "A"; };
    table.setRowHeight(40);
    table.setSectionHeaderHeight(20);
    // Reloading follows the callbacks and heights because the layout is worked out from them: each
    // section is 20 + 10 x 40 = 420 high, 840 in all, so a table 200 high has room to scroll.
    table.reloadData();
    table.setContentOffset({0, 100}, false);
    // Scrolled into the first section's rows: its header stays at the section's top.
    EXPECT_EQ(table.rectForHeader(0).origin.y, 0);
    // The second header starts where the first section ends, at 20 + 400.
    EXPECT_EQ(table.rectForHeader(1).origin.y, 420);
    // A row scrolled to the top is not left under a header that is not there.
    table.scrollToRow({1, 2}, Kit::ScrollPosition::Top, false);
    // Section 1, row 2 starts at 420 + 20 + 2 x 40 = 520, below the greatest offset of 840 - 200 =
    // 640, so the end of the content does not cut the scroll short.
    EXPECT_EQ(table.contentOffset().y, table.rectForRow({1, 2}).minY());
    table.setFloatHeaders(true);
    table.setContentOffset({0, 100}, false);
    // Pinned, the first header follows the offset to 100 instead of staying at 0.
    EXPECT_EQ(table.rectForHeader(0).origin.y, 100);
}

namespace {
// Three frames loaded into a view over a virtual loop. The loop is declared before the view, so it
// exists before a timer can start and is destroyed after the view.
struct Animation
{
    ST::VirtualLoop run;
    std::vector<std::shared_ptr<const Kit::KitImage>> frames{picture(1), picture(2), picture(3)};
    std::shared_ptr<AnimatedImageView> view = std::make_shared<AnimatedImageView>();
    static constexpr double kStep = 0.1;
    Animation() { view->setAnimationFrames(frames); }
    // Finds the index of the shown frame by pointer; -1 means that the view holds none of the
    // three, as when its image is null.
    int shown() const
    {
        for (size_t i = 0; i < frames.size(); ++i)
            if (view->image() == frames[i])
                return int(i);
        return -1;
    }
};
} // namespace

TEST(AnimatedImageView, PlaysItsFramesOnceOrInALoop)
{
    // The third step tells the two apart: without looping there is no frame after 2, so the
    // picture stays and the timer ends; with looping, frame 0 follows and the timer lives on.
    struct Case
    {
        bool loop;
        std::vector<int> shown; // after the start, then after each timer step
        bool timerAtEnd;
    } cases[] = {
        {false, {0, 1, 2, 2}, false},
        {true, {0, 1, 2, 0}, true},
    };
    for (const Case& c : cases)
    {
        Animation a;
        a.view->setLoop(c.loop);
        a.view->startAnimatingWithInterval(Animation::kStep);
        std::vector<int> shown{a.shown()};
        for (int i = 0; i < 3; ++i)
        {
            a.run.runFor(Animation::kStep);
            shown.push_back(a.shown());
        }
        EXPECT_EQ(shown, c.shown) << "loop " << c.loop;
        EXPECT_EQ(a.view->hasTimer(), c.timerAtEnd) << "loop " << c.loop;
    }
}

TEST(AnimatedImageView, FramesOutsideTheAnimationChangeNothing)
{
    Animation a;
    a.view->setCurrentFrame(1);
    EXPECT_EQ(a.shown(), 1);
    // 3 is one past the last frame and -1 one before the first. Both leave frame 1 current, and a
    // start from either makes no timer.
    for (int frame : {3, -1})
    {
        a.view->setCurrentFrame(frame);
        EXPECT_EQ(a.view->currentFrame(), 1) << frame;
        a.view->startAnimatingWithInterval(Animation::kStep, frame);
        EXPECT_FALSE(a.view->hasTimer()) << frame;
    }
    // Terminating also lets go of the picture, so the view ends up empty as well as done.
    a.view->terminate();
    EXPECT_TRUE(a.view->isDone());
    EXPECT_EQ(a.view->image(), nullptr);
}

TEST(AnimatedImageView, AMissingFirstPictureLoadsNothing)
{
    ST::VirtualLoop run;
    AnimatedImageView view;
    view.loadAnimation("NoSuchAnimation_");
    EXPECT_EQ(view.animationLength(), 0);
    // With a length of 0 there is no frame to start from, so no timer reaches the loop.
    view.startAnimatingWithInterval(0.1);
    EXPECT_FALSE(view.hasTimer());
    EXPECT_EQ(run.loop.liveTimers(), 0u);
}

// The run of frames ends at the first missing number, which is no error (it printed one).
TEST(AnimatedImageView, TheEndOfTheFramesIsNoError)
{
    ST::VirtualLoop run;
    // Frames are looked up by prefix, number and ".png", counting from 0. With 0 and 1 registered,
    // the search ends at 2 and the length is 2.
    setNamedImage("TwoFrames_0.png", picture(1));
    setNamedImage("TwoFrames_1.png", picture(2));
    AnimatedImageView view;
    testing::internal::CaptureStdout();
    view.loadAnimation("TwoFrames_");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(view.animationLength(), 2);
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    // Registered names outlive the test, so they are dropped before another test can find them.
    forgetNamedImages();
}

// The timer called a freed view before destruction stopped it.
TEST(AnimatedImageView, DestructionStopsItsTimer)
{
    Animation a;
    a.view->setLoop(true);
    a.view->startAnimatingWithInterval(Animation::kStep);
    EXPECT_EQ(a.run.loop.liveTimers(), 1u);
    // The fixture holds the view's one strong reference, so this destroys it while its looping
    // timer is live.
    a.view.reset();
    EXPECT_EQ(a.run.loop.liveTimers(), 0u);
    // Five more steps pass to show that nothing still calls the destroyed view.
    a.run.runFor(5 * Animation::kStep);
}

namespace {
// What a header drew: its fills and the null text engine's texts.
struct Drawn
{
    Kit::NullTextRenderer text;
    std::vector<Kit::Rect> fills;
    std::vector<Kit::NullTextRenderer::Drawn> texts;
    explicit Drawn(const CommonSectionHeaderView& header)
    {
        // The installed renderer is shared by the process, and this one is a member of a
        // short-lived object: the earlier one must go back, or a dangling pointer would stay
        // installed.
        Kit::TextRenderer* before = Kit::TextRenderer::installed();
        Kit::TextRenderer::install(&text);
        Kit::DisplayList list;
        header.drawContent(list);
        Kit::TextRenderer::install(before);
        for (const auto& item : list.commands())
            if (item.kind == Kit::DrawCommand::Kind::Fill)
                fills.push_back(item.rect);
        texts = text.drawn;
    }
};
} // namespace

TEST(CommonSectionHeaderView, DrawsBothLooks)
{
    // The null text engine: half the size a code point wide, 1.2 sizes a line high.
    const float w = 7, h = 14 * 1.2f;
    // Type 1 centres the title on x = 160: "A" is 7 wide and starts at 156.5, cut to 156, and the
    // box reaches 15 past it on both sides, from 141 to 178. Types 0 and 7 share the other look,
    // with the text at 8, 8 and a box 15 wider than the text, so "AB" gives 29.
    struct Case
    {
        int32_t type;
        std::string title;
        Kit::Rect box;
        Kit::Point text;
    } cases[] = {
        {1, "A", {156 - 15, 16, w + 30, 16}, {156, 14}},
        {0, "A", {4, 6, w + 15, h}, {8, 8}},
        {7, "AB", {4, 6, 2 * w + 15, h}, {8, 8}},
        {1, "", {160 - 15, 16, 30, 16}, {}},
        {0, "", {4, 6, 15, 0}, {}},
    };
    for (const Case& c : cases)
    {
        CommonSectionHeaderView header;
        EXPECT_EQ(header.frame(), Kit::Rect(0, 0, 317, 31));
        header.setDisplayType(c.type);
        header.setIndexTitle(c.title);
        Drawn d(header);
        // Only the last row comes here, its box being 0 high.
        if (c.box.empty())
        {
            // An empty title's box has no height: nothing to fill, nothing written.
            EXPECT_TRUE(d.fills.empty() || d.fills[0] == c.box);
            EXPECT_TRUE(d.texts.empty());
            continue;
        }
        ASSERT_EQ(d.fills.size(), 1u) << c.type << c.title;
        EXPECT_EQ(d.fills[0], c.box) << c.type << c.title;
        // The empty title of type 1 still fills a box 30 wide, yet writes no text.
        ASSERT_EQ(d.texts.size(), c.title.empty() ? 0u : 1u) << c.type << c.title;
        if (!c.title.empty())
        {
            EXPECT_EQ(d.texts[0].rect.origin, c.text) << c.type << c.title;
            EXPECT_EQ(d.texts[0].style.colour, Kit::Colour::white());
        }
    }
}
