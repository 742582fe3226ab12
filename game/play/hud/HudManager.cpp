/*
 * Keeps a request count and at most one widget for each type. A request or release message carries
 * a list of types, which is checked to its end before any count changes. A count rising from 0
 * makes the widget and adds it to the managed objects, and one falling back to 0 removes and
 * deletes it. Other messages of the same type switch drawing or the player state's enabled flag.
 */
#include "game/play/hud/HudManager.h"

#include "game/core/GameLog.h"
#include "game/core/ObjectMessenger.h"
#include "game/play/hud/HudMessageWidget.h"
#include "game/play/hud/MultiplierMeter.h"
#include "game/play/hud/PauseButtonHud.h"
#include "game/play/hud/PracticeNotesHitCounter.h"
#include "game/play/hud/ScoreDisplay.h"
#include "game/play/hud/SongProgressMeter.h"
#include "game/play/hud/StarPowerHud.h"
#include "game/play/hud/StrumPadHud.h"
#include "game/ui2d/ServiceObjects.h"

namespace Vyx::Game {

namespace {

constexpr int32_t kHudType = 2;

} // namespace

HudManager::HudManager(PlayerState* state) : _state(state)
{
    ObjectMessenger::getInstance().subscribe(this, kHudType);
}

HudManager::~HudManager()
{
    // Unsubscribing comes first, so no request can make a widget while they are being deleted.
    // Widgets still requested are deleted too, whatever their count.
    ObjectMessenger::getInstance().unsubscribe(this, kHudType);
    removeAll();
    for (Object*& w : _widgets)
        delete w, w = nullptr;
}

// The caller owns the result. A widget gets the player state held at this moment, so a later
// setPlayerState() reaches only widgets made after it.
Object* HudManager::make(int32_t type)
{
    switch (type)
    {
    case 0: return new StrumPadHud(_state);
    case 1: return new SongProgressMeter(_state);
    case 2: return new PauseButtonHud();
    case 3: return new StarPowerHud(_state);
    case 4: return new ScoreDisplay(_state);
    case 5: return new MultiplierMeter(_state);
    case 6: return new PracticeNotesHitCounter(_state);
    case 7: return new HudMessageWidget(_state);
    default: return nullptr;
    }
}

void HudManager::receive(const ObjectMessage& m)
{
    // The widgets subscribe to their own messages; passing others on would count them twice.
    if (m.mType != kHudType)
        return;
    switch (m.mValue)
    {
    case 0:
    case 1:
    {
        const auto* list = m.data<const int32_t>();
        if (!list)
            return;
        // The list comes with the message: every type must be one of the eight, and the list
        // must end; a list that does not is refused whole.
        int32_t n = 0;
        // The bound is tested before the entry is read, so a list without an end is never read
        // past 32 entries. The list 1, 4, 8 stops at n = 2.
        while (n < kMaxList && list[n] != kListEnd)
        {
            if (list[n] < 0 || list[n] >= kTypes)
            {
                VQ_ERROR("HUD", "widget type %d (entry %d of a %s list) is not one of 0 to 7; the list is refused",
                         int(list[n]), int(n), m.mValue == 0 ? "request" : "release");
                return;
            }
            ++n;
        }
        if (n == kMaxList)
        {
            VQ_ERROR("HUD", "a widget list of more than %d entries without its end; the list is refused", int(kMaxList));
            return;
        }
        for (int32_t i = 0; i < n; ++i)
        {
            const size_t t = size_t(list[i]);
            if (m.mValue == 0)
            {
                // Only the first request makes the widget. Two requests for type 4 and one release
                // leave its count at 1 and the widget in place.
                if (_counts[t]++ == 0 && (_widgets[t] = make(int32_t(t))))
                    add(_widgets[t]);
            }
            else if (_counts[t] > 0 && --_counts[t] == 0 && _widgets[t])
            {
                // Taken out of the manager before deletion, which may come later, so the manager
                // does not keep a pointer to a deleted widget.
                remove(_widgets[t]);
                if (DeferredDeleteList* later = DeferredDeleteList::getInstance())
                    later->add(_widgets[t], true);
                else
                    delete _widgets[t];
                // Cleared so that the destructor does not delete it again.
                _widgets[t] = nullptr;
            }
        }
        return;
    }
    case 2: _visible = true; return;
    case 3: _visible = false; return;
    case 4:
        if (_state)
            _state->enabled = false;
        return;
    case 5:
        if (_state)
            _state->enabled = true;
        return;
    default: return;
    }
}

void HudManager::draw() const
{
    // Only drawing stops while hidden; requests and releases are still counted.
    if (_visible)
        ObjectManager::draw();
}

} // namespace Vyx::Game
