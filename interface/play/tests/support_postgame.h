/*
 * Puts a recording function behind each service the play screens ask for, so a test can drive real
 * controllers and read back what they asked, in order, as strings. The constructor installs the
 * bundle and the hooks before it shows the navigation controller, and the destructor empties the
 * stack before it resets them. Events from the game enter through game(), which posts a
 * notification, and answers to pop-ups are given by calling the stored actions. The hooks are
 * process-wide and capture the stage, so only one stage may live at a time.
 */
#pragma once
// The pause overlay's and the results screens' stage: a navigation controller in a window over
// the sample data folder's interface bundle, on a virtual kit clock, with every ask of the game,
// the bridge, the sounds and the delegate recorded.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/system/kqCore.h"
#include "engine/core/system/tests/support_core_use.h"
#include "game/core/Object.h"
#include "game/data/SoundData.h"
#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/foundation/Bundle.h"
#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/view/Window.h"
#include "interface/play/PauseViewController.h"
#include "interface/play/PlayScreens.h"
#include "interface/shell/frontend/FrontEnd.h"
#include "interface/shell/tests/support_screen_stage.h"
#include "interface/shell/widgets/CommonViews.h"
#include "interface/shell/widgets/ShellImages.h"
#include "interface/shell/widgets/VQViewController.h"

namespace Vyx::Play::Test {

// A screen made by a class name the play flow looks for on the stack.
template <int N> class NamedScreen : public Shell::VQViewController
{
public:
    explicit NamedScreen(std::string name = "") : _name(std::move(name)) {}
    // The pointer leads into _name, so it is good only while this screen lives.
    const char* className() const override { return _name.c_str(); }

private:
    std::string _name;
};
using Named = NamedScreen<0>;

// The Core, up before the stage and down after it.
struct PlayCore
{
    Core::Test::CoreUse core;
};

// Bases are built in the order listed and destroyed in reverse, so PlayCore has to stay first for
// the Core to outlive the window and its screens.
struct PlayStage : PlayCore, Shell::Test::ScreenStage
{
    // Every ask in order: "post 0,10", "mode 1", "notify showLoadingScreen", "load wait",
    // "save nowait", "sound _UISelect", "ok TEXT", "yesno TEXT", "close", "warning".
    std::vector<std::string> calls;
    std::mutex postLock; // the game thread's handlers post too
    // The actions of the pop-up shown last, kept and not run; a test calls one to press that
    // button. A new pop-up of the same kind replaces them.
    std::function<void()> yes, no, ok;
    // What the screens read as the current mode: set by startMode, or by a test directly, as for a
    // "newGameModeLoaded" that arrives in mode 2.
    int32_t threadMode = 0;
    bool soundUp = true, programmable = true, memoryLow = false;
    // Ids of observers a test has added to the default centre; the destructor removes them.
    std::vector<int32_t> observers;

    PlayStage() : Shell::Test::ScreenStage(std::make_shared<Named>("MainMenuViewController"))
    {
        Kit::Bundle::installMain(&bundle);
        Shell::forgetNamedImages();
        Shell::registerCommonViewClasses();
        registerPlayClasses();
        Shell::VQViewController::Services& s = Shell::VQViewController::services();
        s.post = [this](const Game::ObjectMessage& m) {
            std::lock_guard<std::mutex> hold(postLock);
            // Type 0 with value 10 gives "post 0,10"; a non-null mpData adds its pointer value as
            // a third number.
            calls.push_back("post " + std::to_string(m.mType) + "," + std::to_string(m.mValue) +
                            (m.mpData ? "," + std::to_string(reinterpret_cast<intptr_t>(m.mpData)) : ""));
        };
        s.playBackSound = [] {};
        s.setRenderEnabled = [](bool) {};
        // Every menu name is answered with -1.
        s.menuEnum = [](const std::string&) { return -1; };
        PlayFlowHost& h = playFlow();
        // No game is started: the mode is only noted and then reported back by threadMode.
        h.startMode = [this](int32_t mode) {
            threadMode = mode;
            calls.push_back("mode " + std::to_string(mode));
        };
        h.threadMode = [this] { return threadMode; };
        h.notify = [this](const std::string& name) {
            // Recorded before it is posted, so the entry stands ahead of anything the observers
            // record in answer.
            calls.push_back("notify " + name);
            Kit::NotificationCentre::defaultCentre().post(name);
        };
        h.loadGameData = [this](bool wait) { calls.push_back(wait ? "load wait" : "load nowait"); };
        h.saveOnSongComplete = [this](bool wait) { calls.push_back(wait ? "save wait" : "save nowait"); };
        h.playSound = [this](PlayFlowHost::SoundField f) { calls.push_back("sound " + soundName(f)); };
        h.stopSound = [this](PlayFlowHost::SoundField f) { calls.push_back("stop " + soundName(f)); };
        h.loadSoundSet = [this](int32_t set) { calls.push_back("set " + std::to_string(set)); };
        h.soundSystemUp = [this] { return soundUp; };
        h.programmablePipeline = [this] { return programmable; };
        h.memoryLow = [this] { return memoryLow; };
        h.memoryWarning = [this] { calls.push_back("warning"); };
        h.updateDebugButtonStatus = [this] { calls.push_back("debug status"); };
        h.showOkPopUp = [this](const std::string& text, std::function<void()> action) {
            calls.push_back("ok " + text);
            ok = std::move(action);
        };
        h.showYesNoPopUp = [this](const std::string& text, std::function<void()> y, std::function<void()> n) {
            calls.push_back("yesno " + text);
            yes = std::move(y);
            no = std::move(n);
        };
        h.closePopUp = [this] { calls.push_back("close"); };
        // Comes after the hooks, so that whatever the first screen asks for while appearing
        // reaches them. Such entries stay in calls until the first take().
        Kit::setRootViewController(window, navigation);
        passes(2);
    }
    ~PlayStage()
    {
        for (int32_t id : observers)
            Kit::NotificationCentre::defaultCentre().removeObserver(id);
        // The screens under test leave the stack while the hooks are still installed, and the
        // passes let their departure finish. Resetting first would send their last asks to
        // something other than this stage.
        navigation->setViewControllers({std::make_shared<Kit::ViewController>()}, false);
        passes(2);
        resetPlayFlow();
        resetPauseCheats();
        Shell::VQViewController::resetServices();
        Shell::forgetNamedImages();
        // The main bundle is a member of this stage, so the pointer to it is withdrawn before the
        // member goes.
        Kit::Bundle::installMain(nullptr);
    }
    PlayStage(const PlayStage&) = delete;
    PlayStage& operator=(const PlayStage&) = delete;

    static std::string soundName(PlayFlowHost::SoundField f);

    // The calls since the last take.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        // The swap leaves calls empty, so the next take() starts from here.
        out.swap(calls);
        return out;
    }
    void game(const std::string& event)
    {
        // Handlers get the event under the "VQgame_message" key. When a second thread calls this
        // in mode 2, "newGameModeLoaded" returns only after the pop, so the main thread has to
        // keep draining its queue meanwhile.
        Kit::NotificationCentre::defaultCentre().post("gameNotifyXcode", nullptr, Kit::UserInfo{{"VQgame_message", event}});
    }
};

// Turns a pointer to a GlobalSounds member back into the member's name by comparing it with each
// entry of the sound list.
inline std::string PlayStage::soundName(PlayFlowHost::SoundField f)
{
// Expands to one test per sound: for the field _UISelect it returns "_UISelect", which playSound
// records as "sound _UISelect". A pointer that matches no entry falls through to "?".
#define VQ_NAME_OF(n)                                                                                                  \
    if (f == &Game::Data::GlobalSounds::n)                                                                             \
        return #n;
    VQ_GLOBAL_SOUNDS(VQ_NAME_OF)
#undef VQ_NAME_OF
    return "?";
}

} // namespace Vyx::Play::Test
