/*
 * Shows pop-ups through the application delegate from localisation keys, and lends the social
 * wrapper a dialog host while this object lives. The constructor puts the host into the wrapper's
 * settings and the destructor takes it out, both by copying the settings, changing one pointer and
 * configuring again. Without a main run loop no host is made or installed.
 */
#include "interface/shell/ShellPopUps.h"

#include "game/online/FacebookConnect.h"
#include "interface/kit/runloop/RunLoop.h"
#include "interface/shell/AppDelegate.h"
#include "interface/shell/Localization.h"
#include "interface/shell/SocialDialogs.h"

namespace Vyx::Shell {

ShellPopUps::ShellPopUps(AppDelegate& delegate) : _delegate(delegate)
{
    Kit::RunLoop* loop = Kit::RunLoop::main();
    if (!loop)
        return;
    _social = std::make_unique<SocialDialogs>(delegate, *loop);
    Game::FacebookConnect* social = Game::FacebookConnect::instance();
    if (social->settings().dialogs)
        return; // a host of its own (tests)
    Game::SocialSettings settings = social->settings();
    settings.dialogs = _social.get();
    social->configure(std::move(settings));
}

ShellPopUps::~ShellPopUps()
{
    // The wrapper outlives the shell: it must not keep a host that is gone.
    Game::FacebookConnect* social = Game::FacebookConnect::instance();
    // Only this object's own host is withdrawn: one found at construction, or set since, stays.
    if (_social && social->settings().dialogs == _social.get())
    {
        Game::SocialSettings settings = social->settings();
        settings.dialogs = nullptr;
        social->configure(std::move(settings));
    }
}

void ShellPopUps::showOkPopUp(const std::string& textKey, std::function<void()> onClose)
{
    _delegate.showOkPopUp(localizedString(textKey), std::move(onClose));
}

void ShellPopUps::closePopUp() { _delegate.closePopUp(); }

} // namespace Vyx::Shell
