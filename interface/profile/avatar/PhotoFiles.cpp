/*
 * Stores kit images as PNG files and finds the folder for the photo album. A picture is first
 * written under a temporary name in its target folder and only then gets its real name: by rename
 * where the old file is to be replaced, by hard link where an existing file has to stay. The album
 * folder comes from a setting, then from the desktop's user-dirs file, then from the home folder.
 * Failures come back as false, null or an empty string, and the writers add an error text.
 */
#include "interface/profile/avatar/PhotoFiles.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/core/system/kqCore.h"
#include "engine/core/text/kqRegistry.h"
#include "interface/kit/draw/KitImage.h"

namespace fs = std::filesystem;

namespace Vyx::Profile {

namespace {

std::string environment(const char* name)
{
    // An unset variable and an empty one look the same to the callers.
    const char* value = std::getenv(name);
    return value ? value : "";
}

// XDG_PICTURES_DIR="$HOME/Pictures" of a user-dirs file; empty when it names none.
std::string userDirsPictures(const std::string& file, const std::string& home)
{
    std::ifstream in(file);
    std::string line;
    const std::string key = "XDG_PICTURES_DIR=";
    while (std::getline(in, line))
    {
        // The key must start the line, so commented-out entries do not match. The first match
        // decides, even when its value turns out unusable.
        if (line.compare(0, key.size(), key) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        // Only a leading $HOME is expanded: with the home /home/me, "$HOME/Pictures" becomes
        // /home/me/Pictures.
        if (value.compare(0, 5, "$HOME") == 0)
        {
            if (home.empty())
                return {};
            value = home + value.substr(5);
        }
        // A relative path would depend on the working directory, so it counts as no entry.
        return value.empty() || value[0] != '/' ? std::string() : value;
    }
    return {};
}

bool writePng(const Kit::KitImage& image, const std::string& path, std::string& error)
{
    png_image out{};
    out.version = PNG_IMAGE_VERSION;
    out.width = png_uint_32(image.pixelWidth());
    out.height = png_uint_32(image.pixelHeight());
    out.format = PNG_FORMAT_RGBA;
    // A row stride of 0 tells libpng that the rows are packed without gaps, four bytes per pixel.
    if (png_image_write_to_file(&out, path.c_str(), 0, image.pixels().data(), 0, nullptr) != 0)
        return true;
    error = path + ": " + (out.message[0] ? out.message : "the picture could not be written");
    png_image_free(&out);
    // A failed write can leave a partial file behind.
    std::remove(path.c_str());
    return false;
}

} // namespace

std::shared_ptr<Kit::KitImage> cropImage(const Kit::KitImage& image, int32_t x, int32_t y, int32_t w, int32_t h)
{
    const float scale = image.scale();
    // Arguments are points, the buffer is pixels: at scale 2, a 100 x 100 crop at (10, 20) reads
    // 200 x 200 pixels from (20, 40).
    const int32_t px = int32_t(float(x) * scale), py = int32_t(float(y) * scale);
    const int32_t pw = int32_t(float(w) * scale), ph = int32_t(float(h) * scale);
    // The corner is tested in points because truncation can hide a negative one: -1 at scale 0.5
    // becomes pixel 0.
    if (x < 0 || y < 0 || pw <= 0 || ph <= 0 || px + pw > image.pixelWidth() || py + ph > image.pixelHeight())
        return nullptr;
    std::vector<uint8_t> rgba(size_t(pw) * size_t(ph) * 4);
    const std::vector<uint8_t>& from = image.pixels();
    for (int32_t row = 0; row < ph; ++row)
        std::memcpy(&rgba[size_t(row) * size_t(pw) * 4], &from[(size_t(py + row) * size_t(image.pixelWidth()) + size_t(px)) * 4],
                    size_t(pw) * 4);
    return std::make_shared<Kit::KitImage>(pw, ph, std::move(rgba), scale);
}

bool writePngReplacing(const Kit::KitImage& image, const std::string& path, std::string& error)
{
    // Kept in the same folder, since rename cannot move a file across file systems.
    const std::string beside = path + ".kq-new";
    if (!writePng(image, beside, error))
        return false;
    if (std::rename(beside.c_str(), path.c_str()) != 0)
    {
        error = path + ": " + std::strerror(errno);
        std::remove(beside.c_str());
        return false;
    }
    return true;
}

std::string photoAlbumFolder(const std::string& setting)
{
    if (!setting.empty())
        return setting;
    const std::string home = environment("HOME");
    std::string config = environment("XDG_CONFIG_HOME");
    if (config.empty() && !home.empty())
        config = home + "/.config";
    std::string pictures = config.empty() ? std::string() : userDirsPictures(config + "/user-dirs.dirs", home);
    if (pictures.empty() && !home.empty())
        pictures = home + "/Pictures";
    return pictures.empty() ? std::string() : pictures + "/Tunelark";
}

std::string photoAlbumSetting()
{
    Core::kqRegistry* registry = Core::kqCoreGetRegistry();
    Core::kqStringRef value;
    if (registry && registry->getString("Interface/@photoAlbum", value) == Core::kSuccess && value.c_str())
        return value.c_str();
    return {};
}

std::string saveToAlbum(const Kit::KitImage& image, const std::string& folder, const std::string& stem, std::string& error)
{
    if (folder.empty())
    {
        error = "there is no photo album folder";
        return {};
    }
    std::error_code made;
    // With an error code this overload does not throw on failure; a folder that could not be made
    // shows up when writePng fails.
    fs::create_directories(folder, made);
    const std::string beside = folder + "/." + stem + ".kq-new";
    if (!writePng(image, beside, error))
        return {};
    // link() never replaces a name: a taken one is skipped, also one taken meanwhile.
    for (int32_t n = 1; n < 10000; ++n)
    {
        const std::string path = folder + "/" + stem + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".png";
        // The link gives the finished file a second name; removing the temporary name then leaves
        // just the album one.
        if (::link(beside.c_str(), path.c_str()) == 0)
        {
            std::remove(beside.c_str());
            return path;
        }
        // Only a taken name is worth another number. Other errors, such as a file system without
        // hard links, would repeat for each one.
        if (errno != EEXIST)
        {
            error = path + ": " + std::strerror(errno);
            break;
        }
    }
    if (error.empty())
        error = folder + ": no free name for " + stem;
    std::remove(beside.c_str());
    return {};
}

} // namespace Vyx::Profile
