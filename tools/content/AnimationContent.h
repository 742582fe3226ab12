#pragma once
// The performer's and the menu avatar's character animations: the catalogue
// "Kqx/AnimationData.kqx" (every datum and set the performer reads, the charts' event names
// among them) and one keyframed file "Animations/<name>.kqz" per animation, every track on a
// bone of the sample skeleton (AvatarRig.h). The menu avatar's names come from its own tables.
#include <filesystem>
#include <string>

#include "tools/content/AnimationCheck.h"

namespace Vyx::Game::Content {

inline constexpr const char* kAnimationCatalogue = "Kqx/AnimationData.kqx";

// Writes the catalogue and each animation as its object-file source ("<file>.kqz.kqx") under
// dataRoot; the build converts the sources with the others. False with the reason in error.
bool writeAnimationSources(const std::filesystem::path& dataRoot, std::string* error);

} // namespace Vyx::Game::Content
