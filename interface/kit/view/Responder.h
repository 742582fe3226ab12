#pragma once
// The responder chain: what a responder does not handle of a touch, a typed text or a key it
// passes to the next one (a view's controller when it is a controller's root view, else its
// superview).
#include <cstdint>
#include <string>
#include <string_view>

#include "interface/kit/view/Touch.h"

namespace Vyx::Kit
{

// The keys the kit takes from the keyboard (the shell maps the platform's codes to these).
enum class Key : int32_t
{
    Return,
    Backspace,
    Delete,
    Left,
    Right,
    Home,
    End,
    Escape,
};

// A key's name ("return", "backspace", "delete", "left", "right", "home", "end", "escape");
// false for any other.
bool keyFromName(std::string_view name, Key& key);
const char* keyName(Key key);

class Responder
{
public:
    virtual ~Responder() = default;
    virtual Responder* nextResponder() const { return nullptr; }
    virtual void touchesBegan(const TouchList& touches);
    virtual void touchesMoved(const TouchList& touches);
    virtual void touchesEnded(const TouchList& touches);
    virtual void touchesCancelled(const TouchList& touches);
    // Typed text (UTF-8) and keys, sent to the window's first responder.
    virtual void insertText(const std::string& text);
    virtual void keyPressed(Key key);
};

} // namespace Vyx::Kit
