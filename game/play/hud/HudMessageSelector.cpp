#include "game/play/hud/HudMessageSelector.h"

#include "game/core/GameLog.h"
#include "game/core/ObjectMessenger.h"
#include "game/data/ChallengeData.h"
#include "game/play/HudText.h"
#include "game/play/hud/HudMessageTable.h"
#include "game/play/hud/HudWidget.h"
#include "game/progress/ChallengeQueries.h"
#include "game/ui2d/ServiceObjects.h"

namespace Vyx::Game {

namespace {

constexpr int32_t kSelectorType = 16;
constexpr int32_t kChallengeType = 18;

} // namespace

HudMessageSelector::HudMessageSelector(PlayerState* state) : _state(state)
{
    ObjectMessenger::getInstance().subscribe(this, kSelectorType);
    ObjectMessenger::getInstance().subscribe(this, kChallengeType);
}

HudMessageSelector::~HudMessageSelector()
{
    ObjectMessenger::getInstance().unsubscribe(this, kSelectorType);
    ObjectMessenger::getInstance().unsubscribe(this, kChallengeType);
    // Entry 0's challenge is not counted: it goes with the song, before the challenge file
    // it came from can be reloaded.
    HudMessageTable::getInstance().reset();
}

void HudMessageSelector::receive(const ObjectMessage& m)
{
    HudMessageTable& table = HudMessageTable::getInstance();
    if (!_state)
        return;
    HudMessageState& s = _state->hudMessages;
    if (m.mType == kChallengeType && m.mValue == 0)
    {
        // The banner's argument is the challenge's name: its key when the strings hold it,
        // else its title's text (the text choice falls back to the argument itself).
        HudMessageEntry* e = table.entry(0);
        const auto* desc = static_cast<const Data::ChallengeDesc*>(m.mpData);
        e->challenge = desc;
        const char* key = desc ? desc->_name.getName().getText() : nullptr;
        e->argument = !desc ? "" : key && hudLocalizedString(key) ? key : desc->getName();
        return;
    }
    if (m.mType != kSelectorType)
        return;
    const int32_t now = hudNowMs();
    if (m.mValue == 0)
    {
        // The entry comes in the message: only the table's three are shown.
        const int32_t index = m.number();
        HudMessageEntry* e = table.entry(index);
        if (!e)
        {
            VQ_ERROR("HUD", "banner entry %d is not one of the %d; it is not shown", int(index), HudMessageTable::kEntries);
            return;
        }
        if (e->displayMs < 1)
            return;
        const HudMessageEntry* current = table.entry(s.currentEntry);
        if (current && now - _start <= current->displayMs && current->priority < e->priority)
            return;
        s.currentEntry = index, s.newMessage = true, _start = now, ++s.messageCounter;
    }
    else if (m.mValue == 1)
    {
        if (m.number() == s.currentEntry)
            s.currentEntry = 1, _start = now, ++s.messageCounter;
    }
    else if (m.mValue == 2)
        s.currentEntry = -1, _start = now, ++s.messageCounter;
}

} // namespace Vyx::Game
