/*
 * Steps a UI script through a live window, one call of step() per loop pass, by sending touches,
 * text, waits, checks, dumps and pictures to the kit. step() hands the current command to run(),
 * which answers true when the command has ended, well or badly, and false to be called again with
 * it. A failed command differs from a finished one by a non-empty _failure, which fail() sets.
 * Start times, counts and a held touch live in members between passes, so nothing here blocks the
 * loop while it waits. After a failure the runner writes the view tree at once and spends later
 * passes on a picture before it reports kFailed.
 */
#include "app/ShellUiRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <vector>

#include "app/KitWalkScreens.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/Control.h"
#include "interface/kit/control/TextField.h"
#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/draw/DisplayList.h"
#include "interface/kit/draw/ListRaster.h"
#include "interface/kit/draw/TextRenderer.h"
#include "interface/kit/foundation/Bundle.h"
#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/view/DrawnView.h"
#include "interface/kit/view/Label.h"
#include "interface/kit/view/Window.h"
#include "interface/shell/AppDelegate.h"
#include "interface/shell/GlView.h"

namespace Vyx::App {

namespace fs = std::filesystem;

namespace {

constexpr const char* kShell = "tunelark --window --shell";
constexpr int64_t kScriptTouch = 1000; // apart from the mouse's finger

// Seconds on a steady clock, so differences survive a change of the system's time; the value by
// itself is no time of day. It times what the kit clock can't, since that one may stand still
// while a picture is awaited.
double wallNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The result points either into the view or at store, so store must outlive its use. Null means
// that the view is of a kind without text, which differs from a pointer to an empty string: a dump
// leaves the node's text unset for the first.
const std::string* shownText(const Kit::View& view, std::string& store)
{
    if (auto* label = dynamic_cast<const Kit::Label*>(&view))
        return &label->text();
    if (auto* button = dynamic_cast<const Kit::Button*>(&view))
    {
        store = button->currentTitle();
        return &store;
    }
    // An editor shows its text too: a secure field its bullets, never what was typed.
    if (auto* field = dynamic_cast<const Kit::TextField*>(&view))
    {
        store = field->shownText();
        return &store;
    }
    if (auto* editor = dynamic_cast<const Kit::EditableText*>(&view))
        return &editor->text();
    return nullptr;
}

// Walks up through the superviews, because a view that is itself visible is still unseen under a
// hidden or fully faded ancestor.
bool isShown(const Kit::View* view)
{
    for (; view; view = view->superview())
        if (view->isHidden() || view->alpha() <= 0)
            return false;
    return true;
}

// A control answers with its own enabled state; another view has none, so whether it takes touches
// stands in for it.
bool isEnabled(const Kit::View& view)
{
    if (auto* control = dynamic_cast<const Kit::Control*>(&view))
        return control->isEnabled();
    return view.isUserInteractionEnabled();
}

// The top screen: a modal one over the stack's top when there is one.
const Kit::ViewController* topScreen(const Kit::NavigationController& navigation)
{
    // The stack's own modal screen is looked at first, then the chain is followed upward: with B
    // presented over A, and A over the stack, the answer is B. Null comes back when there is
    // neither a modal screen nor a stack top.
    const Kit::ViewController* top = navigation.modalViewController();
    if (!top)
        top = navigation.topViewController();
    while (top && top->modalViewController())
        top = top->modalViewController();
    return top;
}

// Written beside the name and renamed into place.
bool writeText(const fs::path& file, const std::string& text, std::string& problem)
{
    // The process id in the name keeps two processes that write the same dump from sharing a
    // partial file.
    const fs::path partial = file.string() + ".partial-" + std::to_string(getpid());
    std::ofstream out(partial, std::ios::binary);
    out << text;
    // Closed before the stream is tested, so that an error met while flushing the last bytes
    // counts too. A reader of the final name then sees the old content or the whole new one, as
    // the rename happens just for a fully written file.
    out.close();
    std::error_code error;
    if (out)
        fs::rename(partial, file, error);
    if (!out || error)
    {
        // Reuses error for its own result, which nobody reads: the branch has been chosen by now,
        // and a partial file that was not created needs no removing.
        fs::remove(partial, error);
        problem = file.string() + ": cannot be written";
        return false;
    }
    return true;
}

// While installed, keeps each view's text in a list of its own, as the kit draws it (the
// view's place, fade and clips from the list it draws into); draws nothing else.
class TextsApart final : public Kit::TextRenderer
{
public:
    // Measuring and caret questions go straight to the real renderer, so layout stays as it is on
    // the screen while this one is installed.
    explicit TextsApart(Kit::TextRenderer& real) : _real(real) {}
    Kit::Size measure(const std::string& text, const Kit::TextStyle& style, float width) override
    {
        return _real.measure(text, style, width);
    }
    Kit::Rect caretRect(const std::string& text, const Kit::TextStyle& style, float width, size_t offset) override
    {
        return _real.caretRect(text, style, width, offset);
    }
    void draw(Kit::DisplayList& list, const std::string& text, const Kit::TextStyle& style, const Kit::Rect& rect) override
    {
        // Negative means that no view is being collected, as after a DrawnView has been drawn
        // afresh, and the text is dropped.
        if (_into < 0)
            return;
        Kit::DisplayList& mine = lists[size_t(_into)].second;
        mine.setState(list.state());
        _real.draw(mine, text, style, rect);
    }
    // The view whose drawing comes next (in drawing order, a view once). A view that keeps
    // its drawing draws it afresh here, the kept one then left out.
    void drawing(const Kit::View& view, const Kit::DisplayList::State& state)
    {
        // A view's first visit gives it the next free place in lists, and _index remembers it.
        // Later visits find the same place, so one view has one list however often it is
        // announced.
        auto [at, added] = _index.try_emplace(&view, lists.size());
        if (added)
            lists.emplace_back(&view, Kit::DisplayList());
        _into = int64_t(at->second);
        if (auto* drawn = dynamic_cast<const Kit::DrawnView*>(&view); drawn && added)
        {
            // The afresh drawing goes to a throwaway list, but its text calls still reach draw()
            // above, which copies them to this view's list. Setting _into to -1 afterwards makes
            // the snapshot's own drawing of the view add no second copy of the text.
            Kit::DisplayList unused;
            unused.setState(state);
            drawn->drawAfresh(unused);
            _into = -1;
        }
    }
    std::deque<std::pair<const Kit::View*, Kit::DisplayList>> lists;

private:
    Kit::TextRenderer& _real;
    std::map<const Kit::View*, size_t> _index;
    int64_t _into = -1;
};

} // namespace

std::map<const Kit::View*, Kit::ViewDumpNode::Alone> drawTextsAlone(Kit::Window& window, const fs::path& dump,
                                                                    std::string& problem)
{
    // Takes the current renderer before installing itself; taken afterwards, it would forward to
    // itself without end.
    TextsApart apart(Kit::TextRenderer::current());
    {
        struct Reinstall
        {
            // Remembered as the struct is built, which is before install() runs, and put back when
            // the block ends, also when it is left by an exception. The lists are rasterized after
            // that, with the former renderer in place again.
            Kit::TextRenderer* before = Kit::TextRenderer::installed();
            ~Reinstall() { Kit::TextRenderer::install(before); }
        } reinstall;
        Kit::TextRenderer::install(&apart);
        Kit::DisplayList unused;
        Kit::snapshotViewTree(window, unused, [&apart](const Kit::View& view, const Kit::DisplayList::State& state) {
            apart.drawing(view, state);
        });
    }

    std::map<const Kit::View*, Kit::ViewDumpNode::Alone> drawn;
    const Kit::Size size = window.bounds().size;
    const int32_t width = int32_t(size.width), height = int32_t(size.height);
    int32_t count = 0;
    for (const auto& [view, list] : apart.lists)
    {
        // Each list is rasterized at the full window size, so the pixel positions found below are
        // window positions. A view's picture can then be laid back at left, top.
        const std::vector<uint8_t> px = Kit::rasterizeList(list, width, height);
        // The picture is the inked pixels' box.
        int32_t left = width, top = height, right = -1, bottom = -1;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                if (px[(size_t(y) * size_t(width) + size_t(x)) * 4 + 3] != 0)
                {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        if (right < 0)
            continue;
        Capture picture;
        // Both edges belong to the box, hence the 1: ink from column 10 to column 14 is 5 pixels
        // wide.
        picture.width = right - left + 1;
        picture.height = bottom - top + 1;
        picture.rgba.resize(size_t(picture.width) * size_t(picture.height) * 4);
        // Rows bottom first, as the PNG writer takes them.
        for (int32_t y = 0; y < picture.height; ++y)
            std::copy_n(&px[(size_t(top + y) * size_t(width) + size_t(left)) * 4], size_t(picture.width) * 4,
                        &picture.rgba[size_t(picture.height - 1 - y) * size_t(picture.width) * 4]);
        // For a dump menu.json the first picture is menu.text-1.png in the same folder. The count
        // goes up just for inked views, so the numbers have no gaps.
        const std::string name = dump.stem().string() + ".text-" + std::to_string(++count) + ".png";
        // An empty map is also the right answer for a window without text, so a caller has to look
        // at problem to tell a failure from that.
        if (!writePng(dump.parent_path() / name, picture, problem))
            return {};
        drawn[view] = {name, left, top};
    }
    return drawn;
}

std::string uiLabel(const Kit::View& view)
{
    if (!view.accessibilityLabel().empty())
        return view.accessibilityLabel();
    // A button with an empty title falls through to shownText(), which gives the same empty title,
    // so its label is empty and not missing.
    if (auto* button = dynamic_cast<const Kit::Button*>(&view))
        if (std::string title = button->currentTitle(); !title.empty())
            return title;
    std::string store;
    const std::string* text = shownText(view, store);
    return text ? *text : std::string();
}

Kit::ViewDump uiDump(Kit::Window& window, const Kit::NavigationController& navigation,
                     const std::map<const Kit::View*, Kit::ViewDumpNode::Alone>* alone)
{
    Kit::ViewDump dump;
    for (const auto& screen : navigation.viewControllers())
        dump.stack.push_back(screen->className());
    // Without recursion: a work list of (view, node) pairs.
    std::vector<std::pair<const Kit::View*, Kit::ViewDumpNode*>> work{{&window, &dump.window}};
    while (!work.empty())
    {
        // The list is worked from its back, so views are not visited in drawing order. The dump
        // keeps the order all the same, as each view fills a node whose place its parent has
        // already fixed.
        auto [view, node] = work.back();
        work.pop_back();
        node->className = view->className();
        const Kit::Rect frame = view->frame();
        node->x = frame.origin.x;
        node->y = frame.origin.y;
        node->width = frame.size.width;
        node->height = frame.size.height;
        node->boundsX = view->bounds().origin.x;
        node->boundsY = view->bounds().origin.y;
        std::string store;
        if (const std::string* text = shownText(*view, store))
            node->text = *text;
        node->enabled = isEnabled(*view);
        node->hidden = view->isHidden();
        node->alpha = view->alpha();
        node->label = uiLabel(*view);
        node->tag = view->tag();
        node->shows = view->shownValues();
        if (alone)
            if (auto found = alone->find(view); found != alone->end())
                node->alone = found->second;
        // The children get their full size before pointers to them are taken. Growing the vector
        // one by one would move the nodes and leave the pointers on the work list dangling.
        node->children.resize(view->subviews().size());
        for (size_t i = 0; i < view->subviews().size(); ++i)
            work.push_back({view->subviews()[i].get(), &node->children[i]});
    }
    return dump;
}

ShellUiRunner::ShellUiRunner(const Kit::UiScript* script, fs::path file, Kit::Window& window,
                             Kit::NavigationController& navigation, Shell::AppDelegate& delegate, Kit::RunLoop& loop,
                             std::atomic<int64_t>& presented, Capturer capture)
    : _script(script), _file(std::move(file)), _window(window), _navigation(navigation), _delegate(delegate),
      _loop(loop), _presented(presented), _capture(std::move(capture))
{
    // Without a script nothing is registered, and step() answers kFinished at once; the destructor
    // tests the same pointer before it clears the delegate.
    if (!_script)
        return;
    // Only a script's run shows the kit walk's pop-ups (its screens are the walk's data).
    setKitWalkDelegate(&_delegate);
    // Notifications by name, and the game's events by theirs.
    for (const Kit::UiCommand& c : _script->commands)
        if (c.kind == Kit::UiCommand::kWaitNotification && !_notifications.count(c.text))
        {
            // The names are gathered from the whole script up front, and a name waited for twice
            // gets one observer, so one posting counts once.
            _notifications[c.text] = 0;
            _observers.push_back(Kit::NotificationCentre::defaultCentre().addObserver(c.text, [this, name = c.text](const Kit::Notification&) {
                std::lock_guard<std::mutex> hold(_lock);
                ++_notifications[name];
            }));
        }
    if (!_notifications.empty())
        _observers.push_back(Kit::NotificationCentre::defaultCentre().addObserver("gameNotifyXcode", [this](const Kit::Notification& n) {
            // Game events share one notification and carry their name in its user info. An event
            // counts just when the script waits for that name; others are ignored, so the map
            // doesn't grow.
            const std::string event = n.userInfo.text("VQgame_message");
            std::lock_guard<std::mutex> hold(_lock);
            if (auto found = _notifications.find(event); found != _notifications.end())
                ++found->second;
        }));
}

// A `run`'s program: its process and the read end of its standard error. One left running
// when the script stops is killed.
struct ShellUiRunner::Child
{
    static constexpr double kLimitSeconds = 120; // wall clock
    static constexpr size_t kKeptError = 4096;
    pid_t pid = -1;
    int error = -1;
    std::string errorText;
    double startWall = 0;
    std::string program;

    // Kills and reaps a process that is still owned, so no zombie stays behind; waitpid may block
    // here, but SIGKILL makes that brief. A pid of -1 marks a process that has been reaped or did
    // not start, and must be set before the destructor runs.
    ~Child()
    {
        if (error >= 0)
            ::close(error);
        if (pid > 0)
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    void readError()
    {
        // Reads until the pipe is empty or at its end, and goes on reading past the kept limit so
        // that the program can go on writing. With 4000 bytes kept and 1024 arriving, 96 are added
        // and the rest is thrown away.
        char chunk[1024];
        for (ssize_t n; error >= 0 && (n = ::read(error, chunk, sizeof chunk)) > 0;)
            if (errorText.size() < kKeptError)
                errorText.append(chunk, std::min(size_t(n), kKeptError - errorText.size()));
    }
};

ShellUiRunner::~ShellUiRunner()
{
    if (_script)
        setKitWalkDelegate(nullptr);
    // The observers hold this object's address, so they are removed before its members go.
    for (int32_t id : _observers)
        Kit::NotificationCentre::defaultCentre().removeObserver(id);
}

int64_t ShellUiRunner::seen(const std::string& name)
{
    std::lock_guard<std::mutex> hold(_lock);
    auto found = _notifications.find(name);
    return found == _notifications.end() ? 0 : found->second;
}

Kit::View* ShellUiRunner::findLabelled(const std::string& label) const
{
    // Front to back, as a user sees them.
    std::vector<Kit::View*> work{&_window};
    // The last subview is pushed last and taken first, so among siblings the front one wins when
    // two share a label. A parent is tested before its children, and a hidden or fully faded view
    // is skipped with its whole subtree. The window's own label doesn't count.
    while (!work.empty())
    {
        Kit::View* view = work.back();
        work.pop_back();
        if (view->isHidden() || view->alpha() <= 0)
            continue;
        if (view != &_window && uiLabel(*view) == label)
            return view;
        for (const auto& child : view->subviews())
            work.push_back(child.get());
    }
    return nullptr;
}

bool ShellUiRunner::fail(const std::string& what)
{
    // Names the command at _next, so it has to be called before step() moves on. It returns true,
    // meaning that the command is over, which lets callers write "done || fail(...)" and end the
    // command either way.
    const Kit::UiCommand& c = _script->commands[_next];
    _failure = _file.string() + ":" + std::to_string(c.line) + ": " + c.toText() + ": " + what;
    return true;
}

bool ShellUiRunner::writeDump(const fs::path& file, std::string& problem, bool texts)
{
    std::map<const Kit::View*, Kit::ViewDumpNode::Alone> alone;
    if (texts)
    {
        alone = drawTextsAlone(_window, file, problem);
        if (!problem.empty())
            return false;
    }
    return writeText(file, Kit::writeViewDumpJson(uiDump(_window, _navigation, texts ? &alone : nullptr)), problem);
}

bool ShellUiRunner::shot(const fs::path& file)
{
    // The first pass asks for the picture and later ones poll for it. _shotAsked must be cleared
    // on each way out, or the next screenshot would skip its asking and awaitsPicture() would go
    // on holding the clock still.
    if (!_shotAsked)
    {
        _capture(true, nullptr);
        _shotAsked = true;
        _startWall = wallNow();
        return false;
    }
    Capture picture;
    if (_capture(false, &picture))
    {
        _shotAsked = false;
        std::string problem;
        if (!writePng(file, picture, problem))
            return fail(problem);
        return true;
    }
    // Counted on the wall clock, as a kit clock that stands still during the wait would not reach
    // the limit.
    if (wallNow() - _startWall > kShotWaitSeconds)
    {
        _shotAsked = false;
        return fail("no frame was presented to take the picture of");
    }
    return false;
}

bool ShellUiRunner::tap(Kit::Point at, Kit::View* hit)
{
    _window.touchBegan(kScriptTouch, at);
    // The game reads the touch view's slots once a frame: a touch lifted in the same pass
    // never reaches it, so it is held for two game passes (the HUD's pause button).
    if (dynamic_cast<Shell::InputView*>(hit) && _game.passes)
    {
        // With 100 passes run, the touch lifts once 102 are reached. The command counts as done
        // now, and step() lifts the touch before it starts the next one, so two script touches
        // don't overlap.
        _holdUntil = _game.passes() + kInputHoldPasses;
        _holdAt = at;
        return true;
    }
    _window.touchEnded(kScriptTouch, at);
    return true;
}

bool ShellUiRunner::run(const Kit::UiCommand& c)
{
    using C = Kit::UiCommand;
    const double now = _loop.now();
    // Starting values are taken once per command. Taken again on later passes, a wait would
    // measure from the present and not end.
    const bool first = !_started;
    if (first)
    {
        printf("line %d: %s\n", int(c.line), c.toText().c_str());
        _started = true;
        _startKit = now;
        // A wait counts from its own start: with 2 postings seen so far, it ends at the third, and
        // one that came before the command doesn't satisfy it.
        if (c.kind == C::kWaitNotification)
            _seenAtStart = seen(c.text);
        if (c.kind == C::kWaitPasses)
            _passesAtStart = _game.passes ? _game.passes() : 0;
    }
    const double limit = c.withinSeconds > 0 ? double(c.withinSeconds) : kWaitSeconds;
    // Kit time since the command's first pass. The waits below test their condition before this,
    // so one that comes true in the very pass its limit runs out still succeeds.
    const bool late = now - _startKit > limit;
    switch (c.kind)
    {
    case C::kTapLabel:
    {
        // A tap waits (as a wait does) for its view to be shown and on top: a screen's fade or
        // a download may still be under way when the script comes to it.
        Kit::View* view = findLabelled(c.text);
        if (!view)
            return late ? fail("no shown view is labelled " + Kit::uiScriptWord(c.text)) : false;
        const Kit::Rect b = view->bounds();
        const Kit::Point centre = view->convertToWindow({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2});
        Kit::View* hit = _window.hitTest(centre);
        bool inside = false;
        // The hit view may be a descendant of the labelled one, such as a label inside a button,
        // so the walk goes up from the hit and accepts it when it meets the view. Something lying
        // over the centre belongs to another branch and keeps the tap waiting.
        for (Kit::View* v = hit; v && !inside; v = v->superview())
            inside = v == view;
        if (!inside)
            return late ? fail(std::string("another view is hit at its centre: ") + (hit ? hit->className() : "none"))
                        : false;
        return tap(centre, hit);
    }
    case C::kTapPoint:
    {
        const Kit::Point at{float(c.x1), float(c.y1)};
        return tap(at, _window.hitTest(at));
    }
    case C::kDrag:
    {
        const Kit::Point from{float(c.x1), float(c.y1)}, to{float(c.x2), float(c.y2)};
        if (first)
        {
            // The touch begins in a pass of its own, so a drag of 0 ms still takes two passes, and
            // the moves are spread over the loop as a finger's would be.
            _window.touchBegan(kScriptTouch, from);
            return false;
        }
        // The share of the way covered: 50 ms into a drag of 200 ms, t is 0.25, and from x 10 to x
        // 110 the finger is at 35. It is capped at 1, so a late pass doesn't overshoot the end.
        const double t = c.ms > 0 ? std::min(1.0, (now - _startKit) * 1000.0 / c.ms) : 1.0;
        const Kit::Point at{from.x + float(t) * (to.x - from.x), from.y + float(t) * (to.y - from.y)};
        _window.touchMoved(kScriptTouch, at);
        if (t < 1.0)
            return false;
        _window.touchEnded(kScriptTouch, to);
        return true;
    }
    case C::kType:
        return _window.typeText(c.text) || fail("no first responder takes text");
    case C::kKey:
        return _window.pressKey(Kit::Key::Return) || fail("no first responder takes the key");
    case C::kWaitScreen:
    {
        const Kit::ViewController* top = topScreen(_navigation);
        if (top && c.text == top->className())
            return true;
        return late ? fail(std::string("the top screen is still ") + (top ? top->className() : "none")) : false;
    }
    case C::kWaitLabel:
        if (findLabelled(c.text))
            return true;
        return late ? fail("no shown view came with that label") : false;
    case C::kWaitNotification:
        if (seen(c.text) > _seenAtStart)
            return true;
        return late ? fail("it was not posted") : false;
    case C::kWaitMs:
        // The default limit doesn't apply here, or a wait of 15000 ms would fail after 10 s; just
        // a limit written in the script can end it early.
        if ((now - _startKit) * 1000.0 >= double(c.ms))
            return true;
        return c.withinSeconds > 0 && late ? fail("its limit came first") : false;
    case C::kWaitPasses:
        // The game's own frames (a fade after a load, say) go by its passes, not the kit clock.
        if (!_game.passes)
            return fail("no game runs here");
        // The command's ms field holds a number of passes here, counted from the command's first
        // pass.
        if (_game.passes() - _passesAtStart >= c.ms)
            return true;
        return late ? fail("the game ran " + std::to_string(_game.passes() - _passesAtStart) + " passes") : false;
    case C::kWaitSong:
    {
        int32_t songMs = 0;
        const bool playing = _game.songTime && _game.songTime(songMs);
        // Compares with the song's own position and not with time waited: a song already past the
        // mark ends the wait in the first pass.
        if (playing && songMs >= c.ms)
            return true;
        if (!late)
            return false;
        return fail(playing ? "the song is at " + std::to_string(songMs) + " ms" : std::string("no song is playing"));
    }
    case C::kExpect:
    {
        // A check is judged in the pass it is met and doesn't wait, so a script has to wait first
        // for what may still be on its way.
        Kit::View* view = findLabelled(c.text);
        if (!view)
            return fail("no shown view is labelled " + Kit::uiScriptWord(c.text));
        std::string store;
        const std::string* text = shownText(*view, store);
        // A view of a kind without text fails a text check even when the expected text is empty.
        if (c.hasText && (!text || *text != c.expectText))
            return fail("its text is " + (text ? Kit::uiScriptWord(*text) : std::string("none")));
        if (c.state == C::kEnabled && !isEnabled(*view))
            return fail("it is disabled");
        if (c.state == C::kDisabled && isEnabled(*view))
            return fail("it is enabled");
        if (c.state == C::kHidden && isShown(view))
            return fail("it is shown");
        return true;
    }
    case C::kLifecycle:
        switch (c.lifecycle)
        {
        case C::kResign: _delegate.willResignActive(); break;
        case C::kActive: _delegate.didBecomeActive(); break;
        case C::kBackground: _delegate.didEnterBackground(); break;
        case C::kForeground: _delegate.willEnterForeground(); break;
        case C::kMemory: _delegate.didReceiveMemoryWarning(); break;
        }
        return true;
    case C::kScreenshot:
        return shot(c.text);
    case C::kDump:
    {
        std::string problem;
        return writeDump(c.text, problem, c.texts) || fail(problem);
    }
    case C::kRun:
        return runProgram(c, first);
    case C::kOpen:
        return openScreen(c);
    }
    return true;
}

#ifdef VYX_TEST_BUILD_DIR
bool ShellUiRunner::runProgram(const Kit::UiCommand& c, bool first)
{
    if (first)
    {
        // The program's own argv, no shell: a relative path is the build folder's.
        fs::path program = c.argv[0];
        if (program.is_relative())
            program = fs::path(VYX_TEST_BUILD_DIR) / program;
        std::error_code error;
        if (!fs::is_regular_file(program, error) || ::access(program.c_str(), X_OK) != 0)
            return fail("no program at " + program.string());
        int pipe[2];
        // Close-on-exec keeps both ends out of the started program; the copy that dup2 makes as
        // its standard error doesn't inherit the flag and stays open.
        if (::pipe2(pipe, O_CLOEXEC) != 0)
            return fail(std::string("no pipe for its errors: ") + std::strerror(errno));
        std::vector<std::string> words = c.argv;
        words[0] = program.string();
        std::vector<char*> argv;
        // The pointers lead into the strings of words, which must stay unchanged until posix_spawn
        // returns. The closing null is part of what it expects.
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], STDERR_FILENO);
        _child = std::make_unique<Child>();
        _child->program = program.string();
        _child->startWall = wallNow();
        fflush(stdout); // the program's output comes after the runner's line
        const int spawned = posix_spawn(&_child->pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        _child->error = pipe[0];
        // Non-blocking, so that reading an empty pipe returns at once and doesn't stop the loop
        // while the program is silent.
        fcntl(pipe[0], F_SETFL, fcntl(pipe[0], F_GETFL) | O_NONBLOCK);
        if (spawned != 0)
        {
            // After a failed start the pid has no defined value, so it is reset before the child
            // goes, lest the destructor signal some other process. posix_spawn returns its error
            // number, which is why errno isn't read here.
            _child->pid = -1;
            _child.reset();
            return fail(program.string() + " did not start: " + std::strerror(spawned));
        }
    }
    if (!_child)
        return fail("no program runs");
    // Its errors are read as they come, so a full pipe never holds it up.
    _child->readError();
    int status = 0;
    // Answers 0 while the program still runs. The starting pass comes through here as well, so a
    // very quick program can end its command in that same pass.
    const pid_t ended = ::waitpid(_child->pid, &status, WNOHANG);
    if (ended == 0)
    {
        if (wallNow() - _child->startWall <= Child::kLimitSeconds)
            return false;
        _child.reset();
        return fail("it did not end within 120 s (killed)");
    }
    // The process has been reaped and its number may be given to another, so the destructor must
    // not kill it. The second read picks up what was written between the first read and the end.
    _child->pid = -1;
    _child->readError();
    std::string said = _child->errorText;
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r'))
        said.pop_back();
    // The text was copied out before this, as it goes with the child.
    _child.reset();
    if (ended > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    const std::string how = ended < 0             ? std::string("could not be waited for")
                            : WIFEXITED(status) ? "exited " + std::to_string(WEXITSTATUS(status))
                                                : "ended by signal " + std::to_string(WTERMSIG(status));
    return fail("it " + how + (said.empty() ? std::string() : ": " + said));
}

bool ShellUiRunner::openScreen(const Kit::UiCommand& c)
{
    std::string error;
    std::shared_ptr<Kit::ViewController> screen = Kit::ClassRegistry::shared().makeController(c.text, &error);
    if (!screen)
        return fail(error.empty() ? "no screen class " + c.text : error);
    if (Kit::Bundle::main().pathForResource(c.nib, "kqx").empty())
        return fail("no nib " + c.nib + ".kqx in the interface bundle");
    screen->setNibName(c.nib);
    // Asking for the view before the push brings out a nib error while the screen is not yet on
    // the stack, and the command fails without touching the navigation.
    screen->view();
    if (!screen->nibError().empty())
        return fail(screen->nibError());
    return _navigation.pushViewController(screen, true) || fail("the navigation controller refused the screen");
}
#else
// Programs and screens by name are a test's: a build without tests has neither.
bool ShellUiRunner::runProgram(const Kit::UiCommand&, bool) { return fail("run is not in this build (test builds only)"); }

bool ShellUiRunner::openScreen(const Kit::UiCommand&) { return fail("open is not in this build (test builds only)"); }
#endif

ShellUiRunner::Step ShellUiRunner::step()
{
    if (!_script)
        return Step::kFinished;
    if (_failing)
    {
        // The failure's picture, then the end.
        Capture picture;
        if (_capture(false, &picture) || wallNow() - _startWall > kShotWaitSeconds)
        {
            std::string problem;
            const fs::path png = _file.string() + ".failure.png";
            // The width stays 0 when the wait ran out with no picture; then no file is written,
            // and the run ends as failed all the same.
            if (picture.width > 0 && writePng(png, picture, problem))
                fprintf(stderr, "%s: the window then: %s\n", kShell, png.c_str());
            return Step::kFailed;
        }
        return Step::kRunning;
    }
    // A held tap lifts before anything else runs (bounded: a game that stopped ends it too).
    if (_holdUntil >= 0)
    {
        // The limit is in kit time from the start of the tap command, since a game that runs no
        // more passes would hold the touch for good.
        if (_game.passes() < _holdUntil && _loop.now() - _startKit <= kWaitSeconds)
            return Step::kRunning;
        _window.touchEnded(kScriptTouch, _holdAt);
        _holdUntil = -1;
    }
    if (_next >= _script->commands.size())
        return Step::kFinished;
    if (run(_script->commands[_next]) && _failure.empty())
    {
        ++_next;
        _started = false;
        // After a final tap that is still held the answer stays kRunning, so that a later pass can
        // lift the touch before the script is called finished.
        return _next >= _script->commands.size() && _holdUntil < 0 ? Step::kFinished : Step::kRunning;
    }
    if (_failure.empty())
        return Step::kRunning;
    fprintf(stderr, "%s: %s\n", kShell, _failure.c_str());
    std::string problem;
    const fs::path json = _file.string() + ".failure.json";
    // Written in the pass of the failure, before the tree can change, whereas the picture has to
    // wait for the render thread. A dump that can't be written is passed over, as the script's own
    // failure has been printed already.
    if (writeDump(json, problem))
        fprintf(stderr, "%s: the view tree then: %s\n", kShell, json.c_str());
    _failing = true;
    // The failing command may have been a screenshot, so its request is dropped and a new one
    // made; _failing keeps awaitsPicture() true from here on.
    _shotAsked = false;
    _capture(true, nullptr);
    _startWall = wallNow();
    return Step::kRunning;
}

} // namespace Vyx::App
