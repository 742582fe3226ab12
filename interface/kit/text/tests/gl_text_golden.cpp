// Kit text through vxt on a 320x480 surfaceless EGL surface, on the virtual kit clock:
// labels (word and character wrap, the three alignments, clip and the three truncations,
// a line count), a button in each state and a self-drawn view (fills, an image, text, a
// mask clip, multiply), compared with golden/<case>.png within 2 per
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
#include "interface/kit/draw/DrawContext.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/draw/tests/support_kit_golden.h"
#include "interface/kit/text/VxtTextRenderer.h"
#include "interface/kit/view/DrawnView.h"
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

// An 8x8 image: a red and white checker of 2-pixel squares.
std::shared_ptr<KitImage> checker()
{
    std::vector<uint8_t> px;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            bool red = ((x / 2) + (y / 2)) % 2 == 0;
            px.insert(px.end(), {255, uint8_t(red ? 0 : 255), uint8_t(red ? 0 : 255), 255});
        }
    return std::make_shared<KitImage>(8, 8, std::move(px));
}

// A round mask: opaque inside the circle, clear outside.
std::shared_ptr<KitImage> disc(int n)
{
    std::vector<uint8_t> px;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            float dx = float(x) + 0.5f - float(n) * 0.5f, dy = float(y) + 0.5f - float(n) * 0.5f;
            px.insert(px.end(), {0, 0, 0, uint8_t(dx * dx + dy * dy <= float(n * n) * 0.25f ? 255 : 0)});
        }
    return std::make_shared<KitImage>(n, n, std::move(px));
}

void drawn(Window& w)
{
    w.setBackgroundColour({0.1f, 0.1f, 0.1f, 1});
    auto v = std::make_shared<DrawnView>(Rect{10, 10, 300, 460});
    v->setDrawFunction(
        [](DrawContext& c, const Rect& b)
        {
            c.fillRect({0, 0, b.size.width, 120}, {0.2f, 0.5f, 0.8f, 1});
            c.drawText("Self-drawn", {12, 10}, {"Brevant-Black", 28}, Colour::white());
            c.drawImage(checker(), Rect{12, 60, 96, 48});
            c.drawImage(checker(), Point{120, 60});
            // Multiply: a yellow bar darkens the blue and the checker under it.
            c.save();
            c.setBlendMode(BlendMode::Multiply);
            c.fillRect({0, 80, b.size.width, 20}, {1, 0.9f, 0.2f, 1});
            c.restore();
            // A mask clip: a striped fill and a line of text seen through a disc.
            c.save();
            c.clipToMask(disc(64), {20, 150, 160, 160});
            for (int i = 0; i < 8; ++i)
                c.fillRect({20, 150 + float(i) * 20, 160, 10}, {1, 0.5f, 0.1f, 1});
            c.drawText("Masked text", {24, 220}, {"HelveticaNeue", 24}, {0.1f, 0.9f, 0.3f, 1});
            c.restore();
            TextStyle wrapped;
            wrapped.font = {"HelveticaNeue", 16};
            wrapped.colour = {1, 1, 1, 1};
            wrapped.lineBreak = LineBreakMode::WordWrap;
            wrapped.lines = 0;
            c.drawText("Text in a box drawn by the view itself, wrapped by word.", {20, 340, 200, 80}, wrapped);
        });
    w.addSubview(v);
}

class TextGolden : public Gfx::Test::GlDeviceTest
{
protected:
    void check(void (*build)(Window&), const char* name, size_t textures)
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
            EXPECT_EQ(renderer.textureCount(), textures) << "one atlas texture for the whole list";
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
    check(&labels, "kit_labels_es2", 1);
}

TEST_F(TextGolden, ButtonStates)
{
    KQ_OPEN_GL_DEVICE();
    check(&buttons, "kit_buttons_es2", 1);
}

TEST_F(TextGolden, ASelfDrawnView)
{
    KQ_OPEN_GL_DEVICE();
    check(&drawn, "kit_drawn_es2", 4); // the atlas, two checkers, the masked image
}
