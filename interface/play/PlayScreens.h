#pragma once
// The play-flow screens' registration: each screen's class by the name the main menu, the
// precache store and the results screens make it by.

namespace Vyx::Play {

void registerPlayClasses();

} // namespace Vyx::Play
