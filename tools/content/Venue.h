#pragma once
// The sample stage, made by code (the catalogue "Kqx/Venues.kqx", "Kqx/CameraData.kqx" and
// the animation events are sources in content/game): the pieces' scene files (boxes with
// normals and two texture coordinate sets under VenueMaterials drawing with "Venue.venue"),
// their textures, the camera sets (the stage's and the menu avatar's photo-booth set), the
// lighting file with its baked lightmap, the movement files the animation events play, the
// avatar lightmap material and the post chain's materials. The layout is
// tools/content/StageLayout.h.
#include <filesystem>
#include <string>

namespace Vyx::Game::Content {

// Writes them under dataRoot (OUT/Data) inside the build's session; false with the reason.
bool writeVenueContent(const std::filesystem::path& dataRoot, const std::filesystem::path& appFolder,
                       std::string* error);

} // namespace Vyx::Game::Content
