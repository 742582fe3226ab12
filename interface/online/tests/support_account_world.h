/*
 * Fills the account and front-end service tables with lambdas that record each request, so a test
 * drives a screen and then reads what it asked for. A task starter stores its arguments and
 * returns nextTask, which the test sets beforehand; post then announces the result under the same
 * id. The lambdas capture this, so the world has to stay in place and outlive the screens that
 * call them. The destructor takes the screens down before it resets the tables.
 */
#pragma once
// The community, VELT and account screens' stage: the song world over the sample data with
// the online screens registered, a real credentials record in a private key folder, the
// account services recorded (task starters answering what the test says, today's date
// given), and the presses and typing a player makes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/online/AccountCredentials.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/TextField.h"
#include "interface/kit/foundation/NotificationCentre.h"
#include "interface/online/OnlineScreens.h"
#include "interface/online/community/AccountServices.h"
#include "interface/play/tests/support_song_world.h"
#include "interface/shell/frontend/FrontEnd.h"

namespace Vyx::Online::Test {

struct KeyFolder
{
    std::filesystem::path path;
    KeyFolder()
    {
        // mkdtemp writes the chosen name over the six X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/vyx_account_XXXXXX";
        path = mkdtemp(pattern);
    }
    ~KeyFolder() { std::filesystem::remove_all(path); }
};

// KeyFolder is the first base, so the folder exists before account is built from its path and is
// removed only after account and the song world are gone.
struct AccountWorld : KeyFolder, Play::Test::SongWorld
{
    struct VELTCall
    {
        std::string email, age, password, name;
    };

    // The lambda is called on the spot; it can read path because bases are constructed before
    // members.
    Game::AccountCredentials account{[this] {
        Game::CredentialSettings s;
        s.keyFolder = path.string();
        return s;
    }()};
    // What the starters answer (0: not started) and what they were given.
    uint32_t nextTask = 0;
    // The starter receives plain char pointers; copying them into strings keeps the values
    // readable after the call.
    std::vector<VELTCall> veltCalls;
    std::vector<std::string> calls;
    // Handlers are stored uncalled, so the test decides when a token arrives, and with what text.
    std::vector<std::pair<SocialNetwork, std::function<void(const std::string&)>>> tokenRequests;
    // A fixed day keeps age results independent of the real clock: someone born on 7 March 1990 is
    // 36 on this date.
    CalendarDate today{2026, 6, 15};
    std::vector<std::string> openedUrls, shownPopUps;
    bool urlOpens = true;
    int saves = 0;

    AccountWorld()
    {
        registerOnlineClasses();
        for (const char* name : {"LeaderBoardViewerMainViewController"})
            if (!Kit::ClassRegistry::shared().hasController(name))
                registerStandIn(name);
        AccountServices& s = accountServices();
        s.credentials = [this] { return &account; };
        s.startRegisterVELTAccount = [this](const char* e, const char* a, const char* p, const char* n) {
            veltCalls.push_back({e, a, p, n});
            return nextTask;
        };
        s.startCreateAccount = [this] {
            // The name is read from the credentials when the task starts, so the entry shows
            // whether the screen had stored it by then.
            calls.push_back("create " + std::string(account.getAccountName()));
            return nextTask;
        };
        s.startChangePassword = [this](const char* p) {
            calls.push_back("password " + std::string(p));
            return nextTask;
        };
        s.startRegisterNetwork = [this](SocialNetwork n, const std::string& token) {
            calls.push_back("register " + std::to_string(int(n)) + " " + token);
            return nextTask;
        };
        s.linkToken = [this](SocialNetwork n, std::function<void(const std::string&)> handler) {
            tokenRequests.emplace_back(n, std::move(handler));
        };
        s.login = [this] { calls.push_back("login"); };
        s.disconnect = [this] { calls.push_back("disconnect"); };
        s.saveAccountInfo = [this] { ++saves; };
        s.today = [this] { return today; };
        Shell::FrontEndServices& f = Shell::frontEnd();
        f.openURL = [this](const std::string& url) {
            // The address is recorded even when urlOpens makes the call report failure.
            openedUrls.push_back(url);
            return urlOpens;
        };
        f.showPopUp = [this](std::shared_ptr<Kit::View> view) { shownPopUps.push_back(view->accessibilityLabel()); };
    }
    ~AccountWorld()
    {
        // A blank controller replaces the screens and two passes run while the members and
        // services still exist, so work the screens do on leaving can still call the lambdas.
        navigation->setViewControllers({std::make_shared<Kit::ViewController>()}, false);
        passes(2);
        resetAccountServices();
        Shell::resetFrontEnd();
    }

    Kit::View* find(const std::string& label) const { return Play::Test::findLabelled(top()->view(), label); }
    // The visible one of that label (a page left behind in a hidden view does not count).
    template <class T> T* field(const std::string& label) const { return dynamic_cast<T*>(find(label)); }
    // Touches the centre of the view as a player would. The frame is in the superview's
    // coordinates, so the conversion starts there: origin (10, 20) and size 100 by 40 give (60,
    // 40) before it. A failed assertion leaves only this helper, and the test carries on.
    void press(const std::string& label)
    {
        Kit::View* view = find(label);
        ASSERT_NE(view, nullptr) << label;
        const Kit::Rect f = view->frame();
        const Kit::Point at = view->superview()->convertToWindow({f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2});
        window.touchBegan(1, at);
        window.touchEnded(1, at);
        passSeconds(1);
    }
    // The player's typing: the text, then the field's change event.
    void type(Kit::TextField* field, const std::string& text)
    {
        ASSERT_NE(field, nullptr);
        field->setText(text);
        field->sendActions(Kit::kEditingChanged);
    }
    void endEditing(Kit::TextField* field)
    {
        ASSERT_NE(field, nullptr);
        field->sendActions(Kit::kEditingDidEnd);
    }
    // Zero task and null taskPointer leave their keys out entirely, while messageData is present
    // even when 0. It also runs the loop for a second, so it belongs on the main thread.
    void post(const std::string& name, uint32_t task, void* taskPointer = nullptr, int64_t messageData = 0)
    {
        Kit::UserInfo info;
        if (task)
            info.set("taskId", int64_t(task));
        if (taskPointer)
            info.set("taskPointer", taskPointer);
        info.set("messageData", messageData);
        Kit::NotificationCentre::defaultCentre().post(name, nullptr, info);
        passSeconds(1);
    }
};

} // namespace Vyx::Online::Test
