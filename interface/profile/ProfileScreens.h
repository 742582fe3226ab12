#pragma once
// The profile screens' registration: each screen's class by the name the main menu and the
// profile hub make it by.

namespace Vyx::Profile {

void registerProfileClasses();

} // namespace Vyx::Profile
