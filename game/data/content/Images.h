#pragma once
// Images the build makes for the names the sample data holds (icons, banners): small PNG
// files of our own, so the content needs no drawn art.
#include <cstdint>
#include <string>

namespace Vyx::Game::Content {

// A 32 x 32 RGBA picture whose colours follow seed; false with the reason in *error.
bool writeImage(const std::string& path, uint32_t seed, std::string* error);

} // namespace Vyx::Game::Content
