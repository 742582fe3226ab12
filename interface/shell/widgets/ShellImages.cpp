#include "interface/shell/widgets/ShellImages.h"

#include <map>

#include "engine/core/system/kqCore.h"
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
    const std::string path = Kit::Bundle::main().pathForResource(fileName, "");
    std::string error;
    std::shared_ptr<const Kit::KitImage> image;
    if (!path.empty())
    {
        // The engine's PNG reader needs the Core, which may not be up on the main thread yet.
        Core::kqCoreRegister(Core::kqCoreHeaderVersion);
        image = Kit::KitImage::loadPng(path, error);
        Core::kqCoreUnregister();
    }
    if (!image)
        Core::kqPrintf("ERROR:(UIImage) no picture %s%s%s\n", fileName.c_str(), error.empty() ? "" : ": ",
                       error.c_str());
    images[fileName] = image;
    return image;
}

std::shared_ptr<const Kit::KitImage> imageNamedIfPresent(const std::string& fileName)
{
    auto& images = namedImages();
    if (auto it = images.find(fileName); it != images.end())
        return it->second;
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
