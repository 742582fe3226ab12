#pragma once
// The game's pop-up host over the application delegate: an OK pop-up shows the localised text
// of its key (the store's, the mailer's and the survey's pop-ups). While it lives, the social
// wrapper's login and permission dialogs are the delegate's pop-ups too. Main thread.
#include <memory>
#include <string>

#include "game/core/PopUpHost.h"

namespace Vyx::Shell {

class AppDelegate;
class SocialDialogs;

class ShellPopUps : public Game::PopUpHost
{
public:
    // The social dialogs need the main run loop (installed): without one they stay the
    // wrapper's own (every dialog cancelled).
    explicit ShellPopUps(AppDelegate& delegate);
    ~ShellPopUps() override;
    ShellPopUps(const ShellPopUps&) = delete;
    ShellPopUps& operator=(const ShellPopUps&) = delete;
    void showOkPopUp(const std::string& textKey, std::function<void()> onClose) override;
    void closePopUp() override;
    // The delegate has no activity alert yet: nothing is shown (the work goes on meanwhile).
    void showActivityAlert(const std::string&, const std::string&) override {}
    void dismissActivityAlert() override {}
    // The social wrapper's dialog host; null without a main run loop.
    SocialDialogs* socialDialogs() { return _social.get(); }

private:
    AppDelegate& _delegate;
    std::unique_ptr<SocialDialogs> _social;
};

} // namespace Vyx::Shell
