// Typed text and keys through the window: the first responder takes them (up its chain), the
// host's text input runs while the first responder wants it, and the idle-timer flag.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "interface/kit/view/SystemHost.h"
#include "interface/kit/view/tests/support_kit_scene.h"

using namespace Vyx::Kit;

namespace
{

// Keeps host calls as short strings in order. Only the area's origin is logged, cut to whole
// numbers; its size is not checked by these tests.
class RecordingHost : public SystemHost
{
public:
    void startTextInput(const Rect& area) override
    {
        log.push_back("start " + std::to_string(int(area.origin.x)) + "," + std::to_string(int(area.origin.y)));
    }
    void stopTextInput() override { log.push_back("stop"); }
    void setIdleTimerDisabled(bool disabled) override { log.push_back(disabled ? "idle off" : "idle on"); }
    std::vector<std::string> log;
};

// Installs a host for one scope and leaves none installed afterwards. Declare it before the
// KitScene: locals are destroyed in reverse order, so the window then closes while the host can
// still hear the stop.
struct ScopedHost
{
    explicit ScopedHost(SystemHost* h) { SystemHost::install(h); }
    ~ScopedHost() { SystemHost::install(nullptr); }
};

// Takes text and keys and logs them; wants text input unless told not to.
class Editor : public View
{
public:
    Editor(const Rect& f, std::vector<std::string>* log, bool wantsInput = true, bool canBecome = true)
        : View(f), _log(log), _wants(wantsInput), _can(canBecome)
    {
    }
    bool canBecomeFirstResponder() const override { return _can; }
    // Setting holds makes the editor refuse to give up first responder, which also blocks any
    // other view from becoming it through makeFirstResponder().
    bool canResignFirstResponder() const override { return !holds; }
    bool wantsTextInput() const override { return _wants; }
    void insertText(const std::string& t) override { _log->push_back("text " + t); }
    void keyPressed(Key k) override { _log->push_back(std::string("key ") + keyName(k)); }
    void didBecomeFirstResponder() override { _log->push_back("became"); }
    void didResignFirstResponder() override { _log->push_back("resigned"); }
    bool holds = false;

private:
    std::vector<std::string>* _log;
    bool _wants, _can;
};

// Logs what reaches it up the chain.
class Catcher : public View
{
public:
    Catcher(const Rect& f, std::vector<std::string>* log) : View(f), _log(log) {}
    void insertText(const std::string& t) override { _log->push_back("parent text " + t); }
    void keyPressed(Key k) override { _log->push_back(std::string("parent key ") + keyName(k)); }

private:
    std::vector<std::string>* _log;
};

// Passes everything on.
class PassingEditor : public View
{
public:
    using View::View;
    bool canBecomeFirstResponder() const override { return true; }
};

TEST(KeyboardInput, TextAndKeysGoToTheFirstResponder)
{
    Vyx::Kit::Test::KitScene s;
    std::vector<std::string> log;
    auto ed = std::make_shared<Editor>(Rect{10, 20, 100, 30}, &log);
    s.window.addSubview(ed);
    // Both entry points report false with no first responder, and the log compared at the end
    // shows that nothing slipped through to the editor.
    EXPECT_FALSE(s.window.typeText("x")) << "no first responder: nothing takes it";
    EXPECT_FALSE(s.window.pressKey(Key::Return));
    ASSERT_TRUE(ed->becomeFirstResponder());
    EXPECT_TRUE(ed->isFirstResponder());
    // The last character takes two bytes in UTF-8; the text must arrive whole, in one insertText()
    // call.
    EXPECT_TRUE(s.window.typeText("h\xC3\xA9"));
    for (Key k : {Key::Return, Key::Backspace, Key::Left, Key::Right, Key::Escape})
        EXPECT_TRUE(s.window.pressKey(k));
    EXPECT_EQ(log, (std::vector<std::string>{"became", "text h\xC3\xA9", "key return", "key backspace", "key left",
                                             "key right", "key escape"}));
}

TEST(KeyboardInput, UnhandledTextAndKeysGoUpTheChain)
{
    Vyx::Kit::Test::KitScene s;
    std::vector<std::string> log;
    auto parent = std::make_shared<Catcher>(Rect{0, 0, 200, 200}, &log);
    // PassingEditor overrides neither insertText() nor keyPressed(), so what the log shows got to
    // the parent through View's own versions.
    auto ed = std::make_shared<PassingEditor>(Rect{0, 0, 50, 50});
    s.window.addSubview(parent);
    parent->addSubview(ed);
    ASSERT_TRUE(ed->becomeFirstResponder());
    s.window.typeText("a");
    s.window.pressKey(Key::Escape);
    EXPECT_EQ(log, (std::vector<std::string>{"parent text a", "parent key escape"}));
}

// One row of the table: where the editor sits, whether it agrees, and the answer expected from
// becomeFirstResponder().
struct ResponderCase
{
    const char* name;
    bool inWindow;
    bool canBecome;
    bool expected;
};

class BecomeFirstResponder : public ::testing::TestWithParam<ResponderCase>
{
};

TEST_P(BecomeFirstResponder, OnlyInAWindowAndWhenItCan)
{
    const ResponderCase& c = GetParam();
    Vyx::Kit::Test::KitScene s;
    std::vector<std::string> log;
    // The editor has a superview in every case. Out of the window it is the holder that is left
    // unattached, so having a parent alone must not be enough.
    auto holder = std::make_shared<View>(Rect{0, 0, 100, 100});
    auto ed = std::make_shared<Editor>(Rect{0, 0, 50, 50}, &log, true, c.canBecome);
    holder->addSubview(ed);
    if (c.inWindow)
        s.window.addSubview(holder);
    EXPECT_EQ(ed->becomeFirstResponder(), c.expected);
    EXPECT_EQ(ed->isFirstResponder(), c.expected);
    // A refusal must leave the window with no first responder, not just return false.
    EXPECT_EQ(s.window.firstResponder(), c.expected ? ed.get() : nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, BecomeFirstResponder,
                         ::testing::Values(ResponderCase{"InWindowCan", true, true, true},
                                           ResponderCase{"InWindowCannot", true, false, false},
                                           ResponderCase{"OutOfWindow", false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyboardInput, TheHostsTextInputFollowsTheFirstResponder)
{
    RecordingHost host;
    ScopedHost scoped(&host);
    Vyx::Kit::Test::KitScene s;
    std::vector<std::string> log;
    auto box = std::make_shared<View>(Rect{5, 6, 200, 200});
    auto a = std::make_shared<Editor>(Rect{10, 20, 100, 30}, &log);
    auto b = std::make_shared<Editor>(Rect{10, 60, 100, 30}, &log);
    // Can become first responder but does not want text input, so reaching it has to stop the
    // host's input.
    auto plain = std::make_shared<Editor>(Rect{10, 100, 100, 30}, &log, false);
    s.window.addSubview(box);
    box->addSubview(a);
    box->addSubview(b);
    box->addSubview(plain);

    ASSERT_TRUE(a->becomeFirstResponder());
    EXPECT_TRUE(s.window.textInputActive());
    ASSERT_TRUE(b->becomeFirstResponder());
    // Resigning a view that is not first counts as success and must not disturb b, which holds the
    // role now.
    EXPECT_TRUE(a->resignFirstResponder()) << "no longer first: nothing to resign";
    ASSERT_TRUE(plain->becomeFirstResponder());
    EXPECT_FALSE(s.window.textInputActive());
    ASSERT_TRUE(b->becomeFirstResponder());
    ASSERT_TRUE(b->resignFirstResponder());
    EXPECT_EQ(s.window.firstResponder(), nullptr);
    // Box sits at 5,6, so a at 10,20 starts at 15,26. Going from a to b changes nothing for the
    // host, plain brings the stop, and b coming back starts at 5+10, 6+60 = 15,66. Its resignation
    // gives the last stop.
    EXPECT_EQ(host.log, (std::vector<std::string>{"start 15,26", "stop", "start 15,66", "stop"}))
        << "one start while editors follow each other; the area is the editor's in the window";
    // Four pairs, for a, b, plain and b again. The old view hears its resignation before the new
    // one hears that it became first.
    EXPECT_EQ(log, (std::vector<std::string>{"became", "resigned", "became", "resigned", "became", "resigned",
                                             "became", "resigned"}));
}

TEST(KeyboardInput, AResponderThatHoldsOnKeepsIt)
{
    Vyx::Kit::Test::KitScene s;
    std::vector<std::string> log;
    auto a = std::make_shared<Editor>(Rect{0, 0, 50, 50}, &log);
    auto b = std::make_shared<Editor>(Rect{0, 60, 50, 50}, &log);
    s.window.addSubview(a);
    s.window.addSubview(b);
    ASSERT_TRUE(a->becomeFirstResponder());
    // Set only after a has become first responder; from here on makeFirstResponder() stops at the
    // old view's refusal, before it changes anything.
    a->holds = true;
    EXPECT_FALSE(b->becomeFirstResponder());
    EXPECT_FALSE(a->resignFirstResponder());
    EXPECT_EQ(s.window.firstResponder(), a.get());
}

TEST(KeyboardInput, LeavingTheWindowResignsAndStopsTextInput)
{
    RecordingHost host;
    ScopedHost scoped(&host);
    Vyx::Kit::Test::KitScene s;
    std::vector<std::string> log;
    auto box = std::make_shared<View>(Rect{0, 0, 200, 200});
    auto ed = std::make_shared<Editor>(Rect{0, 0, 50, 50}, &log);
    s.window.addSubview(box);
    box->addSubview(ed);
    ASSERT_TRUE(ed->becomeFirstResponder());
    // Removes the parent, not the editor: the window must find its first responder inside the
    // subtree that left.
    box->removeFromSuperview();
    EXPECT_EQ(s.window.firstResponder(), nullptr);
    EXPECT_FALSE(ed->isFirstResponder());
    EXPECT_FALSE(s.window.typeText("x"));
    // Exactly one stop is expected, although the window could notice the loss in more than one
    // place.
    EXPECT_EQ(host.log, (std::vector<std::string>{"start 0,0", "stop"}));
    EXPECT_EQ(log, (std::vector<std::string>{"became", "resigned"}));

    // Moved to a view outside any window: the same.
    s.window.addSubview(box);
    ASSERT_TRUE(ed->becomeFirstResponder());
    auto outside = std::make_shared<View>(Rect{0, 0, 10, 10});
    // addSubview() takes the editor out of box without a removeFromSuperview() call, and this way
    // of leaving must make it resign too.
    outside->addSubview(ed);
    EXPECT_EQ(s.window.firstResponder(), nullptr);
    // The second becomeFirstResponder() logged another start, so a stop in last place belongs to
    // this move and not to the first half of the test.
    EXPECT_EQ(host.log.back(), "stop");
}

TEST(KeyboardInput, ClosingTheWindowStopsTextInput)
{
    RecordingHost host;
    ScopedHost scoped(&host);
    std::vector<std::string> log;
    {
        // The inner scope closes the window before the log is read. Nobody resigns first, so the
        // stop has to come from the closing itself.
        Vyx::Kit::Test::KitScene s;
        auto ed = std::make_shared<Editor>(Rect{0, 0, 50, 50}, &log);
        s.window.addSubview(ed);
        ASSERT_TRUE(ed->becomeFirstResponder());
    }
    EXPECT_EQ(host.log, (std::vector<std::string>{"start 0,0", "stop"}));
}

TEST(KeyboardInput, KeyNames)
{
    // Takes each key to its name and back, so a name that one of the two functions lacks or spells
    // differently shows up here.
    for (Key k : {Key::Return, Key::Backspace, Key::Delete, Key::Left, Key::Right, Key::Home, Key::End, Key::Escape})
    {
        Key back = Key::Escape;
        ASSERT_TRUE(keyFromName(keyName(k), back)) << keyName(k);
        EXPECT_EQ(back, k);
    }
    Key k = Key::Return;
    // The key's name is "return", as the log in the first test shows; "enter" is not accepted as
    // another word for it.
    EXPECT_FALSE(keyFromName("enter", k));
    EXPECT_FALSE(keyFromName("", k));
    EXPECT_EQ(k, Key::Return) << "unchanged on an unknown name";
}

// The disabled flag belongs to IdleTimer and not to a host, so it outlives the first host and is
// passed on to the next. In the log "idle off" means that the timer was disabled.
TEST(IdleTimer, TheHostHearsEachChangeAndTheStateOnInstall)
{
    RecordingHost host;
    {
        ScopedHost scoped(&host);
        EXPECT_FALSE(IdleTimer::isDisabled());
        IdleTimer::setDisabled(true);
        // Sets the value it already has, so the host must hear nothing: four calls in this block
        // give three log entries.
        IdleTimer::setDisabled(true);
        EXPECT_TRUE(IdleTimer::isDisabled());
        IdleTimer::setDisabled(false);
        IdleTimer::setDisabled(true);
    }
    RecordingHost later;
    ScopedHost scoped(&later);
    // Besides giving the second entry for the later host, this puts the shared flag back to off,
    // the state that the first check in this test expects.
    IdleTimer::setDisabled(false);
    EXPECT_EQ(host.log, (std::vector<std::string>{"idle off", "idle on", "idle off"}));
    // The "idle off" comes from installing the host while the flag was set. The first host was
    // installed with the flag clear and logged nothing for it.
    EXPECT_EQ(later.log, (std::vector<std::string>{"idle off", "idle on"})) << "told the disabled state on install";
}

} // namespace
