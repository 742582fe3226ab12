#pragma once
// A one-line text field: a text or, while empty, a grey placeholder; secure entry shows a
// bullet a code point. While editing the caret shows and the text scrolls to keep it in the
// bounds. Return asks the delegate and, unless it says no, ends editing (decision 915).
#include <string>

#include "interface/kit/control/EditableText.h"

namespace Vyx::Kit
{

class TextField;

class TextFieldDelegate : public EditingDelegate<TextField>
{
public:
    virtual bool shouldReturn(TextField&) { return true; }
};

class TextField : public DelegatedText<TextField, TextFieldDelegate>
{
public:
    static constexpr float kCaretWidth = 2;

    using DelegatedText::DelegatedText;
    const char* className() const override { return "TextField"; }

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
    void returnPressed() override;
    std::string filterTyped(const std::string& typed) const override;

private:
    std::string _placeholder;
    bool _secure = false;
};

} // namespace Vyx::Kit
