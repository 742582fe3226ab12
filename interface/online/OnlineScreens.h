#pragma once
// The online screens' registration: each screen's class by the name the main menu, the store
// and the mail make it by.

namespace Vyx::Online {

void registerOnlineClasses();

} // namespace Vyx::Online
