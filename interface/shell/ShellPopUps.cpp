#include "interface/shell/ShellPopUps.h"

#include "interface/shell/AppDelegate.h"
#include "interface/shell/Localization.h"

namespace Vyx::Shell {

void ShellPopUps::showOkPopUp(const std::string& textKey, std::function<void()> onClose)
{
    _delegate.showOkPopUp(localizedString(textKey), std::move(onClose));
}

void ShellPopUps::closePopUp() { _delegate.closePopUp(); }

} // namespace Vyx::Shell
