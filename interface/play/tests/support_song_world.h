/*
 * Brings the game's data and services up for a test, puts the play screens on top of them, and
 * takes both down again. The functions the screens call are replaced by lambdas, many of which
 * append to or count in the world's own fields. A test shows a screen, acts on it, lets virtual
 * time pass, then compares those fields and the top of the navigation stack. The services are
 * shared by the whole process, so what construction installs, destruction has to put back.
 */
#pragma once
// The song list's and the set-up's stage: the build's data folder as the game reads it (the
// tuning, the localised texts, the song list, the profile and rock ranks, the mode settings)
// and the screens on a navigation controller in a window over its interface bundle, on a
// virtual kit clock, with the program's asks recorded.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/files/kqFileContext.h"
#include "engine/core/files/kqPathSeam.h"
#include "engine/core/system/kqCore.h"
#include "game/core/FileSystem.h"
#include "game/core/GameRegistration.h"
#include "game/core/GameServices.h"
#include "game/core/ModeManager.h"
#include "game/data/SongList.h"
#include "game/data/SystemData.h"
#include "game/progress/PlayerProgress.h"
#include "game/progress/ProgressServices.h"
#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/foundation/Bundle.h"
#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/view/Window.h"
#include "interface/play/GameSettingViewController.h"
#include "interface/play/PlayOnline.h"
#include "interface/play/PlayScreens.h"
#include "interface/play/SongSelectionViewController.h"
#include "interface/shell/Localization.h"
#include "interface/shell/frontend/FrontEnd.h"
#include "interface/shell/frontend/MainMenu.h"
#include "interface/shell/tests/support_screen_stage.h"
#include "interface/shell/widgets/PrecacheStore.h"
#include "interface/shell/widgets/ShellImages.h"

namespace Vyx::Play::Test {

// A screen standing in for one another issue builds, counted.
class StandInScreen : public Shell::VQViewController
{
public:
    explicit StandInScreen(std::string name) : _name(std::move(name)) {}
    // Returns the name given at construction, so a test can tell by className which screen is on
    // top, just as for a real one. The pointer belongs to _name and lasts as long as the screen.
    const char* className() const override { return _name.c_str(); }

private:
    std::string _name;
};

// The view of that accessibility label under the view (itself included), or null.
inline Kit::View* findLabelled(Kit::View* view, const std::string& label)
{
    if (!view)
        return nullptr;
    // A view is tested before its subviews, and those depth first in their order, so of two views
    // with the same label the first one met on that walk is returned.
    if (view->accessibilityLabel() == label)
        return view;
    for (const std::shared_ptr<Kit::View>& child : view->subviews())
        if (Kit::View* found = findLabelled(child.get(), label))
            return found;
    return nullptr;
}

// The game's data as the screens read it, brought up before the stage and taken down after it.
struct SongGame
{
    struct GameUse
    {
        GameUse()
        {
            // The old context goes before the folder is set, so no instance made under another
            // folder is carried into this run.
            Core::kqFileContext::destroyInstance();
            Core::kqSetFileAppFolder(VQ_SAMPLE_DATA);
            Core::kqCoreRegister(Core::kqCoreHeaderVersion);
            Game::registerGameClasses();
            Game::FileSystem::getInstance().init();
            Game::resetGameServices();
            Game::Data::SystemDataManager::get()->load();
            Shell::loadLocalizedStrings();
            // Made after the services are reset and before create is called, because the next
            // lines dereference progress and ranks through gameServices().
            progress = std::make_unique<Game::Progress::ProgressServices>();
            Game::gameServices().progress->create();
            Game::gameServices().ranks->create();
            Game::ModeSettingsTable::create();
        }
        ~GameUse()
        {
            // Broadly the bring-up backwards: the users of the loaded data go first, ranks before
            // progress, and both are released before the object made for them is reset.
            Game::ModeSettingsTable::destroy();
            Game::gameServices().ranks->release();
            Game::gameServices().progress->release();
            progress.reset();
            // The constructor above does not make the song list. It comes up through getInstance
            // when songs() is first called, and must go while the system data and the file system
            // are still there.
            Game::Data::SongList::destroyInstance();
            Shell::unloadLocalizedStrings();
            Game::Data::SystemDataManager::get()->unload();
            Game::FileSystem::getInstance().shutdown();
            Core::kqCoreUnregister();
            Core::kqFileContext::destroyInstance();
            Core::kqSetFileAppFolder(nullptr);
            Game::resetGameServices();
        }
        // A copy would take the same global data down a second time.
        GameUse(const GameUse&) = delete;
        GameUse& operator=(const GameUse&) = delete;
        std::unique_ptr<Game::Progress::ProgressServices> progress;
    } game;
};

// The order of the bases matters: SongGame is constructed before ScreenStage and destroyed after
// it, so the screens and views of the stage never outlive the data they read.
struct SongWorld : SongGame, Shell::Test::ScreenStage
{
    // The same object is installed as the game's PlayOnline, so a test can change its connection
    // flags while a screen is open and read the brags it received.
    std::shared_ptr<RecordingPlayOnline> online = std::make_shared<RecordingPlayOnline>();
    std::vector<std::string> posted, popUps, sounds;
    // Both run parallel to popUps: entry i holds the answers of pop-up i. A test presses a button
    // by calling the stored function.
    std::vector<std::function<void()>> yesActions, noActions;
    std::vector<int32_t> modes;
    int loadingScreens = 0, uncaches = 0, popUpsClosed = 0;
    bool audioIdle = true;
    // Read at the moment a screen asks, like audioIdle, so a test may change it between two steps.
    uint32_t nextRandom = 0;

    SongWorld()
    {
        Kit::Bundle::installMain(&bundle);
        Shell::forgetNamedImages();
        Shell::registerShellWidgetClasses();
        registerPlayClasses();
        PlayOnline::install(online);
        // These values outlive a world. Setting them back keeps a test's result from depending on
        // which test ran before it.
        SongSelectionViewController::bannerIndex() = 0;
        GameSettingViewController::firstRunPromptShown() = false;
        Shell::launchRequest() = {};
        PlayMenuServices& p = playMenu();
        // The recording lambdas capture this, so the services holding them must be reset before
        // the world's fields are gone, which the destructor does.
        p.playSelectSound = [this] { sounds.push_back("select"); };
        p.playBackSound = [this] { sounds.push_back("back"); };
        p.playStartSound = [this] { sounds.push_back("start"); };
        p.startMode = [this](int32_t mode) { modes.push_back(mode); };
        p.random = [this] { return nextRandom; };
        p.showOkPopUp = [this](const std::string& text, std::function<void()> action) {
            popUps.push_back(text);
            yesActions.push_back(std::move(action));
            // An empty function keeps noActions as long as popUps. Calling it throws
            // std::bad_function_call, as an OK pop-up has no second answer.
            noActions.push_back({});
        };
        p.showYesNoPopUp = [this](const std::string& text, std::function<void()> yes, std::function<void()> no) {
            popUps.push_back(text);
            yesActions.push_back(std::move(yes));
            noActions.push_back(std::move(no));
        };
        p.closePopUp = [this] { ++popUpsClosed; };
        GameSettingServices& g = gameSetting();
        g.setPreviewSong = [](Game::Data::SongDefinition*) {};
        g.songAudioIdle = [this] { return audioIdle; };
        g.isProgrammablePipeline = [] { return true; };
        g.showLoadingScreen = [this] { ++loadingScreens; };
        g.uncacheCommonMenus = [this] { ++uncaches; };
        Shell::VQViewController::Services& s = Shell::VQViewController::services();
        s.post = [this](const Game::ObjectMessage& m) {
            // Type, value and number joined by commas: type 24 with value 0 and number 4 is kept
            // as "24,0,4".
            posted.push_back(std::to_string(m.mType) + "," + std::to_string(m.mValue) + "," + std::to_string(m.number()));
        };
        s.playBackSound = [] {};
        s.setRenderEnabled = [](bool) {};
        s.menuEnum = [](const std::string&) { return -1; };
        Kit::setRootViewController(window, navigation);
        songs(); // the song list loaded before the screens read it
    }
    ~SongWorld()
    {
        // The screens are swapped for a plain controller, and two passes run, while the services
        // are still in place, so a screen that is leaving can still call them.
        navigation->setViewControllers({std::make_shared<Kit::ViewController>()}, false);
        passes(2);
        PlayOnline::install(nullptr);
        resetPlayMenu();
        resetGameSetting();
        Shell::VQViewController::resetServices();
        Shell::forgetNamedImages();
        Kit::Bundle::installMain(nullptr);
    }

    Game::Data::SongList& songs() { return *Game::Data::SongList::getInstance(); }
    // Slot 0 of the table that GameUse creates and destroys, dereferenced without a check.
    Game::ModeSettings& play() { return *Game::ModeSettingsTable::get(0); }
    Game::Progress::PlayerProgress& profile() { return *game.progress->getProgress(); }
    void setBest(int32_t song, int32_t instrument, int32_t difficulty, int32_t stars, int32_t score)
    {
        Game::Data::PersistentData* best = songs().getSong(song)->getPersistentData(instrument, difficulty);
        // Written straight into the song's record. The stars are narrowed to int8_t, so values
        // above 127 do not survive.
        best->_starRank = int8_t(stars), best->_score = score;
    }
    void registerStandIn(const std::string& name)
    {
        Kit::ClassRegistry::shared().registerController(name, [name] { return std::make_shared<StandInScreen>(name); });
    }

    template <class T> std::shared_ptr<T> show(std::shared_ptr<T> screen, const char* nib)
    {
        // The nib name is set before the push, since showing the screen loads its view. The second
        // that passes lets the appearance settle before the caller looks.
        screen->setNibName(nib);
        navigation->pushViewController(screen, false);
        passSeconds(1);
        return screen;
    }
};

} // namespace Vyx::Play::Test
