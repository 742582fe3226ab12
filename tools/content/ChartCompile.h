#pragma once
// A chart source compiled into the game's chart and event files, and the one way the tool
// writes a platform file of the session's application folder.
#include <filesystem>
#include <string>

#include "game/data/ChartSource.h"

namespace Vyx::Core { class kqObjectDirectory; }

namespace Vyx::Game::Content {

// A platform file under the running session's application folder (its folders made); false
// with the reason in error.
bool writeKqz(Core::kqObjectDirectory* d, const std::filesystem::path& path, std::string& error);

// The chart files of one song under dataRoot ("Audio/KQZ/<level>..."), inside a session whose
// application folder holds dataRoot. False with the reason in error.
bool compileChart(const ChartSource& c, const std::filesystem::path& dataRoot, std::string& error);

} // namespace Vyx::Game::Content
