#pragma once
// The UI script's runner against the live shell: one step a main-loop pass, a command at a
// time (drags and waits over several passes). A failure names the script's file and line,
// and leaves a dump and a screenshot beside the script (FILE.failure.json, .png).
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "app/WindowCapture.h"
#include "interface/kit/base/KitGeometry.h"
#include "interface/kit/script/UiScript.h"
#include "interface/kit/script/ViewDump.h"

namespace Vyx::Kit {
class NavigationController;
class RunLoop;
class View;
class Window;
} // namespace Vyx::Kit

namespace Vyx::Shell {
class AppDelegate;
}

namespace Vyx::App {

// A view's label: its accessibility label, else its title, else its text.
std::string uiLabel(const Kit::View& view);
// Each shown view's text drawn alone as the kit draws it on the screen, a PNG of its inked
// pixels' box beside the dump (DUMP's stem + ".text-N.png"), by view; empty with the problem
// named when a picture cannot be written.
std::map<const Kit::View*, Kit::ViewDumpNode::Alone> drawTextsAlone(Kit::Window& window,
                                                                    const std::filesystem::path& dump,
                                                                    std::string& problem);
// The view tree as the dump writes it, with the views' texts drawn alone when given.
Kit::ViewDump uiDump(Kit::Window& window, const Kit::NavigationController& navigation,
                     const std::map<const Kit::View*, Kit::ViewDumpNode::Alone>* alone = nullptr);

class ShellUiRunner
{
public:
    enum class Step
    {
        kRunning,
        kFinished,
        kFailed,
    };
    // The render thread's capture: asked (true: start one; answers false), then polled
    // (false) until it answers true with the picture.
    using Capturer = std::function<bool(bool ask, Capture* out)>;
    static constexpr double kWaitSeconds = 10;      // kit clock
    static constexpr double kShotWaitSeconds = 10;  // wall clock: the render thread's swaps

    ShellUiRunner(const Kit::UiScript* script, std::filesystem::path file, Kit::Window& window,
                  Kit::NavigationController& navigation, Shell::AppDelegate& delegate, Kit::RunLoop& loop,
                  std::atomic<int64_t>& presented, Capturer capture);
    ~ShellUiRunner();
    bool active() const { return _script != nullptr; }
    // A picture is awaited: a virtual kit clock stands still meanwhile, so the picture is of
    // the moment it was asked for.
    bool awaitsPicture() const { return _shotAsked || _failing; }
    Step step();

    // The game's side, for `wait song` and a tap on the in-game touch view: the song time in
    // ms (false while no song plays) and the count of game passes run. Either may be unset.
    struct Game
    {
        std::function<bool(int32_t& songMs)> songTime;
        std::function<int64_t()> passes;
    };
    void setGame(Game game) { _game = std::move(game); }
    // Game passes a tap on the in-game touch view is held for.
    static constexpr int64_t kInputHoldPasses = 2;

private:
    // True when the command is done; false to come back next pass. Failures set _failure.
    bool run(const Kit::UiCommand& c);
    bool fail(const std::string& what);
    bool tap(Kit::Point at, Kit::View* hit);
    Kit::View* findLabelled(const std::string& label) const;
    bool shot(const std::filesystem::path& file);
    bool writeDump(const std::filesystem::path& file, std::string& problem, bool texts = false);
    int64_t seen(const std::string& name);
    // `run` and `open` (test builds only).
    bool runProgram(const Kit::UiCommand& c, bool first);
    bool openScreen(const Kit::UiCommand& c);

    const Kit::UiScript* _script;
    std::filesystem::path _file;
    Kit::Window& _window;
    Kit::NavigationController& _navigation;
    Shell::AppDelegate& _delegate;
    Kit::RunLoop& _loop;
    std::atomic<int64_t>& _presented;
    Capturer _capture;
    size_t _next = 0;
    bool _started = false; // the current command's first pass is behind it
    double _startKit = 0;
    double _startWall = 0;
    int64_t _seenAtStart = 0;
    int64_t _passesAtStart = 0; // a `wait passes`'s count starts here
    bool _shotAsked = false;
    Game _game;
    int64_t _holdUntil = -1; // a held tap lifts once the game has run this many passes
    Kit::Point _holdAt;
    std::string _failure;
    bool _failing = false;
    std::mutex _lock; // notifications come on any thread
    std::map<std::string, int64_t> _notifications;
    std::vector<int32_t> _observers;
    struct Child; // the program a `run` waits for
    std::unique_ptr<Child> _child;
};

} // namespace Vyx::App
