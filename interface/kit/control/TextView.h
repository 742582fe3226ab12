#pragma once
// A text view: text on as many lines as it takes (word wrap) from the top of its bounds, cut
// at them; while editing the caret shows, the lines scroll up to keep it in the bounds, and
// return types a line feed (a delegate may refuse it and end editing instead).
#include "interface/kit/control/EditableText.h"

namespace Vyx::Kit
{

class TextView;
using TextViewDelegate = EditingDelegate<TextView>;

class TextView : public DelegatedText<TextView, TextViewDelegate>
{
public:
    static constexpr float kCaretWidth = 2;

    explicit TextView(const Rect& frame = {});
    const char* className() const override { return "TextView"; }

    void drawContent(DisplayList& list) const override;

protected:
    void returnPressed() override { edit({caret(), 0, "\n"}); }
};

} // namespace Vyx::Kit
