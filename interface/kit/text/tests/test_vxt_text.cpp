// The kit's text through vxt: measuring as vxt lays out, labels' lines, alignment and clipping
// as image quads of the glyph atlas, one atlas image a list, fonts by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>

#include "interface/kit/draw/DisplayList.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/text/VxtTextRenderer.h"
#include "interface/kit/view/Label.h"
#include "interface/kit/view/tests/support_kit_scene.h"

using namespace Vyx::Kit;

namespace
{

// Installs a renderer for one scope. Declare it after the renderer: it is then destroyed first,
// and the installed pointer is reset while the renderer still exists.
struct Installed
{
    explicit Installed(TextRenderer* r) { TextRenderer::install(r); }
    ~Installed() { TextRenderer::install(nullptr); }
};

TextStyle style(float size, LineBreakMode mode = LineBreakMode::WordWrap, int32_t lines = 0,
                TextAlignment align = TextAlignment::Left)
{
    TextStyle s;
    s.font = {"HelveticaNeue", size};
    s.lineBreak = mode;
    s.lines = lines;
    s.alignment = align;
    return s;
}

// The extent of the list's glyph quads.
Rect extent(const DisplayList& list)
{
    // Starts inside out so that the first command replaces all four. An empty list would give a
    // negative size, so the tests check that the list has commands before they call this.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const DrawCommand& c : list.commands())
    {
        x0 = std::min(x0, c.rect.minX()), y0 = std::min(y0, c.rect.minY());
        x1 = std::max(x1, c.rect.maxX()), y1 = std::max(y1, c.rect.maxY());
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

TEST(VxtText, MeasuresAsVxtLaysOut)
{
    VxtTextRenderer r;
    vxt::Font* f = r.font({"HelveticaNeue", 20});
    ASSERT_NE(f, nullptr);
    const std::string text = "The quick brown fox jumps over the lazy dog";
    // Unwrapped on both sides: a width of 0 sets no bound for the kit's measure, so the phrase
    // stays on one line.
    vxt::Size one = vxt::measure(*f, text);
    Size kit = r.measure(text, style(20), 0);
    EXPECT_FLOAT_EQ(kit.width, one.width);
    EXPECT_FLOAT_EQ(kit.height, f->lineHeight());
    // In 120 points it wraps to several lines; a line count caps them.
    Size wrapped = r.measure(text, style(20), 120);
    EXPECT_LE(wrapped.width, 120);
    EXPECT_GT(wrapped.height, 2 * f->lineHeight());
    EXPECT_FLOAT_EQ(r.measure(text, style(20, LineBreakMode::TruncateTail, 2), 120).height, 2 * f->lineHeight());
    EXPECT_EQ(r.measure("", style(20), 0).width, 0);
}

TEST(VxtText, AnEmptyOrUnknownFontNameIsTheSystemFont)
{
    VxtTextRenderer r;
    // Compares pointers: both names must lead to the same font object, not just to fonts that look
    // alike.
    EXPECT_EQ(r.font({"", 14}), r.font({vxt::kSystemFont, 14}));
    EXPECT_EQ(r.font({"NoSuchFontAnywhere", 14}), r.font({vxt::kSystemFont, 14}));
    EXPECT_TRUE(r.hasFont("Brevant-Black"));
    EXPECT_FALSE(r.hasFont("NoSuchFontAnywhere"));
}

struct AlignCase
{
    const char* name;
    TextAlignment align;
    float expectedLeft; // of the ink's centre, as a share of the free room
};

class VxtTextAlignment : public ::testing::TestWithParam<AlignCase>
{
};

// Runs once for each AlignCase, through a real Label in a window, so the label's handing on of its
// style is covered along with the layout.
TEST_P(VxtTextAlignment, PlacesTheLineInTheBox)
{
    VxtTextRenderer r;
    Vyx::Kit::Test::KitScene s;
    Installed on(&r);
    auto label = std::make_shared<Label>(Rect{10, 10, 300, 40});
    label->setText("Mid");
    label->setFont({"HelveticaNeue", 20});
    label->setTextAlignment(GetParam().align);
    s.window.addSubview(label);
    DisplayList list;
    snapshotViewTree(s.window, list);
    ASSERT_GT(list.size(), 0u);
    Rect ink = extent(list);
    float width = r.measure("Mid", label->style(), 0).width;
    float free = 300 - width;
    // The ink's centre less the label's x and half the text's width gives the text's left edge in
    // the label. Were the text 40 wide, 260 would be free and the edges expected at 0, 130 and
    // 260. The 3 points allow for ink that does not fill its advance width.
    EXPECT_NEAR(ink.midX() - 10 - width * 0.5f, free * GetParam().expectedLeft, 3.0f);
    // Centred vertically in the label.
    EXPECT_NEAR(ink.midY(), 30, 6.0f);
}

// The last argument names each run after its case, so a failure reads Left, Center or Right and
// not an index.
INSTANTIATE_TEST_SUITE_P(Cases, VxtTextAlignment,
                         ::testing::Values(AlignCase{"Left", TextAlignment::Left, 0},
                                           AlignCase{"Center", TextAlignment::Center, 0.5f},
                                           AlignCase{"Right", TextAlignment::Right, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VxtText, DrawsGlyphQuadsTintedAndPixelAligned)
{
    VxtTextRenderer r;
    DisplayList list;
    DisplayList::State st;
    // Fractions on purpose: quads rounded within the view and then moved by this offset would miss
    // whole pixels and fail below.
    st.offset = {10.25f, 20.5f};
    list.setState(st);
    TextStyle s = style(18);
    s.colour = {1, 0, 0, 1};
    r.draw(list, "Hello", s, {0, 0, 200, 40});
    // Quads are counted by glyph drawn, not by different glyph: the repeated l has two.
    ASSERT_EQ(list.size(), 5u); // one quad a glyph
    for (const DrawCommand& c : list.commands())
    {
        EXPECT_EQ(c.kind, DrawCommand::Kind::Image);
        EXPECT_EQ(c.image, r.atlasImage().get());
        EXPECT_EQ(c.colour.r, 1);
        EXPECT_EQ(c.colour.g, 0);
        EXPECT_FLOAT_EQ(c.rect.minX(), std::round(c.rect.minX())) << "whole window pixels";
        EXPECT_FLOAT_EQ(c.rect.minY(), std::round(c.rect.minY()));
    }
}

TEST(VxtText, OneAtlasImageAListAndGlyphsKeptAcrossDraws)
{
    VxtTextRenderer r;
    DisplayList list;
    r.draw(list, "abc", style(16), {0, 0, 200, 30});
    // Holding the first image keeps its address from being reused, so the comparison after the
    // second draw is a sound one.
    std::shared_ptr<const KitImage> first = r.atlasImage();
    r.draw(list, "xyz", style(16), {0, 40, 200, 30}); // new glyphs: a new image
    EXPECT_NE(r.atlasImage(), first);
    std::set<const KitImage*> images;
    for (const DrawCommand& c : list.commands())
        images.insert(c.image);
    EXPECT_EQ(images, std::set<const KitImage*>{r.atlasImage().get()}) << "the earlier quads read the newer atlas";
    // Glyphs already in the atlas make no new image.
    uint64_t made = r.atlasImagesMade();
    DisplayList again;
    // The same six letters at the same size in another order, and a space, which adds nothing to
    // the atlas.
    r.draw(again, "cab zyx", style(16), {0, 0, 200, 30});
    EXPECT_EQ(r.atlasImagesMade(), made);
    // A list made before keeps the image it had.
    EXPECT_NE(first.use_count(), 0);
}

TEST(VxtText, AFullAtlasStartsAgainAndTheOldListKeepsItsImage)
{
    // An atlas of 64 by 64 has no room for both sets of eight letters at size 24, so the second
    // draw has to clear it.
    VxtTextRenderer r(vxt::FontTable::defaults(), 64);
    DisplayList one;
    r.draw(one, "ABCDEFGH", style(24), {0, 0, 300, 40});
    std::shared_ptr<const KitImage> before = r.atlasImage();
    DisplayList two;
    r.draw(two, "abcdefgh", style(24), {0, 0, 300, 40});
    // A draw moves quads to the newer image only in the list it is given, so the first list still
    // reads the atlas its coordinates were made for.
    EXPECT_EQ(one.commands().front().image, before.get()) << "the earlier list is left alone";
    // Exactly eight: quads from the attempt that found the atlas full must not be left in the
    // list.
    EXPECT_EQ(two.size(), 8u);
    for (const DrawCommand& c : two.commands())
        EXPECT_EQ(c.image, r.atlasImage().get());
}

TEST(VxtText, ClipModeClipsToTheBox)
{
    VxtTextRenderer r;
    DisplayList list;
    r.draw(list, "Wide words that do not fit", style(20, LineBreakMode::Clip, 1), {5, 5, 60, 30});
    ASSERT_GT(list.size(), 0u);
    for (const DrawCommand& c : list.commands())
    {
        ASSERT_TRUE(c.clipped);
        // The list has no offset here, so the clip in the command equals the box as passed.
        EXPECT_EQ(c.clip, (Rect{5, 5, 60, 30}));
    }
    DisplayList tail;
    r.draw(tail, "Wide words that do not fit", style(20, LineBreakMode::TruncateTail, 1), {5, 5, 60, 30});
    ASSERT_GT(tail.size(), 0u);
    EXPECT_FALSE(tail.commands().front().clipped);
    // The box ends at 5 + 60 = 65; the extra point leaves room for pen positions rounded to whole
    // pixels.
    EXPECT_LE(extent(tail).maxX(), 66);
}

TEST(VxtText, LabelsLineCountAndSizeToFit)
{
    VxtTextRenderer r;
    Installed on(&r);
    auto label = std::make_shared<Label>(Rect{0, 0, 100, 200});
    label->setText("one two three four five six seven");
    label->setFont({"HelveticaNeue", 16});
    label->setLineBreakMode(LineBreakMode::WordWrap);
    label->setNumberOfLines(0);
    float line = r.font({"HelveticaNeue", 16})->lineHeight();
    Size fit = label->sizeThatFits({100, 200});
    EXPECT_LE(fit.width, 100);
    // No line limit, so the height follows the wrapping in 100 points; the caps of 2 and 1 below
    // then have something to cut.
    EXPECT_GE(fit.height, 3 * line);
    label->setNumberOfLines(2);
    EXPECT_FLOAT_EQ(label->sizeThatFits({100, 200}).height, 2 * line);
    label->setNumberOfLines(1);
    EXPECT_FLOAT_EQ(label->sizeThatFits({100, 200}).height, line);
    EXPECT_GT(label->sizeThatFits({100, 200}).width, 100) << "one line measures unbounded";
}

TEST(VxtText, CaretRectsFollowTheLaidOutLines)
{
    VxtTextRenderer r;
    TextStyle s = style(18);
    vxt::Font* f = r.font(s.font);
    const float line = f->lineHeight();
    // An empty text measures as nothing but still needs a visible caret, a full line high.
    EXPECT_FLOAT_EQ(r.caretRect("", s, 0, 0).size.height, line);
    EXPECT_FLOAT_EQ(r.caretRect("", s, 0, 0).origin.x, 0);
    // Offset 2 is past the last letter, so the caret's x is the width of the whole text.
    Rect end = r.caretRect("ab", s, 0, 2);
    EXPECT_FLOAT_EQ(end.origin.x, r.measure("ab", s, 0).width);
    EXPECT_FLOAT_EQ(end.origin.y, 0);
    // After a line feed: the start of the next line, also when nothing follows it.
    Rect next = r.caretRect("ab\ncd", s, 200, 3);
    EXPECT_FLOAT_EQ(next.origin.x, 0);
    EXPECT_FLOAT_EQ(next.origin.y, line);
    // The line feed is at index 2, so offset 3 is both the text's end and the start of a line that
    // holds no text.
    Rect trailing = r.caretRect("ab\n", s, 200, 3);
    EXPECT_FLOAT_EQ(trailing.origin.x, 0);
    EXPECT_FLOAT_EQ(trailing.origin.y, line);
    // A wrapped line: the caret at the text's end is on the last line.
    const std::string wrapped = "one two three four five";
    Rect last = r.caretRect(wrapped, s, 80, wrapped.size());
    // The caret's top plus one line reaches the full measured height only if it is on the last
    // line.
    EXPECT_FLOAT_EQ(last.origin.y + line, r.measure(wrapped, s, 80).height);
    // Centred in a box: an empty text's caret is in the middle.
    TextStyle mid = s;
    mid.alignment = TextAlignment::Center;
    EXPECT_FLOAT_EQ(r.caretRect("", mid, 100, 0).origin.x, 50);
}

TEST(VxtText, TheKeyWindowInstallsItWhenNoneIs)
{
    // The installed renderer is shared by the whole process, so the test starts from none whatever
    // ran before it.
    TextRenderer::install(nullptr);
    {
        Vyx::Kit::Test::KitScene s;
        s.window.makeKeyAndVisible();
        EXPECT_EQ(TextRenderer::installed(), &VxtTextRenderer::shared());
    }
    NullTextRenderer null;
    TextRenderer::install(&null);
    {
        Vyx::Kit::Test::KitScene s;
        s.window.makeKeyAndVisible();
        EXPECT_EQ(TextRenderer::installed(), &null) << "a chosen renderer stays";
    }
    // Has to happen before null goes out of scope, or the installed pointer would be left to a
    // destroyed object.
    TextRenderer::install(nullptr);
}

} // namespace
