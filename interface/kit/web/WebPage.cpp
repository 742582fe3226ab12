/*
 * Lays out and paints an HTML page by answering litehtml's container callbacks with the kit's own
 * text, image and drawing calls. WebPage owns the container and the parsed document; parsing and
 * layout call back for fonts, text widths and images. Drawing lends the container a DrawContext
 * for the length of one call, and the paint callbacks return early without one. Images come later,
 * matched by absolute address, and count as empty until then. A tap is played as a press and
 * release, and the link callback leaves its address for linkAt to return.
 */
#include "interface/kit/web/WebPage.h"

#include <litehtml.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "interface/kit/draw/DrawContext.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/text/VxtTextRenderer.h"
#include "interface/kit/web/WebFetcher.h"
#include "platform/text/vxt.h"

namespace Vyx::Kit
{

namespace
{

// Maps channels of 0 to 255 onto 0 to 1, so 51 becomes 0.2.
Colour colourOf(const litehtml::web_color& c)
{
    return {float(c.red) / 255.f, float(c.green) / 255.f, float(c.blue) / 255.f, float(c.alpha) / 255.f};
}

Rect rectOf(const litehtml::position& p) { return {float(p.x), float(p.y), float(p.width), float(p.height)}; }

// The master stylesheet parsed once for every page.
litehtml::context& sharedContext()
{
    // Built at the first page and never deleted, so it stays valid for documents that are still
    // alive at exit.
    static litehtml::context* context = []
    {
        auto* c = new litehtml::context;
        c->load_master_stylesheet(webMasterStyleSheet());
        return c;
    }();
    return *context;
}

// The whole-pixel metrics told to litehtml are kept beside the font, so that drawing places text
// and lines by the same numbers as the layout.
struct WebFont
{
    Font font;
    unsigned decoration = 0;
    int ascent = 0;
    int height = 0;
};

constexpr int kDefaultFontSize = 16;

} // namespace

class WebContainer final : public litehtml::document_container
{
public:
    WebContainer(std::string base, Size viewport, WebPage::ImageRequest request)
        : base(std::move(base)), viewport(viewport), requestImage(std::move(request))
    {
    }

    std::string base;
    std::string title;
    Size viewport;
    WebPage::ImageRequest requestImage;
    // A font's handle is its index plus one. Entries are only added, so handles stay valid as long
    // as the container does.
    std::vector<std::unique_ptr<WebFont>> fonts;
    std::map<std::string, std::shared_ptr<const KitImage>> images; // null: asked, not (yet) had
    litehtml::document::ptr document;
    DrawContext* context = nullptr;
    // The link address left by on_anchor_click during linkAt, which clears it before each tap.
    std::string tapped;

    std::string absolute(const char* src, const char* baseurl) const
    {
        // A base given with the reference may itself be relative, so it is resolved against the
        // page's base first. The result is also the key into images, so loading, measuring and
        // painting must all form it here.
        const std::string b = baseurl && *baseurl ? resolveWebUrl(base, baseurl) : base;
        return resolveWebUrl(b, src ? src : "");
    }

    WebFont* font(litehtml::uint_ptr h) const
    {
        // With three fonts the handles 1 to 3 are valid; 0 and anything above 3 give null.
        return h > 0 && h <= fonts.size() ? fonts[h - 1].get() : nullptr;
    }

    // ---- fonts and text ----------------------------------------------------------------
    litehtml::uint_ptr create_font(const char* faceName, int size, int weight, litehtml::font_style italic,
                                   unsigned int decoration, litehtml::font_metrics* fm) override
    {
        (void)faceName;
        (void)italic;
        auto f = std::make_unique<WebFont>();
        const float points = float(size > 0 ? size : kDefaultFontSize);
        // Pages name families the host may not have: the system faces stand in (decision 1441).
        f->font = {weight >= 600 ? vxt::kBoldSystemFont : vxt::kSystemFont, points};
        f->decoration = decoration;
        // Estimates for when no face metrics can be had. At 16 points they are 16, 3.2 and 19.2,
        // which round up to an ascent of 16 and a height of 20, leaving a descent of 4.
        float ascent = points, descent = points * 0.2f, line = points * 1.2f;
        if (auto* vxt = dynamic_cast<VxtTextRenderer*>(TextRenderer::installed()))
            if (vxt::Font* face = vxt->font(f->font))
                ascent = face->ascent(), descent = face->descent(), line = face->lineHeight();
        f->ascent = int(std::ceil(ascent));
        // The height is at least the rounded ascent plus the rounded descent, so the descent
        // reported below, taken as the difference, cannot come out too small.
        f->height = std::max(int(std::ceil(line)), f->ascent + int(std::ceil(descent)));
        if (fm)
        {
            fm->ascent = f->ascent;
            fm->descent = f->height - f->ascent;
            fm->height = f->height;
            fm->x_height = int(std::lround(points * 0.5f));
            // Underlined text has its spaces drawn as well, so the line runs on between words.
            fm->draw_spaces = (decoration & litehtml::font_decoration_underline) != 0;
        }
        fonts.push_back(std::move(f));
        // The size after the push is the new index plus one, so a valid handle is never 0.
        return fonts.size();
    }

    void delete_font(litehtml::uint_ptr) override {} // the page keeps its fonts until it goes

    // litehtml has already broken the text into pieces, so each is set as a single line that must
    // not wrap again.
    TextStyle style(const WebFont& f, const litehtml::web_color& colour) const
    {
        TextStyle s;
        s.font = f.font;
        s.colour = colourOf(colour);
        s.lineBreak = LineBreakMode::Clip;
        s.lines = 1;
        return s;
    }

    // Widths are rounded up to whole pixels, the unit litehtml lays out in. For text with a space
    // at either end the width of the two marks is taken off again: if "| |" measures 9 and "||"
    // measures 5, the space is 4 wide.
    int text_width(const char* text, litehtml::uint_ptr h) override
    {
        WebFont* f = font(h);
        if (!f || !text)
            return 0;
        const TextStyle s = style(*f, {0, 0, 0});
        TextRenderer& r = TextRenderer::current();
        const std::string t = text;
        // Layout drops the spaces at a line's ends, and litehtml measures its spaces alone:
        // such text is measured between two marks.
        if (!t.empty() && (std::isspace(static_cast<unsigned char>(t.front())) ||
                           std::isspace(static_cast<unsigned char>(t.back()))))
            return int(std::ceil(std::max(0.f, r.measure("|" + t + "|", s, 0).width - r.measure("||", s, 0).width)));
        return int(std::ceil(r.measure(t, s, 0).width));
    }

    void draw_text(litehtml::uint_ptr, const char* text, litehtml::uint_ptr h, litehtml::web_color colour,
                   const litehtml::position& pos) override
    {
        WebFont* f = font(h);
        if (!f || !text || !context)
            return;
        // One spare pixel keeps the clipping line mode from cutting into the last glyph; the
        // decoration lines below take it off again.
        const float width = float(text_width(text, h)) + 1;
        context->drawText(text, Rect{float(pos.x), float(pos.y), width, float(f->height)}, style(*f, colour));
        const Colour c = colourOf(colour);
        // With pos.y at 100 and an ascent of 16, the underline lies at 117, the strike-through at
        // 110 and the overline at 100.
        if (f->decoration & litehtml::font_decoration_underline)
            context->fillRect({float(pos.x), float(pos.y + f->ascent + 1), width - 1, 1}, c);
        if (f->decoration & litehtml::font_decoration_linethrough)
            context->fillRect({float(pos.x), float(pos.y + f->ascent * 2 / 3), width - 1, 1}, c);
        if (f->decoration & litehtml::font_decoration_overline)
            context->fillRect({float(pos.x), float(pos.y), width - 1, 1}, c);
    }

    // The multiplication has to come first, since 96 / 72 alone would be 1 in whole numbers. 12
    // points give 16 pixels, and 10 give 13, the fraction being dropped.
    int pt_to_px(int pt) const override { return pt * 96 / 72; }
    int get_default_font_size() const override { return kDefaultFontSize; }
    const char* get_default_font_name() const override { return vxt::kSystemFont; }

    // Changes the text in place, byte by byte. Capitalising touches just the first byte, as
    // litehtml passes text on a word at a time.
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override
    {
        if (tt == litehtml::text_transform_uppercase)
            for (char& c : text)
                c = char(std::toupper(static_cast<unsigned char>(c)));
        else if (tt == litehtml::text_transform_lowercase)
            for (char& c : text)
                c = char(std::tolower(static_cast<unsigned char>(c)));
        else if (tt == litehtml::text_transform_capitalize && !text.empty())
            text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
    }

    // ---- images ------------------------------------------------------------------------
    void load_image(const char* src, const char* baseurl, bool) override
    {
        const std::string url = absolute(src, baseurl);
        if (url.empty() || images.count(url))
            return;
        // The null entry is made before the request goes out: setImage ignores addresses it does
        // not find, so a callback that answers at once would otherwise lose its image. The entry
        // also stops a second request for the same address, even after a failure.
        images[url] = nullptr;
        if (requestImage)
            requestImage(url);
    }

    // An image not yet here measures 0 by 0, so a layout made before it came holds no room for it
    // unless the page gives a size.
    void get_image_size(const char* src, const char* baseurl, litehtml::size& sz) override
    {
        auto it = images.find(absolute(src, baseurl));
        if (it != images.end() && it->second)
        {
            sz.width = int(it->second->size().width);
            sz.height = int(it->second->size().height);
        }
        else
            sz.width = sz.height = 0;
    }

    // ---- boxes ---------------------------------------------------------------------------
    void draw_background(litehtml::uint_ptr, const litehtml::background_paint& bg) override
    {
        if (!context)
            return;
        // The colour goes down first, so it shows through a transparent image and stands in for
        // one that has not come.
        if (bg.color.alpha)
            context->fillRect(rectOf(bg.clip_box), colourOf(bg.color));
        if (bg.image.empty())
            return;
        auto it = images.find(absolute(bg.image.c_str(), bg.baseurl.c_str()));
        // The sizes are also the steps of the tiling loops below, which would never end with a
        // step of zero.
        if (it == images.end() || !it->second || bg.image_size.width <= 0 || bg.image_size.height <= 0)
            return;
        context->save();
        context->clipToRect(rectOf(bg.clip_box));
        const float w = float(bg.image_size.width), h = float(bg.image_size.height);
        const Rect clip = rectOf(bg.clip_box);
        const bool repeatX = bg.repeat == litehtml::background_repeat_repeat ||
                             bg.repeat == litehtml::background_repeat_repeat_x;
        const bool repeatY = bg.repeat == litehtml::background_repeat_repeat ||
                             bg.repeat == litehtml::background_repeat_repeat_y;
        float x0 = float(bg.position_x), y0 = float(bg.position_y);
        // Shifts the start by whole tiles until it lies at or just before the clip's edge. With
        // the edge at 0 and tiles 20 wide, a start of 30 moves back two tiles to -10, and a start
        // of -50 moves forward two, also to -10.
        if (repeatX)
            x0 -= std::ceil((x0 - clip.origin.x) / w) * w;
        if (repeatY)
            y0 -= std::ceil((y0 - clip.origin.y) / h) * h;
        // Without repeat the end lies one pixel past the start, so the loop draws exactly one
        // tile.
        const float x1 = repeatX ? clip.origin.x + clip.size.width : x0 + 1;
        const float y1 = repeatY ? clip.origin.y + clip.size.height : y0 + 1;
        for (float y = y0; y < y1; y += h)
            for (float x = x0; x < x1; x += w)
                context->drawImage(it->second, Rect{x, y, w, h});
        context->restore();
    }

    // Each visible edge is a plain filled bar, whatever its line style, and corner radii are not
    // used. Left and right are painted last over the full height, so they cover the corners where
    // edges meet.
    void draw_borders(litehtml::uint_ptr, const litehtml::borders& b, const litehtml::position& p, bool) override
    {
        if (!context)
            return;
        auto shown = [](const litehtml::border& e)
        { return e.width > 0 && e.style != litehtml::border_style_none && e.style != litehtml::border_style_hidden; };
        const float x = float(p.x), y = float(p.y), w = float(p.width), h = float(p.height);
        if (shown(b.top))
            context->fillRect({x, y, w, float(b.top.width)}, colourOf(b.top.color));
        if (shown(b.bottom))
            context->fillRect({x, y + h - float(b.bottom.width), w, float(b.bottom.width)}, colourOf(b.bottom.color));
        if (shown(b.left))
            context->fillRect({x, y, float(b.left.width), h}, colourOf(b.left.color));
        if (shown(b.right))
            context->fillRect({x + w - float(b.right.width), y, float(b.right.width), h}, colourOf(b.right.color));
    }

    void draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker& marker) override
    {
        if (!context)
            return;
        if (!marker.image.empty())
        {
            auto it = images.find(absolute(marker.image.c_str(), marker.baseurl));
            if (it != images.end() && it->second)
                context->drawImage(it->second, rectOf(marker.pos));
            // An image marker ends here even while its image is missing; no disc or number is
            // drawn in its place.
            return;
        }
        const Colour c = colourOf(marker.color);
        Rect r = rectOf(marker.pos);
        switch (marker.marker_type)
        {
        case litehtml::list_style_type_none:
            return;
        case litehtml::list_style_type_circle:
        case litehtml::list_style_type_disc:
            roundMarker(r, c, marker.marker_type == litehtml::list_style_type_disc);
            return;
        case litehtml::list_style_type_square:
            context->fillRect(r, c);
            return;
        // Takes every type not named above, so lettered and roman lists are numbered in decimal
        // too.
        default:
        {
            // Numbered markers: the number and a full stop, right-aligned before the item.
            WebFont* f = font(marker.font);
            if (!f)
                return;
            const std::string text = std::to_string(marker.index) + ".";
            const float w = float(text_width(text.c_str(), marker.font));
            // The text ends at the marker box's right edge and its line sits on the box's bottom.
            // A long number therefore grows to the left, away from the item.
            context->drawText(text, Rect{r.origin.x + r.size.width - w, r.origin.y + r.size.height - float(f->height),
                                         w + 1, float(f->height)},
                              style(*f, marker.color));
        }
        }
    }

    // A disc (or a ring) a row of fills at a time.
    void roundMarker(const Rect& r, const Colour& c, bool filled)
    {
        const float radius = std::min(r.size.width, r.size.height) * 0.5f;
        const float cx = r.origin.x + r.size.width * 0.5f, cy = r.origin.y + r.size.height * 0.5f;
        for (float y = 0; y < radius * 2; ++y)
        {
            // Distance of the row's middle from the centre; half is then half the circle's width
            // at that row. The max keeps the root from a negative value when a last partial row
            // falls outside the circle.
            const float dy = y + 0.5f - radius;
            const float half = std::sqrt(std::max(0.f, radius * radius - dy * dy));
            const float top = cy - radius + y;
            // Rows this narrow are filled whole even for a ring, which closes it at top and
            // bottom. In a 4 by 4 box the first row has a half of about 1.3 and is filled, while
            // the second has about 1.9 and gets two edge pixels.
            if (filled || half < 1.5f)
                context->fillRect({cx - half, top, half * 2, 1}, c);
            else
            {
                context->fillRect({cx - half, top, 1, 1}, c);
                context->fillRect({cx + half - 1, top, 1, 1}, c);
            }
        }
    }

    // Clips to the plain rectangle, without the radii. Every call saves the context once and
    // del_clip restores it once, so nested clips undo in reverse order.
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool) override
    {
        if (!context)
            return;
        context->save();
        context->clipToRect(rectOf(pos));
    }

    void del_clip() override
    {
        if (context)
            context->restore();
    }

    void get_client_rect(litehtml::position& client) const override
    {
        client = litehtml::position(0, 0, int(viewport.width), int(viewport.height));
    }

    // ---- the document ------------------------------------------------------------------
    void set_caption(const char* caption) override { title = caption ? caption : ""; }
    // The new base is resolved against the present one and then holds for all later addresses. One
    // that cannot be parsed leaves the present base in place.
    void set_base_url(const char* url) override
    {
        const std::string b = url ? resolveWebUrl(base, url) : std::string();
        if (!b.empty())
            base = b;
    }
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const char* url, const litehtml::element::ptr&) override
    {
        tapped = url ? absoluteLink(url) : std::string();
    }
    // A link's address: one with a scheme of its own stays as written (it may be refused).
    std::string absoluteLink(const std::string& href) const
    {
        const std::string scheme = webUrlScheme(href);
        // Resolving would go through curl's parser, which rejects schemes it does not know, and a
        // mailto link would come back empty.
        if (!scheme.empty() && !isWebScheme(scheme))
            return href;
        return resolveWebUrl(base, href);
    }
    void set_cursor(const char*) override {}
    // Linked stylesheets are not fetched: a page brings its styles inline (decision 1441).
    void import_css(litehtml::tstring&, const litehtml::tstring&, litehtml::tstring&) override {}
    std::shared_ptr<litehtml::element> create_element(const char*, const litehtml::string_map&,
                                                      const std::shared_ptr<litehtml::document>&) override
    {
        // Null lets litehtml build its own element for the tag.
        return nullptr;
    }
    void get_media_features(litehtml::media_features& media) const override
    {
        media.type = litehtml::media_type_screen;
        media.width = media.device_width = int(viewport.width);
        media.height = media.device_height = int(viewport.height);
        media.color = 8;
        media.monochrome = 0;
        media.color_index = 256;
        // Dots per inch, in step with the 96 in pt_to_px.
        media.resolution = 96;
    }
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override
    {
        language = "en";
        culture.clear();
    }
};

WebPage::WebPage(const std::string& html, const std::string& baseUrl, Size viewport, ImageRequest requestImage)
    : _container(std::make_unique<WebContainer>(baseUrl, viewport, std::move(requestImage)))
{
    // Parsing already calls the container for title, fonts and images, so the image request can
    // run before this constructor returns and while document is still null.
    _container->document = litehtml::document::createFromString(html.c_str(), _container.get(), &sharedContext());
    layout(viewport);
}

WebPage::~WebPage()
{
    // The document's elements hold fonts of the container: they go first.
    _container->document.reset();
}

// Once the page has set a base of its own, this is that one and not the address given to the
// constructor.
const std::string& WebPage::baseUrl() const { return _container->base; }
const std::string& WebPage::title() const { return _container->title; }

Size WebPage::layout(Size viewport)
{
    _container->viewport = viewport;
    // Only the width drives the layout, and it is kept at 1 or more; the height reaches litehtml
    // through get_client_rect and the media features.
    if (_container->document)
        _container->document->render(std::max(1, int(viewport.width)));
    return contentSize();
}

Size WebPage::contentSize() const
{
    if (!_container->document)
        return {};
    return {float(_container->document->width()), float(_container->document->height())};
}

// Addresses the page never asked for are ignored. A null image leaves the entry as it was while
// waiting, so it goes on measuring 0 by 0. Nothing is laid out here; the caller does that, and can
// do it once for several images.
void WebPage::setImage(const std::string& url, std::shared_ptr<const KitImage> image)
{
    auto it = _container->images.find(url);
    if (it != _container->images.end())
        it->second = std::move(image);
}

void WebPage::draw(DrawContext& context, const Rect& clip)
{
    if (!_container->document)
        return;
    _container->context = &context;
    const litehtml::position c(int(std::floor(clip.origin.x)), int(std::floor(clip.origin.y)),
                               int(std::ceil(clip.size.width)), int(std::ceil(clip.size.height)));
    // The page's top left corner goes to the context's origin, so the clip is given in content
    // coordinates and any scroll offset has to be in the context already.
    _container->document->draw(0, 0, 0, &c);
    // Callbacks also come from layout and taps, when the borrowed context may no longer exist.
    _container->context = nullptr;
}

std::string WebPage::linkAt(Point p)
{
    if (!_container->document)
        return {};
    // Without this a tap beside every link would return the address of the previous one.
    _container->tapped.clear();
    litehtml::position::vector redraw;
    const int x = int(std::floor(p.x)), y = int(std::floor(p.y));
    // litehtml reports a click on release over the element that was pressed, so both calls are
    // needed, in this order and at the same point. The areas to redraw are collected but not used.
    _container->document->on_lbutton_down(x, y, x, y, redraw);
    _container->document->on_lbutton_up(x, y, x, y, redraw);
    // A finger does not hover: the tapped element loses its hover state at once.
    _container->document->on_mouse_leave(redraw);
    return _container->tapped;
}

} // namespace Vyx::Kit
