#pragma once
// The localisation calls of the game code, over the main bundle's "Localizable" table: a key
// without an entry comes back as itself.
#include <string>

#include "game/core/PresentationServices.h"

namespace Vyx::Kit {
class Bundle;
class UserDefaults;
} // namespace Vyx::Kit

namespace Vyx::Shell {

std::string localizedString(const std::string& key);
std::string localizedString(Kit::Bundle& bundle, const std::string& key);

// The localised format with the localised argument in its one %@ or %s; "%%" is a percent
// sign. A format with any other conversion, or with more than one, comes back unexpanded
// and is logged: formats come from data (decision 1342).
std::string localizedFormat(const std::string& formatKey, const std::string& argumentKey);
std::string localizedFormat(Kit::Bundle& bundle, const std::string& formatKey, const std::string& argumentKey);
// The expansion alone; false (format left as it is) when the format is not of that form.
bool expandOneArgument(const std::string& format, const std::string& argument, std::string& out);

// The first entry of "AppleLanguages"; "en" when there is none.
std::string preferredLanguage(const Kit::UserDefaults& defaults);

} // namespace Vyx::Shell

namespace Vyx::Shell {

// The game's localised texts, in the localisation pool: the base file merged with every
// installed content pack's copy. Loaded by the world's start-up and again after the packs
// change; unloaded as the world goes.
constexpr const char* kLocalizedStringsFile = "Localized/en.lproj/Localizable.kqx";
bool loadLocalizedStrings();
void unloadLocalizedStrings();

} // namespace Vyx::Shell
