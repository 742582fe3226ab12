// The shell's social dialogs as the player answers them: the login and permission questions
// as the delegate's Yes/No pop-up, Yes asking the in-process provider, No cancelling.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/online/FacebookConnect.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/foundation/Bundle.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/kit/foundation/UserDefaults.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/kit/view/Label.h"
#include "interface/kit/view/Window.h"
#include "interface/shell/AppDelegate.h"
#include "interface/shell/ShellPopUps.h"
#include "interface/shell/SocialDialogs.h"
#include "online/zqtest/zqTestProviderServer.h"

using namespace Vyx::Shell;
namespace Kit = Vyx::Kit;
namespace fs = std::filesystem;

namespace {

constexpr const char* kAppKey = "0123456789abcdef0123456789abcdef";
constexpr uint64_t kUser = 4242;

struct Heard : vxs::SessionDelegate, vxs::DialogDelegate
{
    void sessionDidLogin(uint64_t) override { ++logins; }
    void sessionDidNotLogin(const std::string&) override { ++refusals; }
    void dialogDidSucceed() override { ++granted; }
    void dialogDidCancel() override { ++cancelled; }
    int logins = 0, refusals = 0, granted = 0, cancelled = 0;
};

// The player in front of the window: the delegate over pop-up nibs made in code, the dialog
// host over it, a session and the provider.
struct SocialDialogRun : ::testing::Test
{
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("vyx_social_dialogs_" + std::to_string(::getpid()));
        fs::create_directories(dir / "en.lproj");
        std::ofstream(dir / "en.lproj" / "Localizable.strings")
            << "\"POPUP_socialLogIn\" = \"Log in to share?\";\n\"POPUP_socialPermission\" = \"Let the game post?\";\n";
        Kit::Bundle::installMain(&bundle);
        ASSERT_TRUE(provider.start(0));
        provider.addApp(kAppKey, kUser);
        delegate.didFinishLaunching(window, nullptr, nullptr, nullptr, nullptr);
        sessionHolder = std::make_unique<vxs::Session>(config());
        session().addDelegate(&heard);
    }
    void TearDown() override
    {
        session().removeDelegate(&heard);
        sessionHolder.reset();
        provider.stop();
        Kit::Bundle::installMain(nullptr);
        fs::remove_all(dir);
    }
    AppDelegate::Hooks hooks()
    {
        AppDelegate::Hooks h;
        h.post = [](const Vyx::Game::ObjectMessage&) {};
        h.block = [](int32_t) {};
        h.loadNib = [this](const std::string& nib) {
            AppDelegate::NibParts parts;
            if (noNibs || nib != "PopUpYesNo")
                return parts;
            parts.root = std::make_shared<Kit::View>(Kit::Rect(0, 0, 320, 480));
            parts.popUpLabel = std::make_shared<Kit::Label>(Kit::Rect(0, 0, 200, 40));
            parts.popUpYesButton = std::make_shared<Kit::Button>(Kit::Rect(0, 50, 100, 40));
            parts.popUpNoButton = std::make_shared<Kit::Button>(Kit::Rect(100, 50, 100, 40));
            for (const auto& v : std::vector<std::shared_ptr<Kit::View>>{parts.popUpLabel, parts.popUpYesButton,
                                                                         parts.popUpNoButton})
                parts.root->addSubview(v);
            return shown = parts;
        };
        h.playSelectSound = [this] { ++sounds; };
        return h;
    }
    vxs::Config config()
    {
        vxs::Config c;
        c.baseUrl = provider.baseUrl();
        c.appKey = kAppKey;
        c.post = [this](std::function<void()> work) { loop.queue().post(std::move(work)); };
        return c;
    }
    vxs::Session& session() { return *sessionHolder; }
    template <class Done>
    bool runUntil(Done done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end)
                return false;
            loop.runPass();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    // Taps a button of the shown pop-up, as the player would.
    void tap(const std::shared_ptr<Kit::Button>& button)
    {
        ASSERT_TRUE(delegate.isPopUpShown());
        ASSERT_NE(button, nullptr);
        button->sendActions(Kit::kTouchUpInside);
    }

    fs::path dir;
    Kit::Bundle bundle{(fs::temp_directory_path() / ("vyx_social_dialogs_" + std::to_string(::getpid()))).string()};
    Kit::RunLoop loop{Kit::KitClock::Mode::Virtual};
    bool noNibs = false;
    int sounds = 0;
    AppDelegate::NibParts shown;
    AppDelegate delegate{loop, hooks()};
    Kit::Window window{Kit::Rect(0, 0, 320, 480)};
    zqtest::ProviderServer provider;
    SocialDialogs dialogs{delegate, loop};
    std::unique_ptr<vxs::Session> sessionHolder; // made once the provider has its port
    Heard heard;
};

} // namespace

TEST_F(SocialDialogRun, YesLogsInThroughTheProviderNoCancels)
{
    session().loginDialog(dialogs);
    ASSERT_TRUE(delegate.isPopUpShown());
    EXPECT_EQ(shown.popUpLabel->text(), "Log in to share?");
    tap(shown.popUpNoButton);
    EXPECT_FALSE(delegate.isPopUpShown());
    EXPECT_EQ(sounds, 1);
    EXPECT_EQ(heard.refusals, 1);
    EXPECT_TRUE(provider.authorizations().empty()); // No asks nothing of the provider
    EXPECT_FALSE(dialogs.isOpen());

    session().loginDialog(dialogs);
    tap(shown.popUpYesButton);
    EXPECT_FALSE(delegate.isPopUpShown());
    EXPECT_EQ(sounds, 2);
    ASSERT_TRUE(runUntil([&] { return heard.logins == 1; }));
    EXPECT_TRUE(session().isConnected());
    EXPECT_EQ(session().userId(), kUser);
    EXPECT_FALSE(session().hasPermission("publish_stream"));

    // The permission dialog asks its own question; Yes grants it.
    session().permissionDialog(dialogs, "publish_stream", &heard);
    ASSERT_TRUE(delegate.isPopUpShown());
    EXPECT_EQ(shown.popUpLabel->text(), "Let the game post?");
    tap(shown.popUpYesButton);
    ASSERT_TRUE(runUntil([&] { return heard.granted == 1; }));
    EXPECT_TRUE(session().hasPermission("publish_stream"));
    EXPECT_EQ(provider.authorizations(), (std::vector<std::string>{"", "publish_stream"}));
}

TEST_F(SocialDialogRun, ADialogThatCannotBeAnsweredIsCancelledAtOnce)
{
    std::vector<std::string> answers;
    auto record = [&](const std::string& a) { answers.push_back(a.empty() ? "cancelled" : a); };
    // A second dialog while one is shown: the first keeps the pop-up, the second is cancelled.
    dialogs.open(provider.baseUrl() + "/oauth/authorize?scope=x", record);
    ASSERT_TRUE(delegate.isPopUpShown());
    dialogs.open(provider.baseUrl() + "/oauth/authorize", record);
    EXPECT_EQ(answers, std::vector<std::string>{"cancelled"});
    EXPECT_EQ(shown.popUpLabel->text(), "Let the game post?");
    tap(shown.popUpNoButton);
    EXPECT_EQ(answers, (std::vector<std::string>{"cancelled", "cancelled"}));
    // Not a web address: nothing is shown or asked.
    answers.clear();
    dialogs.open("file:///etc/passwd", record);
    EXPECT_FALSE(delegate.isPopUpShown());
    // No pop-up can be shown (its nib does not load): cancelled, not left waiting.
    noNibs = true;
    dialogs.open(provider.baseUrl() + "/oauth/authorize", record);
    EXPECT_FALSE(dialogs.isOpen());
    EXPECT_EQ(answers, (std::vector<std::string>{"cancelled", "cancelled"}));
    // Yes on a provider page that does not redirect (an unknown application): cancelled.
    noNibs = false;
    session().loginDialog(dialogs); // the session's own address, with the key the provider knows
    tap(shown.popUpYesButton);
    ASSERT_TRUE(runUntil([&] { return heard.logins == 1; }));
    dialogs.open(provider.baseUrl() + "/oauth/authorize?client_id=nobody&redirect_uri=x", record);
    tap(shown.popUpYesButton);
    ASSERT_TRUE(runUntil([&] { return answers.size() == 3; }));
    EXPECT_EQ(answers.back(), "cancelled");
    EXPECT_EQ(provider.authorizations().size(), 1u);
}

// The wrapper's login through the shell: the login question, then the publishing one.
TEST_F(SocialDialogRun, TheWrappersDialogLoginAsksThePublishingPermissionNext)
{
    const fs::path keys = dir / "keys";
    fs::create_directories(keys);
    Vyx::Game::SocialSettings s;
    s.providerUrl = provider.baseUrl();
    s.appKey = kAppKey;
    s.keyFolder = keys.string();
    s.dialogs = &dialogs;
    s.runLoop = &loop;
    Vyx::Game::FacebookConnect* fb = Vyx::Game::FacebookConnect::instance();
    fb->configure(s);
    fb->startSession();
    fb->launchLogInDialog();
    EXPECT_EQ(shown.popUpLabel->text(), "Log in to share?");
    tap(shown.popUpYesButton);
    ASSERT_TRUE(runUntil([&] { return delegate.isPopUpShown(); }));
    EXPECT_EQ(shown.popUpLabel->text(), "Let the game post?");
    tap(shown.popUpYesButton);
    EXPECT_TRUE(runUntil([&] { return fb->session()->hasPermission("publish_stream"); }));
    EXPECT_TRUE(fb->isConnected());
    Vyx::Game::FacebookConnect::destroy();
}

// The shell's pop-up host hands the wrapper its dialogs while it lives, and takes them back.
TEST_F(SocialDialogRun, TheShellsPopUpHostLendsTheWrapperItsDialogs)
{
    Vyx::Game::FacebookConnect* fb = Vyx::Game::FacebookConnect::instance();
    {
        ShellPopUps noLoop(delegate); // no main run loop installed: nothing lent
        EXPECT_EQ(noLoop.socialDialogs(), nullptr);
        EXPECT_EQ(fb->settings().dialogs, nullptr);
    }
    Kit::ScopedMainRunLoop main(loop);
    {
        ShellPopUps popUps(delegate);
        ASSERT_NE(popUps.socialDialogs(), nullptr);
        EXPECT_EQ(fb->settings().dialogs, popUps.socialDialogs());
    }
    EXPECT_EQ(fb->settings().dialogs, nullptr);
    Vyx::Game::FacebookConnect::destroy();
}

// The delegate's social session: started at launch, resumed from the sealed one an earlier run
// left, and started again when the lobby connection comes up on the game thread.
TEST_F(SocialDialogRun, TheLaunchResumesTheSealedSessionAndTheConnectionStartsItAgain)
{
    Vyx::Game::SocialSettings s;
    s.providerUrl = provider.baseUrl();
    s.appKey = kAppKey;
    s.keyFolder = (dir / "keys").string();
    fs::create_directories(s.keyFolder);
    s.dialogs = &dialogs;
    s.runLoop = &loop;
    Vyx::Game::FacebookConnect* fb = Vyx::Game::FacebookConnect::instance();
    fb->configure(s);
    {
        AppDelegate first(loop, hooks());
        first.didFinishLaunching(window, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(fb->session(), nullptr);
        EXPECT_FALSE(fb->isConnected());
        fb->launchLogInDialog();
        tap(shown.popUpYesButton);
        ASSERT_TRUE(runUntil([&] { return delegate.isPopUpShown() || first.isPopUpShown(); }));
        tap(shown.popUpYesButton);
        ASSERT_TRUE(runUntil([&] { return fb->isConnected(); }));
        first.willTerminate();
    }
    Vyx::Game::FacebookConnect::destroy();

    // The next run: the session is resumed at launch, with no dialog.
    fb = Vyx::Game::FacebookConnect::instance();
    fb->configure(s);
    AppDelegate next(loop, hooks());
    next.didFinishLaunching(window, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(fb->isConnected());
    EXPECT_FALSE(next.isPopUpShown());
    fb->setSession(nullptr); // so that a session seen next is the connection's

    std::thread([] { Kit::NotificationCentre::defaultCentre().post("OrbweaveConnected"); }).join();
    EXPECT_EQ(fb->session(), nullptr); // the game thread's notice waits for the main thread
    loop.queue().drain();
    ASSERT_NE(fb->session(), nullptr);
    EXPECT_TRUE(fb->isConnected());
    next.willTerminate();
    Vyx::Game::FacebookConnect::destroy();
}

// The shipped program has no key: neither the launch nor the connection makes a session or
// contacts the provider.
TEST_F(SocialDialogRun, AnEmptyKeyMakesNoSessionAtLaunchOrConnection)
{
    Kit::UserDefaults defaults(dir.string());
    Vyx::Game::SocialSettings base;
    base.runLoop = &loop;
    Vyx::Game::FacebookConnect* fb = Vyx::Game::FacebookConnect::instance();
    fb->configure(Vyx::Game::readSocialDefaults(defaults, base));
    EXPECT_EQ(fb->settings().appKey, "");
    EXPECT_EQ(fb->settings().runLoop, &loop);
    const size_t calls = provider.callCount();
    AppDelegate launched(loop, hooks());
    launched.didFinishLaunching(window, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(fb->session(), nullptr);
    Kit::NotificationCentre::defaultCentre().post("OrbweaveConnected");
    loop.queue().drain();
    EXPECT_EQ(fb->session(), nullptr);
    EXPECT_FALSE(fb->isConnected());
    EXPECT_EQ(provider.callCount(), calls);
    launched.willTerminate();
    Vyx::Game::FacebookConnect::destroy();
}

// The key and the provider's address come from the user defaults, the rest kept.
TEST_F(SocialDialogRun, TheSocialSettingsAreUserDefaults)
{
    Kit::UserDefaults defaults(dir.string());
    defaults.set(Vyx::Game::kSocialAppKeyDefault, std::string(kAppKey));
    defaults.set(Vyx::Game::kSocialProviderDefault, provider.baseUrl());
    Vyx::Game::SocialSettings base;
    base.dialogs = &dialogs;
    const Vyx::Game::SocialSettings read = Vyx::Game::readSocialDefaults(defaults, base);
    EXPECT_EQ(read.appKey, kAppKey);
    EXPECT_EQ(read.providerUrl, provider.baseUrl());
    EXPECT_EQ(read.dialogs, &dialogs);
}

// Another pop-up shown over the dialog closes it unanswered: the dialog is cancelled, not left
// waiting (which would refuse every later dialog); a dialog opened from a No answer stays open.
TEST_F(SocialDialogRun, ADialogClosedByAnotherPopUpIsCancelled)
{
    std::vector<std::string> answers;
    auto record = [&](const std::string& a) { answers.push_back(a.empty() ? "cancelled" : a); };
    dialogs.open(provider.baseUrl() + "/oauth/authorize", record);
    ASSERT_TRUE(dialogs.isOpen());
    delegate.showYesNoPopUp("Something else?", [] {}, [] {});
    loop.runPass();
    EXPECT_EQ(answers, std::vector<std::string>{"cancelled"});
    EXPECT_FALSE(dialogs.isOpen());
    delegate.closePopUp();

    dialogs.open(provider.baseUrl() + "/oauth/authorize", [&](const std::string& a) {
        record(a);
        dialogs.open(provider.baseUrl() + "/oauth/authorize?scope=x", record);
    });
    ASSERT_TRUE(delegate.isPopUpShown());
    EXPECT_EQ(shown.popUpLabel->text(), "Log in to share?");
    tap(shown.popUpNoButton);
    loop.runPass();
    EXPECT_EQ(answers, (std::vector<std::string>{"cancelled", "cancelled"}));
    EXPECT_TRUE(dialogs.isOpen());
    EXPECT_EQ(shown.popUpLabel->text(), "Let the game post?");
    tap(shown.popUpNoButton);
    EXPECT_EQ(answers.size(), 3u);
    EXPECT_FALSE(dialogs.isOpen());
}
