#pragma once
// The sample slide show, made by code: the front end's looks and each song's (for the
// programmable pipeline, "3GS", and for slide devices), their materials with textures drawn
// here (film scratches, a light leak, a vignette, star-power stripes, a halftone poster), the
// star-power snapshots and the looks of the fixed moments. The looks' keys are the charts'
// light cues and the moments' names.
#include <filesystem>
#include <string>
#include <vector>

namespace Vyx::Game::Content {

// The looks the song files hold: the chart's flash cue, the intro, star power's intro and its
// snapshots (as many as the tuning's _starPowerSlideshowSlideNum), the song's end, the shot.
inline constexpr const char* kSlideFlashLook = "flash";
inline constexpr const char* kSlideStarPowerLooks[] = {"StarPower1", "StarPower2", "StarPower3", "StarPower4"};

// Under dataRoot (OUT/Data), inside the build's session: the front end's pair and, for each
// level (a song's _levelFileNoExtension), the song's two pairs under the name the song mode
// asks for (the level without its first two characters). False with the reason.
bool writeSlideShowContent(const std::filesystem::path& dataRoot, const std::filesystem::path& appFolder,
                           const std::vector<std::string>& levels, std::string* error);

} // namespace Vyx::Game::Content
