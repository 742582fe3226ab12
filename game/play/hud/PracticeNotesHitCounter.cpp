#include "game/play/hud/PracticeNotesHitCounter.h"

#include <cstdio>

#include "game/play/HudText.h"
#include "game/play/NoteEvents.h"
#include "game/play/hud/HudWidget.h"

namespace Vyx::Game {

PracticeNotesHitCounter::PracticeNotesHitCounter(PlayerState* state) : _state(state)
{
    // Right-aligned to the screen's edge, wide enough for three-digit counts (decision 710).
    _text = text({164, 55}, 152, 16, "", kHudAlignRight);
    subscribe({MessageType::kNoteEvent});
}

void PracticeNotesHitCounter::receive(const ObjectMessage& m)
{
    if (m.mType == MessageType::kNoteEvent && (m.mValue == NOTE_Hit || m.mValue == NOTE_HitHammerOn))
        ++_hits;
}

void PracticeNotesHitCounter::update()
{
    // The localised format comes from data: only "%d ... %d" (and %%) is taken, through snprintf.
    char line[256];
    hudFormatInts(line, sizeof line, hudLocalizedString(kFormatKey), kFallback, _hits,
                  _state ? _state->practiceNoteTotal : 0, kFormatKey);
    _text->setText(line);
    ObjectManager::update();
}

} // namespace Vyx::Game
