#pragma once
// The shell's pop-ups as the game's managers reach them (the store, the mailer, the media
// survey): an OK pop-up with a localised text, and the buttonless alert with a spinner shown
// while a survey is collected. The shell supplies the real one; tests record the calls.
#include <functional>
#include <string>

namespace Vyx::Game {

class PopUpHost
{
public:
    virtual ~PopUpHost() = default;
    // An OK pop-up showing the localised text of textKey; onClose runs when the player
    // closes it (the manager's own close action).
    virtual void showOkPopUp(const std::string& textKey, std::function<void()> onClose) = 0;
    virtual void closePopUp() = 0;
    // An alert with the localised title and message, no buttons and a large spinner.
    virtual void showActivityAlert(const std::string& titleKey, const std::string& messageKey) = 0;
    virtual void dismissActivityAlert() = 0;
};

// No shell: nothing is shown; an OK pop-up's close action runs at once, so a manager waiting
// on it is not left waiting.
class NullPopUpHost : public PopUpHost
{
public:
    void showOkPopUp(const std::string&, std::function<void()> onClose) override
    {
        if (onClose)
            onClose();
    }
    void closePopUp() override {}
    void showActivityAlert(const std::string&, const std::string&) override {}
    void dismissActivityAlert() override {}
};

} // namespace Vyx::Game
