#pragma once
// A text view: text on as many lines as it takes (word wrap) from the top of its bounds, cut
// at them; while editing the caret shows, the lines scroll up to keep it in the bounds, and
// return types a line feed (a delegate may refuse it and end editing instead).
#include <string>

#include "interface/kit/control/EditableText.h"

namespace Vyx::Kit
{

class TextView;

// Not owned: clear it before the delegate goes.
class TextViewDelegate
{
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView& view)
    {
        (void)view;
        return true;
    }
    virtual void textViewDidBeginEditing(TextView& view) { (void)view; }
    virtual bool textViewShouldChange(TextView& view, const TextEdit& edit)
    {
        (void)view, (void)edit;
        return true;
    }
    virtual void textViewDidChange(TextView& view) { (void)view; }
    virtual bool textViewShouldEndEditing(TextView& view)
    {
        (void)view;
        return true;
    }
    virtual void textViewDidEndEditing(TextView& view) { (void)view; }
};

class TextView : public EditableText
{
public:
    static constexpr float kCaretWidth = 2;

    explicit TextView(const Rect& frame = {});
    const char* className() const override { return "TextView"; }

    TextViewDelegate* delegate() const { return _delegate; }
    void setDelegate(TextViewDelegate* delegate) { _delegate = delegate; }

    void drawContent(DisplayList& list) const override;

protected:
    bool shouldBeginEditing() override { return !_delegate || _delegate->textViewShouldBeginEditing(*this); }
    void didBeginEditing() override
    {
        if (_delegate)
            _delegate->textViewDidBeginEditing(*this);
    }
    bool shouldChange(const TextEdit& edit) override { return !_delegate || _delegate->textViewShouldChange(*this, edit); }
    void didChange() override
    {
        if (_delegate)
            _delegate->textViewDidChange(*this);
    }
    bool shouldEndEditing() override { return !_delegate || _delegate->textViewShouldEndEditing(*this); }
    void didEndEditing() override
    {
        if (_delegate)
            _delegate->textViewDidEndEditing(*this);
    }
    void returnPressed() override { edit({caret(), 0, "\n"}); }

private:
    TextViewDelegate* _delegate = nullptr;
};

} // namespace Vyx::Kit
