#pragma once
// A page control: a row of dots, one a page, the current one brighter; a tap on the left half
// goes a page back, on the right half a page on, each change sending value-changed. With one
// page (or none) and hidesForSinglePage it draws nothing.
#include <cstdint>

#include "interface/kit/control/Control.h"

namespace Vyx::Kit
{

class PageControl : public Control
{
public:
    static constexpr float kDot = 7;
    static constexpr float kSpacing = 16; // centre to centre

    using Control::Control;
    const char* className() const override { return "PageControl"; }

    int32_t numberOfPages() const { return _pages; }
    void setNumberOfPages(int32_t pages);
    int32_t currentPage() const { return _current; }
    // Clamped to the pages.
    void setCurrentPage(int32_t page);
    bool hidesForSinglePage() const { return _hidesForSingle; }
    void setHidesForSinglePage(bool on) { _hidesForSingle = on; }
    Colour dotColour = {1, 1, 1, 0.3f};
    Colour currentDotColour = Colour::white();

    void touchesEnded(const TouchList& touches) override;
    void drawContent(DisplayList& list) const override;

private:
    int32_t _pages = 0, _current = 0;
    bool _hidesForSingle = false;
};

} // namespace Vyx::Kit
