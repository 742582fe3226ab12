#pragma once
// The game's pop-up host over the application delegate: an OK pop-up shows the localised text
// of its key (the store's, the mailer's and the survey's pop-ups). Main thread.
#include <string>

#include "game/core/PopUpHost.h"

namespace Vyx::Shell {

class AppDelegate;

class ShellPopUps : public Game::PopUpHost
{
public:
    explicit ShellPopUps(AppDelegate& delegate) : _delegate(delegate) {}
    void showOkPopUp(const std::string& textKey, std::function<void()> onClose) override;
    void closePopUp() override;
    // The delegate has no activity alert yet: nothing is shown (the work goes on meanwhile).
    void showActivityAlert(const std::string&, const std::string&) override {}
    void dismissActivityAlert() override {}

private:
    AppDelegate& _delegate;
};

} // namespace Vyx::Shell
