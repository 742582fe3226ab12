// Kit text through vxt on a 320x480 surfaceless EGL surface, on the virtual kit clock:
// labels (word and character wrap, the three alignments, clip and the three truncations,
// a line count) and a button in each state, compared with golden/<case>.png within 2 per
// channel on all but 0.1 % of the pixels. VYX_GOLDEN_UPDATE=1 writes the PNGs instead.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/system/tests/support_source_path.h"
#include "engine/gfx/device/draw/kqDeviceDrawServices.h"
#include "engine/gfx/device/tests/support_gl_device.h"
#include "engine/gfx/device/tests/support_golden.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/draw/tests/support_kit_golden.h"
#include "interface/kit/text/VxtTextRenderer.h"
#include "interface/kit/view/Label.h"
#include "interface/kit/view/tests/support_kit_scene.h"

using namespace Vyx;
using namespace Vyx::Kit;

namespace
{

std::filesystem::path goldenDir()
{
    return std::filesystem::path(Core::Test::kqTestSourcePath(__FILE__)).parent_path() / "golden";
}

const char* kPhrase = "The quick brown fox jumps over the lazy dog";

std::shared_ptr<Label> label(Window& w, const Rect& f, const std::string& text, float size, LineBreakMode mode,
                             int32_t lines, TextAlignment align = TextAlignment::Left)
{
    auto l = std::make_shared<Label>(f);
    l->setBackgroundColour({0.25f, 0.25f, 0.3f, 1});
    l->setText(text);
    l->setFont({"HelveticaNeue", size});
    l->setTextColour(Colour::white());
    l->setLineBreakMode(mode);
    l->setNumberOfLines(lines);
    l->setTextAlignment(align);
    w.addSubview(l);
    return l;
}

void labels(Window& w)
{
    w.setBackgroundColour({0.1f, 0.1f, 0.1f, 1});
    label(w, {10, 10, 140, 100}, kPhrase, 16, LineBreakMode::WordWrap, 0);
    label(w, {170, 10, 140, 100}, "Characterwrappedwordsbreakanywhere", 16, LineBreakMode::CharacterWrap, 0);
    label(w, {10, 120, 300, 28}, "Left", 18, LineBreakMode::TruncateTail, 1, TextAlignment::Left);
    label(w, {10, 152, 300, 28}, "Centre", 18, LineBreakMode::TruncateTail, 1, TextAlignment::Center);
    label(w, {10, 184, 300, 28}, "Right", 18, LineBreakMode::TruncateTail, 1, TextAlignment::Right);
    label(w, {10, 224, 200, 26}, kPhrase, 16, LineBreakMode::Clip, 1);
    label(w, {10, 256, 200, 26}, kPhrase, 16, LineBreakMode::TruncateHead, 1);
    label(w, {10, 288, 200, 26}, kPhrase, 16, LineBreakMode::TruncateTail, 1);
    label(w, {10, 320, 200, 26}, kPhrase, 16, LineBreakMode::TruncateMiddle, 1);
    auto two = label(w, {10, 360, 150, 60}, kPhrase, 16, LineBreakMode::TruncateTail, 2);
    two->setTextColour({1, 0.8f, 0.2f, 1});
    auto big = label(w, {170, 360, 140, 110}, "Brevant\nBlack", 30, LineBreakMode::WordWrap, 0, TextAlignment::Center);
    big->setFont({"Brevant-Black", 30});
}

void buttons(Window& w)
{
    w.setBackgroundColour({0.1f, 0.1f, 0.1f, 1});
    const char* names[] = {"Normal", "Highlighted", "Disabled", "Selected"};
    for (int i = 0; i < 4; ++i)
    {
        auto b = std::make_shared<Button>(Rect{40, 30 + float(i) * 100, 240, 60});
        b->setBackgroundColour({0.2f, 0.3f, 0.5f, 1});
        b->setTitle(names[0], kStateNormal);
        b->setTitle(names[1], kStateHighlighted);
        b->setTitle(names[2], kStateDisabled);
        b->setTitle(names[3], kStateSelected);
        b->setTitleColour(Colour::white(), kStateNormal);
        b->setTitleColour({1, 0.85f, 0.2f, 1}, kStateHighlighted);
        b->setTitleColour({0.5f, 0.5f, 0.5f, 1}, kStateDisabled);
        b->setTitleColour({0.3f, 1, 0.4f, 1}, kStateSelected);
        if (i == 1)
            b->setHighlighted(true);
        if (i == 2)
            b->setEnabled(false);
        if (i == 3)
            b->setSelected(true);
        w.addSubview(b);
    }
}

class TextGolden : public Gfx::Test::GlDeviceTest
{
protected:
    void check(void (*build)(Window&), const char* name)
    {
        Gfx::kqVisualContext* d = device();
        Gfx::kqSetDrawServices(Gfx::kqGetDeviceDrawServices());
        VxtTextRenderer text;
        TextRenderer::install(&text);
        Kit::Test::KitScene scene;
        build(scene.window);
        scene.passes(1);
        DisplayList list;
        snapshotViewTree(scene.window, list);
        std::vector<uint8_t> actual;
        {
            KitRenderer renderer(*d);
            actual = Kit::Test::drawGoldenList(*d, renderer, list);
            EXPECT_LE(renderer.textureCount(), 1u) << "one atlas texture for the whole list";
        }
        TextRenderer::install(nullptr);
        Gfx::kqSetDrawServices(nullptr);
        Gfx::Test::expectGoldenImage(goldenDir() / (std::string(name) + ".png"), name, actual,
                                     size_t(Gfx::Test::kGoldenW) * Gfx::Test::kGoldenH / 1000);
    }
};

} // namespace

TEST_F(TextGolden, LabelsWrapAlignAndBreakLines)
{
    KQ_OPEN_GL_DEVICE();
    check(&labels, "kit_labels_es2");
}

TEST_F(TextGolden, ButtonStates)
{
    KQ_OPEN_GL_DEVICE();
    check(&buttons, "kit_buttons_es2");
}
