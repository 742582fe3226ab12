/*
 * Keeps one shared view for the scene and turns touches into writes on numbered slots. A touch
 * takes the lowest free slot when it begins, is found again by its id while it moves, and gives
 * the slot up at its end. Until setInputContext is called the writer is empty: touches hold slots,
 * but nothing is passed on.
 */
#include "interface/shell/GlView.h"

#include "game/play/EngineInput.h"
#include "interface/kit/draw/DisplayList.h"
#include "interface/kit/view/Touch.h"

namespace Vyx::Shell {

namespace {
std::shared_ptr<GlView> theGlView;
} // namespace

std::shared_ptr<GlView> GlView::open(const Kit::Rect& screen)
{
    // Later calls return the first view and ignore their screen argument.
    if (!theGlView)
    {
        theGlView = std::make_shared<GlView>(screen);
        theGlView->setUserInteractionEnabled(false);
    }
    return theGlView;
}

std::shared_ptr<GlView> GlView::instance() { return theGlView; }

// The scene lies under the whole kit layer: anything drawn in the tree before this view
// inside it would hide the scene, so none of it is drawn.
void GlView::drawContent(Kit::DisplayList& list) const { list.cover(shownBounds()); }

void InputView::setInputContext(Writer writer)
{
    _writer = writer ? std::move(writer) : Writer(&Game::EngineInput::writeTouch);
    // No release is written: a finger still down loses its slot, and its later moves and end find
    // none.
    _held.fill(false);
}

int32_t InputView::slotOf(int64_t id) const
{
    // A freed slot keeps its old id, so the id counts only while the slot is held.
    for (int32_t i = 0; i < kSlots; ++i)
        if (_held[i] && _touches[i] == id)
            return i;
    return -1;
}

int32_t InputView::freeSlot() const
{
    for (int32_t i = 0; i < kSlots; ++i)
        if (!_held[i])
            return i;
    return -1;
}

void InputView::write(int32_t slot, bool down, Kit::Point at)
{
    // Kept so that clearAllTouches can release the slot where its touch was last seen.
    _places[slot] = at;
    if (_writer)
        _writer(slot, down, at.x, at.y);
}

void InputView::touchesBegan(const Kit::TouchList& touches)
{
    for (Kit::Touch* t : touches)
    {
        const int32_t slot = freeSlot();
        if (slot < 0)
            continue; // a sixth finger
        _held[slot] = true;
        _touches[slot] = t->id;
        write(slot, true, t->locationInView(this));
    }
}

void InputView::touchesMoved(const Kit::TouchList& touches)
{
    for (Kit::Touch* t : touches)
        if (const int32_t slot = slotOf(t->id); slot >= 0)
            write(slot, true, t->locationInView(this));
}

void InputView::touchesEnded(const Kit::TouchList& touches)
{
    for (Kit::Touch* t : touches)
        if (const int32_t slot = slotOf(t->id); slot >= 0)
        {
            _held[slot] = false;
            write(slot, false, t->locationInView(this));
        }
}

void InputView::touchesCancelled(const Kit::TouchList& touches)
{
    touchesEnded(touches);
    // Slots of touches missing from the cancelled list are released too.
    clearAllTouches();
}

void InputView::clearAllTouches()
{
    for (int32_t i = 0; i < kSlots; ++i)
        if (_held[i])
        {
            _held[i] = false;
            write(i, false, _places[i]);
        }
}

} // namespace Vyx::Shell
