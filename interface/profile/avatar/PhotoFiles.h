#pragma once
// The photo booth's files: PNG out of kit images (written beside and renamed over the old
// file, so a failed write keeps it), the square crop of a picture, and the photo album, a
// folder whose names never overwrite. Main thread.
#include <cstdint>
#include <memory>
#include <string>

namespace Vyx::Kit {
class KitImage;
}

namespace Vyx::Profile {

// The picture's part at (x, y) of w x h points, inside the picture; null when no part of
// that size lies there.
std::shared_ptr<Kit::KitImage> cropImage(const Kit::KitImage& image, int32_t x, int32_t y, int32_t w, int32_t h);

// Writes "<path>.kq-new" and renames it over path; false with `error` set (the new file
// removed, path as it was) when either step fails.
bool writePngReplacing(const Kit::KitImage& image, const std::string& path, std::string& error);

// The album folder: the setting when it is not empty, else XDG_PICTURES_DIR of
// $XDG_CONFIG_HOME/user-dirs.dirs (~/.config without it), else ~/Pictures; "Tunelark" under
// it. Empty when there is no home to start from.
std::string photoAlbumFolder(const std::string& setting);
// The registry's "Interface/@photoAlbum" ("" without a registry or value).
std::string photoAlbumSetting();

// Writes the image into the folder (made when missing) as NAME.png, or NAME-2.png, NAME-3.png
// … when that name is taken: an existing file is never replaced. The path written, or empty
// with `error` set.
std::string saveToAlbum(const Kit::KitImage& image, const std::string& folder, const std::string& stem,
                        std::string& error);

} // namespace Vyx::Profile
