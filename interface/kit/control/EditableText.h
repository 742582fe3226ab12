#pragma once
// What text fields and text views share: the text being edited with its caret, and the
// editing itself. A tap (a touch lifted inside) makes the view first responder, which begins
// editing; typed text replaces nothing and goes in at the caret; backspace and delete take
// the code point before or after it; left, right, home and end move it by code points.
// Every change is asked of the subclass first (its delegate) and told after; text set from
// code changes nothing it is told of. While editing the platform's text input runs
// (decision 915).
#include <cstddef>
#include <string>

#include "interface/kit/control/Control.h"
#include "interface/kit/draw/TextRenderer.h"

namespace Vyx::Kit
{

// One edit: the byte range of the text replaced and what replaces it.
struct TextEdit
{
    size_t from = 0;
    size_t length = 0;
    std::string replacement;
    friend bool operator==(const TextEdit&, const TextEdit&) = default;
};

class EditableText : public Control
{
public:
    using Control::Control;
    const char* className() const override { return "EditableText"; }

    const std::string& text() const { return _text; }
    // Invalid UTF-8 is replaced (U+FFFD); the caret goes to the end.
    void setText(const std::string& text);
    // A byte offset, at the start of a code point.
    size_t caret() const { return _caret; }
    void setCaret(size_t offset);
    const TextStyle& style() const { return _style; }
    void setFont(Font font) { _style.font = std::move(font); }
    void setTextColour(Colour colour) { _style.colour = colour; }
    void setTextAlignment(TextAlignment alignment) { _style.alignment = alignment; }
    bool isEditable() const { return _editable; }
    void setEditable(bool on);
    bool isEditing() const { return _editing; }

    bool canBecomeFirstResponder() const override;
    bool canResignFirstResponder() const override;
    bool wantsTextInput() const override { return true; }
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    void insertText(const std::string& text) override;
    void keyPressed(Key key) override;
    void touchesEnded(const TouchList& touches) override;

protected:
    // The subclass's (its delegate's) part, in the order of the editing.
    virtual bool shouldBeginEditing() { return true; }
    virtual void didBeginEditing() {}
    virtual bool shouldChange(const TextEdit& edit)
    {
        (void)edit;
        return true;
    }
    virtual void didChange() {}
    virtual bool shouldEndEditing() { return true; }
    virtual void didEndEditing() {}
    // Return: a field ends editing, a view takes a line feed.
    virtual void returnPressed() = 0;
    // What of a typed text goes in (a field takes no line feeds).
    virtual std::string filterTyped(const std::string& typed) const { return typed; }

    // Runs an edit through shouldChange; true when it was made (the caret after it).
    bool edit(const TextEdit& e);
    TextStyle& mutableStyle() { return _style; }

private:
    size_t previousCodePoint(size_t at) const;
    size_t nextCodePoint(size_t at) const;

    std::string _text;
    size_t _caret = 0;
    TextStyle _style{{"HelveticaNeue", 17}, Colour::black(), TextAlignment::Left, LineBreakMode::TruncateTail, 1};
    bool _editable = true;
    bool _editing = false;
};

} // namespace Vyx::Kit
