#pragma once
// The publisher's files the test servers hand out (OUT/Publisher): the store catalogue's banner
// pictures and song previews, made by code from the catalogue's names.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace Vyx::Game::Content {

// The size a banner name is drawn at, by its ending: "_store.png" the store front's page,
// "_featured.png" the featured list's row and the details screen's top, "_songlist.png" the
// song list's banner row. False for any other name.
bool bannerSize(const std::string& name, uint32_t& width, uint32_t& height);

// A banner picture: bands of colour following seed over a shaded ground. False with the
// reason in *error (also for a name bannerSize does not know).
bool writeBanner(const std::string& path, const std::string& name, uint32_t seed, std::string* error);

// A song's level from its preview's name: "nightbus_preview.ogg" gives "nightbus"; empty for
// a name of another shape.
std::string previewLevel(const std::string& name);

// Seconds of a synthesised preview: longer than the 20 s the store plays of one.
inline constexpr int32_t kPreviewLengthMs = 30000;

} // namespace Vyx::Game::Content
