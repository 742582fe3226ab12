/*
 * Holds a UTF-8 string with a byte caret and turns typed text and keys into edits of it.
 * Insertions and deletions from the keyboard go through one function that asks the subclass,
 * splices the string, moves the caret and then reports the change. They act only while the editing
 * flag is set, between gaining and losing first responder status. Caret steps skip continuation
 * bytes, so a key press does not split a code point.
 */
#include "interface/kit/control/EditableText.h"

#include <algorithm>

#include "platform/text/vxt.h"

namespace Vyx::Kit
{

void EditableText::setText(const std::string& text)
{
    _text = vxt::sanitizeUtf8(text);
    _caret = _text.size();
}

void EditableText::setCaret(size_t offset)
{
    // An offset inside a code point moves back to its start: in "aé" (bytes 61 C3 A9) offset 2
    // becomes 1, while 3, the end, stays.
    offset = std::min(offset, _text.size());
    while (offset > 0 && offset < _text.size() && (uint8_t(_text[offset]) & 0xC0) == 0x80)
        --offset;
    _caret = offset;
}

void EditableText::setEditable(bool on)
{
    // Cleared before resigning, so canBecomeFirstResponder already refuses during the resignation.
    _editable = on;
    if (!on && isFirstResponder())
        resignFirstResponder();
}

bool EditableText::canBecomeFirstResponder() const
{
    // The delegate is asked only when it would begin.
    return isEnabled() && _editable && const_cast<EditableText*>(this)->shouldBeginEditing();
}

bool EditableText::canResignFirstResponder() const { return const_cast<EditableText*>(this)->shouldEndEditing(); }

void EditableText::didBecomeFirstResponder()
{
    // Set before the hook and the action, so both see isEditing() as true and the caret at the
    // end.
    _editing = true;
    _caret = _text.size();
    didBeginEditing();
    sendActions(kEditingDidBegin);
}

void EditableText::didResignFirstResponder()
{
    _editing = false;
    didEndEditing();
    sendActions(kEditingDidEnd);
}

size_t EditableText::previousCodePoint(size_t at) const
{
    if (at == 0)
        return 0;
    --at;
    while (at > 0 && (uint8_t(_text[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

size_t EditableText::nextCodePoint(size_t at) const
{
    if (at >= _text.size())
        return _text.size();
    ++at;
    while (at < _text.size() && (uint8_t(_text[at]) & 0xC0) == 0x80)
        ++at;
    return at;
}

bool EditableText::edit(const TextEdit& e)
{
    // The length is compared with what remains after from, because from + length could wrap
    // around. An edit that would change nothing is refused before the subclass is asked.
    if (e.from > _text.size() || e.length > _text.size() - e.from || (e.length == 0 && e.replacement.empty()))
        return false;
    if (!shouldChange(e))
        return false;
    _text.replace(e.from, e.length, e.replacement);
    // Placed before didChange, so the hook sees text and caret in agreement.
    _caret = e.from + e.replacement.size();
    didChange();
    sendActions(kEditingChanged);
    return true;
}

void EditableText::insertText(const std::string& text)
{
    if (!_editing)
        return;
    // The filter gets valid UTF-8. When it leaves nothing, shouldChange is not asked.
    std::string typed = filterTyped(vxt::sanitizeUtf8(text));
    if (!typed.empty())
        edit({_caret, 0, std::move(typed)});
}

void EditableText::keyPressed(Key key)
{
    if (!_editing)
    {
        Control::keyPressed(key);
        return;
    }
    switch (key)
    {
    case Key::Return:
        returnPressed();
        break;
    case Key::Backspace:
        if (_caret > 0)
        {
            size_t from = previousCodePoint(_caret);
            // With the caret at 3 in "aé" this removes bytes 1 and 2, and edit leaves the caret at
            // 1.
            edit({from, _caret - from, {}});
        }
        break;
    case Key::Delete:
        if (_caret < _text.size())
            edit({_caret, nextCodePoint(_caret) - _caret, {}});
        break;
    case Key::Left:
        _caret = previousCodePoint(_caret);
        break;
    case Key::Right:
        _caret = nextCodePoint(_caret);
        break;
    case Key::Home:
        _caret = 0;
        break;
    case Key::End:
        _caret = _text.size();
        break;
    case Key::Escape:
        Control::keyPressed(key); // the screen's to answer
        break;
    }
}

void EditableText::touchesEnded(const TouchList& touches)
{
    // Both are read before the base class handles the lift, since that may change the tracking
    // state.
    const bool tracking = isTracking();
    const bool inside = !touches.empty() && touchInside(*touches[0]);
    Control::touchesEnded(touches);
    if (tracking && inside && !isFirstResponder())
        becomeFirstResponder();
}

} // namespace Vyx::Kit
