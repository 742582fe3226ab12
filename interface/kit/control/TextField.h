#pragma once
// A one-line text field: a text or, while empty, a grey placeholder; secure entry shows a
// bullet a code point. While editing the caret shows and the text scrolls to keep it in the
// bounds. Return asks the delegate and, unless it says no, ends editing (decision 915).
#include <string>

#include "interface/kit/control/EditableText.h"

namespace Vyx::Kit
{

class TextField;

// Not owned: clear it before the delegate goes.
class TextFieldDelegate
{
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField& field)
    {
        (void)field;
        return true;
    }
    virtual void textFieldDidBeginEditing(TextField& field) { (void)field; }
    virtual bool textFieldShouldChange(TextField& field, const TextEdit& edit)
    {
        (void)field, (void)edit;
        return true;
    }
    virtual void textFieldDidChange(TextField& field) { (void)field; }
    virtual bool textFieldShouldEndEditing(TextField& field)
    {
        (void)field;
        return true;
    }
    virtual void textFieldDidEndEditing(TextField& field) { (void)field; }
    virtual bool textFieldShouldReturn(TextField& field)
    {
        (void)field;
        return true;
    }
};

class TextField : public EditableText
{
public:
    static constexpr float kCaretWidth = 2;

    using EditableText::EditableText;
    const char* className() const override { return "TextField"; }

    TextFieldDelegate* delegate() const { return _delegate; }
    void setDelegate(TextFieldDelegate* delegate) { _delegate = delegate; }
    const std::string& placeholder() const { return _placeholder; }
    void setPlaceholder(std::string placeholder) { _placeholder = std::move(placeholder); }
    bool isSecureTextEntry() const { return _secure; }
    void setSecureTextEntry(bool on) { _secure = on; }
    // What the field shows of its text (bullets when secure), and the caret's offset in it.
    std::string shownText() const;
    size_t shownCaret() const;

    Size sizeThatFits(Size size) const override;
    void drawContent(DisplayList& list) const override;

protected:
    bool shouldBeginEditing() override { return !_delegate || _delegate->textFieldShouldBeginEditing(*this); }
    void didBeginEditing() override
    {
        if (_delegate)
            _delegate->textFieldDidBeginEditing(*this);
    }
    bool shouldChange(const TextEdit& edit) override { return !_delegate || _delegate->textFieldShouldChange(*this, edit); }
    void didChange() override
    {
        if (_delegate)
            _delegate->textFieldDidChange(*this);
    }
    bool shouldEndEditing() override { return !_delegate || _delegate->textFieldShouldEndEditing(*this); }
    void didEndEditing() override
    {
        if (_delegate)
            _delegate->textFieldDidEndEditing(*this);
    }
    void returnPressed() override;
    std::string filterTyped(const std::string& typed) const override;

private:
    TextFieldDelegate* _delegate = nullptr;
    std::string _placeholder;
    bool _secure = false;
};

} // namespace Vyx::Kit
