// The stand-ins of a picture being downloaded: the spinner and alternative text placed once,
// both gone when a picture arrives, and the image callback that brings it from a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <png.h>
#include <unistd.h>

#include "interface/kit/control/ActivityIndicator.h"
#include "interface/kit/foundation/ClassRegistry.h"
#include "interface/kit/view/Label.h"
#include "interface/shell/widgets/DownloadableData.h"
#include "interface/shell/widgets/DownloadableImages.h"
#include "interface/shell/widgets/PrecacheStore.h"
#include "interface/shell/widgets/tests/support_widgets.h"

using namespace Vyx;
using namespace Vyx::Shell;
namespace ST = Vyx::Shell::Test;
namespace fs = std::filesystem;

// The interface files name them (the featured artist's banner): the shell's widget classes
// left them out, so the program could not load the details screen's nib.
TEST(DownloadableImages, AreAmongTheShellsWidgetClasses)
{
    // The registry makes views by class name, as a nib load asks for them. The casts below check
    // the type of the object made, so a name that gives null or a plain view fails.
    registerShellWidgetClasses();
    const Kit::ClassRegistry& registry = Kit::ClassRegistry::shared();
    EXPECT_TRUE(std::dynamic_pointer_cast<DownloadableImageView>(registry.makeView("DownloadableImageView")));
    EXPECT_TRUE(std::dynamic_pointer_cast<DownloadableImageButton>(registry.makeView("DownloadableImageButton")));
}

TEST(DownloadableImages, TheSpinnerAndTextArePlacedOnceAndGoWithThePicture)
{
    DownloadableImageButton button(Kit::Rect(0, 0, 300, 60));
    button.setActivityIndicatorAt({10, 12});
    button.setAltText("Loading the banner", {60, 20});
    // Holding both pointers here keeps the two views alive after the button drops them, so that
    // their superview can still be asked for at the end.
    const auto spinner = button.placeholder().activityIndicator();
    const auto label = button.placeholder().altTextLabel();
    ASSERT_TRUE(spinner && label);
    EXPECT_EQ(spinner->style(), Kit::ActivityIndicator::Style::WhiteLarge);
    EXPECT_TRUE(spinner->isAnimating());
    // The given point is the spinner's top left corner, not its centre; 37 is the side of the
    // large style.
    EXPECT_EQ(spinner->frame(), Kit::Rect(10, 12, 37, 37));
    EXPECT_EQ(label->frame().origin, (Kit::Point{60, 20}));
    EXPECT_GT(label->frame().size.width, 0);
    EXPECT_EQ(label->style().font.size, 16);
    EXPECT_EQ(label->style().colour, Kit::Colour::white());
    // A label that takes no touches leaves them to the button it lies on.
    EXPECT_FALSE(label->isUserInteractionEnabled());
    // Later calls keep the first.
    button.setAltText("Another text", {0, 0});
    button.setActivityIndicatorAt({100, 0});
    EXPECT_EQ(button.placeholder().altTextLabel()->text(), "Loading the banner");
    EXPECT_EQ(button.placeholder().activityIndicator()->frame().origin, (Kit::Point{10, 12}));
    // Two subviews after four calls: the later calls neither moved the first pair nor added
    // another.
    EXPECT_EQ(button.subviews().size(), 2u);
    // The spinner comes back on top after the background.
    auto extra = std::make_shared<Kit::View>();
    // The last subview is drawn on top, so this one covers the spinner until the return from the
    // background moves it to the end again.
    button.addSubview(extra);
    button.handleReturnFromBackground();
    EXPECT_EQ(button.subviews().back(), spinner);

    EXPECT_FALSE(button.imageHasDownloaded());
    const auto picture = ST::picture(30);
    button.setImage(picture); // a default picture counts too
    EXPECT_TRUE(button.imageHasDownloaded());
    // A button shows the picture as its normal background, whereas the image view below has it as
    // its image.
    EXPECT_EQ(button.backgroundImageForState(Kit::kStateNormal), picture);
    EXPECT_EQ(spinner->superview(), nullptr);
    EXPECT_EQ(label->superview(), nullptr);
}

TEST(DownloadableImages, AViewWithoutPlaceholdersOnlyShowsThePicture)
{
    // Neither a spinner nor a text was asked for, so setImage has to cope with having nothing to
    // remove.
    DownloadableImageView plain(Kit::Rect(0, 0, 100, 40));
    const auto picture = ST::picture(12);
    plain.setImage(picture);
    EXPECT_EQ(plain.image(), picture);
    EXPECT_TRUE(plain.subviews().empty());

    DownloadableImageView waiting(Kit::Rect(0, 0, 100, 40));
    waiting.setActivityIndicatorAt({0, 0});
    waiting.setAltText("...", {40, 10});
    EXPECT_EQ(waiting.subviews().size(), 2u);
    waiting.setImage(picture);
    EXPECT_TRUE(waiting.subviews().empty());
    EXPECT_EQ(waiting.image(), picture);
}

TEST(DownloadableImages, TheImageCallbackReadsTheFileIntoItsTarget)
{
    // The process id in the name keeps test runs going on at the same time out of each other's
    // folder.
    const fs::path dir = fs::temp_directory_path() / ("vq_banner_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path good = dir / "banner.png", bad = dir / "broken.png";
    // libpng's simplified interface wants the structure zeroed and its version set before use;
    // otherwise the write fails.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // Width and height differ, so a reader that swapped them would fail the checks for 3 and 2.
    image.width = 3;
    image.height = 2;
    image.format = PNG_FORMAT_RGBA;
    // RGBA takes 4 bytes a pixel, 24 in all. The row stride of 0 passed below tells libpng that
    // the rows are packed without gaps.
    const std::vector<uint8_t> pixels(3 * 2 * 4, 200);
    ASSERT_TRUE(png_image_write_to_file(&image, good.c_str(), 0, pixels.data(), 0, nullptr));
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // file is read.
    std::ofstream(bad) << "not a picture";

    auto button = std::make_shared<DownloadableImageButton>(Kit::Rect(0, 0, 300, 60));
    button->setActivityIndicatorAt({0, 0});
    DownloadableImageCallback callback;
    // With no target yet, the callback has to remember the path; setTarget then does the loading.
    // The second callback below covers the usual order, target first.
    callback.call(good.string()); // delivered before the target is set
    callback.setTarget(button);
    ASSERT_NE(button->backgroundImageForState(Kit::kStateNormal), nullptr);
    EXPECT_EQ(button->backgroundImageForState(Kit::kStateNormal)->pixelWidth(), 3);
    EXPECT_TRUE(button->imageHasDownloaded());
    EXPECT_TRUE(button->subviews().empty());

    // The target may also be a plain image view, which has no placeholders to clear.
    auto view = std::make_shared<Kit::ImageView>();
    DownloadableImageCallback plain;
    plain.setTarget(view);
    plain.call(good.string());
    ASSERT_NE(view->image(), nullptr);
    EXPECT_EQ(view->image()->pixelHeight(), 2);

    auto unreadable = std::make_shared<DownloadableImageView>();
    DownloadableImageCallback broken;
    broken.setTarget(unreadable);
    // A file that does not decode leaves the target's image null.
    broken.call(bad.string());
    EXPECT_EQ(unreadable->image(), nullptr);
    fs::remove_all(dir);
}
