#pragma once
// The sample avatar, made by code over the rig of tools/content/AvatarRig.h: the piece types,
// pieces, both configurations, the pickers and photo-booth shots ("Kqx/Avatar*.kqx",
// "Kqx/PickerPaletteList.kqx"), the skeleton ("Skeletons/AvatarRig.kqz"), the part files
// under "AvatarPartsHigh/" and "AvatarPartsLow/" (boxes per body part, skinned to the rig's
// bones, drawing with "Avatar.avatar"), their colour, index and blend textures under
// "Textures/", and the player's model "Avatars/DefaultAvatar.kqx".
#include <filesystem>
#include <string>

namespace Vyx::Game::Content {

// Writes them under dataRoot (OUT/Data) inside the build's session; false with the reason.
bool writeAvatarContent(const std::filesystem::path& dataRoot, const std::filesystem::path& appFolder,
                        std::string* error);

} // namespace Vyx::Game::Content
