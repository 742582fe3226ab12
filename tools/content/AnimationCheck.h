#pragma once
// The data folder check's part for the character animations: the catalogue's data and sets,
// the files they and the menu avatar name, and the names the songs' performer cues play.
#include <functional>
#include <string>
#include <vector>

namespace Vyx::Core { class kqObjectDirectory; }

namespace Vyx::Game::Content {

// Loads a file the `from` file names (null and a problem when it is missing or does not load).
using NeedFile = std::function<Core::kqObjectDirectory*(const std::string& from, const std::string& path, const char* why)>;
using ReportProblem = std::function<void(const std::string& file, const std::string& what)>;

// The animation names the menu avatar plays (both genders' tables and its move animation).
std::vector<std::string> menuAnimationNames();

// An animation file's problem ("" when none): it holds an AnimationInfo whose skeletal
// animation has keys and tracks, each on a bone of the sample skeleton.
std::string animationFileProblem(Core::kqObjectDirectory* d);

// The catalogue (when the data folder has one), every file its data name for either gender
// and every menu animation; each cue file's events must name a datum of the catalogue.
void checkAnimations(const NeedFile& need, const ReportProblem& problem, const std::vector<std::string>& cueFiles);

} // namespace Vyx::Game::Content
