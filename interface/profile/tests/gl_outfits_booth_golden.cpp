// The instrument's part-type list with one row checked and one not, and the photo booth with a
// picture of the stand-in game, cropping (the darkening, the crop frame, the cut headshot),
// drawn through vxt on a 320x480 surfaceless EGL surface on the virtual kit clock from the
// built data folder's interface bundle, compared with golden/<case>.png within 2 per channel on
// all but 0.1 % of the pixels. VYX_GOLDEN_UPDATE=1 writes the PNGs instead.
#include <filesystem>

#include "engine/core/system/tests/support_source_path.h"
#include "engine/gfx/device/draw/kqDeviceDrawServices.h"
#include "engine/gfx/device/tests/support_gl_device.h"
#include "engine/gfx/device/tests/support_golden.h"
#include "interface/kit/control/TableView.h"
#include "interface/kit/draw/tests/support_kit_golden.h"
#include "interface/kit/text/VxtTextRenderer.h"
#include "interface/profile/avatar/AvatarOutfitsViewController.h"
#include "interface/profile/avatar/AvatarPartTypeCell.h"
#include "interface/profile/tests/support_photo_booth.h"

using namespace Vyx;

namespace {

class OutfitsBoothGolden : public Gfx::Test::GlDeviceTest
{
protected:
    void expectGolden(Kit::Window& window, const std::string& name)
    {
        const std::filesystem::path golden =
            std::filesystem::path(Core::Test::kqTestSourcePath(__FILE__)).parent_path() / "golden";
        Gfx::Test::expectGoldenImage(golden / (name + ".png"), name.c_str(), Kit::Test::drawGoldenViewTree(*device(), window),
                                     size_t(Gfx::Test::kGoldenW) * Gfx::Test::kGoldenH / 1000);
    }
};

} // namespace

TEST_F(OutfitsBoothGolden, PartTypeRowsCheckedAndNot)
{
    KQ_OPEN_GL_DEVICE();
    Gfx::kqSetDrawServices(Gfx::kqGetDeviceDrawServices());
    Kit::VxtTextRenderer text;
    Kit::TextRenderer::install(&text);
    {
        Profile::Test::AvatarWorld world;
        auto list = std::make_shared<Profile::AvatarPartTypeViewController>();
        list->setPartType(Profile::kPartInstrument);
        world.show(list, "AvatarPartType");
        ASSERT_GE(list->getAvatarTypes().size(), 2u);
        // Texts and icons of the test's own: the rows' look, whatever the data names.
        const char* const texts[] = {"Guitars", "Basses"};
        const char* const icons[] = {"LevelUp_GuitarIcon.png", "LevelUp_BassIcon.png"};
        for (int32_t row = 0; row < 2; ++row)
        {
            auto* cell = dynamic_cast<Profile::AvatarPartTypeCell*>(list->tableView()->cellForRow({0, row}));
            ASSERT_NE(cell, nullptr);
            cell->setText(texts[row]);
            cell->setCategoryIcon(icons[row]);
            cell->setCategoryIconHighlighted(icons[1 - row]);
            cell->setChecked(row == 0);
        }
        world.passes(2);
        expectGolden(world.window, "avatar_part_types_checked_es2");
    }
    Kit::TextRenderer::install(nullptr);
    Gfx::kqSetDrawServices(nullptr);
}

TEST_F(OutfitsBoothGolden, PhotoBoothCropping)
{
    KQ_OPEN_GL_DEVICE();
    Gfx::kqSetDrawServices(Gfx::kqGetDeviceDrawServices());
    Kit::VxtTextRenderer text;
    Kit::TextRenderer::install(&text);
    {
        Profile::Test::BoothWorld world;
        auto booth = world.openBooth();
        world.passSeconds(1);
        booth->headShotButtonClicked();
        world.touchBody(*booth, 100, 200);
        world.passes(2);
        expectGolden(world.window, "photo_booth_crop_es2");
    }
    Kit::TextRenderer::install(nullptr);
    Gfx::kqSetDrawServices(nullptr);
}
