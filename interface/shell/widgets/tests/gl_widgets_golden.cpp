// The shell's widgets through vxt on a 320x480 surfaceless EGL surface, on the virtual kit
// clock: sticky buttons in their states, both section-header looks, and a menu screen with
// its tab shadow and its bottom panel 0.55 s after it began to appear (mid-slide), compared
// with golden/<case>.png within 2 per channel on all but 0.1 % of the pixels. The pictures
// are flat labelled blocks made here. VYX_GOLDEN_UPDATE=1 writes the PNGs instead.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/system/tests/support_source_path.h"
#include "engine/gfx/device/draw/kqDeviceDrawServices.h"
#include "engine/gfx/device/tests/support_gl_device.h"
#include "engine/gfx/device/tests/support_golden.h"
#include "interface/kit/control/ImageView.h"
#include "interface/kit/controller/NavigationController.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/draw/tests/support_kit_golden.h"
#include "interface/kit/text/VxtTextRenderer.h"
#include "interface/kit/view/tests/support_kit_scene.h"
#include "interface/shell/widgets/CommonViews.h"
#include "interface/shell/widgets/ShellImages.h"
#include "interface/shell/widgets/VQViewController.h"
#include "interface/shell/widgets/tests/support_block_image.h"

using namespace Vyx;
using namespace Vyx::Shell;
namespace Kit = Vyx::Kit;
using Vyx::Shell::Test::block;

namespace {

// As the folder comes from __FILE__, moving this source file means moving its golden folder with
// it.
std::filesystem::path goldenDir()
{
    return std::filesystem::path(Core::Test::kqTestSourcePath(__FILE__)).parent_path() / "golden";
}

// Registers a plain block under each picture name, so a widget that looks its picture up by name
// finds one. It has to run before a stage is built, and check forgets the names again once the
// stage is gone.
void pictures()
{
    setNamedImage("Songlist_Header.png", block(320, 31, 40, 60, 120));
    setNamedImage("SongSettingHeader.png", block(320, 31, 120, 40, 40));
    setNamedImage("Artist_Detail_TopCellBracketBorder.png", block(320, 12, 200, 160, 40, 160));
    setNamedImage("Songlist_TabBar_3buttonShadow.png", block(100, 8, 20, 20, 20, 200));
    setNamedImage("BackBtn_Header_BG.png", block(320, 44, 60, 60, 60));
    // Both back button pictures are 63 by 63, the size of kBackButtonSize.
    setNamedImage("NavBar_BackButton.png", block(63, 63, 90, 30, 30));
    setNamedImage("NavBar_BackButton_ON.png", block(63, 63, 200, 60, 60));
}

// Gives each of the three states its own background and title colour, so the picture shows which
// state a button is in. The button is made in code and not by a nib, so awakeFromNib is called by
// hand, after the looks are set. The parent shares ownership with the returned pointer.
std::shared_ptr<StickyButton> sticky(Kit::View& parent, float y, const char* title)
{
    auto b = std::make_shared<StickyButton>(Kit::Rect{40, y, 240, 60});
    b->setTitle(title, Kit::kStateNormal);
    b->setBackgroundImage(block(240, 60, 40, 40, 110), Kit::kStateNormal);
    b->setBackgroundImage(block(240, 60, 220, 150, 30), Kit::kStateHighlighted);
    b->setBackgroundImage(block(240, 60, 70, 70, 70), Kit::kStateDisabled);
    b->setTitleColour(Kit::Colour::white(), Kit::kStateNormal);
    b->setTitleColour(Kit::Colour::black(), Kit::kStateHighlighted);
    b->setTitleColour({0.6f, 0.6f, 0.6f, 1}, Kit::kStateDisabled);
    b->awakeFromNib();
    parent.addSubview(b);
    return b;
}

// What a builder leaves for check to draw. Members end in reverse order, so this reference to the
// navigation controller is dropped before the scene and its window go.
struct Stage
{
    Kit::Test::KitScene scene;
    std::shared_ptr<Kit::NavigationController> navigation; // the menu case
};

void stickyButtons(Stage& s)
{
    Kit::Window& w = s.scene.window;
    w.setBackgroundColour({0.1f, 0.1f, 0.1f, 1});
    auto a = sticky(w, 30, "Normal");
    auto b = sticky(w, 130, "Touched");
    auto c = sticky(w, 230, "Disabled");
    auto d = sticky(w, 330, "Enabled again");
    // The link is made in both directions, so that whichever button is touched knows the other
    // one.
    a->setOther(1, b);
    b->setOther(1, a);
    a->touch();
    b->touch(); // the group's other goes back to normal
    // One button stays disabled; the other goes through disabled and back, so the picture shows
    // whether anything of the disabled look remains.
    c->disable();
    d->disable();
    d->enable();
}

void sectionHeaders(Stage& s)
{
    Kit::Window& w = s.scene.window;
    w.setBackgroundColour({0.1f, 0.1f, 0.1f, 1});
    // Each look gets a one-letter and a longer title, and type 0 an empty one as well.
    const struct
    {
        int32_t type;
        const char* title;
    } headers[] = {{1, "A"}, {1, "Guitar"}, {0, "B"}, {0, "Songs"}, {0, ""}};
    float y = 20;
    for (const auto& h : headers)
    {
        auto header = std::make_shared<CommonSectionHeaderView>();
        header->setDisplayType(h.type);
        header->setIndexTitle(h.title);
        header->setFrame({0, y, CommonSectionHeaderView::kWidth, CommonSectionHeaderView::kHeight});
        w.addSubview(header);
        y += 60;
    }
}

// Builds in code the panel, the tab bar and the tabs that the menu screen works on, and hands them
// over through the setters while the view is being loaded.
class TabMenu : public VQViewController
{
public:
    void loadView() override
    {
        VQViewController::loadView();
        view()->setBackgroundColour({0.15f, 0.2f, 0.15f, 1});
        // The panel rests at y 200 and is 280 high, so in its final place it ends at the screen's
        // lower edge, 480.
        auto panel = std::make_shared<Kit::View>(Kit::Rect(0, 200, 320, 280));
        panel->setBackgroundColour({0.3f, 0.3f, 0.45f, 1});
        view()->addSubview(panel);
        setBottomView(panel);
        auto bar = std::make_shared<Kit::ImageView>(Kit::Rect(10, 10, 300, 60));
        bar->setImage(block(300, 60, 30, 90, 60));
        panel->addSubview(bar);
        setTabBarView(bar);
        const char* names[] = {"One", "Two", "Three"};
        for (int i = 0; i < 3; ++i)
        {
            auto tab = sticky(*bar, 0, names[i]);
            // Replaces the 240 by 60 frame sticky gave. Three tabs of 100 fill the 300-point bar,
            // and a height of 52 in a bar of 60 leaves 8 points, the height of the shadow picture.
            tab->setFrame({float(i) * 100, 0, 100, 52});
            // Tabs 3 and 4 stay null, so code that walks over all kTabCount places must allow for
            // that.
            setTabBarButton(i, tab);
        }
    }
};

void tabMenu(Stage& s)
{
    auto root = std::make_shared<VQViewController>();
    s.navigation = std::make_shared<Kit::NavigationController>(root);
    Kit::setRootViewController(s.scene.window, s.navigation);
    s.scene.passes(1);
    auto menu = std::make_shared<TabMenu>();
    // Asking for the view loads it, so the tabs and the bar exist before the click on the next
    // line.
    menu->view();
    menu->VQTabBarButton2Click();
    const double start = s.scene.loop.now();
    // The push itself is not animated, which leaves the bottom panel's slide as the movement to be
    // caught.
    root->pushViewController(menu, false);
    // With a delay of 0.3 s and a slide of 0.5 s, 0.55 s is 0.25 s into the slide, half of its
    // time. The small tolerance keeps a rounding error in the summed clock from costing one more
    // pass.
    while (s.scene.loop.now() < start + 0.55 - 1e-9)
        s.scene.passes(1);
}

class WidgetsGolden : public Gfx::Test::GlDeviceTest
{
protected:
    void check(void (*build)(Stage&), const char* name)
    {
        Gfx::kqVisualContext* d = device();
        Gfx::kqSetDrawServices(Gfx::kqGetDeviceDrawServices());
        Kit::VxtTextRenderer text;
        Kit::TextRenderer::install(&text);
        pictures();
        std::vector<uint8_t> actual;
        {
            VQViewController::Services& services = VQViewController::services();
            services.post = [](const Game::ObjectMessage&) {};
            services.playBackSound = [] {};
            services.setRenderEnabled = [](bool) {};
            Stage stage;
            build(stage);
            // Runs after each builder, so the menu is drawn one pass after its own loop has ended.
            stage.scene.passes(1);
            Kit::DisplayList list;
            Kit::snapshotViewTree(stage.scene.window, list);
            Kit::KitRenderer renderer(*d);
            actual = Kit::Test::drawGoldenList(*d, renderer, list);
            VQViewController::resetServices();
        }
        // The names are dropped after the stage's block has closed, when none of its widgets is
        // left to look one up.
        forgetNamedImages();
        Kit::TextRenderer::install(nullptr);
        Gfx::kqSetDrawServices(nullptr);
        Gfx::Test::expectGoldenImage(goldenDir() / (std::string(name) + ".png"), name, actual,
                                     size_t(Gfx::Test::kGoldenW) * Gfx::Test::kGoldenH / 1000);
    }
};

} // namespace

TEST_F(WidgetsGolden, StickyButtonStates)
{
    KQ_OPEN_GL_DEVICE();
    check(&stickyButtons, "shell_sticky_buttons_es2");
}

TEST_F(WidgetsGolden, BothSectionHeaderLooks)
{
    KQ_OPEN_GL_DEVICE();
    check(&sectionHeaders, "shell_section_headers_es2");
}

TEST_F(WidgetsGolden, TabShadowAndBottomPanelMidSlide)
{
    KQ_OPEN_GL_DEVICE();
    check(&tabMenu, "shell_tab_menu_es2");
}
