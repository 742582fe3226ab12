// A picture drawn by name and the same picture an interface file names are one picture (one
// decode, one texture).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <png.h>
#include <string>

#include "interface/kit/control/ImageView.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/foundation/Bundle.h"
#include "interface/kit/nib/Nib.h"
#include "interface/shell/widgets/ShellImages.h"

using namespace Vyx;
namespace fs = std::filesystem;

// Writes a tiny PNG and an interface file that names it into a fresh temporary folder, installs
// that folder as the main bundle, then gets the picture both ways and compares the pointers. The
// bundle must be installed before either lookup, since both give only a bare file name.
TEST(ShellImages, APictureByNameIsTheOneAnInterfaceFileNames)
{
    char t[] = "/tmp/shell-images-XXXXXX";
    const fs::path dir = mkdtemp(t);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 3;
    image.height = 1;
    image.format = PNG_FORMAT_RGBA;
    const uint8_t px[12] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255};
    ASSERT_NE(png_image_write_to_file(&image, (dir / "Shared.png").c_str(), 0, px, 0, nullptr), 0);
    std::ofstream(dir / "Pictured.kqx") << R"(<kqx><object refname="v" type="NibImageView" root="true"><var name="_image" value="Shared.png"/></object></kqx>)";
    Kit::Bundle bundle(dir.string());
    Kit::Bundle::installMain(&bundle);
    Shell::forgetNamedImages();

    Kit::NibContents contents;
    std::string error;
    ASSERT_TRUE(Kit::Nib::load("Pictured", nullptr, contents, error)) << error;
    auto* view = dynamic_cast<Kit::ImageView*>(contents.views.at(0).get());
    // Stops here if the view has no picture: two null pointers would compare equal below and the
    // test would pass for nothing.
    ASSERT_TRUE(view && view->image());
    const std::shared_ptr<const Kit::KitImage> named = Shell::imageNamed("Shared.png");
    EXPECT_EQ(named, view->image());
    EXPECT_EQ(named->pixelWidth(), 3);

    Shell::forgetNamedImages();
    // The bundle is a local, so the main bundle must let go of it before this function returns.
    Kit::Bundle::installMain(nullptr);
    fs::remove_all(dir);
}
