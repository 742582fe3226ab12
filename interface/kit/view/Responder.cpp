/*
 * Maps keys to names and back, and gives each touch, text and key handler a default that repeats
 * the call on the next responder, so an event climbs until an override keeps it.
 */
#include "interface/kit/view/Responder.h"

namespace Vyx::Kit
{

namespace
{
struct KeyEntry
{
    Key key;
    const char* name;
};
// Both lookups scan this table: a key without a row here cannot be parsed and prints as "?".
constexpr KeyEntry kKeys[] = {
    {Key::Return, "return"}, {Key::Backspace, "backspace"}, {Key::Delete, "delete"}, {Key::Left, "left"},
    {Key::Right, "right"},   {Key::Home, "home"},           {Key::End, "end"},       {Key::Escape, "escape"},
};
} // namespace

// The match is exact, so "Return" is not found; on failure `key` keeps the caller's value.
bool keyFromName(std::string_view name, Key& key)
{
    for (const KeyEntry& e : kKeys)
        if (name == e.name)
        {
            key = e.key;
            return true;
        }
    return false;
}

const char* keyName(Key key)
{
    for (const KeyEntry& e : kKeys)
        if (e.key == key)
            return e.name;
    return "?";
}

void Responder::touchesBegan(const TouchList& touches)
{
    // At the end of the chain the event is dropped, as in the five handlers below.
    if (Responder* next = nextResponder())
        next->touchesBegan(touches);
}

void Responder::touchesMoved(const TouchList& touches)
{
    if (Responder* next = nextResponder())
        next->touchesMoved(touches);
}

void Responder::touchesEnded(const TouchList& touches)
{
    if (Responder* next = nextResponder())
        next->touchesEnded(touches);
}

void Responder::touchesCancelled(const TouchList& touches)
{
    if (Responder* next = nextResponder())
        next->touchesCancelled(touches);
}

void Responder::insertText(const std::string& text)
{
    if (Responder* next = nextResponder())
        next->insertText(text);
}

void Responder::keyPressed(Key key)
{
    if (Responder* next = nextResponder())
        next->keyPressed(key);
}

} // namespace Vyx::Kit
