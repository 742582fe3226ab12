/*
 * Gives each note event a printable name.
 */
#include "game/play/NoteEvents.h"

namespace Vyx::Game {

const char* noteEventName(int32_t subtype)
{
    // The subtype is the index, so the order must follow NoteEvent: 3 gives "missed", while -1 and
    // 16 give null.
    static const char* const kNames[NOTE_EventCount] = {
        "window_opened", "hit", "hit_hammer_on", "missed", "sustain_progress", "sustain_held",
        "sustain_let_go", "sustain_over", "sustain_cut", "sustain_broken", "passed",
        "phrase_lost", "input_reset", "whammy_started", "whammy_stopped", "streak_break"};
    return subtype >= 0 && subtype < NOTE_EventCount ? kNames[subtype] : nullptr;
}

} // namespace Vyx::Game
