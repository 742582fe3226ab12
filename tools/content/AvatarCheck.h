#pragma once
// The avatar's files of the data folder, followed as the avatar system reads them: the piece
// types, pieces, configurations, pickers and shots; each configuration's skeleton and default
// animation; each piece's part files (both detail folders) and textures, and the blend layers.
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Vyx::Core {
class kqObjectDirectory;
} // namespace Vyx::Core

namespace Vyx::Game::Content {

// The tables in the order the avatar system loads them (the pieces refer to the types, the
// configurations to the pieces): a check loads these first.
extern const char* const kAvatarTables[5];

// The detail folders of the part files. Both name their files alike, and a loaded file is
// registered by its name: a check reads one folder's parts, lets them go, then the other's.
inline constexpr const char* kAvatarPartFolders[2] = {"AvatarPartsHigh/", "AvatarPartsLow/"};

// The problems as (file below Data, what); `load` reads a file below Data (null when it is
// missing or does not load), `exists` says whether one is there, `unload` lets a loaded one go.
void checkAvatarData(const std::function<Core::kqObjectDirectory*(const std::string&)>& load,
                     const std::function<bool(const std::string&)>& exists,
                     const std::function<void(const std::string&)>& unload,
                     std::vector<std::pair<std::string, std::string>>& problems);

} // namespace Vyx::Game::Content
