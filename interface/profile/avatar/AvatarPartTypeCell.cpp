/*
 * Draws one row of the part-type list: a background, an icon and a line of text, all chosen from
 * the cell's stored state. The setters only store a value and ask for a redraw, and
 * drawContentView reads everything afresh, so the order of the setter calls does not matter.
 */
#include "interface/profile/avatar/AvatarPartTypeCell.h"

#include "interface/kit/draw/DrawContext.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/draw/TextRenderer.h"
#include "interface/shell/widgets/ShellImages.h"

namespace Vyx::Profile {

AvatarPartTypeCell::AvatarPartTypeCell(std::string reuseIdentifier) : HyperTableViewCell(std::move(reuseIdentifier)) {}

const Kit::Font& AvatarPartTypeCell::font()
{
    // Built on the first call and then shared by all cells, so the returned reference stays valid.
    static const Kit::Font font{"system", 20};
    return font;
}

void AvatarPartTypeCell::setText(const std::string& text)
{
    _text = text;
    setNeedsDisplay();
}

void AvatarPartTypeCell::setCategoryIcon(const std::string& name)
{
    _categoryIcon = name;
    setNeedsDisplay();
}

void AvatarPartTypeCell::setCategoryIconHighlighted(const std::string& name)
{
    _categoryIconHighlighted = name;
    setNeedsDisplay();
}

void AvatarPartTypeCell::setChecked(bool checked)
{
    _checked = checked;
    setNeedsDisplay();
}

Kit::View::ShownValues AvatarPartTypeCell::shownValues() const
{
    // "lit" repeats the condition in drawContentView and must change with it, or the reported
    // values would no longer match the picture.
    return {{"text", _text}, {"checked", _checked}, {"lit", _checked || isHighlighted()}};
}

void AvatarPartTypeCell::drawContentView(Kit::DrawContext& context, const Kit::Rect& rect) const
{
    (void)rect;
    const bool lit = isHighlighted() || _checked;
    // Each picture at its own size: the background at the row's corner, the icon beside it.
    auto draw = [&context](const std::string& name, float x) {
        // A row without an icon name simply shows no icon; the text keeps its place because kTextX
        // is fixed.
        if (name.empty())
            return;
        if (const std::shared_ptr<const Kit::KitImage> image = Shell::imageNamed(name))
            context.drawImage(image, Kit::Point{x, 0});
    };
    draw(lit ? kBackgroundHit : kBackground, 0);
    draw(lit ? _categoryIconHighlighted : _categoryIcon, kIconX);
    // Yellow marks a checked row only: a row that is merely highlighted gets the lit pictures but
    // keeps white text.
    const Kit::TextStyle style{font(), _checked ? Kit::Colour::rgb(1, 1, 0) : Kit::Colour::white(), Kit::TextAlignment::Left,
                               Kit::LineBreakMode::TruncateTail, 1};
    const Kit::Size size = Kit::TextRenderer::current().measure(_text, style, 0);
    context.drawText(_text, Kit::Rect(kTextX, kTextY, size.width, size.height), style);
}

} // namespace Vyx::Profile
