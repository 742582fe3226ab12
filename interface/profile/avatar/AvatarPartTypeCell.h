#pragma once
// A row of the part-type list and of the genetics screen's category list: the row picture and
// the type's icon (their lit forms when the row is highlighted or checked) and its name, yellow
// when checked. Main thread.
#include <string>

#include "interface/shell/widgets/VQTableViewController.h"

namespace Vyx::Kit {
struct Font;
}

namespace Vyx::Profile {

class AvatarPartTypeCell : public Shell::HyperTableViewCell
{
public:
    static constexpr const char* kBackground = "Category_CellBG.png";
    static constexpr const char* kBackgroundHit = "Category_CellBG_Hit.png";
    static constexpr float kIconX = 16, kTextX = 76, kTextY = 9;

    explicit AvatarPartTypeCell(std::string reuseIdentifier = "Cell");
    const char* className() const override { return "AvatarPartTypeCell"; }
    void drawContentView(Kit::DrawContext& context, const Kit::Rect& rect) const override;
    ShownValues shownValues() const override;

    void setText(const std::string& text);
    void setCategoryIcon(const std::string& name);
    void setCategoryIconHighlighted(const std::string& name);
    void setChecked(bool checked);
    const std::string& text() const { return _text; }
    bool checked() const { return _checked; }
    const std::string& categoryIcon() const { return _categoryIcon; }
    const std::string& categoryIconHighlighted() const { return _categoryIconHighlighted; }

    // The system font of size 20 the rows share.
    static const Kit::Font& font();

private:
    std::string _text, _categoryIcon, _categoryIconHighlighted;
    bool _checked = false;
};

} // namespace Vyx::Profile
