/*
 * Keeps pictures in one map by file name, filled from the main bundle on a name's first request,
 * or directly by setNamedImage, which replaces whatever the name held.
 */
#include "interface/shell/widgets/ShellImages.h"

#include <map>

#include "engine/core/system/kqReportHandler.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/foundation/Bundle.h"

namespace Vyx::Shell {

namespace {
std::map<std::string, std::shared_ptr<const Kit::KitImage>>& namedImages()
{
    static std::map<std::string, std::shared_ptr<const Kit::KitImage>> images;
    return images;
}
} // namespace

std::shared_ptr<const Kit::KitImage> imageNamed(const std::string& fileName)
{
    auto& images = namedImages();
    if (auto it = images.find(fileName); it != images.end())
        return it->second;
    // Decoded once with the interface files' pictures: a picture both name shares one texture.
    std::string error;
    std::shared_ptr<const Kit::KitImage> image = Kit::KitImage::bundled(Kit::Bundle::main(), fileName, error);
    if (!image)
        Core::kqPrintf("ERROR:(UIImage) no picture %s%s%s\n", fileName.c_str(), error.empty() ? "" : ": ",
                       error.c_str());
    // Stored even when null: the next request for the name finds the entry and returns null
    // without reading or logging again.
    images[fileName] = image;
    return image;
}

std::shared_ptr<const Kit::KitImage> imageNamedIfPresent(const std::string& fileName)
{
    auto& images = namedImages();
    if (auto it = images.find(fileName); it != images.end())
        return it->second;
    // Asked before imageNamed, so an absent name is neither logged nor stored, and a later call
    // asks the bundle again.
    if (Kit::Bundle::main().pathForResource(fileName, "").empty())
        return nullptr;
    return imageNamed(fileName);
}

void forgetNamedImages() { namedImages().clear(); }

void setNamedImage(const std::string& fileName, std::shared_ptr<const Kit::KitImage> image)
{
    namedImages()[fileName] = std::move(image);
}

} // namespace Vyx::Shell
