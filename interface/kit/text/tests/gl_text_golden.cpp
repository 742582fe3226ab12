// Kit text through vxt on a 320x480 surfaceless EGL surface, on the virtual kit clock:
// labels (word and character wrap, the three alignments, clip and the three truncations,
// a line count), a button in each state, text fields and a text view (placeholder, caret,
// secure entry, a scrolled line) and a self-drawn view (fills, an image, text, a
// mask clip, multiply), and whole kit screens (a scrolled table with headers and an index,
// a push mid-slide, an alert, an action sheet), compared with golden/<case>.png within 2 per
// channel on all but 0.1 % of the pixels. VYX_GOLDEN_UPDATE=1 writes the PNGs instead.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/system/tests/support_source_path.h"
#include "engine/gfx/device/draw/kqDeviceDrawServices.h"
#include "engine/gfx/device/tests/support_gl_device.h"
#include "engine/gfx/device/tests/support_golden.h"
#include "interface/kit/control/AlertView.h"
#include "interface/kit/control/Button.h"
#include "interface/kit/control/TableView.h"
#include "interface/kit/control/TextField.h"
#include "interface/kit/control/TextView.h"
#include "interface/kit/controller/NavigationController.h"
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

void textInput(Window& w)
{
    w.setBackgroundColour({0.1f, 0.1f, 0.1f, 1});
    auto field = [&](float y, const char* text, const char* placeholder)
    {
        auto f = std::make_shared<TextField>(Rect{20, y, 280, 36});
        f->setBackgroundColour(Colour::white());
        f->setFont({"HelveticaNeue", 18});
        f->setText(text);
        f->setPlaceholder(placeholder);
        w.addSubview(f);
        return f;
    };
    field(20, "", "Placeholder");
    field(70, "Plain text", "");
    field(120, "hunter2", "")->setSecureTextEntry(true);
    auto centred = field(170, "Centred", "");
    centred->setTextAlignment(TextAlignment::Center);
    // Editing at the end of a line longer than the field: it scrolls to the caret.
    auto editing = field(220, "A line much longer than the field can show", "");
    ASSERT_TRUE(editing->becomeFirstResponder());
    auto view = std::make_shared<TextView>(Rect{20, 280, 280, 120});
    view->setBackgroundColour({0.9f, 0.9f, 0.8f, 1});
    view->setFont({"HelveticaNeue", 16});
    view->setText("A text view wraps its words over lines.\nA line feed starts a new one.");
    w.addSubview(view);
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

// Three sections of twelve rows, headers and the side index, scrolled so that the second
// section's header floats over its rows.
void scrolledTable(Kit::Test::KitScene& s)
{
    auto table = std::make_shared<TableView>(Rect{0, 0, 320, 480});
    table->setBackgroundColour(Colour::white());
    TableViewDataSource& d = table->dataSource();
    d.numberOfSections = [](TableView&) { return 3; };
    d.numberOfRows = [](TableView&, int32_t) { return 12; };
    d.titleForHeader = [](TableView&, int32_t section) { return std::string("Section ") + char('A' + section); };
    d.sectionIndexTitles = [](TableView&) { return std::vector<std::string>{"A", "B", "C"}; };
    d.cellForRow = [](TableView& t, IndexPath p)
    {
        std::shared_ptr<TableViewCell> cell = t.dequeueReusableCell("row");
        if (!cell)
            cell = std::make_shared<TableViewCell>("row");
        cell->textLabel().setText("Row " + std::to_string(p.section) + "." + std::to_string(p.row));
        return cell;
    };
    s.window.addSubview(table);
    s.passes(1);
    table->setContentOffset({0, table->rectForRow({1, 3}).origin.y});
    table->selectRow({1, 5}, false, ScrollPosition::None);
    s.passes(1);
}

class ColourScreen : public ViewController
{
public:
    ColourScreen(std::string title, Colour colour) : _colour(colour) { setTitle(std::move(title)); }
    void viewDidLoad() override
    {
        view()->setBackgroundColour(_colour);
        auto l = std::make_shared<Label>(Rect{20, 40, 280, 40});
        l->setText(title() + " screen");
        l->setFont({"HelveticaNeue", 24});
        l->setTextColour(Colour::white());
        l->setBackgroundColour({0, 0, 0, 0});
        view()->addSubview(l);
    }

private:
    Colour _colour;
};

// A push 10 frames into its 21-frame slide: both screens in view, the bar showing the new title.
void pushMidSlide(Kit::Test::KitScene& s)
{
    auto first = std::make_shared<ColourScreen>("First", Colour{0.2f, 0.4f, 0.3f, 1});
    auto nav = std::make_shared<NavigationController>(first);
    setRootViewController(s.window, nav);
    s.passes(1);
    nav->pushViewController(std::make_shared<ColourScreen>("Second", Colour{0.5f, 0.2f, 0.2f, 1}), true);
    s.passes(10);
}

// Behind the panels: a screen of stripes, so the dimming cover shows.
void stripes(Window& w)
{
    for (int i = 0; i < 8; ++i)
    {
        auto v = std::make_shared<View>(Rect{0, float(i) * 60, 320, 60});
        v->setBackgroundColour(i % 2 ? Colour{0.8f, 0.8f, 0.8f, 1} : Colour{0.3f, 0.5f, 0.7f, 1});
        w.addSubview(v);
    }
}

// An alert shown and settled (its 0.2 s fade done): title, message, two buttons side by side.
void alert(Kit::Test::KitScene& s)
{
    stripes(s.window);
    s.window.makeKeyAndVisible();
    auto a = std::make_shared<AlertView>("Quit the song?", "Your progress in it is lost.");
    a->setCancelButtonIndex(a->addButton("Stay"));
    a->addButton("Quit");
    a->show();
    s.passes(15);
}

// An action sheet risen from the bottom: a title, a destructive button, another and cancel.
void actionSheet(Kit::Test::KitScene& s)
{
    stripes(s.window);
    s.window.makeKeyAndVisible();
    auto sheet = std::make_shared<ActionSheet>("Reset the profile?");
    sheet->setDestructiveButtonIndex(sheet->addButton("Reset"));
    sheet->addButton("Keep a copy");
    sheet->setCancelButtonIndex(sheet->addButton("Cancel"));
    sheet->show();
    s.passes(15);
}

class TextGolden : public Gfx::Test::GlDeviceTest
{
protected:
    void check(void (*build)(Window&), const char* name, size_t textures)
    {
        checkScene(
            [build](Kit::Test::KitScene& s)
            {
                build(s.window);
                s.passes(1);
            },
            name, textures);
    }

    // The scene is built and run by build; its window is drawn as it then stands.
    void checkScene(const std::function<void(Kit::Test::KitScene&)>& build, const char* name, size_t textures)
    {
        Gfx::kqVisualContext* d = device();
        Gfx::kqSetDrawServices(Gfx::kqGetDeviceDrawServices());
        VxtTextRenderer text;
        TextRenderer::install(&text);
        Kit::Test::KitScene scene;
        build(scene);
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

TEST_F(TextGolden, TextFieldsAndAView)
{
    KQ_OPEN_GL_DEVICE();
    check(&textInput, "kit_text_input_es2", 1);
}

TEST_F(TextGolden, AScrolledTableWithHeadersAndIndex)
{
    KQ_OPEN_GL_DEVICE();
    checkScene(&scrolledTable, "kit_table_es2", 1);
}

TEST_F(TextGolden, APushMidSlide)
{
    KQ_OPEN_GL_DEVICE();
    checkScene(&pushMidSlide, "kit_push_es2", 1);
}

TEST_F(TextGolden, AnAlert)
{
    KQ_OPEN_GL_DEVICE();
    checkScene(&alert, "kit_alert_es2", 1);
}

TEST_F(TextGolden, AnActionSheet)
{
    KQ_OPEN_GL_DEVICE();
    checkScene(&actionSheet, "kit_action_sheet_es2", 1);
}
