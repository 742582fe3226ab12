// Text fields and text views: the editing events (began, changed, ended, return) as a table of
// steps through the window's entry points, the caret's moves, secure entry, the host's text
// input, and what a text view does with return.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "interface/kit/control/TextField.h"
#include "interface/kit/control/TextView.h"
#include "interface/kit/draw/DisplayList.h"
#include "interface/kit/view/SystemHost.h"
#include "interface/kit/view/tests/support_kit_scene.h"

using namespace Vyx::Kit;

namespace
{

// A flag set to true makes the delegate say no to that question, so {} agrees to everything. It
// stays a plain aggregate so that a case can name the one flag it needs, as in {.end = true}.
struct Refusals
{
    bool begin = false, change = false, end = false, ret = false;
};

// Writes each call of the field to a log it does not own, so the log has to live as long as the
// field may call. Questions are logged before they are answered, which is why a refused one still
// shows up.
class LogDelegate : public TextFieldDelegate
{
public:
    LogDelegate(std::vector<std::string>* log, Refusals no) : _log(log), _no(no) {}
    bool textFieldShouldBeginEditing(TextField&) override { return note("shouldBegin", !_no.begin); }
    void textFieldDidBeginEditing(TextField&) override { _log->push_back("began"); }
    bool textFieldShouldChange(TextField&, const TextEdit& e) override
    {
        // Gives the edit as start, length replaced and new text. Backspace at the end of "ab"
        // reads 1,1,'' and typing into an empty field 0,0,'ab'.
        return note("shouldChange " + std::to_string(e.from) + "," + std::to_string(e.length) + ",'" + e.replacement + "'",
                    !_no.change);
    }
    // The text is read from the field inside the call, so the log also proves that the field was
    // updated before it told its delegate.
    void textFieldDidChange(TextField& f) override { _log->push_back("changed " + f.text()); }
    bool textFieldShouldEndEditing(TextField&) override { return note("shouldEnd", !_no.end); }
    void textFieldDidEndEditing(TextField&) override { _log->push_back("ended"); }
    bool textFieldShouldReturn(TextField&) override { return note("return", !_no.ret); }

private:
    bool note(const std::string& what, bool answer)
    {
        _log->push_back(what);
        return answer;
    }
    std::vector<std::string>* _log;
    Refusals _no;
};

// Keeps the requests to start and stop text input in order, so that a test can tell from the last
// one whether input is on.
class RecordingHost : public SystemHost
{
public:
    void startTextInput(const Rect&) override { log.push_back("start"); }
    void stopTextInput() override { log.push_back("stop"); }
    std::vector<std::string> log;
};

struct FieldCase
{
    const char* name;
    Refusals no;
    // Carried out in order through the window, except "resign", which is called on the field
    // itself.
    std::vector<std::string> steps; // tap, type TEXT, key NAME, resign, other (tap the other field)
    std::vector<std::string> events;
    std::string text;
    bool editing;
};

class TextFieldEvents : public ::testing::TestWithParam<FieldCase>
{
};

TEST_P(TextFieldEvents, StepsGiveTheEvents)
{
    const FieldCase& c = GetParam();
    RecordingHost host;
    SystemHost::install(&host);
    Vyx::Kit::Test::KitScene s;
    std::vector<std::string> log;
    LogDelegate delegate(&log, c.no);
    auto field = std::make_shared<TextField>(Rect{10, 10, 200, 30});
    auto other = std::make_shared<TextField>(Rect{10, 60, 200, 30});
    field->setDelegate(&delegate);
    s.window.addSubview(field);
    s.window.addSubview(other);
    // The two arrays run in step: a name and the event at the same index belong together.
    const char* names[] = {"begin", "changed", "end", "exit"};
    uint32_t events[] = {kEditingDidBegin, kEditingChanged, kEditingDidEnd, kEditingDidEndOnExit};
    // The handler writes to the same log as the delegate, so the expected lists also fix the order
    // between the two: "began" comes before "action begin".
    field->addTarget(kEditingDidBegin | kEditingChanged | kEditingDidEnd | kEditingDidEndOnExit,
                     [&](Control&, ControlEvent e)
                     {
                         for (int i = 0; i < 4; ++i)
                             if (e == events[i])
                                 log.push_back(std::string("action ") + names[i]);
                     });
    // The prefix is cut off and the rest used as it stands, so "type \n" types a line feed. An
    // unknown step fails the test instead of being passed over.
    for (const std::string& step : c.steps)
    {
        if (step == "tap" || step == "other")
        {
            // The fields cover y 10 to 40 and 60 to 90, so y 25 hits the first and y 75 the other.
            Point p = step == "tap" ? Point{50, 25} : Point{50, 75};
            s.window.touchBegan(1, p);
            s.window.touchEnded(1, p);
        }
        else if (step.rfind("type ", 0) == 0)
            s.window.typeText(step.substr(5));
        else if (step.rfind("key ", 0) == 0)
        {
            // The starting value is never pressed: keyFromName overwrites it, or the test stops on
            // the next line.
            Key k = Key::Escape;
            ASSERT_TRUE(keyFromName(step.substr(4), k)) << step;
            s.window.pressKey(k);
        }
        else if (step == "resign")
            field->resignFirstResponder();
        else
            FAIL() << "unknown step " << step;
    }
    EXPECT_EQ(log, c.events);
    EXPECT_EQ(field->text(), c.text);
    EXPECT_EQ(field->isEditing(), c.editing);
    EXPECT_EQ(field->isFirstResponder(), c.editing);
    // Text input must be on exactly while one of the two fields is editing. Only the last request
    // counts, so what is sent on the way from one field to the other is left open, and a host that
    // was never asked counts as off.
    EXPECT_EQ(!host.log.empty() && host.log.back() == "start", c.editing || other->isEditing());
    SystemHost::install(nullptr);
}

// The full sequence when nothing is refused: the question, the delegate's notice, then the
// control's event. kEnd has the same shape, and a refusal cuts either one short after the
// question.
const std::vector<std::string> kBegin{"shouldBegin", "began", "action begin"};
const std::vector<std::string> kEnd{"shouldEnd", "ended", "action end"};

// Puts the lists one after another, so that a case can be written as kBegin, its own events and
// kEnd.
std::vector<std::string> join(std::vector<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores. In AnotherFieldTakesOver the "z" goes to the other field, which has no
// delegate, so the log ends with kEnd. In EndRefusedKeepsIt the tap elsewhere and the resign each
// ask once, hence two "shouldEnd", and the "z" still lands in the first field. An edit that would
// change nothing, such as backspace in an empty field or a lone line feed, does not even ask
// shouldChange.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextFieldEvents,
    ::testing::Values(
        FieldCase{"TapBegins", {}, {"tap"}, kBegin, "", true},
        FieldCase{"TypingChanges",
                  {},
                  {"tap", "type ab", "key backspace"},
                  join({kBegin,
                        {"shouldChange 0,0,'ab'", "changed ab", "action changed", "shouldChange 1,1,''", "changed a",
                         "action changed"}}),
                  "a",
                  true},
        FieldCase{"ReturnEnds", {}, {"tap", "key return"}, join({kBegin, {"return", "action exit"}, kEnd}), "", false},
        FieldCase{"ReturnRefusedKeepsEditing", {.ret = true}, {"tap", "key return"}, join({kBegin, {"return"}}), "", true},
        FieldCase{"BeginRefused", {.begin = true}, {"tap", "type x"}, {"shouldBegin"}, "", false},
        FieldCase{"ChangeRefused", {.change = true}, {"tap", "type x"}, join({kBegin, {"shouldChange 0,0,'x'"}}), "", true},
        FieldCase{"ResignEnds", {}, {"tap", "type q", "resign"},
                  join({kBegin, {"shouldChange 0,0,'q'", "changed q", "action changed"}, kEnd}), "q", false},
        FieldCase{"AnotherFieldTakesOver", {}, {"tap", "other", "type z"}, join({kBegin, kEnd}), "", false},
        FieldCase{"EndRefusedKeepsIt", {.end = true}, {"tap", "other", "resign", "type z"},
                  join({kBegin, {"shouldEnd", "shouldEnd", "shouldChange 0,0,'z'", "changed z", "action changed"}}), "z",
                  true},
        FieldCase{"NotEditingTakesNothing", {}, {"type x", "key backspace", "key return"}, {}, "", false},
        FieldCase{"BackspaceAtTheStartChangesNothing", {}, {"tap", "key backspace", "key delete"}, kBegin, "", true},
        FieldCase{"LineFeedsAreDropped", {}, {"tap", "type \n"}, kBegin, "", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A field that is already editing, without the tap. The constructor uses EXPECT_TRUE because the
// ASSERT forms return from the function, which a constructor does not allow.
struct Editing
{
    Vyx::Kit::Test::KitScene s;
    std::shared_ptr<TextField> field = std::make_shared<TextField>(Rect{10, 10, 200, 30});
    Editing()
    {
        s.window.addSubview(field);
        EXPECT_TRUE(field->becomeFirstResponder());
    }
};

TEST(TextField, TheCaretMovesByCodePoints)
{
    Editing e;
    Window& w = e.s.window;
    w.typeText("a\xC3\xA9z"); // a, e acute, z
    // The caret is counted in bytes but moves by whole code points: e acute takes two bytes, so
    // the end is 4, and two steps left go to 3 and then to 1.
    EXPECT_EQ(e.field->caret(), 4u);
    w.pressKey(Key::Left);
    w.pressKey(Key::Left);
    EXPECT_EQ(e.field->caret(), 1u) << "over the two-byte code point";
    w.typeText("X");
    EXPECT_EQ(e.field->text(), "aX\xC3\xA9z");
    // Delete takes the code point after the caret, here both bytes of the e acute. Removing one
    // byte would leave broken UTF-8 behind.
    w.pressKey(Key::Delete);
    EXPECT_EQ(e.field->text(), "aXz");
    w.pressKey(Key::Home);
    w.pressKey(Key::Left); // stays at the start
    w.typeText("0");
    w.pressKey(Key::End);
    w.pressKey(Key::Right); // stays at the end
    w.typeText("9");
    EXPECT_EQ(e.field->text(), "0aXz9");
    w.pressKey(Key::Backspace);
    EXPECT_EQ(e.field->text(), "0aXz");
}

TEST(TextField, BrokenTypedTextIsReplacedNotKept)
{
    Editing e;
    e.s.window.typeText("a\xFF");
    // The byte FF never occurs in UTF-8. It becomes the replacement character U+FFFD, three bytes
    // long, which Backspace then removes as one.
    EXPECT_EQ(e.field->text(), "a\xEF\xBF\xBD");
    e.s.window.pressKey(Key::Backspace);
    EXPECT_EQ(e.field->text(), "a");
}

TEST(TextField, SecureEntryShowsBullets)
{
    Editing e;
    e.field->setSecureTextEntry(true);
    e.s.window.typeText("p\xC3\xA5ss");
    EXPECT_EQ(e.field->text(), "p\xC3\xA5ss");
    // One bullet stands for a code point, not a byte: the text has five bytes but four code
    // points. A bullet takes three bytes itself.
    EXPECT_EQ(e.field->shownText(), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
    e.s.window.pressKey(Key::Left);
    // The caret is before the last letter, with three code points ahead of it, so it is at byte 9
    // of the bullets although it is at byte 4 of the text. Drawing has to use the shown position,
    // since the two strings differ in length.
    EXPECT_EQ(e.field->shownCaret(), 9u);
    // What is drawn is the bullets, never the text.
    NullTextRenderer text;
    TextRenderer::install(&text);
    DisplayList list;
    snapshotViewTree(e.s.window, list);
    // Taken out before the checks, because ASSERT_EQ returns at once when it fails and the
    // renderer is a local.
    TextRenderer::install(nullptr);
    ASSERT_EQ(text.drawn.size(), 1u);
    EXPECT_EQ(text.drawn[0].text, e.field->shownText());
}

TEST(TextField, TextFromCodeSendsNoEventsAndPutsTheCaretAtTheEnd)
{
    Editing e;
    std::vector<std::string> log;
    LogDelegate d(&log, {});
    // Set after editing began, so the log starts empty and anything in it would come from setText.
    e.field->setDelegate(&d);
    e.field->setText("hello");
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(e.field->caret(), 5u);
    // The field outlives the delegate here, as e was declared first, so the pointer is cleared
    // before d goes.
    e.field->setDelegate(nullptr);
}

TEST(TextField, DrawsTheCaretOnlyWhileEditingAndThePlaceholderWhenEmpty)
{
    Vyx::Kit::Test::KitScene s;
    NullTextRenderer text;
    TextRenderer::install(&text);
    auto field = std::make_shared<TextField>(Rect{10, 10, 200, 30});
    field->setPlaceholder("Name");
    s.window.addSubview(field);
    // Takes a new snapshot and counts the fills that are as wide as a caret. The recorded texts
    // are cleared first, so the checks after a call see what that one snapshot drew.
    auto caretFills = [&]
    {
        DisplayList list;
        text.drawn.clear();
        snapshotViewTree(s.window, list);
        size_t n = 0;
        for (const DrawCommand& c : list.commands())
            n += c.kind == DrawCommand::Kind::Fill && c.rect.size.width == TextField::kCaretWidth;
        return n;
    };
    EXPECT_EQ(caretFills(), 0u);
    ASSERT_EQ(text.drawn.size(), 1u);
    EXPECT_EQ(text.drawn[0].text, "Name");
    EXPECT_LT(text.drawn[0].style.colour.r, 1) << "grey";
    field->becomeFirstResponder();
    // The field is still empty here: the caret depends on editing and not on there being text.
    EXPECT_EQ(caretFills(), 1u);
    s.window.typeText("Bo");
    EXPECT_EQ(caretFills(), 1u);
    // One text and not two: the placeholder is gone once something has been typed.
    ASSERT_EQ(text.drawn.size(), 1u);
    EXPECT_EQ(text.drawn[0].text, "Bo");
    // The caret sits after the text (the null form: half the font size a code point).
    field->resignFirstResponder();
    EXPECT_EQ(caretFills(), 0u);
    TextRenderer::install(nullptr);
}

TEST(TextField, ADisabledOrReadOnlyFieldDoesNotEdit)
{
    Vyx::Kit::Test::KitScene s;
    auto field = std::make_shared<TextField>(Rect{10, 10, 200, 30});
    s.window.addSubview(field);
    // Enabled and editable are tested one at a time, each enough on its own to keep the field from
    // becoming first responder.
    field->setEnabled(false);
    EXPECT_FALSE(field->becomeFirstResponder());
    field->setEnabled(true);
    field->setEditable(false);
    EXPECT_FALSE(field->becomeFirstResponder());
    field->setEditable(true);
    ASSERT_TRUE(field->becomeFirstResponder());
    field->setEditable(false);
    EXPECT_FALSE(field->isEditing()) << "made read-only while editing: editing ends";
}

// Logs what the text view reports, and can be switched during a test between letting return
// through and ending editing on it.
class LogViewDelegate : public TextViewDelegate
{
public:
    explicit LogViewDelegate(std::vector<std::string>* log) : _log(log) {}
    void textViewDidBeginEditing(TextView&) override { _log->push_back("began"); }
    bool textViewShouldChange(TextView& v, const TextEdit& e) override
    {
        // The usual form: return ends editing instead of typing a line feed.
        if (e.replacement == "\n" && refuseLineFeed)
        {
            // Editing ends while the view is still waiting for the answer. "ended" is therefore
            // logged from inside this call, and the false that follows keeps the line feed out of
            // the text.
            v.resignFirstResponder();
            return false;
        }
        return true;
    }
    void textViewDidChange(TextView& v) override { _log->push_back("changed " + v.text()); }
    void textViewDidEndEditing(TextView&) override { _log->push_back("ended"); }
    bool refuseLineFeed = false;

private:
    std::vector<std::string>* _log;
};

TEST(TextView, ReturnTypesALineFeedUnlessTheDelegateEndsEditing)
{
    Vyx::Kit::Test::KitScene s;
    std::vector<std::string> log;
    LogViewDelegate d(&log);
    auto view = std::make_shared<TextView>(Rect{10, 10, 200, 100});
    view->setDelegate(&d);
    s.window.addSubview(view);
    s.window.touchBegan(1, {50, 50});
    s.window.touchEnded(1, {50, 50});
    ASSERT_TRUE(view->isEditing());
    s.window.typeText("a");
    s.window.pressKey(Key::Return);
    s.window.typeText("b");
    // Switched on after the first return, so the same key first types a line feed and then ends
    // editing. The second return adds "ended" to the log but no "changed".
    d.refuseLineFeed = true;
    s.window.pressKey(Key::Return);
    EXPECT_EQ(view->text(), "a\nb");
    EXPECT_FALSE(view->isEditing());
    EXPECT_EQ(log, (std::vector<std::string>{"began", "changed a", "changed a\n", "changed a\nb", "ended"}));
}

TEST(TextView, TheCaretFollowsTheLines)
{
    Vyx::Kit::Test::KitScene s;
    NullTextRenderer text;
    TextRenderer::install(&text);
    auto view = std::make_shared<TextView>(Rect{0, 0, 200, 100});
    s.window.addSubview(view);
    ASSERT_TRUE(view->becomeFirstResponder());
    s.window.typeText("ab");
    DisplayList list;
    snapshotViewTree(s.window, list);
    TextRenderer::install(nullptr);
    // Stops the test on an empty list, where calling back() would be undefined.
    ASSERT_FALSE(list.commands().empty());
    // The caret is the last command, so it is drawn over whatever else the view puts in the list.
    const DrawCommand& caret = list.commands().back();
    EXPECT_EQ(caret.rect.size.width, TextView::kCaretWidth);
    // 2 x 8.5 = 17 from the left edge; the view starts at x 0, so no offset of its own is added.
    EXPECT_FLOAT_EQ(caret.rect.minX(), 17.0f) << "two code points at half of 17 points";
    EXPECT_TRUE(caret.clipped);
}

} // namespace
